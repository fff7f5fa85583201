// The runtime's start-up code: the process's arguments, joined with single
// blanks, are the command line; each process is its own running copy, so
// there is no previous instance. The process ends with WinMain's result.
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
    // The front end gives the screen back as it found it.
    SetFrontEnd(nullptr);
    delete frontEnd;
    return result;
}
