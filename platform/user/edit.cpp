// The edit control, window class "edit". Its text is one zero-terminated
// byte string in a local memory block (EM_GETHANDLE hands that block out),
// LF and CR LF both end a line, and the caret never stands between the two
// bytes of a CR LF. A text whose bytes are UTF-8 is edited as its
// characters, each shown at its display width, and the caret never stands
// inside a character or in front of a mark that joins the one before; any
// other text is one byte a character in the font's set. One level of undo: the last change, which
// undoing turns around, so that undoing twice restores it. A scrolling model of first visible line
// and column follows the caret.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "charsets.h"
#include "controls.h"
#include "gdi.h"
#include "kernel.h"
#include "layer.h"

namespace {

constexpr size_t DefaultLimit = 30000;
constexpr size_t LargestLimit = 0xFFFE;  // offsets travel in 16-bit words
constexpr size_t TabWidth = 8;
constexpr WORD NoPosition = 0xFFFF;  // -1 in a 16-bit wParam

// How a change joins the undo step before it: typed characters and
// deletions by key each run on into one step while they stay adjacent.
enum class EditRun : BYTE { None, Typing, Deleting };

struct UndoStep {
  bool available = false;
  size_t position = 0;   // where the change was made
  std::string removed;   // the text the change took away
  std::string inserted;  // the text it put there
  EditRun run = EditRun::None;
};

struct EditState {
  HLOCAL block = 0;
  size_t length = 0;
  size_t anchor = 0;  // the fixed end of the selection
  size_t caret = 0;   // the moving end, where the caret stands
  size_t limit = DefaultLimit;
  UndoStep undo;
  HFONT font = 0;
  size_t firstLine = 0;
  size_t firstColumn = 0;
  size_t goalColumn = 0;  // kept across consecutive moves up and down
  bool keepGoalColumn = false;
  bool dragging = false;
  bool focused = false;
  std::vector<size_t> lineStarts;
  size_t widestLine = 0;  // in columns
  bool linesStale = true;
  bool utf8 = false;         // the text is in UTF-8, not in the font's set
  std::string typedBytes;    // the bytes of a UTF-8 character typed so far
  bool refusalTold = false;  // the box on a refused character was shown
};

EditState *StateOf(HWND window) {
  return static_cast<EditState *>(GetWindowState(window));
}

char *Text(EditState &state) {
  return LocalBlockData(state.block);
}

bool HasStyle(HWND window, DWORD style) {
  return (GetWindowStyle(window) & style) != 0;
}

size_t SelectionStart(const EditState &state) {
  return std::min(state.anchor, state.caret);
}

BYTE TextCharSet(const EditState &state) {
  return state.utf8 ? UTF8_CHARSET : FontCharSet(state.font);
}
size_t SelectionEnd(const EditState &state) {
  return std::max(state.anchor, state.caret);
}

// The one way the control tells its parent anything.
void NotifyParent(HWND window, WORD code) {
  HWND parent = GetParent(window);
  if (parent)
    SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(window)),
                MAKELPARAM(window, code));
}

// ----------------------------------------------------------- characters

// Decided whenever the whole text is set: valid UTF-8, or an empty text
// where the user's locale is UTF-8.
bool TextIsUtf8(const char *text, size_t length) {
  return length > 0 ? IsValidUtf8(text, length) : LocaleIsUtf8();
}

// The bytes of the character at `at`: one in a font's set, and for a byte
// of a UTF-8 text that starts no character.
size_t CharacterLength(EditState &state, size_t at) {
  if (!state.utf8)
    return 1;
  return Utf8SequenceLength(Text(state) + at, state.length - at);
}

// The character at `at`, as the screen shows it in a UTF-8 text.
char32_t CharacterAt(EditState &state, size_t at, size_t length) {
  const char *text = Text(state) + at;
  BYTE byte = static_cast<BYTE>(*text);
  if (byte < 0x80)
    return byte;
  if (length == 1)
    return 0xFFFD;
  return NextUtf8(&text);
}

// The column behind the character at `at`, from `column`: tabs to their
// stop, a UTF-8 character by its display width, a byte one cell.
size_t NextColumn(EditState &state, size_t column, size_t at, size_t length) {
  if (Text(state)[at] == '\t')
    return (column / TabWidth + 1) * TabWidth;
  if (!state.utf8)
    return column + 1;
  return column + static_cast<size_t>(CharacterWidth(CharacterAt(state, at, length)));
}

// A mark (an accent, a joiner) that belongs to the character before it.
bool JoinsPrevious(EditState &state, size_t at) {
  if (!state.utf8 || at >= state.length)
    return false;
  size_t length = CharacterLength(state, at);
  return length > 1 && CharacterWidth(CharacterAt(state, at, length)) == 0;
}

// Where the character that ends at `offset` starts.
size_t CharacterBefore(EditState &state, size_t offset) {
  if (!state.utf8 || offset == 0)
    return offset == 0 ? 0 : offset - 1;
  const char *text = Text(state);
  for (size_t back = 1; back <= 4 && back <= offset; ++back) {
    if ((text[offset - back] & 0xC0) != 0x80 || back == 4 || back == offset) {
      size_t start = offset - back;
      return CharacterLength(state, start) == back ? start : offset - 1;
    }
  }
  return offset - 1;
}

// ---------------------------------------------------------------- lines

const std::vector<size_t> &LineStarts(EditState &state) {
  if (state.linesStale) {
    const char *text = Text(state);
    state.lineStarts.assign(1, 0);
    state.widestLine = 0;
    size_t column = 0;
    for (size_t at = 0, length = 1; at < state.length; at += length) {
      length = CharacterLength(state, at);
      if (text[at] == '\n') {
        state.lineStarts.push_back(at + 1);
        column = 0;
      } else if (text[at] != '\r' || at + 1 >= state.length || text[at + 1] != '\n') {
        column = NextColumn(state, column, at, length);
        state.widestLine = std::max(state.widestLine, column);
      }
    }
    state.linesStale = false;
  }
  return state.lineStarts;
}

