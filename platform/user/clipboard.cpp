// The clipboard: text only (CF_TEXT), held in a global block that the
// clipboard owns once it is set. Text that a program cuts or copies also
// goes to the front end, which hands it to the desktop's clipboard.
#include <string>

#include "charsets.h"
#include "controls.h"
#include "frontend.h"
#include "layer.h"

namespace {

bool ClipboardOpen = false;
HGLOBAL ClipboardText = 0;

}  // namespace

BOOL OpenClipboard(HWND) {
  if (ClipboardOpen)
    return FALSE;
  ClipboardOpen = true;
  return TRUE;
}

BOOL CloseClipboard() {
  if (!ClipboardOpen)
    return FALSE;
  ClipboardOpen = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  if (!ClipboardOpen)
    return FALSE;
  if (ClipboardText)
    GlobalFree(ClipboardText);
  ClipboardText = 0;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  if (!ClipboardOpen || format != CF_TEXT || !data)
    return 0;
  if (ClipboardText && ClipboardText != data)
    GlobalFree(ClipboardText);
  ClipboardText = data;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  if (!ClipboardOpen || format != CF_TEXT)
    return 0;
  return ClipboardText;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  return format == CF_TEXT && ClipboardText != 0;
}

void ExportClipboardText(const char *text, size_t length, BYTE charSet) {
  FrontEnd *frontEnd = CurrentFrontEnd();
  if (!frontEnd)
    return;
  std::string utf8;
  if (charSet == UTF8_CHARSET)
    utf8.assign(text, length);
  char encoded[8];
  for (size_t at = 0; charSet != UTF8_CHARSET && at < length; ++at) {
    size_t count = 0;
    encoded[0] = 0;
    AppendUtf8(encoded, sizeof encoded, &count,
               CharsetToUnicode(charSet, static_cast<BYTE>(text[at])));
    utf8.append(encoded, count);
  }
  frontEnd->SetSystemClipboard(utf8);
}
