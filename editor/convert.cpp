// Convert All Quotes: every line of the edit text through the conversion
// engine, each reformatted line replaced in place. Also the editor's own
// parse-error report, which stops the run only when the engine is out of
// memory.
#include "editor.h"

#include "engine.h"

#include <cstring>

namespace {

// Set while a run is inside the engine. The out-of-memory box has no owner,
// so the main window stays usable while it is open; the engine is not
// re-entrant, and a second run must not start from there.
bool ConversionRunning;

// Longest line handed to the engine, which the editor ends with a newline
// itself; a longer line is left as it is.
constexpr WORD LONGEST_CONVERTED_LINE = WORD(LINE_TEXT_LIMIT);

void SetLineRoom(char *line, WORD room)
{
    line[0] = char(room & 0xFF);
    line[1] = char(room >> 8);
}

// Replaces the selected line by `replacement` and says whether the control
// took it: a refused replacement (the text at its limit, or no memory)
// leaves the line selected, a taken one leaves the caret behind the new text.
bool ReplaceSelectedLine(HWND edit, WORD start, const char *replacement)
{
    SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(replacement));
    WORD behindReplacement = WORD(start + std::strlen(replacement));
    LRESULT selection = SendMessage(edit, EM_GETSEL, 0, 0);
    return LOWORD(selection) == behindReplacement && HIWORD(selection) == behindReplacement;
}

}  // namespace

// A line the parser gives up on is left as it is and the run goes on, as in
// tickdec; only a parser without stacks cannot convert the lines after it.
void ReportParseError(const char *message)
{
    if (std::strcmp(message, "out of memory") == 0) {
        ShowWarning(0, "Out of memory; quit Decimon \nand restart with smaller file.", "Decimon");
        ConvertStatus = -2;
    }
}

void ConvertAllQuotes(HWND edit)
{
    if (ConversionRunning) {
        return;
    }
    ConversionRunning = true;

    HCURSOR previousCursor = SetCursor(LoadCursor(0, IDC_WAIT));
    ShowCursor(TRUE);

    char line[LINE_CAPACITY];
    char result[LINE_CAPACITY];
    LONG lineCount = LONG(SendMessage(edit, EM_GETLINECOUNT, 0, 0));
    for (WORD i = 0; i < lineCount; ++i) {
        // The engine never sees a cut line: a line too long for the buffer
        // stays as it is.
        LRESULT lineStart = SendMessage(edit, EM_LINEINDEX, i, 0);
        if (SendMessage(edit, EM_LINELENGTH, WPARAM(lineStart), 0) > LONGEST_CONVERTED_LINE) {
            continue;
        }
        SetLineRoom(line, LONGEST_CONVERTED_LINE);
        WORD copied = WORD(SendMessage(edit, EM_GETLINE, i, reinterpret_cast<LPARAM>(line)));
        if (copied == 0) {
            continue;
        }
        line[copied] = '\n';
        line[copied + 1] = '\0';
        int16_t status = ConvertLine(line, result);
        if (status == -2) {
            break;
        }
        if (status <= 0) {
            continue;
        }
        WORD start = WORD(SendMessage(edit, EM_LINEINDEX, i, 0));
        SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(start, WORD(start + copied)));
        size_t resultLength = std::strlen(result);
        if (resultLength > 0 && result[resultLength - 1] == '\n') {
            result[resultLength - 1] = '\0';
        }
        // The control has told the user why it refused; the lines after it
        // would only be refused again, each with a box of its own.
        if (!ReplaceSelectedLine(edit, start, result)) {
            break;
        }
    }

    ShowCursor(FALSE);
    SetCursor(previousCursor);
    ConversionRunning = false;
}
