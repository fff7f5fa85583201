// What the areas of the platform layer share among themselves: not for
// programs, which see only winapi.h.
#pragma once

#include "winapi.h"

// Per-window state of a window class implemented inside the layer (the edit
// control, buttons, lists): set at WM_CREATE, owned by the class.
void SetWindowState(HWND window, void *state);
void *GetWindowState(HWND window);
DWORD GetWindowStyle(HWND window);

// Tells the front end that what it shows has changed.
void InvalidateScreen();
