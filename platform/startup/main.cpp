// The runtime's start-up code: the process's arguments, joined with single
// blanks, are the command line; each process is its own running copy, so
// there is no previous instance. The process ends with WinMain's result.
#include <cerrno>
#include <cstdio>
#include <string>

#include "frontend.h"
#include "winapi.h"

namespace {
constexpr HINSTANCE ProgramInstance = 1;
}

int main(int argumentCount, char **arguments) {
    std::string commandLine;
    for (int index = 1; index < argumentCount; ++index) {
        if (index > 1) commandLine += ' ';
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