size_t LineCount(EditState &state) {
  return LineStarts(state).size();
}

size_t LineOf(EditState &state, size_t offset) {
  const std::vector<size_t> &starts = LineStarts(state);
  return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                             starts.begin()) -
         1;
}

size_t LineStart(EditState &state, size_t line) {
  return LineStarts(state)[line];
}

// Where the line's characters end, in front of its LF or CR LF.
size_t LineEnd(EditState &state, size_t line) {
  const std::vector<size_t> &starts = LineStarts(state);
  if (line + 1 >= starts.size())
    return state.length;
  size_t end = starts[line + 1] - 1;
  if (end > starts[line] && Text(state)[end - 1] == '\r')
    --end;
  return end;
}

// The screen column of an offset within its line, tabs expanded.
size_t ColumnOf(EditState &state, size_t offset) {
  size_t column = 0;
  for (size_t at = LineStart(state, LineOf(state, offset)), length = 1; at < offset; at += length) {
    length = CharacterLength(state, at);
    column = NextColumn(state, column, at, length);
  }
  return column;
}

// The character boundary on `line` nearest the middle of cell `column`, or
// the line's end: aimed into a tab's cells, the caret lands before the tab
// from its first half (the middle cell of an odd count included) and
// behind it from its second half.
size_t OffsetAtColumn(EditState &state, size_t line, size_t column) {
  size_t at = LineStart(state, line);
  size_t end = LineEnd(state, line);
  size_t current = 0;
  while (at < end) {
    size_t length = CharacterLength(state, at);
    size_t next = NextColumn(state, current, at, length);
    size_t behind = at + length;
    while (behind < end && JoinsPrevious(state, behind))
      behind += CharacterLength(state, behind);
    if (next > column)
      return 2 * column + 1 > current + next ? behind : at;
    current = next;
    at = behind;
  }
  return at;
}

// A character with the marks that join it is one step of the caret.
size_t PreviousPosition(EditState &state, size_t offset) {
  const char *text = Text(state);
  if (offset == 0)
    return 0;
  if (offset >= 2 && text[offset - 1] == '\n' && text[offset - 2] == '\r')
    return offset - 2;
  size_t at = CharacterBefore(state, offset);
  while (at > 0 && text[at - 1] != '\n' && JoinsPrevious(state, at))
    at = CharacterBefore(state, at);
  return at;
}

size_t NextPosition(EditState &state, size_t offset) {
  const char *text = Text(state);
  if (offset >= state.length)
    return state.length;
  if (text[offset] == '\r' && offset + 1 < state.length && text[offset + 1] == '\n')
    return offset + 2;
  size_t at = offset + CharacterLength(state, offset);
  while (at < state.length && JoinsPrevious(state, at))
    at += CharacterLength(state, at);
  return at;
}

// Never between the CR and the LF of one line end, nor inside a character
// of a UTF-8 text.
size_t CaretPosition(EditState &state, size_t offset) {
  offset = std::min(offset, state.length);
  const char *text = Text(state);
  if (offset > 0 && offset < state.length && text[offset - 1] == '\r' && text[offset] == '\n')
    --offset;
  if (state.utf8 && offset < state.length && (text[offset] & 0xC0) == 0x80) {
    size_t start = offset;
    while (start > 0 && offset - start < 3 && (text[start] & 0xC0) == 0x80)
      --start;
    if (start + CharacterLength(state, start) > offset)
      offset = start;
  }
  return offset;
}

bool IsWordByte(char byte) {
  unsigned char value = static_cast<unsigned char>(byte);
  return value > ' ' && value != 0x7F;
}

size_t PreviousWord(EditState &state, size_t offset) {
  const char *text = Text(state);
  while (offset > 0 && !IsWordByte(text[offset - 1]))
    offset = PreviousPosition(state, offset);
  while (offset > 0 && IsWordByte(text[offset - 1]))
    --offset;
  return offset;
}

size_t NextWord(EditState &state, size_t offset) {
  const char *text = Text(state);
  while (offset < state.length && IsWordByte(text[offset]))
    ++offset;
  while (offset < state.length && !IsWordByte(text[offset]))
    offset = NextPosition(state, offset);
  return offset;
}

// The line end that Enter inserts: the one the text's first line ends with.
const char *EnterLineEnd(EditState &state) {
  const char *text = Text(state);
  const char *lineFeed = static_cast<const char *>(std::memchr(text, '\n', state.length));
  return lineFeed && lineFeed > text && lineFeed[-1] == '\r' ? "\r\n" : "\n";
}

// ------------------------------------------------------------ scrolling

// The client area holds the text; the layer draws border and scroll bars.
void ClientSize(HWND window, int *width, int *height) {
  RECT rect;
  GetClientRect(window, &rect);
  *width = std::max(0, rect.right - rect.left);
  *height = std::max(0, rect.bottom - rect.top);
}

int PageLines(HWND window) {
  int width, height;
  ClientSize(window, &width, &height);
  return std::max(1, height);
}

// Tells the layer where the scroll bars' thumbs stand, and redraws. The
// vertical range ends where the last line shows at the bottom, so that the
// thumb stands at the end of its bar there; the view may still scroll on
// until the last line is at the top, the thumb staying at the end.
void ShowScrollState(HWND window, EditState &state) {
  if (HasStyle(window, WS_VSCROLL)) {
    int lastPageStart = std::max(0, static_cast<int>(LineCount(state)) - PageLines(window));
    SetScrollBar(window, SB_VERT, static_cast<int>(state.firstLine), lastPageStart);
  }
  if (HasStyle(window, WS_HSCROLL))
    SetScrollBar(window, SB_HORZ, static_cast<int>(state.firstColumn),
                 static_cast<int>(state.widestLine));
  InvalidateScreen();
}

