// Lets a test do what the program itself does: run calls on the program's
// own thread (send messages to its controls, open common dialogs).
#pragma once

#include <functional>

// Runs `action` inside the test program's main window procedure; returns
// when the program is idle again, so every dialog that `action` opens must
// have been answered (queued answers) or be modeless.
void InProgram(const std::function<void()> &action);
