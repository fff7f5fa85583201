// The Font dialog: a modal dialog of the layer on a CHOOSEFONT record. It
// offers the screen fonts (face, style, size), starts from the record's
// LOGFONT when asked to, shows the effects group (strike-out, underline,
// colour) with CF_EFFECTS, and on OK writes the whole LOGFONT of the
// choice back.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commdlg.h"
#include "gdi.h"
#include "layer.h"
#include "open_dialogs.h"

namespace {

// Runs the font choice as a modal dialog whose state lives in ChooseFont's frame. OnInitDialog
// fills the lists and lets StartChoice set the first selection; after that OnCommand keeps the
// face, style and size in FontDialog in step with the lists. The effects boxes and the colour are
// not tracked: WriteChoice reads them from their controls on OK. WriteChoice is also the only
// place that changes the caller's record, so Cancel leaves it as it was. Style and size are kept
// as table indexes, which works only while their lists show the rows in table order.
constexpr DWORD ChooseFontSize = 46;
constexpr DWORD ControlStyle = WS_CHILD | WS_VISIBLE;
constexpr WORD BoldFontType = 0x0100;
constexpr WORD ItalicFontType = 0x0200;
constexpr WORD RegularFontType = 0x0400;
constexpr WORD ScreenFontType = 0x2000;

// One row a style: its name, bold, italic.
const struct {
  LPCSTR name;
  bool bold;
  bool italic;
} FontStyles[] = {
    {"Regular", false, false},
    {"Italic", false, true},
    {"Bold", true, false},
    {"Bold Italic", true, true},
};

// One row a colour of the effects group: its name, its value.
const struct {
  LPCSTR name;
  // A COLORREF has red in its lowest byte and blue in its third, so Red is 0x0000FF and Blue
  // 0xFF0000. WriteChoice looks the value up by list position, so the list must keep this order.
  COLORREF value;
} Colors[] = {
    // clang-format off
    {"Black", 0x000000},   {"Maroon", 0x000080}, {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},    {"Purple", 0x800080}, {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},  {"Red", 0x0000FF},    {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},    {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00}, {"White", 0xFFFFFF},
    // clang-format on
};

struct FontDialog {
  CHOOSEFONT *record = nullptr;
  // Starts on the first face and is replaced only by a face that was found, so it is never null.
  const ScreenFace *face = &ScreenFaces[0];
  // Index into FontStyles: 2 for bold plus 1 for italic.
  size_t style = 0;
  size_t size = 0;  // index into the face's sizes
  std::vector<DialogControl> controls;
  DialogResource resource{};
};

// One row a control: class, text, identifier, x, y, width, height (dialog
// units, on whole cells: 3 across, 8 down), style. Without CF_EFFECTS
// the effects group is left out.
std::vector<DialogControl> FontDialogControls(bool effects) {
  // Only the face list has LBS_SORT, so its positions need not match ScreenFaces and a face is
  // looked up by its text. The style and size lists must stay unsorted, as their positions are
  // used as indexes; sorted as text, "10" would come before "8".
  std::vector<DialogControl> controls = {
      // clang-format off
        {"static", "&Font:", -1, 3, 0, 66, 8, ControlStyle | SS_LEFT},
        {"listbox", "", FontFaceList, 3, 8, 66, 64,
         ControlStyle | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_SORT | LBS_NOTIFY},
        {"static", "Font St&yle:", -1, 72, 0, 48, 8, ControlStyle | SS_LEFT},
        {"listbox", "", FontStyleList, 72, 8, 48, 64, ControlStyle | WS_BORDER | WS_TABSTOP | LBS_NOTIFY},
        {"static", "&Size:", -1, 123, 0, 27, 8, ControlStyle | SS_LEFT},
        {"listbox", "", FontSizeList, 123, 8, 27, 64, ControlStyle | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY},
        {"button", "OK", IDOK, 156, 8, 39, 16, ControlStyle | WS_TABSTOP | BS_DEFPUSHBUTTON},
        {"button", "Cancel", IDCANCEL, 156, 32, 39, 16, ControlStyle | WS_TABSTOP | BS_PUSHBUTTON},
      // clang-format on
  };
  if (effects) {
    controls.push_back({"button", "Effects", -1, 3, 80, 84, 56, ControlStyle | BS_GROUPBOX});
    controls.push_back({"button", "Stri&keout", StrikeOutBox, 9, 88, 60, 8,
                        ControlStyle | WS_TABSTOP | BS_AUTOCHECKBOX});
    controls.push_back({"button", "&Underline", UnderlineBox, 9, 96, 60, 8,
                        ControlStyle | WS_TABSTOP | BS_AUTOCHECKBOX});
    controls.push_back({"static", "&Color:", -1, 9, 112, 21, 8, ControlStyle | SS_LEFT});
    controls.push_back(
        {"combobox", "", ColorList, 30, 104, 51, 24, ControlStyle | WS_BORDER | WS_TABSTOP});
  }
  controls.push_back({"button", "Sample", -1, 93, 80, 102, 56, ControlStyle | BS_GROUPBOX});
  controls.push_back({"static", "AaBbYyZz", -1, 96, 104, 96, 8, ControlStyle | SS_CENTER});
  return controls;
}

LRESULT SelectedIndex(HWND dialog, int list) {
  return SendDlgItemMessage(dialog, list, LB_GETCURSEL, 0, 0);
}

// Gives an empty string when nothing is selected. LB_GETTEXT is told no buffer size, so each item
// of the list must fit in `text` with its closing zero.
std::string SelectedText(HWND dialog, int list) {
  LRESULT index = SelectedIndex(dialog, list);
  if (index == LB_ERR)
    return "";
  char text[LF_FACESIZE + 16];
  SendDlgItemMessage(dialog, list, LB_GETTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text));
  return text;
}

