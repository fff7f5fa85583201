// The edit control's font: a copy of the OEM fixed font at start, then the
// choice made in the font dialog. Exactly one font of ours exists at a time.
#include "editor.h"

void InitEditFont(HWND edit) {
  HGDIOBJ oemFont = GetStockObject(OEM_FIXED_FONT);
  GetObject(oemFont, sizeof EditLogFont, &EditLogFont);
  EditFont = CreateFontIndirect(&EditLogFont);
  SendMessage(edit, WM_SETFONT, EditFont, 0);
}

BOOL ChooseEditFont(HWND owner) {
  CHOOSEFONT record = {};
  record.lStructSize = 46;
  record.hwndOwner = owner;
  record.hDC = 0;
  record.lpLogFont = &EditLogFont;
  record.iPointSize = 0;
  record.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
  record.rgbColors = 0;
  return ChooseFont(&record);
}

void ApplyEditFont(HWND edit) {
  // The control is given the new font before the old one goes, so it never
  // holds a deleted font.
  HFONT newFont = CreateFontIndirect(&EditLogFont);
  SendMessage(edit, WM_SETFONT, newFont, 0);
  DeleteObject(EditFont);
  EditFont = newFont;
}

void FreeEditFont() {
  DeleteObject(EditFont);
}