void ScrollCaretIntoView(HWND window, EditState &state) {
  int width, height;
  ClientSize(window, &width, &height);
  size_t line = LineOf(state, state.caret);
  size_t column = ColumnOf(state, state.caret);
  state.firstLine = std::min(state.firstLine, LineCount(state) - 1);
  if (height > 0) {
    if (line < state.firstLine)
      state.firstLine = line;
    if (line >= state.firstLine + static_cast<size_t>(height))
      state.firstLine = line - static_cast<size_t>(height) + 1;
  }
  if (width > 0) {
    if (column < state.firstColumn)
      state.firstColumn = column;
    if (column >= state.firstColumn + static_cast<size_t>(width))
      state.firstColumn = column - static_cast<size_t>(width) + 1;
  }
  ShowScrollState(window, state);
}

// Moves the caret; with `extend` the selection's other end stays. The
// column that moves up and down aim for is taken afresh from here on.
void MoveCaret(HWND window, EditState &state, size_t offset, bool extend) {
  state.caret = CaretPosition(state, offset);
  if (!extend)
    state.anchor = state.caret;
  state.undo.run = EditRun::None;
  state.keepGoalColumn = false;
  ScrollCaretIntoView(window, state);
}

// --------------------------------------------------------------- changes

// What a change does to the undo step: joins the run before it, starts a
// step of its own, or (for an undo) turns the step around.
enum class UndoEffect : BYTE { Record, TurnAround };

void RecordUndo(EditState &state, size_t start, size_t end, const char *inserted, size_t count,
                EditRun run) {
  UndoStep &undo = state.undo;
  const char *text = Text(state);
  bool runsOn = undo.available && run != EditRun::None && undo.run == run;
  if (runsOn && run == EditRun::Typing && start == end &&
      start == undo.position + undo.inserted.size()) {
    undo.inserted.append(inserted, count);
    return;
  }
  if (runsOn && run == EditRun::Deleting && count == 0 && undo.inserted.empty()) {
    if (end == undo.position) {
      undo.removed.insert(0, text + start, end - start);
      undo.position = start;
      return;
    }
    if (start == undo.position) {
      undo.removed.append(text + start, end - start);
      return;
    }
  }
  undo.available = true;
  undo.position = start;
  undo.removed.assign(text + start, end - start);
  undo.inserted.assign(inserted, count);
  undo.run = run;
}

// Replaces the bytes from `start` to `end` with `count` bytes. A change
// that would take the text past its limit, or that finds no memory, is
// refused whole: the parent hears why and the text stays as it was.
bool ReplaceRange(HWND window, EditState &state, size_t start, size_t end, const char *newText,
                  size_t count, EditRun run, UndoEffect effect = UndoEffect::Record) {
  // A copy first: the new text may lie in the block that is about to grow.
  std::string copy(newText, count);
  const char *inserted = copy.data();
  size_t newLength = state.length - (end - start) + count;
  if (newLength > state.length && newLength > state.limit) {
    NotifyParent(window, EN_MAXTEXT);
    return false;
  }
  if (newLength > state.length && !ResizeLocalBlock(state.block, static_cast<DWORD>(newLength))) {
    NotifyParent(window, EN_ERRSPACE);
    return false;
  }
  if (effect == UndoEffect::Record) {
    RecordUndo(state, start, end, inserted, count, run);
  } else {
    state.undo.position = start;
    state.undo.removed.swap(state.undo.inserted);
    state.undo.run = EditRun::None;
  }
  char *text = Text(state);
  std::memmove(text + start + count, text + end, state.length - end + 1);
  std::memcpy(text + start, inserted, count);
  if (newLength < state.length)
    ResizeLocalBlock(state.block, static_cast<DWORD>(newLength));
  state.length = newLength;
  state.linesStale = true;
  state.anchor = state.caret = start + count;
  state.keepGoalColumn = false;
  ScrollCaretIntoView(window, state);
  NotifyParent(window, EN_UPDATE);
  // The parent may have destroyed the control while it heard of the change.
  if (IsWindow(window))
    NotifyParent(window, EN_CHANGE);
  return true;
}

bool ReplaceSelection(HWND window, EditState &state, const char *inserted, size_t count,
                      EditRun run) {
  return ReplaceRange(window, state, SelectionStart(state), SelectionEnd(state), inserted, count,
                      run);
}

bool DeleteSelection(HWND window, EditState &state, EditRun run) {
  if (state.anchor == state.caret)
    return false;
  return ReplaceSelection(window, state, "", 0, run);
}

bool IsReadOnly(HWND window) {
  return HasStyle(window, ES_READONLY);
}

// A character the text's set has no byte for is never dropped without a
// word: the bell each time, and once a box that says why.
void RefuseCharacter(HWND window, EditState &state, char32_t character) {
  MessageBeep(0);
  if (state.refusalTold)
    return;
  state.refusalTold = true;
  char message[400];
  wsprintf(
      message,
      "The character U+%04X cannot be put into this text. Its bytes are not UTF-8, so it holds one "
      "byte a character in %s, which has no such character.",
      static_cast<unsigned>(character), CharsetName(FontCharSet(state.font)));
  HWND top = GetTopLevel(window);
  char caption[256] = "";
  GetWindowText(top, caption, sizeof caption);
  MessageBox(top, message, caption, MB_OK | MB_ICONEXCLAMATION);
}

void DeleteBackward(HWND window, EditState &state) {
  if (DeleteSelection(window, state, EditRun::Deleting) || state.caret == 0)
    return;
  ReplaceRange(window, state, PreviousPosition(state, state.caret), state.caret, "", 0,
               EditRun::Deleting);
}

void DeleteForward(HWND window, EditState &state) {
  if (DeleteSelection(window, state, EditRun::Deleting) || state.caret == state.length)
    return;
  ReplaceRange(window, state, state.caret, NextPosition(state, state.caret), "", 0,
               EditRun::Deleting);
}

