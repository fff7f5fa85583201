// The resource script of DECM_W: menu, accelerator table and icon DECIMON,
// the About dialog ABOUTBOX and the DLGINCLUDE item naming its header.
#include "about.h"
#include "editor.h"

namespace {

// ---------------------------------------------------------------- menu

const MenuEntry DecimonMenu[] = {
    {MenuEntryKind::Popup, "&File", 0},
    {MenuEntryKind::Item, "&New", IDM_NEW},
    {MenuEntryKind::Item, "&Open...", IDM_OPEN},
    {MenuEntryKind::Item, "&Save\tCtrl+S", IDM_SAVE},
    {MenuEntryKind::Item, "Save &As...", IDM_SAVEAS},
    {MenuEntryKind::Separator, nullptr, 0},
    {MenuEntryKind::Item, "E&xit", IDM_EXIT},
    {MenuEntryKind::EndPopup, nullptr, 0},

    {MenuEntryKind::Popup, "&Edit", 0},
    {MenuEntryKind::Item, "&Undo\tCtrl+Z", IDM_UNDO},
    {MenuEntryKind::Separator, nullptr, 0},
    {MenuEntryKind::Item, "Cu&t\tCtrl+X", IDM_CUT},
    {MenuEntryKind::Item, "&Copy\tCtrl+C", IDM_COPY},
    {MenuEntryKind::Item, "&Paste\tCtrl+V", IDM_PASTE},
    {MenuEntryKind::Item, "De&lete\tDel", IDM_DELETE},
    {MenuEntryKind::Separator, nullptr, 0},
    {MenuEntryKind::Item, "&Select All", IDM_SELECTALL},
    {MenuEntryKind::Separator, nullptr, 0},
    {MenuEntryKind::Item, "Convert All &Quotes", IDM_CONVERTALL},
    {MenuEntryKind::EndPopup, nullptr, 0},

    {MenuEntryKind::Popup, "&Search", 0},
    {MenuEntryKind::Item, "&Find...", IDM_FIND},
    {MenuEntryKind::Item, "Find &Next\tF3", IDM_FINDNEXT},
    {MenuEntryKind::Item, "&Replace...", IDM_REPLACE},
    {MenuEntryKind::EndPopup, nullptr, 0},

    {MenuEntryKind::Popup, "&Help", 0},
    {MenuEntryKind::Item, "&About Decimon...", IDM_ABOUT},
    {MenuEntryKind::EndPopup, nullptr, 0},
};

// The entries are one flat list in which Popup opens a submenu and EndPopup closes it, so the two
// must stay paired. Counted from zero, the popups stand at File 0, Edit 1, Search 2 and Help 3;
// the main window grays items by these positions, so moving a popup means changing EDIT_POPUP and
// SEARCH_POPUP too. The text behind a tab is only a label: the key itself works through the
// accelerator table below.
const MenuResource Menus[] = {
    {"DECIMON", DecimonMenu, sizeof DecimonMenu / sizeof DecimonMenu[0]},
};

// ---------------------------------------------------------- accelerators
//
// One row a key: character entries match the character code the keystroke
// gives (Ctrl+Z is 26), virtual-key entries the key with exactly its
// modifiers.

const AcceleratorEntry DecimonAccelerators[] = {
    // clang-format off
    {19, IDM_SAVE, 0},                              // Ctrl+S
    {26, IDM_UNDO, 0},                              // Ctrl+Z
    {VK_BACK, IDM_UNDO, FVIRTKEY | FALT},           // Alt+Backspace
    {24, IDM_CUT, 0},                               // Ctrl+X
    {VK_DELETE, IDM_CUT, FVIRTKEY | FSHIFT},        // Shift+Del
    {3, IDM_COPY, 0},                               // Ctrl+C
    {VK_INSERT, IDM_COPY, FVIRTKEY | FCONTROL},     // Ctrl+Ins
    {22, IDM_PASTE, 0},                             // Ctrl+V
    {VK_INSERT, IDM_PASTE, FVIRTKEY | FSHIFT},      // Shift+Ins
    {VK_DELETE, IDM_DELETE, FVIRTKEY},              // Del
    {VK_F3, IDM_FINDNEXT, FVIRTKEY},                // F3
    {VK_F1, IDM_HELP, FVIRTKEY},                    // F1
    // clang-format on
};

// A control character's code is its letter's place in the alphabet: S is 19, X is 24, C is 3.
// Because modifiers must match exactly, Del and Shift+Del can carry different commands, Delete and
// Cut. WinMain translates these keys before dispatching them, so the edit control does not see a
// keystroke that became a command; the command arrives as WM_COMMAND instead. A key label changed
// in the menu needs its row changed here as well.
const AcceleratorResource Accelerators[] = {
    {"DECIMON", DecimonAccelerators, sizeof DecimonAccelerators / sizeof DecimonAccelerators[0]},
};

// ------------------------------------------------------------------ icon
//
// A white square with a black border showing 1 7/8, an arrow down and 1.88;
// the figures are black in the monochrome image (0 black, 1 white) and blue
// in the 16-colour one (0 black, C blue, F white).

const IconImage DecimonIconImages[] = {
    {1,
     {
         // clang-format off
      "00000000000000000000000000000000",
      "01111111111111111111111111111110",
      "01111101110000011110110001111110",
      "01111001111111011110101110111110",
      "01111101111110111101101110111110",
      "01111101111110111101101110111110",
      "01111101111101111011110001111110",
      "01111101111101111011101110111110",
      "01111101111011110111101110111110",
      "01111101111011110111101110111110",
      "01111000111011110111110001111110",
      "01111111111111111111111111111110",
      "01111111111111100111111111111110",
      "01111111111111100111111111111110",
      "01111111111111100111111111111110",
      "01111111111100000000111111111110",
      "01111111111110000001111111111110",
      "01111111111111000011111111111110",
      "01111111111111100111111111111110",
      "01111111111111111111111111111110",
      "01111111111111111111111111111110",
      "01111111011111100011100011111110",
      "01111110011111011101011101111110",
      "01111111011111011101011101111110",
      "01111111011111011101011101111110",
      "01111111011111100011100011111110",
      "01111111011111011101011101111110",
      "01111111011111011101011101111110",
      "01111111011001011101011101111110",
      "01111110001001100011100011111110",
      "01111111111111111111111111111110",
      "00000000000000000000000000000000",
         // clang-format on
     }},
    {4,
     {
         // clang-format off
      "00000000000000000000000000000000",
      "0FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0",
      "0FFFFFCFFFCCCCCFFFFCFFCCCFFFFFF0",
      "0FFFFCCFFFFFFFCFFFFCFCFFFCFFFFF0",
      "0FFFFFCFFFFFFCFFFFCFFCFFFCFFFFF0",
      "0FFFFFCFFFFFFCFFFFCFFCFFFCFFFFF0",
      "0FFFFFCFFFFFCFFFFCFFFFCCCFFFFFF0",
      "0FFFFFCFFFFFCFFFFCFFFCFFFCFFFFF0",
      "0FFFFFCFFFFCFFFFCFFFFCFFFCFFFFF0",
      "0FFFFFCFFFFCFFFFCFFFFCFFFCFFFFF0",
      "0FFFFCCCFFFCFFFFCFFFFFCCCFFFFFF0",
      "0FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0",
      "0FFFFFFFFFFFFFFCCFFFFFFFFFFFFFF0",
      "0FFFFFFFFFFFFFFCCFFFFFFFFFFFFFF0",
      "0FFFFFFFFFFFFFFCCFFFFFFFFFFFFFF0",
      "0FFFFFFFFFFFCCCCCCCCFFFFFFFFFFF0",
      "0FFFFFFFFFFFFCCCCCCFFFFFFFFFFFF0",
      "0FFFFFFFFFFFFFCCCCFFFFFFFFFFFFF0",
      "0FFFFFFFFFFFFFFCCFFFFFFFFFFFFFF0",
      "0FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0",
      "0FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0",
      "0FFFFFFFCFFFFFFCCCFFFCCCFFFFFFF0",
      "0FFFFFFCCFFFFFCFFFCFCFFFCFFFFFF0",
      "0FFFFFFFCFFFFFCFFFCFCFFFCFFFFFF0",
      "0FFFFFFFCFFFFFCFFFCFCFFFCFFFFFF0",
      "0FFFFFFFCFFFFFFCCCFFFCCCFFFFFFF0",
      "0FFFFFFFCFFFFFCFFFCFCFFFCFFFFFF0",
      "0FFFFFFFCFFFFFCFFFCFCFFFCFFFFFF0",
      "0FFFFFFFCFFCCFCFFFCFCFFFCFFFFFF0",
      "0FFFFFFCCCFCCFFCCCFFFCCCFFFFFFF0",
      "0FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0",
      "00000000000000000000000000000000",
         // clang-format on
     }},
};

// Each image is 32 strings of 32 digits, top row first, and a digit is a palette index that must
// fit the image's depth. C is 12, which is valid among the 16 colours of the 4-bit image but not
// among the 2 of the monochrome one. The icon writer rejects a row of another length or a digit
// out of range, and it looks the icon up by this exact spelling, capitals included.
const IconResource Icons[] = {
    {"DECIMON", DecimonIconImages, sizeof DecimonIconImages / sizeof DecimonIconImages[0]},
};

// -------------------------------------------------------------- dialog
//
// One row a control: class, text, identifier, x, y, width, height (dialog
// units), its own style besides WS_CHILD | WS_VISIBLE | WS_GROUP.

constexpr DWORD CONTROL = WS_CHILD | WS_VISIBLE | WS_GROUP;

// Row order is creation order, not the order on screen: the line at y 55 comes before the one at y
// 36. The OK button is the only control with WS_TABSTOP, and as the default button it also answers
// Enter. It is centred in the box, since 64 + 32 + 64 makes the width of 160, and its lower edge
// at 120 + 14 = 134 stays inside the height of 137. Texts that share the identifier -1 cannot be
// addressed singly; the others have identifiers of their own.
const DialogControl AboutBoxControls[] = {
    {"static", "Decimon", -1, 0, 3, 160, 8, CONTROL | SS_CENTER},
    {"static", "Valorin for Windows 3.1", -1, 0, 14, 160, 8, CONTROL | SS_CENTER},
    {"static", "Copyright the Decimon developers", -1, 0, 25, 160, 8, CONTROL | SS_CENTER},
    {"button", "OK", IDOK, 64, 120, 32, 14, CONTROL | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"static", "Financial:  Send $5 to", IDD_FINANCIAL, 7, 55, 153, 8, CONTROL | SS_LEFT},
    {"static", "  The Decimon project", IDD_RECIPIENT, 7, 64, 153, 8, CONTROL | SS_LEFT},
    {"static", "Your financial and editorial contributions", IDD_REQUEST, 7, 36, 153, 8,
     CONTROL | SS_LEFT},
    {"static", " are requested.", IDD_REQUESTED, 7, 44, 153, 8, CONTROL | SS_LEFT},
    {"static", "  README.md, section", IDD_ADDRESS_LINE1, 7, 72, 153, 8, CONTROL | SS_LEFT},
    {"static", "  \"Reporting problems\"", IDD_ADDRESS_LINE2, 7, 80, 153, 8, CONTROL | SS_LEFT},
    {"static", "Editorial:  Send comments and suggestions to", IDD_EDITORIAL, 6, 93, 153, 8,
     CONTROL | SS_LEFT},
    {"static", "  README.md, \"Reporting problems\"", IDD_ACCOUNT, 6, 101, 153, 8,
     CONTROL | SS_LEFT},
};

// The four numbers are x, y, width and height in dialog units. As a popup without absolute
// alignment, the box is placed relative to its owner's client area. The main window asks for it as
// "AboutBox"; Windows compares resource names without regard to case.
const DialogResource Dialogs[] = {
    {"ABOUTBOX", WS_POPUP | WS_DLGFRAME, 20, 3, 160, 137, "", AboutBoxControls,
     sizeof AboutBoxControls / sizeof AboutBoxControls[0]},
};

// ------------------------------------------------------------ user data

const char DialogInclude[] = "about.h";

// The size includes the terminating zero: 7 characters and 1 make 8 bytes. DialogInclude has to
// stay an array, because sizeof a pointer would give the pointer's size instead.
const RcDataResource Data[] = {
    {"DLGINCLUDE", DialogInclude, sizeof DialogInclude},
};

}  // namespace

// A const object at namespace scope is private to its source file unless declared extern, and the
// icon writer reads this one from another. The tables it points to are unnamed-namespace objects
// that last as long as the program, so the pointers stay valid. The values are positional, each
// table followed by its count, and must keep the order of ResourceScript's fields. The counts come
// from the arrays themselves, so an added entry is included without further change.
extern const ResourceScript ProgramResources = {
    Menus,        sizeof Menus / sizeof Menus[0],
    Accelerators, sizeof Accelerators / sizeof Accelerators[0],
    Icons,        sizeof Icons / sizeof Icons[0],
    Dialogs,      sizeof Dialogs / sizeof Dialogs[0],
    Data,         sizeof Data / sizeof Data[0],
};
