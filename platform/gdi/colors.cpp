// The system colours: the default colour scheme of Windows 3.1, which the
// layer paints its windows in wherever the front end can show colours.
#include "winapi.h"

namespace {

// One row an index, in the order of the COLOR_ indices. The values are the
// [colors] defaults of the era's Control Panel as Microsoft lists them
// (the Windows NT Resource Guide, "Colors Entry Values" under
// HKEY_CURRENT_USER\Control Panel\Colors, the scheme carried over from
// Windows 3.1's WIN.INI [colors] section: ActiveTitle=0 0 128,
// ButtonFace=192 192 192 and so on), except the two that Windows 3.1's own
// default had otherwise: a gray desktop and a white inactive caption, as
// its CONTROL.INI scheme "Windows Default" gives them (Background and
// InactiveTitle of that scheme's list of colours).
//   colour                              win.ini name
const COLORREF SystemColors[] = {
    RGB(192, 192, 192),  // Scrollbar
    RGB(192, 192, 192),  // Background (the desktop)
    RGB(0, 0, 128),      // ActiveTitle
    RGB(255, 255, 255),  // InactiveTitle
    RGB(255, 255, 255),  // Menu
    RGB(255, 255, 255),  // Window
    RGB(0, 0, 0),        // WindowFrame
    RGB(0, 0, 0),        // MenuText
    RGB(0, 0, 0),        // WindowText
    RGB(255, 255, 255),  // TitleText
    RGB(192, 192, 192),  // ActiveBorder
    RGB(192, 192, 192),  // InactiveBorder
    RGB(255, 255, 255),  // AppWorkspace
    RGB(0, 0, 128),      // Hilight
    RGB(255, 255, 255),  // HilightText
    RGB(192, 192, 192),  // ButtonFace
    RGB(128, 128, 128),  // ButtonShadow
    RGB(128, 128, 128),  // GrayText
    RGB(0, 0, 0),        // ButtonText
    RGB(0, 0, 0),        // InactiveTitleText
    RGB(255, 255, 255),  // ButtonHilight
};

}  // namespace

COLORREF GetSysColor(int index) {
  if (index < 0 || index >= static_cast<int>(sizeof SystemColors / sizeof SystemColors[0]))
    return 0;
  return SystemColors[index];
}