bool CopySelection(HWND window, EditState &state) {
  size_t start = SelectionStart(state), end = SelectionEnd(state);
  if (start == end || !OpenClipboard(window))
    return false;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(end - start + 1));
  bool copied = false;
  if (block) {
    char *copy = static_cast<char *>(GlobalLock(block));
    std::memcpy(copy, Text(state) + start, end - start);
    copy[end - start] = 0;
    GlobalUnlock(block);
    copied = SetClipboardData(CF_TEXT, block) != 0;
    if (!copied)
      GlobalFree(block);
  }
  CloseClipboard();
  if (!copied) {
    NotifyParent(window, EN_ERRSPACE);
    return false;
  }
  ExportClipboardText(Text(state) + start, end - start, TextCharSet(state));
  return true;
}

// ------------------------------------------------------- the messages

LRESULT OnCreate(HWND window, const CREATESTRUCT *create) {
  EditState *state = new EditState;
  const char *text = create && create->lpszName ? create->lpszName : "";
  state->length = std::strlen(text);
  state->utf8 = TextIsUtf8(text, state->length);
  state->block = AllocateLocalBlock(static_cast<DWORD>(state->length));
  if (!state->block) {
    delete state;
    return -1;
  }
  std::memcpy(LocalBlockData(state->block), text, state->length);
  SetWindowState(window, state);
  return 0;
}

LRESULT OnDestroy(HWND window, EditState &state) {
  FreeLocalBlock(state.block);
  SetWindowState(window, nullptr);
  delete &state;
  return 0;
}

LRESULT OnSetText(HWND window, EditState &state, LPCSTR newText) {
  // A copy first: the new text may lie in the block that is about to grow.
  std::string copy = newText ? newText : "";
  const char *text = copy.c_str();
  size_t count = copy.size();
  if (count > state.length && !ResizeLocalBlock(state.block, static_cast<DWORD>(count))) {
    NotifyParent(window, EN_ERRSPACE);
    return FALSE;
  }
  std::memcpy(Text(state), text, count + 1);
  if (count < state.length)
    ResizeLocalBlock(state.block, static_cast<DWORD>(count));
  state.length = count;
  state.utf8 = TextIsUtf8(text, count);
  state.typedBytes.clear();
  state.linesStale = true;
  state.anchor = state.caret = 0;
  state.firstLine = state.firstColumn = 0;
  state.keepGoalColumn = false;
  state.undo = UndoStep();
  ShowScrollState(window, state);
  NotifyParent(window, EN_UPDATE);
  if (IsWindow(window))
    NotifyParent(window, EN_CHANGE);
  return TRUE;
}

LRESULT OnGetText(EditState &state, WPARAM size, LPSTR buffer) {
  if (size == 0 || !buffer)
    return 0;
  size_t count = std::min(state.length, static_cast<size_t>(size) - 1);
  std::memcpy(buffer, Text(state), count);
  buffer[count] = 0;
  return static_cast<LRESULT>(count);
}

LRESULT OnSetFont(HWND window, EditState &state, HFONT font) {
  state.font = font;
  ScrollCaretIntoView(window, state);
  return 0;
}

// A character typed into a UTF-8 text comes as its bytes, one WM_CHAR each;
// it goes in whole once its last byte has come.
void TypeUtf8Byte(HWND window, EditState &state, BYTE byte) {
  if (Utf8LeadLength(byte) != 0)
    state.typedBytes.assign(1, static_cast<char>(byte));
  else if (!state.typedBytes.empty())
    state.typedBytes += static_cast<char>(byte);
  if (state.typedBytes.empty() ||
      state.typedBytes.size() < Utf8LeadLength(static_cast<BYTE>(state.typedBytes[0])))
    return;
  std::string character;
  character.swap(state.typedBytes);
  ReplaceSelection(window, state, character.data(), character.size(), EditRun::Typing);
}

LRESULT OnChar(HWND window, EditState &state, WPARAM code, LPARAM keyData) {
  if ((keyData & KEYDATA_ALT) || IsReadOnly(window))
    return 0;
  bool multiLine = HasStyle(window, ES_MULTILINE);
  if (code == VK_BACK) {
    DeleteBackward(window, state);
  } else if (code == VK_RETURN) {
    if (multiLine) {
      const char *lineEnd = EnterLineEnd(state);
      ReplaceSelection(window, state, lineEnd, std::strlen(lineEnd), EditRun::Typing);
    }
  } else if (code == VK_TAB) {
    if (multiLine)
      ReplaceSelection(window, state, "\t", 1, EditRun::Typing);
  } else if (state.utf8 && code >= 0x80 && code <= 0xFF) {
    TypeUtf8Byte(window, state, static_cast<BYTE>(code));
  } else if (code >= 0x20 && code != 0x7F && code <= 0xFF) {
    char byte = static_cast<char>(code);
    ReplaceSelection(window, state, &byte, 1, EditRun::Typing);
  }
  return 0;
}

LRESULT OnPaste(HWND window, EditState &state);
LRESULT OnCut(HWND window, EditState &state);

void MoveVertically(HWND window, EditState &state, long lines, bool extend) {
  if (!state.keepGoalColumn)
    state.goalColumn = ColumnOf(state, state.caret);
  long line = static_cast<long>(LineOf(state, state.caret)) + lines;
  line = std::max(0L, std::min(line, static_cast<long>(LineCount(state)) - 1));
  MoveCaret(window, state, OffsetAtColumn(state, static_cast<size_t>(line), state.goalColumn),
            extend);
  state.keepGoalColumn = true;
}

