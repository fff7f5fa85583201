// The two character sets of the layer's fonts: the OEM set (code page 437)
// and the ANSI set (Windows-1252), in which every byte of a text is one
// cell on the screen; these tables say which character a cell shows, and
// which byte a character typed or pasted by the user becomes. And UTF-8,
// the set of a text whose bytes are UTF-8, shown character by character at
// each one's display width.
#pragma once

#include "frontend.h"
#include "winapi.h"

// UTF-8 encoding and the characters' widths are in frontend.h, which the
// front ends share with the layer.

// The character a byte shows as one cell: control bytes appear as the OEM
// set's glyphs (a smiling face for 1, a note for 13 ...) in both sets, bytes
// the ANSI set leaves undefined as U+FFFD.
char32_t CharsetGlyph(BYTE charSet, BYTE byte);

// The character a byte stands for in a text handed to another program (the
// system clipboard): control bytes stay themselves, so tabs and line ends
// survive. 0 for a byte the set leaves undefined.
char32_t CharsetToUnicode(BYTE charSet, BYTE byte);

// The byte that stands for `character` in the set, or -1 when the set has
// none. Control characters are themselves; in the OEM set the glyphs of the
// control bytes map back to them.
int UnicodeToCharset(BYTE charSet, char32_t character);

// The set of a text in UTF-8, which no font has: an edit control's text
// is in it when its bytes are valid UTF-8 (or, empty, when the user's
// locale is UTF-8), else in its font's set.
constexpr BYTE UTF8_CHARSET = 0xFD;

// The set's name, for a message that tells the user about it.
const char *CharsetName(BYTE charSet);

// True when `length` bytes are valid UTF-8: shortest forms, no surrogates,
// nothing above U+10FFFF.
bool IsValidUtf8(const char *text, size_t length);
// The length of the valid UTF-8 sequence at `text` (at most `left` bytes
// there), or 1 for a byte that starts none.
size_t Utf8SequenceLength(const char *text, size_t left);
// The bytes of a sequence the lead byte starts: 2 to 4, else 0.
size_t Utf8LeadLength(BYTE lead);

// True when the user's locale (LC_ALL, else LC_CTYPE, else LANG) is UTF-8.
bool LocaleIsUtf8();
