// Window classes of the layer that live in their own areas (the edit
// control, the list box, the drop-down list), and what they share with the
// rest of the layer. RegisterControlClasses (layer.h) registers them.
#pragma once

#include "winapi.h"

LRESULT EditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Hands text that a program cut or copied, in the character set `charSet`,
// to the front end's system clipboard.
void ExportClipboardText(const char *text, size_t length, BYTE charSet);