// Keys the control has no use for go on to DefWindowProc (menus, F6).
LRESULT OnKeyDown(HWND window, EditState &state, WPARAM key, LPARAM keyData) {
  bool shift = (CurrentModifiers() & ModShift) != 0;
  bool control = (CurrentModifiers() & ModControl) != 0;
  bool multiLine = HasStyle(window, ES_MULTILINE);
  bool selected = state.anchor != state.caret;
  size_t line = LineOf(state, state.caret);
  long page = PageLines(window);
  switch (key) {
    case VK_LEFT:
      if (control)
        MoveCaret(window, state, PreviousWord(state, state.caret), shift);
      else if (selected && !shift)
        MoveCaret(window, state, SelectionStart(state), false);
      else
        MoveCaret(window, state, PreviousPosition(state, state.caret), shift);
      break;
    case VK_RIGHT:
      if (control)
        MoveCaret(window, state, NextWord(state, state.caret), shift);
      else if (selected && !shift)
        MoveCaret(window, state, SelectionEnd(state), false);
      else
        MoveCaret(window, state, NextPosition(state, state.caret), shift);
      break;
    case VK_UP:
      if (multiLine)
        MoveVertically(window, state, -1, shift);
      break;
    case VK_DOWN:
      if (multiLine)
        MoveVertically(window, state, 1, shift);
      break;
    case VK_PRIOR:
      if (multiLine) {
        state.firstLine -= std::min(state.firstLine, static_cast<size_t>(page));
        MoveVertically(window, state, -page, shift);
      }
      break;
    case VK_NEXT:
      if (multiLine) {
        state.firstLine =
            std::min(state.firstLine + static_cast<size_t>(page), LineCount(state) - 1);
        MoveVertically(window, state, page, shift);
      }
      break;
    case VK_HOME:
      MoveCaret(window, state, control ? 0 : LineStart(state, line), shift);
      break;
    case VK_END:
      MoveCaret(window, state, control ? state.length : LineEnd(state, line), shift);
      break;
    case VK_DELETE:
      if (IsReadOnly(window))
        break;
      if (shift)
        OnCut(window, state);
      else
        DeleteForward(window, state);
      break;
    case VK_INSERT:
      if (shift && !IsReadOnly(window))
        OnPaste(window, state);
      else if (control)
        CopySelection(window, state);
      else
        return DefWindowProc(window, WM_KEYDOWN, key, keyData);
      break;
    default:
      return DefWindowProc(window, WM_KEYDOWN, key, keyData);
  }
  return 0;
}

// How far past the view a point of the window may count: none for a click
// or a move, which take the nearest visible cell; one line or column for a
// button held beyond an edge, so that each moment it stays held there
// scrolls one step.
enum class BeyondTheView : BYTE { None, OneStep };

// The offset under a point of the window.
size_t OffsetAtPoint(HWND window, EditState &state, LPARAM point, BeyondTheView beyond) {
  int width, height;
  ClientSize(window, &width, &height);
  long reach = beyond == BeyondTheView::OneStep ? 1 : 0;
  long row = std::clamp(static_cast<long>(static_cast<int16_t>(HIWORD(point))), -reach,
                        std::max(0L, static_cast<long>(height) - 1 + reach));
  long cell = std::clamp(static_cast<long>(static_cast<int16_t>(LOWORD(point))), -reach,
                         std::max(0L, static_cast<long>(width) - 1 + reach));
  long line = std::max(0L, std::min(static_cast<long>(state.firstLine) + row,
                                    static_cast<long>(LineCount(state)) - 1));
  long column = std::max(0L, static_cast<long>(state.firstColumn) + cell);
  return OffsetAtColumn(state, static_cast<size_t>(line), static_cast<size_t>(column));
}

LRESULT OnLeftButtonDown(HWND window, EditState &state, WPARAM flags, LPARAM point) {
  if (GetFocus() != window)
    SetFocus(window);
  MoveCaret(window, state, OffsetAtPoint(window, state, point, BeyondTheView::None),
            (flags & MK_SHIFT) != 0);
  state.dragging = true;
  return 0;
}

LRESULT OnMouseMove(HWND window, EditState &state, WPARAM flags, LPARAM point) {
  if (state.dragging && (flags & MK_LBUTTON))
    MoveCaret(window, state, OffsetAtPoint(window, state, point, BeyondTheView::None), true);
  return 0;
}

// A drag held beyond an edge of the view scrolls on, a step each moment.
LRESULT OnMouseHeld(HWND window, EditState &state, WPARAM flags, LPARAM point) {
  if (state.dragging && (flags & MK_LBUTTON))
    MoveCaret(window, state, OffsetAtPoint(window, state, point, BeyondTheView::OneStep), true);
  return 0;
}

LRESULT OnLeftButtonUp(EditState &state) {
  state.dragging = false;
  return 0;
}

// A double click selects the word under the pointer.
LRESULT OnLeftButtonDoubleClick(HWND window, EditState &state, LPARAM point) {
  size_t offset = OffsetAtPoint(window, state, point, BeyondTheView::None);
  const char *text = Text(state);
  size_t start = offset, end = offset;
  while (start > 0 && IsWordByte(text[start - 1]))
    --start;
  while (end < state.length && IsWordByte(text[end]))
    ++end;
  MoveCaret(window, state, start, false);
  MoveCaret(window, state, end, true);
  return 0;
}

// Scrolling moves the view, never the caret.
void ScrollToLine(HWND window, EditState &state, long first) {
  state.firstLine =
      static_cast<size_t>(std::clamp(first, 0L, static_cast<long>(LineCount(state)) - 1));
  ShowScrollState(window, state);
}

LRESULT OnMouseWheel(HWND window, EditState &state, WPARAM lines) {
  ScrollToLine(window, state,
               static_cast<long>(state.firstLine) - static_cast<long>(static_cast<int16_t>(lines)));
  return 0;
}

LRESULT OnVerticalScroll(HWND window, EditState &state, WPARAM code, LPARAM position) {
  long first;
  if (!ScrolledStart(code, position, static_cast<long>(state.firstLine), PageLines(window), &first))
    return 0;
  ScrollToLine(window, state, first);
  NotifyParent(window, EN_VSCROLL);
  return 0;
}

LRESULT OnHorizontalScroll(HWND window, EditState &state, WPARAM code, LPARAM position) {
  int width, height;
  ClientSize(window, &width, &height);
  long first;
  if (!ScrolledStart(code, position, static_cast<long>(state.firstColumn), std::max(1, width),
                     &first))
    return 0;
  LineStarts(state);  // brings the widest line up to date
  state.firstColumn =
      static_cast<size_t>(std::clamp(first, 0L, static_cast<long>(state.widestLine)));
  ShowScrollState(window, state);
  NotifyParent(window, EN_HSCROLL);
  return 0;
}

