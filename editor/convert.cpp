// Convert All Quotes: every line of the edit text through the conversion
// engine, each reformatted line replaced in place. Also the editor's own
// parse-error report, which stops the run only when the engine is out of
// memory.
#include "editor.h"

#include "engine.h"

#include <cstring>
#include <string>

namespace {

// Set while a run is inside the engine. The out-of-memory box has no owner,
// so the main window stays usable while it is open; the engine is not
// re-entrant, and a second run must not start from there.
bool ConversionRunning;

// Longest line handed to the engine, which the editor ends with a newline
// itself; a longer line is left as it is.
constexpr WORD LONGEST_CONVERTED_LINE = static_cast<WORD>(LINE_TEXT_LIMIT);

void SetLineRoom(char *line, WORD room) {
  line[0] = static_cast<char>(room & 0xFF);
  line[1] = static_cast<char>(room >> 8);
}

// The edit text as it stands, copied, so that the run can build the new
// text beside it and the edit control sees one change.
std::string EditText(HWND edit) {
  HLOCAL textHandle = static_cast<HLOCAL>(SendMessage(edit, EM_GETHANDLE, 0, 0));
  const char *text = static_cast<const char *>(LocalLock(textHandle));
  std::string copy = text != nullptr ? text : "";
  LocalUnlock(textHandle);
  return copy;
}

// Replaces the characters from `start` to `end` by `replacement` and says
// whether the control took it: a refused replacement (the text at its limit,
// or no memory) leaves the range selected, a taken one leaves the caret
// behind the new text.
bool ReplaceRange(HWND edit, WORD start, WORD end, const std::string &replacement) {
  SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(start, end));
  SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(replacement.c_str()));
  WORD behindReplacement = static_cast<WORD>(start + replacement.size());
  LRESULT selection = SendMessage(edit, EM_GETSEL, 0, 0);
  return LOWORD(selection) == behindReplacement && HIWORD(selection) == behindReplacement;
}

}  // namespace

// A line the parser gives up on is left as it is and the run goes on, as in
// tickdec; only a parser without stacks cannot convert the lines after it.
void ReportParseError(const char *message) {
  if (std::strcmp(message, "out of memory") == 0) {
    ShowWarning(0, "Out of memory; quit Decimon \nand restart with smaller file.", "Decimon");
    ConvertStatus = -2;
  }
}

// The run builds the text from the first reformatted line to the last and
// puts it in with one replacement, so that one Undo takes the whole run
// back (and a second one makes it again).
void ConvertAllQuotes(HWND edit) {
  if (ConversionRunning) {
    return;
  }
  ConversionRunning = true;

  HCURSOR previousCursor = SetCursor(LoadCursor(0, IDC_WAIT));
  ShowCursor(TRUE);

  const std::string original = EditText(edit);
  std::string converted;  // the new text of the range below
  size_t rangeStart = 0;  // where the first reformatted line starts
  size_t rangeEnd = 0;    // where the last one ends, in the original
  bool anyReformatted = false;
  // The first replacement that would take the text past its limit: the
  // run stops in front of it, and the control is offered it afterwards,
  // so that it refuses it and says why.
  bool limitReached = false;
  size_t refusedStart = 0;  // in the text as the run leaves it
  size_t refusedLength = 0;
  std::string refusedLine;

  char line[LINE_CAPACITY];
  char result[LINE_CAPACITY];
  LONG lineCount = static_cast<LONG>(SendMessage(edit, EM_GETLINECOUNT, 0, 0));
  for (WORD i = 0; i < lineCount; ++i) {
    // The engine never sees a cut line: a line too long for the buffer
    // stays as it is.
    LRESULT lineStart = SendMessage(edit, EM_LINEINDEX, i, 0);
    if (SendMessage(edit, EM_LINELENGTH, static_cast<WPARAM>(lineStart), 0) >
        LONGEST_CONVERTED_LINE) {
      continue;
    }
    SetLineRoom(line, LONGEST_CONVERTED_LINE);
    WORD copied =
        static_cast<WORD>(SendMessage(edit, EM_GETLINE, i, reinterpret_cast<LPARAM>(line)));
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
    size_t resultLength = std::strlen(result);
    if (resultLength > 0 && result[resultLength - 1] == '\n') {
      result[resultLength - 1] = '\0';
      --resultLength;
    }
    // How much longer the earlier replacements make the text.
    long growth = anyReformatted ? static_cast<long>(converted.size()) -
                                       static_cast<long>(rangeEnd - rangeStart)
                                 : 0;
    size_t start = static_cast<size_t>(lineStart);
    long lengthAfter = static_cast<long>(original.size()) + growth +
                       static_cast<long>(resultLength) - static_cast<long>(copied);
    if (resultLength > copied && lengthAfter > static_cast<long>(MAX_TEXT)) {
      limitReached = true;
      refusedStart = static_cast<size_t>(static_cast<long>(start) + growth);
      refusedLength = copied;
      refusedLine = result;
      break;
    }
    size_t gapStart = anyReformatted ? rangeEnd : start;
    if (!anyReformatted) {
      rangeStart = start;
      anyReformatted = true;
    }
    converted.append(original, gapStart, start - gapStart);
    converted.append(result, resultLength);
    rangeEnd = start + copied;
  }

  // An out-of-memory box of the engine has no owner: the text may have been
  // edited while it was open, and the lines found before are no longer there.
  bool taken = true;
  if (anyReformatted && EditText(edit) == original) {
    taken =
        ReplaceRange(edit, static_cast<WORD>(rangeStart), static_cast<WORD>(rangeEnd), converted);
  }
  if (taken && limitReached) {
    ReplaceRange(edit, static_cast<WORD>(refusedStart),
                 static_cast<WORD>(refusedStart + refusedLength), refusedLine);
  }

  ShowCursor(FALSE);
  SetCursor(previousCursor);
  ConversionRunning = false;
}
