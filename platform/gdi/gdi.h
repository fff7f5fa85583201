// The layer's own side of GDI: the screen fonts that ChooseFont offers, the
// character set a font draws in, and a count of live font objects for tests.
#pragma once

#include "winapi.h"

struct ScreenFontSize {
  int16_t points;
  int16_t height;  // cell height, the LOGFONT's lfHeight
  int16_t width;   // average character width, the LOGFONT's lfWidth
};

struct ScreenFace {
  LPCSTR name;
  BYTE charSet;
  BYTE pitchAndFamily;
  const ScreenFontSize *sizes;
  size_t sizeCount;
};

extern const ScreenFace ScreenFaces[];
extern const size_t ScreenFaceCount;

// The face of that name (without regard to case), or null.
const ScreenFace *FindScreenFace(LPCSTR name);

// The LOGFONT of a screen face at one of its sizes, regular weight.
LOGFONT ScreenFontLogFont(const ScreenFace &face, const ScreenFontSize &size);

// The character set a font's text is drawn in; 0 (no font: the system font)
// draws in the ANSI set.
BYTE FontCharSet(HFONT font);