// Compares whole strings, case included. Without a match the selection stays as it was.
void SelectText(HWND dialog, int list, const std::string &text) {
  LRESULT count = SendDlgItemMessage(dialog, list, LB_GETCOUNT, 0, 0);
  for (LRESULT index = 0; index < count; ++index) {
    char item[LF_FACESIZE + 16];
    SendDlgItemMessage(dialog, list, LB_GETTEXT, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(item));
    if (text == item)
      SendDlgItemMessage(dialog, list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

// The size of the face nearest to a cell height.
size_t NearestSize(const ScreenFace &face, int height) {
  // Only a strictly smaller distance replaces the choice, so a tie keeps the earlier size. With
  // heights 13, 16 and 20 and a wanted 18, the distances are 5, 2 and 2, and 16 wins.
  size_t nearest = 0;
  for (size_t index = 1; index < face.sizeCount; ++index)
    if (std::abs(face.sizes[index].height - height) < std::abs(face.sizes[nearest].height - height))
      nearest = index;
  return nearest;
}

// The size list of the current face, keeping the size nearest the last one.
void FillSizes(HWND dialog, FontDialog &state, int height) {
  SendDlgItemMessage(dialog, FontSizeList, LB_RESETCONTENT, 0, 0);
  for (size_t index = 0; index < state.face->sizeCount; ++index) {
    std::string points = std::to_string(state.face->sizes[index].points);
    SendDlgItemMessage(dialog, FontSizeList, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(points.c_str()));
  }
  // Set by hand because LB_SETCURSEL sends no LBN_SELCHANGE; otherwise state.size would still be
  // an index into the former face's sizes.
  state.size = NearestSize(*state.face, height);
  SendDlgItemMessage(dialog, FontSizeList, LB_SETCURSEL, static_cast<WPARAM>(state.size), 0);
}

// The dialog's first choice: the record's LOGFONT when it asks for it,
// else the first face at its first size.
void StartChoice(FontDialog &state, HWND dialog) {
  const CHOOSEFONT &record = *state.record;
  int height = state.face->sizes[0].height;
  if ((record.Flags & CF_INITTOLOGFONTSTRUCT) && record.lpLogFont) {
    const LOGFONT &logFont = *record.lpLogFont;
    // One byte longer than the field and zeroed, so a name that fills all of lfFaceName still ends
    // in a zero.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, logFont.lfFaceName, LF_FACESIZE);
    // An unknown name keeps the first face, while the style and height of the record are still
    // used.
    if (const ScreenFace *found = FindScreenFace(face))
      state.face = found;
    // Gives the row of FontStyles: weight 700 with italic is 2 + 1 = 3, "Bold Italic"; weight 600
    // without italic is 0, "Regular".
    state.style = (logFont.lfWeight >= FW_BOLD ? 2 : 0) + (logFont.lfItalic ? 1 : 0);
    // A LOGFONT height may be negative, so only its size counts: -16 looks for 16. Zero asks for a
    // default, here the first size of the face just chosen.
    height = logFont.lfHeight != 0 ? std::abs(logFont.lfHeight) : state.face->sizes[0].height;
    if (GetDlgItem(dialog, UnderlineBox))
      CheckDlgButton(dialog, UnderlineBox, logFont.lfUnderline ? 1 : 0);
    if (GetDlgItem(dialog, StrikeOutBox))
      CheckDlgButton(dialog, StrikeOutBox, logFont.lfStrikeOut ? 1 : 0);
  }
  // Selects by the table's own spelling of the name, since SelectText needs an exact match.
  SelectText(dialog, FontFaceList, state.face->name);
  SendDlgItemMessage(dialog, FontStyleList, LB_SETCURSEL, static_cast<WPARAM>(state.style), 0);
  FillSizes(dialog, state, height);
}

BOOL OnInitDialog(HWND dialog, FontDialog &state) {
  for (size_t index = 0; index < ScreenFaceCount; ++index)
    SendDlgItemMessage(dialog, FontFaceList, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(ScreenFaces[index].name));
  for (const auto &style : FontStyles)
    SendDlgItemMessage(dialog, FontStyleList, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(style.name));
  if (GetDlgItem(dialog, ColorList)) {
    // A record colour that is not in the table selects the first row, Black.
    size_t chosen = 0;
    for (size_t index = 0; index < sizeof Colors / sizeof Colors[0]; ++index) {
      SendDlgItemMessage(dialog, ColorList, LB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(Colors[index].name));
      if (Colors[index].value == state.record->rgbColors)
        chosen = index;
    }
    SendDlgItemMessage(dialog, ColorList, LB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
  }
  // Must follow the filling of the face and style lists, as it selects among their items.
  StartChoice(state, dialog);
  return TRUE;
}

void WriteChoice(HWND dialog, FontDialog &state) {
  CHOOSEFONT &record = *state.record;
  const ScreenFontSize &size = state.face->sizes[state.size];
  const auto &style = FontStyles[state.style];
  // The new LOGFONT is built from the face and size, not from the caller's. Without the effects
  // group, underline and strike-out therefore keep what ScreenFontLogFont gave them.
  LOGFONT logFont = ScreenFontLogFont(*state.face, size);
  logFont.lfWeight = style.bold ? FW_BOLD : FW_NORMAL;
  logFont.lfItalic = style.italic ? 1 : 0;
  if (GetDlgItem(dialog, UnderlineBox))
    logFont.lfUnderline = IsDlgButtonChecked(dialog, UnderlineBox) ? 1 : 0;
  if (GetDlgItem(dialog, StrikeOutBox))
    logFont.lfStrikeOut = IsDlgButtonChecked(dialog, StrikeOutBox) ? 1 : 0;
  *record.lpLogFont = logFont;
  // In tenths of a point: a 12 point size is stored as 120.
  record.iPointSize = static_cast<int16_t>(size.points * 10);
  // The regular bit means "not bold" here, so it can go with italic: Bold Italic gives 0x2300,
  // Italic alone 0x2600.
  record.nFontType =
      static_cast<WORD>(ScreenFontType | (style.bold ? BoldFontType : RegularFontType) |
                        (style.italic ? ItalicFontType : 0));
  // LB_ERR also stands for a missing colour list, so without CF_EFFECTS rgbColors is left
  // unchanged.
  LRESULT color = GetDlgItem(dialog, ColorList) ? SelectedIndex(dialog, ColorList) : LB_ERR;
  if (color != LB_ERR)
    record.rgbColors = Colors[color].value;
}

BOOL OnCommand(HWND dialog, FontDialog &state, WPARAM id, WORD code) {
  switch (id) {
    case IDOK:
      // Comes before EndDialog, while the controls it reads still exist.
      WriteChoice(dialog, state);
      EndDialog(dialog, 1);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return TRUE;
    case FontFaceList:
      if (code == LBN_SELCHANGE) {
        // Read before the face changes, because state.size is an index into the old face's sizes.
        // FillSizes then finds the nearest size in the new face, which also brings the index back
        // into range.
        int height = state.face->sizes[state.size].height;
        const ScreenFace *face = FindScreenFace(SelectedText(dialog, FontFaceList).c_str());
        if (face)
          state.face = face;
        FillSizes(dialog, state, height);
      }
      return TRUE;
    case FontStyleList:
      // LB_ERR is negative and would become a huge index as a size_t, so a list without a
      // selection keeps the former style.
      if (code == LBN_SELCHANGE && SelectedIndex(dialog, FontStyleList) != LB_ERR)
        state.style = static_cast<size_t>(SelectedIndex(dialog, FontStyleList));
      return TRUE;
    case FontSizeList:
      if (code == LBN_SELCHANGE && SelectedIndex(dialog, FontSizeList) != LB_ERR)
        state.size = static_cast<size_t>(SelectedIndex(dialog, FontSizeList));
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

BOOL ChooseFont(CHOOSEFONT *record) {
  // lpLogFont is required even without CF_INITTOLOGFONTSTRUCT, since OK writes the result through
  // it.
  if (!record || record->lStructSize != ChooseFontSize || !record->lpLogFont)
    return FALSE;
  FontDialog state;
  state.record = record;
  state.controls = FontDialogControls((record->Flags & CF_EFFECTS) != 0);
  state.resource = {"",
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
                    0,
                    0,
                    198,
                    144,
                    "Font",
                    state.controls.data(),
                    state.controls.size()};
  // Only the 1 that OnCommand passes to EndDialog on OK counts as a choice; Cancel's 0 or any
  // other result gives FALSE.
  BOOL chosen = DialogBoxFromTemplate(&state.resource, record->hwndOwner,
                                      CommonDialogProc<FontDialog, OnInitDialog, OnCommand>,
                                      reinterpret_cast<LPARAM>(&state)) == 1;
  // Its state lived on this stack.
  ForgetDialog(&state);
  return chosen;
}
