// What the terminal is sent for a cell and for the clipboard. A cell's byte
// is never sent as it stands: it becomes the character its set gives it, in
// the terminal's UTF-8.
#include "terminal.h"

#include <cwchar>

#include "charsets.h"

namespace {

constexpr char32_t OverlayStroke = 0x0336;
constexpr char32_t ReplacementCharacter = 0xFFFD;

}  // namespace

const char HourglassMarker[] = " Wait ";

char32_t CellGlyph(const ScreenCell &cell) {
    if (cell.charSet == CellWideTail) return ' ';
    if (cell.charSet == CellUnicode) {
        int width = CharacterWidth(cell.character);
        return wcwidth(wchar_t(cell.character)) == width ? cell.character : ReplacementCharacter;
    }
    BYTE charSet = cell.charSet == CellOem ? OEM_CHARSET : ANSI_CHARSET;
    char32_t glyph = CharsetGlyph(charSet, cell.byte);
    if (wcwidth(wchar_t(glyph)) != 1) return ReplacementCharacter;
    return glyph;
}

bool DrawnWide(const ScreenCell &cell) {
    return cell.charSet == CellUnicode && CellGlyph(cell) == cell.character && CharacterWidth(cell.character) == 2;
}

std::u32string CellCharacters(const ScreenCell &cell) {
    std::u32string characters(1, CellGlyph(cell));
    if (cell.charSet == CellUnicode && cell.mark != 0 && wcwidth(wchar_t(cell.mark)) == 0) characters += cell.mark;
    if (cell.attributes & CellStrikeOut) characters += OverlayStroke;
    return characters;
}

std::string Base64(const std::string &bytes) {
    static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    encoded.reserve((bytes.size() + 2) / 3 * 4);
    size_t at = 0;
    for (; at + 3 <= bytes.size(); at += 3) {
        unsigned group = static_cast<unsigned char>(bytes[at]) << 16 | static_cast<unsigned char>(bytes[at + 1]) << 8 | static_cast<unsigned char>(bytes[at + 2]);
        encoded += Digits[group >> 18];
        encoded += Digits[(group >> 12) & 63];
        encoded += Digits[(group >> 6) & 63];
        encoded += Digits[group & 63];
    }
    size_t left = bytes.size() - at;
    if (left > 0) {
        unsigned group = static_cast<unsigned char>(bytes[at]) << 16 | (left == 2 ? static_cast<unsigned char>(bytes[at + 1]) << 8 : 0);
        encoded += Digits[group >> 18];
        encoded += Digits[(group >> 12) & 63];
        encoded += left == 2 ? Digits[(group >> 6) & 63] : '=';
        encoded += '=';
    }
    return encoded;
}

// Control characters other than tab and the line ends become the glyphs
// the screen shows for them: pasted into another program, an ESC could
// start a sequence of that program's terminal. None of them is part of a
// longer UTF-8 character, so they are found byte by byte.
std::string ClipboardText(const std::string &utf8) {
    std::string text;
    text.reserve(utf8.size());
    for (char byte : utf8) {
        unsigned char value = static_cast<unsigned char>(byte);
        bool control = value < 0x20 || value == 0x7F;
        if (!control || byte == '\t' || byte == '\n' || byte == '\r') {
            text += byte;
            continue;
        }
        char encoded[8];
        size_t count = 0;
        AppendUtf8(encoded, sizeof encoded, &count, CharsetGlyph(OEM_CHARSET, value));
        text.append(encoded, count);
    }
    return text;
}

// tmux takes OSC 52 itself only with its set-clipboard option on; with
// allow-passthrough on it hands a sequence wrapped in its DCS (every ESC
// doubled) to the terminal outside. Sent both ways, the text arrives
// whichever the user allowed.
std::string ClipboardSequence(const std::string &utf8, bool insideTmux) {
    std::string sequence = "\x1b]52;c;" + Base64(ClipboardText(utf8)) + "\x07";
    if (!insideTmux) return sequence;
    std::string wrapped = "\x1bPtmux;";
    for (char c : sequence) {
        if (c == '\x1b') wrapped += '\x1b';
        wrapped += c;
    }
    wrapped += "\x1b\\";
    return sequence + wrapped;
}