LRESULT OnSetFocus(HWND window, EditState &state) {
  state.focused = true;
  InvalidateScreen();
  NotifyParent(window, EN_SETFOCUS);
  return 0;
}

LRESULT OnKillFocus(HWND window, EditState &state) {
  state.focused = false;
  state.dragging = false;
  InvalidateScreen();
  NotifyParent(window, EN_KILLFOCUS);
  return 0;
}

LRESULT OnGetSel(EditState &state) {
  return static_cast<LRESULT>(
      MAKELPARAM(static_cast<WORD>(SelectionStart(state)), static_cast<WORD>(SelectionEnd(state))));
}

// The screen cells the selection shows in: the rows of its visible lines,
// and on one line its columns (the caret's cell for an empty one).
RECT SelectionCells(HWND window, EditState &state) {
  RECT client = ClientScreenRect(window);
  size_t start = SelectionStart(state), end = SelectionEnd(state);
  size_t startLine = LineOf(state, start), endLine = LineOf(state, end);
  long top = client.top + static_cast<long>(startLine) - static_cast<long>(state.firstLine);
  long bottom = client.top + static_cast<long>(endLine) - static_cast<long>(state.firstLine) + 1;
  long left = client.left, right = client.right;
  if (startLine == endLine) {
    left = client.left + static_cast<long>(ColumnOf(state, start)) -
           static_cast<long>(state.firstColumn);
    right = std::max(left + 1, client.left + static_cast<long>(ColumnOf(state, end)) -
                                   static_cast<long>(state.firstColumn));
  }
  auto within = [](long value, long low, long high) {
    return static_cast<int16_t>(std::clamp(value, low, high));
  };
  return RECT{within(left, client.left, client.right), within(top, client.top, client.bottom),
              within(right, client.left, client.right), within(bottom, client.top, client.bottom)};
}

// A selection the program sets (a match found) moves a dialog off it, or
// scrolls clear of a dialog that has no place beside it.
LRESULT OnSetSel(HWND window, EditState &state, LPARAM range) {
  size_t start = CaretPosition(state, LOWORD(range));
  size_t end = CaretPosition(state, HIWORD(range));
  state.anchor = start;
  MoveCaret(window, state, end, true);
  int rowsUp = static_cast<int>(LineCount(state) - 1 - state.firstLine);
  int scroll = MoveDialogsOffCells(window, SelectionCells(window, state), rowsUp,
                                   static_cast<int>(state.firstLine));
  if (scroll != 0)
    ScrollToLine(window, state, static_cast<long>(state.firstLine) - scroll);
  return 0;
}

LRESULT OnGetFirstVisibleLine(EditState &state) {
  return static_cast<LRESULT>(state.firstLine);
}

LRESULT OnGetFirstVisibleColumn(EditState &state) {
  return static_cast<LRESULT>(state.firstColumn);
}

LRESULT OnGetLineCount(EditState &state) {
  return static_cast<LRESULT>(LineCount(state));
}

LRESULT OnLineIndex(EditState &state, WPARAM line) {
  size_t wanted = line == NoPosition ? LineOf(state, state.caret) : static_cast<size_t>(line);
  if (wanted >= LineCount(state))
    return -1;
  return static_cast<LRESULT>(LineStart(state, wanted));
}

LRESULT OnGetHandle(EditState &state) {
  return static_cast<LRESULT>(state.block);
}

// For -1, the characters of the selection's lines that are not selected.
LRESULT OnLineLength(EditState &state, WPARAM offset) {
  if (offset == NoPosition) {
    size_t start = SelectionStart(state), end = SelectionEnd(state);
    size_t before = start - LineStart(state, LineOf(state, start));
    size_t after = LineEnd(state, LineOf(state, end)) - end;
    return static_cast<LRESULT>(before + after);
  }
  size_t line = LineOf(state, std::min(static_cast<size_t>(offset), state.length));
  return static_cast<LRESULT>(LineEnd(state, line) - LineStart(state, line));
}

LRESULT OnReplaceSel(HWND window, EditState &state, LPCSTR text) {
  const char *inserted = text ? text : "";
  ReplaceSelection(window, state, inserted, std::strlen(inserted), EditRun::None);
  return 0;
}

// The buffer's first word says how many characters it has room for; the
// line is copied without its line end and without a terminating zero.
LRESULT OnGetLine(EditState &state, WPARAM line, LPSTR buffer) {
  if (!buffer || line >= LineCount(state))
    return 0;
  WORD room;
  std::memcpy(&room, buffer, sizeof room);
  size_t start = LineStart(state, line);
  size_t count = std::min(static_cast<size_t>(room), LineEnd(state, line) - start);
  std::memcpy(buffer, Text(state) + start, count);
  return static_cast<LRESULT>(count);
}

LRESULT OnLimitText(EditState &state, WPARAM limit) {
  state.limit = limit == 0 ? LargestLimit : std::min(static_cast<size_t>(limit), LargestLimit);
  return 0;
}

LRESULT OnCanUndo(EditState &state) {
  return state.undo.available ? TRUE : FALSE;
}

LRESULT OnLineFromChar(EditState &state, WPARAM offset) {
  size_t at = offset == NoPosition ? SelectionStart(state)
                                   : std::min(static_cast<size_t>(offset), state.length);
  return static_cast<LRESULT>(LineOf(state, at));
}

LRESULT OnEmptyUndoBuffer(EditState &state) {
  state.undo = UndoStep();
  return 0;
}

// Puts back what the last change took away and selects it; the step is
// turned around, so a second undo makes the change again.
LRESULT OnUndo(HWND window, EditState &state) {
  if (!state.undo.available || IsReadOnly(window))
    return FALSE;
  UndoStep step = state.undo;
  if (!ReplaceRange(window, state, step.position, step.position + step.inserted.size(),
                    step.removed.data(), step.removed.size(), EditRun::None,
                    UndoEffect::TurnAround))
    return FALSE;
  if (IsWindow(window)) {
    state.anchor = step.position;
    MoveCaret(window, state, step.position + step.removed.size(), true);
  }
  return TRUE;
}

