// GDI objects: the stock brushes and fonts, and the fonts that programs
// create from a LOGFONT. A font keeps the LOGFONT it was made from; it is
// drawn in the screen face of that name, or, for an unknown face, in the
// character set the LOGFONT asks for.
#include <strings.h>
#include <cstring>
#include <vector>

#include "gdi.h"
#include "test_support.h"

namespace {

constexpr BYTE VariablePitchSwiss = 0x22;
constexpr BYTE FixedPitchModern = FIXED_PITCH | FF_MODERN;

// One row a size: points, cell height, character width.
const ScreenFontSize TerminalSizes[] = {{6, 8, 8}, {9, 12, 8}, {12, 16, 12}, {14, 19, 12}};
const ScreenFontSize CourierSizes[] = {{10, 13, 8}, {12, 16, 9}, {15, 20, 12}};
const ScreenFontSize FixedsysSizes[] = {{9, 12, 8}, {12, 16, 10}};
const ScreenFontSize SystemSizes[] = {{10, 13, 7}, {12, 16, 9}};

constexpr size_t TerminalStockSize = 1;  // the stock OEM fixed font: Terminal 9

// Handles 1-16 are the stock objects (GetStockObject's number + 1); fonts
// that programs create follow.
constexpr HGDIOBJ FirstCreatedHandle = 17;

struct FontObject {
  bool inUse = false;
  LOGFONT logFont{};
};

// Never destroyed: a program thread may still be inside the layer while
// the process ends.
std::vector<FontObject> &CreatedFonts =
    *new std::vector<FontObject>;  // handle = FirstCreatedHandle + index

bool IsStockFont(int object) {
  return object == OEM_FIXED_FONT || object == ANSI_FIXED_FONT || object == SYSTEM_FONT;
}

bool IsStockBrush(int object) {
  return object == WHITE_BRUSH || object == BLACK_BRUSH;
}

LOGFONT StockLogFont(int object) {
  if (object == OEM_FIXED_FONT)
    return ScreenFontLogFont(ScreenFaces[0], TerminalSizes[TerminalStockSize]);
  if (object == ANSI_FIXED_FONT)
    return ScreenFontLogFont(ScreenFaces[1], CourierSizes[0]);
  return ScreenFontLogFont(ScreenFaces[3], SystemSizes[0]);
}

FontObject *FindCreatedFont(HGDIOBJ handle) {
  if (handle < FirstCreatedHandle)
    return nullptr;
  size_t index = static_cast<size_t>(handle - FirstCreatedHandle);
  if (index >= CreatedFonts.size() || !CreatedFonts[index].inUse)
    return nullptr;
  return &CreatedFonts[index];
}

// The LOGFONT behind any font handle, stock or created.
bool FontLogFont(HFONT font, LOGFONT *logFont) {
  if (font >= 1 && font < FirstCreatedHandle && IsStockFont(font - 1)) {
    *logFont = StockLogFont(font - 1);
    return true;
  }
  FontObject *object = FindCreatedFont(font);
  if (!object)
    return false;
  *logFont = object->logFont;
  return true;
}

}  // namespace

// One row a face: name, character set, pitch and family, its sizes.
const ScreenFace ScreenFaces[] = {
    // clang-format off
    {"Terminal", OEM_CHARSET, FixedPitchModern, TerminalSizes, sizeof TerminalSizes / sizeof TerminalSizes[0]},
    {"Courier", ANSI_CHARSET, FixedPitchModern, CourierSizes, sizeof CourierSizes / sizeof CourierSizes[0]},
    {"Fixedsys", ANSI_CHARSET, FixedPitchModern, FixedsysSizes, sizeof FixedsysSizes / sizeof FixedsysSizes[0]},
    {"System", ANSI_CHARSET, VariablePitchSwiss, SystemSizes, sizeof SystemSizes / sizeof SystemSizes[0]},
    // clang-format on
};
const size_t ScreenFaceCount = sizeof ScreenFaces / sizeof ScreenFaces[0];

const ScreenFace *FindScreenFace(LPCSTR name) {
  for (const ScreenFace &face : ScreenFaces)
    if (strncasecmp(face.name, name, LF_FACESIZE) == 0)
      return &face;
  return nullptr;
}

LOGFONT ScreenFontLogFont(const ScreenFace &face, const ScreenFontSize &size) {
  LOGFONT logFont{};
  logFont.lfHeight = size.height;
  logFont.lfWidth = size.width;
  logFont.lfWeight = FW_NORMAL;
  logFont.lfCharSet = face.charSet;
  logFont.lfPitchAndFamily = face.pitchAndFamily;
  std::strncpy(logFont.lfFaceName, face.name, LF_FACESIZE - 1);
  return logFont;
}

BYTE FontCharSet(HFONT font) {
  LOGFONT logFont;
  if (!FontLogFont(font, &logFont))
    return ANSI_CHARSET;
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, logFont.lfFaceName, LF_FACESIZE);
  if (const ScreenFace *screenFace = FindScreenFace(face))
    return screenFace->charSet;
  return logFont.lfCharSet == OEM_CHARSET ? OEM_CHARSET : ANSI_CHARSET;
}

int LiveFontCount() {
  int count = 0;
  for (const FontObject &font : CreatedFonts)
    count += font.inUse ? 1 : 0;
  return count;
}

HGDIOBJ GetStockObject(int object) {
  if (IsStockFont(object) || IsStockBrush(object))
    return HGDIOBJ(object + 1);
  return 0;
}

int GetObject(HGDIOBJ object, int size, void *buffer) {
  LOGFONT logFont;
  if (size <= 0 || !buffer || !FontLogFont(object, &logFont))
    return 0;
  int count = size < static_cast<int>(sizeof logFont) ? size : static_cast<int>(sizeof logFont);
  std::memcpy(buffer, &logFont, static_cast<size_t>(count));
  return count;
}

HFONT CreateFontIndirect(const LOGFONT *font) {
  if (!font)
    return 0;
  size_t index = 0;
  while (index < CreatedFonts.size() && CreatedFonts[index].inUse)
    ++index;
  if (FirstCreatedHandle + index > 0xFFFF)
    return 0;
  if (index == CreatedFonts.size())
    CreatedFonts.emplace_back();
  CreatedFonts[index].inUse = true;
  CreatedFonts[index].logFont = *font;
  return static_cast<HFONT>(FirstCreatedHandle + index);
}

BOOL DeleteObject(HGDIOBJ object) {
  // Stock objects belong to the system: deleting one does nothing.
  if (object >= 1 && object < FirstCreatedHandle)
    return IsStockFont(object - 1) || IsStockBrush(object - 1);
  FontObject *font = FindCreatedFont(object);
  if (!font)
    return FALSE;
  font->inUse = false;
  return TRUE;
}
