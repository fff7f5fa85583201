// The two character sets of the layer's fonts: the OEM set (code page 437)
// and the ANSI set (Windows-1252). Every byte of a text is one cell on the
// screen; these tables say which character a cell shows, and which byte a
// character typed or pasted by the user becomes.
#pragma once

#include "winapi.h"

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

// Appends `character` to `text` in UTF-8; 0 appends nothing.
void AppendUtf8(char *text, size_t room, size_t *length, char32_t character);
// Decodes the character at `text`, moving `text` behind it; U+FFFD for a
// malformed sequence.
char32_t NextUtf8(const char **text);
