// The runtime's start-up code: the process's arguments, joined with single
// blanks, are the command line; each process is its own running copy, so
// there is no previous instance. The process ends with WinMain's result.
// `--help` and `--version` alone are answered here, before any screen is
// taken, so that they work from scripts and pipes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend.h"
#include "winapi.h"

namespace {
constexpr HINSTANCE ProgramInstance = 1;

// Ends the writing of an answer to standard output: `written` is what
// fputs or printf returned. A failed write is reported, status 1.
int FinishAnswer(int written) {
  if (written < 0 || std::fflush(stdout) != 0) {
    int error = errno;
    std::fprintf(stderr, "%s: error writing standard output: %s\n", program_invocation_short_name,
                 std::strerror(error));
    return 1;
  }
  return 0;
}
}  // namespace

int main(int argumentCount, char **arguments) {
  if (argumentCount == 2 && std::strcmp(arguments[1], "--help") == 0)
    return FinishAnswer(std::fputs(ProgramTexts.help, stdout));
  if (argumentCount == 2 && std::strcmp(arguments[1], "--version") == 0)
    return FinishAnswer(std::printf("%s %s\n", ProgramTexts.name, ProgramTexts.version));

  std::string commandLine;
  for (int index = 1; index < argumentCount; ++index) {
    if (index > 1)
      commandLine += ' ';
    commandLine += arguments[index];
  }
  FrontEnd *frontEnd = CreateProgramFrontEnd();
  SetFrontEnd(frontEnd);
  int result = WinMain(ProgramInstance, 0, &commandLine[0], SW_SHOWNORMAL);
  // The front end gives the screen back as it found it; what the program
  // had to say after a hang-up is told where it can still be read.
  SetFrontEnd(nullptr);
  delete frontEnd;
  for (const std::string &text : MessagesNobodySaw())
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
  return result;
}