LRESULT OnCut(HWND window, EditState &state) {
  if (!IsReadOnly(window) && CopySelection(window, state))
    DeleteSelection(window, state, EditRun::None);
  return 0;
}

LRESULT OnCopy(HWND window, EditState &state) {
  CopySelection(window, state);
  return 0;
}

LRESULT OnPaste(HWND window, EditState &state) {
  if (IsReadOnly(window) || !OpenClipboard(window))
    return 0;
  std::string text;
  if (HANDLE block = GetClipboardData(CF_TEXT)) {
    const char *data = static_cast<const char *>(GlobalLock(block));
    if (data)
      text.assign(data, strnlen(data, GlobalSize(block)));
    GlobalUnlock(block);
  }
  CloseClipboard();
  if (!HasStyle(window, ES_MULTILINE))
    text = text.substr(0, text.find_first_of("\r\n"));
  if (!text.empty())
    ReplaceSelection(window, state, text.data(), text.size(), EditRun::None);
  return 0;
}

LRESULT OnClear(HWND window, EditState &state) {
  if (!IsReadOnly(window))
    DeleteSelection(window, state, EditRun::None);
  return 0;
}

// Text pasted through the front end: in a UTF-8 text each character goes in
// as it is, in another each becomes the byte of the font's character set
// (one that the set has not is refused and told of), and every line end
// the one that Enter inserts.
LRESULT OnPasteText(HWND window, EditState &state, LPCSTR utf8) {
  if (IsReadOnly(window) || !utf8)
    return 0;
  bool multiLine = HasStyle(window, ES_MULTILINE);
  BYTE charSet = FontCharSet(state.font);
  std::string lineEnd = EnterLineEnd(state);
  std::string text;
  char32_t refused = 0;
  const char *at = utf8;
  while (*at) {
    char32_t character = NextUtf8(&at);
    if (character == '\r' || character == '\n') {
      if (!multiLine)
        break;
      if (character == '\r' && *at == '\n')
        ++at;
      text += lineEnd;
      continue;
    }
    if (state.utf8) {
      char bytes[8];
      size_t count = 0;
      AppendUtf8(bytes, sizeof bytes, &count, character);
      text.append(bytes, count);
      continue;
    }
    int byte = UnicodeToCharset(charSet, character);
    if (byte > 0)
      text += static_cast<char>(byte);
    else if (refused == 0)
      refused = character;
  }
  if (!text.empty())
    ReplaceSelection(window, state, text.data(), text.size(), EditRun::None);
  if (refused != 0 && IsWindow(window))
    RefuseCharacter(window, state, refused);
  return 0;
}

// The set a typed character must come in: the text's.
LRESULT OnGetCharSet(EditState &state) {
  return static_cast<LRESULT>(TextCharSet(state));
}

LRESULT OnRefusedCharacter(HWND window, EditState &state, LPARAM character) {
  RefuseCharacter(window, state, static_cast<char32_t>(character));
  return 0;
}

// A wider window shows the start of the lines again when the caret can be
// seen from there.
LRESULT OnSize(HWND window, EditState &state) {
  int width, height;
  ClientSize(window, &width, &height);
  if (ColumnOf(state, state.caret) < static_cast<size_t>(width))
    state.firstColumn = 0;
  ScrollCaretIntoView(window, state);
  return 0;
}

// In a dialog the control takes the characters and the arrows; a
// multi-line one Enter, Esc and Tab as well.
LRESULT OnGetDlgCode(HWND window) {
  LRESULT code = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
  return HasStyle(window, ES_MULTILINE) ? code | DLGC_WANTALLKEYS | DLGC_WANTTAB : code;
}

BYTE FontAttributes(HFONT font) {
  LOGFONT logFont{};
  BYTE attributes = 0;
  if (!font || GetObject(font, sizeof logFont, &logFont) != static_cast<int>(sizeof logFont))
    return 0;
  if (logFont.lfUnderline)
    attributes |= CellUnderline;
  if (logFont.lfStrikeOut)
    attributes |= CellStrikeOut;
  if (logFont.lfWeight >= FW_BOLD)
    attributes |= CellBold;
  return attributes;
}

// A character of a UTF-8 text from `column` to `next`: control bytes as the
// OEM set's glyphs, a mark over the character before it, a wide character
// whose half lies outside the view as blanks.
void PaintUtf8Character(Canvas &canvas, EditState &state, int row, size_t at, size_t length,
                        size_t column, size_t next, BYTE attributes) {
  char32_t character = CharacterAt(state, at, length);
  if (character < 0x20 || character == 0x7F)
    character = CharsetGlyph(OEM_CHARSET, static_cast<BYTE>(character));
  else if (character >= 0x80 && character < 0xA0)
    character = 0xFFFD;
  long x = static_cast<long>(column) - static_cast<long>(state.firstColumn);
  if (next == column) {
    if (x > 0)
      canvas.AddMark(static_cast<int>(x - 1), row, character);
    return;
  }
  bool whole = x >= 0 && x + static_cast<long>(next - column) <= canvas.Width();
  if (whole) {
    canvas.PutCharacter(static_cast<int>(x), row, character, static_cast<int>(next - column),
                        attributes);
    return;
  }
  for (long cell = std::max(x, 0L); cell < x + static_cast<long>(next - column); ++cell)
    canvas.Put(static_cast<int>(cell), row, ' ', CellAnsi, attributes);
}

