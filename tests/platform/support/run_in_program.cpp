/*
 * Runs a caller's function on the program's thread: a temporary hook waits for a private message,
 * posted from outside, and the earlier hook is put back afterwards.
 */
#include "run_in_program.h"

#include "headless.h"
#include "test_program.h"

namespace {

constexpr UINT WM_RUN_IN_PROGRAM = WM_USER + 100;

}  // namespace

void InProgram(const std::function<void()> &action) {
  auto previous = Program.hook;
  Program.hook = [&action, previous](HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     LRESULT *result) {
    // Messages that arrive meanwhile still reach the test's own hook.
    if (message != WM_RUN_IN_PROGRAM)
      return previous && previous(window, message, wParam, lParam, result);
    action();
    *result = 0;
    return true;
  };
  PostFromOutside(Program.mainWindow, WM_RUN_IN_PROGRAM, 0, 0);
  Program.hook = previous;
}