// A byte of a text in the font's set is one cell; a character of a UTF-8
// text takes its display width. Tabs to stops of 8, the selection reversed
// (hidden without the focus unless ES_NOHIDESEL).
LRESULT OnPaintCells(HWND window, EditState &state, Canvas &canvas) {
  BYTE charSet = CellCharSetOfFont(state.font);
  BYTE plain = FontAttributes(state.font);
  bool showSelection = state.focused || HasStyle(window, ES_NOHIDESEL);
  size_t selectionStart = SelectionStart(state), selectionEnd = SelectionEnd(state);
  const char *text = Text(state);
  canvas.Fill(0, 0, canvas.Width(), canvas.Height(), ' ', charSet, 0);
  for (int row = 0; row < canvas.Height(); ++row) {
    size_t line = state.firstLine + static_cast<size_t>(row);
    if (line >= LineCount(state))
      break;
    size_t column = 0;
    for (size_t at = LineStart(state, line), end = LineEnd(state, line), length = 1; at < end;
         at += length) {
      length = CharacterLength(state, at);
      size_t next = NextColumn(state, column, at, length);
      bool selected = showSelection && at >= selectionStart && at < selectionEnd;
      BYTE attributes = static_cast<BYTE>(plain | (selected ? CellReverse : 0));
      if (state.utf8 && text[at] != '\t') {
        PaintUtf8Character(canvas, state, row, at, length, column, next, attributes);
      } else {
        BYTE byte = text[at] == '\t' ? ' ' : static_cast<BYTE>(text[at]);
        for (size_t cell = std::max(column, state.firstColumn); cell < next; ++cell)
          canvas.Put(static_cast<int>(cell - state.firstColumn), row, byte, charSet, attributes);
      }
      column = next;
    }
  }
  size_t caretLine = LineOf(state, state.caret);
  size_t caretColumn = ColumnOf(state, state.caret);
  if (caretLine >= state.firstLine && caretColumn >= state.firstColumn)
    canvas.ShowCaret(static_cast<int>(caretColumn - state.firstColumn),
                     static_cast<int>(caretLine - state.firstLine));
  return 0;
}

}  // namespace

LRESULT EditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE)
    return OnCreate(window, reinterpret_cast<const CREATESTRUCT *>(lParam));
  EditState *found = StateOf(window);
  if (!found)
    return DefWindowProc(window, message, wParam, lParam);
  EditState &state = *found;
  switch (message) {
    case WM_DESTROY:
      return OnDestroy(window, state);
    case WM_SIZE:
      return OnSize(window, state);
    case WM_SETTEXT:
      return OnSetText(window, state, reinterpret_cast<LPCSTR>(lParam));
    case WM_GETTEXT:
      return OnGetText(state, wParam, reinterpret_cast<LPSTR>(lParam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(state.length);
    case WM_SETFONT:
      return OnSetFont(window, state, static_cast<HFONT>(wParam));
    case WM_GETFONT:
      return static_cast<LRESULT>(state.font);
    case WM_CHAR:
      return OnChar(window, state, wParam, lParam);
    case WM_KEYDOWN:
      return OnKeyDown(window, state, wParam, lParam);
    case WM_LBUTTONDOWN:
      return OnLeftButtonDown(window, state, wParam, lParam);
    case WM_MOUSEMOVE:
      return OnMouseMove(window, state, wParam, lParam);
    case WM_LAYER_MOUSEHELD:
      return OnMouseHeld(window, state, wParam, lParam);
    case WM_LBUTTONUP:
      return OnLeftButtonUp(state);
    case WM_LBUTTONDBLCLK:
      return OnLeftButtonDoubleClick(window, state, lParam);
    case WM_MOUSEWHEEL:
      return OnMouseWheel(window, state, wParam);
    case WM_VSCROLL:
      return OnVerticalScroll(window, state, wParam, lParam);
    case WM_HSCROLL:
      return OnHorizontalScroll(window, state, wParam, lParam);
    case WM_GETDLGCODE:
      return OnGetDlgCode(window);
    case WM_PAINTCELLS:
      return OnPaintCells(window, state, *reinterpret_cast<Canvas *>(lParam));
    case WM_SETFOCUS:
      return OnSetFocus(window, state);
    case WM_KILLFOCUS:
      return OnKillFocus(window, state);
    case EM_GETSEL:
      return OnGetSel(state);
    case EM_SETSEL:
      return OnSetSel(window, state, lParam);
    case EM_GETFIRSTVISIBLELINE:
      return OnGetFirstVisibleLine(state);
    case EM_GETFIRSTVISIBLECOLUMN:
      return OnGetFirstVisibleColumn(state);
    case EM_GETLINECOUNT:
      return OnGetLineCount(state);
    case EM_LINEINDEX:
      return OnLineIndex(state, wParam);
    case EM_GETHANDLE:
      return OnGetHandle(state);
    case EM_LINELENGTH:
      return OnLineLength(state, wParam);
    case EM_REPLACESEL:
      return OnReplaceSel(window, state, reinterpret_cast<LPCSTR>(lParam));
    case EM_GETLINE:
      return OnGetLine(state, wParam, reinterpret_cast<LPSTR>(lParam));
    case EM_LIMITTEXT:
      return OnLimitText(state, wParam);
    case EM_CANUNDO:
      return OnCanUndo(state);
    case EM_LINEFROMCHAR:
      return OnLineFromChar(state, wParam);
    case EM_EMPTYUNDOBUFFER:
      return OnEmptyUndoBuffer(state);
    case WM_UNDO:
      return OnUndo(window, state);
    case WM_CUT:
      return OnCut(window, state);
    case WM_COPY:
      return OnCopy(window, state);
    case WM_PASTE:
      return OnPaste(window, state);
    case WM_CLEAR:
      return OnClear(window, state);
    case WM_LAYER_PASTE:
      return OnPasteText(window, state, reinterpret_cast<LPCSTR>(lParam));
    case WM_LAYER_GETCHARSET:
      return OnGetCharSet(state);
    case WM_LAYER_REFUSEDCHAR:
      return OnRefusedCharacter(window, state, lParam);
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

void RegisterControlClasses() {
  const struct {
    LPCSTR name;
    WindowProcedure procedure;
  } classes[] = {
      {"edit", EditWindowProc}, {"listbox", ListBoxWindowProc}, {"combobox", ComboBoxWindowProc}};
  for (const auto &control : classes) {
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = control.procedure;
    windowClass.lpszClassName = control.name;
    RegisterClass(&windowClass);
  }
}
