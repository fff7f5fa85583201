// The edit control, driven as the user drives it (keys, mouse, paste) and
// as a program does (its messages, sent from the program's own thread).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "headless.h"
#include "layer.h"
#include "run_in_program.h"
#include "test_program.h"

namespace {

// Fixture for the tests: the program starts anew for each test, and its state lives in the global
// Program. The static helpers reach the control through InProgram, so code on the program's thread
// handles the message while the test's own thread does the checking.
class EditTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the bodies may use
  // Program.editWindow without checking it.
  void SetUp() override { ASSERT_TRUE(StartProgram("")); }

  // The lambda writes into a local of this function by reference, so the result is right because
  // InProgram returns after the lambda has run.
  static LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    InProgram([&] { result = SendMessage(Program.editWindow, message, wParam, lParam); });
    return result;
  }

  // The text goes in as a zero-terminated string, so it ends at its first zero byte. Afterwards
  // the caret stands at offset 0, which is why tests that work at the end of the text press
  // Ctrl+End first.
  static void SetText(const std::string &text) {
    InProgram([&] { SetWindowText(Program.editWindow, text.c_str()); });
  }

  // Both offsets travel as 16-bit words in lParam, start in the low one and end in the high one,
  // so offsets above 65535 would wrap. The order is free: the control sorts them.
  static void Select(int start, int end) { Send(EM_SETSEL, 0, MAKELPARAM(WORD(start), WORD(end))); }

  // Offsets count bytes from the start of the text, the smaller one first. Two equal numbers mean
  // that nothing is selected and give the caret's place.
  static std::pair<int, int> Selection() {
    int start, end;
    EditSelection(&start, &end);
    return {start, end};
  }

  // The notification codes the edit control sent its parent so far.
  static std::vector<WORD> Notifications() {
    // A WM_COMMAND from a control carries its id in wParam, its window in the low word of lParam
    // and the code in the high word. Checking both id and window keeps commands from elsewhere
    // out; the codes keep the order of the log.
    std::vector<WORD> codes;
    for (const LoggedMessage &logged : MainMessages(WM_COMMAND))
      if (logged.wParam == ID_TESTEDIT && LOWORD(logged.lParam) == Program.editWindow)
        codes.push_back(HIWORD(logged.lParam));
    return codes;
  }

  // For tests that care how often a code came but not where in the sequence it stands.
  static size_t Count(const std::vector<WORD> &codes, WORD code) {
    size_t count = 0;
    for (WORD each : codes)
      count += each == code ? 1 : 0;
    return count;
  }

  // Empties the whole log, so that Notifications() afterwards tells just what the following steps
  // caused. Call it after the preparing SetText and key presses, which notify as well.
  static void ForgetMessages() { Program.mainLog.clear(); }
};

// Ctrl+A arrives as character 1, yet control codes must not land in the text. The tab is the
// exception: typed, it is inserted like a letter, so the caret ends at 5 behind a, b, c, tab and
// d.
TEST_F(EditTest, TypedCharactersInsertAndControlCodesDoNot) {
  TypeText("ab");
  PressKey('A', ModControl);  // character 1
  PressKey('Q', ModControl);
  PressKey('X', ModAlt);
  TypeText("c\td");
  EXPECT_EQ(EditText(),
            "ab"
            "c\td");
  EXPECT_EQ(Selection(), std::make_pair(5, 5));
}

// The rows fix the rule that the first line end found decides. With "a\nb\r\nc" Enter adds LF
// although a CR LF follows later. A text without a line end gets LF, and a lone CR does not count
// as a line end.
struct EnterCase {
  const char *text;
  const char *afterEnter;  // Enter pressed at the end of the text
};

// One row a text: what Enter at its end makes of it.
const EnterCase EnterCases[] = {
    {"", "\n"},
    {"one", "one\n"},
    {"a\r\nb", "a\r\nb\r\n"},
    {"a\nb\r\nc", "a\nb\r\nc\n"},
    {"lone\rcr", "lone\rcr\n"},
};

TEST_F(EditTest, EnterInsertsTheLineEndOfTheFirstLine) {
  for (const EnterCase &row : EnterCases) {
    SCOPED_TRACE(row.text);
    SetText(row.text);
    // SetText left the caret at the start, and Enter there would put the line end before the text.
    PressKey(KeyEnd, ModControl);
    PressKey(KeyEnter);
    EXPECT_EQ(EditText(), row.afterEnter);
  }
}

// An answer of length 0 stands both for an empty line and for a line number past the last one. A
// short buffer cuts the line: with room 3, "second" gives "sec". A lone CR stays part of its line.
struct GetLineCase {
  const char *text;
  int line;
  WORD room;
  const char *copied;
};

// One row a request: the text, the line asked for, the room in the
// buffer, what is copied (no line end, no zero).
const GetLineCase GetLineCases[] = {
    {"first\r\nsecond\r\n", 0, 100, "first"},
    {"first\r\nsecond\r\n", 1, 100, "second"},
    {"first\r\nsecond\r\n", 2, 100, ""},
    {"first\nsecond\n", 1, 100, "second"},
    {"first\nsecond", 1, 3, "sec"},
    {"a\rb\nc", 0, 100, "a\rb"},
    {"one line", 5, 100, ""},
    {"", 0, 100, ""},
};

TEST_F(EditTest, GetLineCopiesTheLineWithoutItsEndOrAZero) {
  for (const GetLineCase &row : GetLineCases) {
    SCOPED_TRACE(testing::Message() << row.text << " line " << row.line);
    SetText(row.text);
    // Must be larger than the largest room in the table, 100, so that the byte behind the copied
    // text can still be looked at.
    char buffer[128];
    // The filler shows where the control stopped writing: a terminating zero would overwrite an X.
    std::memset(buffer, 'X', sizeof buffer);
    // EM_GETLINE reads the size of the buffer from the buffer's own first word. memcpy stores it
    // there without asking a char array for the alignment of a WORD.
    std::memcpy(buffer, &row.room, sizeof row.room);
    LRESULT copied = Send(EM_GETLINE, WPARAM(row.line), LPARAM(buffer));
    size_t length = std::strlen(row.copied);
    EXPECT_EQ(copied, LRESULT(length));
    EXPECT_EQ(std::string(buffer, length), row.copied);
    // The first two bytes held the room and not the filler. For a copied length of 0 or 1,
    // buffer[length] is still one of them, so the check means something from length 2 on.
    if (length >= 2) {
      EXPECT_EQ(buffer[length], 'X') << "no terminating zero";
    }
  }
}

// Checks that the line table is brought up to date when a replacement adds a line in the middle,
// and that the messages which read it agree with each other.
TEST_F(EditTest, LinesAfterAReplacement) {
  SetText("alpha\r\nbeta\r\ngamma");
  EXPECT_EQ(Send(EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(Send(EM_LINEINDEX, 2, 0), 13);
  Select(7, 11);  // "beta"
  // The 15 bytes replace the 4 of "beta" at offset 7. Their CR LF splits the line, so lines now
  // start at 0, 7, 10 and 24, and the caret ends at 7 + 15 = 22.
  InProgram([] { SendMessage(Program.editWindow, EM_REPLACESEL, 0, LPARAM("b\r\neta and more")); });
  EXPECT_EQ(EditText(), "alpha\r\nb\r\neta and more\r\ngamma");
  EXPECT_EQ(Send(EM_GETLINECOUNT, 0, 0), 4);
  EXPECT_EQ(Send(EM_LINEINDEX, 1, 0), 7);
  EXPECT_EQ(Send(EM_LINEINDEX, 2, 0), 10);
  EXPECT_EQ(Send(EM_LINEINDEX, 3, 0), 24);
  // Lines count from 0, so with four lines index 4 is the first that does not exist.
  EXPECT_EQ(Send(EM_LINEINDEX, 4, 0), -1);
  EXPECT_EQ(Send(EM_LINEINDEX, WPARAM(-1), 0), 10) << "the caret's line, behind the replacement";
  EXPECT_EQ(Send(EM_LINELENGTH, 12, 0), 12);
  EXPECT_EQ(Send(EM_LINEFROMCHAR, 26, 0), 3);
  EXPECT_EQ(Selection(), std::make_pair(22, 22)) << "the caret behind the inserted text";
}

// An end past the text is cut to its length, here 12, and a start greater than the end is swapped
// with it. EM_GETSEL packs the pair like Select does, start in the low word.
TEST_F(EditTest, SetSelPastTheEndSelectsToTheEnd) {
  SetText("twelve chars");
  Select(0, 0x7FFF);
  EXPECT_EQ(Selection(), std::make_pair(0, 12));
  EXPECT_EQ(Send(EM_GETSEL, 0, 0), MAKELPARAM(0, 12));
  Select(9, 3);
  EXPECT_EQ(Selection(), std::make_pair(3, 9));
}

// Typing, SetWindowText and Delete each give one EN_UPDATE followed by one EN_CHANGE. Selecting
// the first three characters adds nothing to the list, as it changes no text.
TEST_F(EditTest, EveryChangeIsReportedUpdateThenChange) {
  ForgetMessages();
  TypeText("x");
  SetText("new text");
  Select(0, 3);
  PressKey(KeyDelete);
  std::vector<WORD> expected = {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE};
  EXPECT_EQ(Notifications(), expected);
}

// The limit is 10 and the text has 8 bytes. Inserting three would make 11, so none of them goes in
// and the parent hears EN_MAXTEXT in place of the update and change pair.
TEST_F(EditTest, AChangeOverTheLimitIsRefusedWhole) {
  Send(EM_LIMITTEXT, 10, 0);
  SetText("12345678");
  PressKey(KeyEnd, ModControl);
  ForgetMessages();
  InProgram([] { SendMessage(Program.editWindow, EM_REPLACESEL, 0, LPARAM("abc")); });
  EXPECT_EQ(EditText(), "12345678") << "nothing of the change is made";
  // Each typed character is a change of its own: a and b fill the text to exactly 10, which is
  // allowed, and c is refused.
  TypeText("ab");
  TypeText("c");
  EXPECT_EQ(EditText(), "12345678ab");
  std::vector<WORD> expected = {EN_MAXTEXT, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_MAXTEXT};
  EXPECT_EQ(Notifications(), expected);
  // What counts is the length after the change: two characters go and one comes, 10 - 2 + 1 = 9,
  // so typing works even in a full text.
  Select(0, 2);
  TypeText("z");
  EXPECT_EQ(EditText(), "z345678ab") << "a change that does not grow past the limit is made";
}

// A change that cannot get its memory must leave the text as it was. The parent gets EN_ERRSPACE
// alone, without EN_UPDATE or EN_CHANGE, as nothing changed.
TEST_F(EditTest, NoMemoryMeansNoChangeAndErrSpace) {
  SetText("kept");
  PressKey(KeyEnd, ModControl);
  ForgetMessages();
  // Allocations are made to fail just around the one typed character, so that neither the
  // preparation nor the checks run short of memory.
  FailAllocationsAfter(0);
  TypeText("x");
  FailAllocationsAfter(-1);
  EXPECT_EQ(EditText(), "kept");
  EXPECT_EQ(Notifications(), std::vector<WORD>{EN_ERRSPACE});
}

// Each row makes one change to "base text " with the caret behind its last character, offset 10.
struct UndoCase {
  const char *name;
  std::function<void()> change;
  const char *changed;
  // What each undo selects: what it put back, or the caret where it took
  // text away.
  std::pair<int, int> undone;
  // The selection after the second undo, which makes the change again. For the typed "more" that
  // is 10 to 14, the text put back; for deletions it is the bare caret.
  std::pair<int, int> redone;
};

// Consecutive keys of one kind must merge into one step. Four backspaces take offsets 6 to 10, and
// a single undo brings all four characters back and selects them. Typing over a selection is one
// step as well: undo swaps "words" for "text", 5 to 9, and the next undo swaps them back, 5 to 10.
TEST_F(EditTest, UndoIsOneLevelAndUndoingTwiceRestores) {
  const UndoCase cases[] = {
      // clang-format off
        {"typed characters are one step", [] { TypeText("more"); }, "base text more", {10, 10}, {10, 14}},
        {"backspaces are one step", [] { for (int i = 0; i < 4; ++i) PressKey(KeyBackspace); }, "base t",
         {6, 10}, {6, 6}},
        {"deletes are one step", [] { PressKey(KeyHome); PressKey(KeyDelete); PressKey(KeyDelete); }, "se text ",
         {0, 2}, {0, 0}},
        {"a cut", [] { Select(0, 5); PressKey('X', ModControl); }, "text ", {0, 5}, {0, 0}},
        {"a replacement of the selection by typing", [] { Select(5, 9); TypeText("words"); }, "base words ",
         {5, 9}, {5, 10}},
      // clang-format on
  };
  for (const UndoCase &row : cases) {
    SCOPED_TRACE(row.name);
    SetText("base text ");
    // Without this the undo step of the previous row would still be there and could be mistaken
    // for this row's.
    EXPECT_EQ(Send(EM_CANUNDO, 0, 0), 0) << "SetWindowText empties the undo buffer";
    PressKey(KeyEnd, ModControl);
    row.change();
    // Fatal, because the undo checks below make no sense when the change itself went wrong; it
    // ends the test with the remaining rows.
    ASSERT_EQ(EditText(), row.changed);
    EXPECT_NE(Send(EM_CANUNDO, 0, 0), 0);
    EXPECT_EQ(Send(WM_UNDO, 0, 0), TRUE);
    EXPECT_EQ(EditText(), "base text ");
    EXPECT_EQ(Selection(), row.undone);
    // One level means that undo keeps its own reverse as the next step, so the same message serves
    // as redo.
    EXPECT_EQ(Send(WM_UNDO, 0, 0), TRUE);
    EXPECT_EQ(EditText(), row.changed) << "undoing the undo makes the change again";
    EXPECT_EQ(Selection(), row.redone);
  }
}

// Covers both sets of keys: Ctrl+C, Ctrl+V and Ctrl+X, and the older Shift+Delete for cutting and
// Shift+Insert for pasting.
TEST_F(EditTest, CutCopyAndPasteGoThroughTheClipboard) {
  SetText("one two three");
  Select(4, 7);
  PressKey('C', ModControl);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  // Moving to the end drops the selection; otherwise the paste would replace the copied "two" by
  // itself.
  PressKey(KeyEnd, ModControl);
  PressKey('V', ModControl);
  EXPECT_EQ(EditText(), "one two threetwo");
  Select(0, 4);
  // Cuts "one " with its space. The paste that follows shows that the cut replaced the earlier
  // "two" on the clipboard.
  PressKey(KeyDelete, ModShift);
  EXPECT_EQ(EditText(), "two threetwo");
  PressKey(KeyEnd);
  PressKey(KeyInsert, ModShift);
  EXPECT_EQ(EditText(), "two threetwoone ");
  Select(3, 3);
  ForgetMessages();
  PressKey('X', ModControl);
  EXPECT_EQ(EditText(), "two threetwoone ") << "nothing selected, nothing cut";
  EXPECT_TRUE(Notifications().empty());
}

// The box that tells once why a character was refused, answered.
void ExpectRefusalBox(const std::string &character, const std::string &charSet) {
  BoxRecord box;
  // In a helper a fatal check leaves just the helper, and the calling test goes on with its next
  // line.
  ASSERT_TRUE(OpenMessageBox(&box));
  EXPECT_EQ(box.text,
            "The character " + character +
                " cannot be put into this text. Its bytes are not UTF-8, so it holds one byte a "
                "character in " +
                charSet + ", which has no such character.");
  EXPECT_EQ(box.flags, UINT(MB_OK | MB_ICONEXCLAMATION));
  // The box has to be answered before the test goes on, or the program would still be showing it
  // during the next steps.
  ASSERT_TRUE(PressButton(IDOK));
}

TEST_F(EditTest, APasteFromTheFrontEndIsOneReplacementWithEntersLineEnds) {
  // A text that is not UTF-8 (0xA7 is the section sign of the ANSI set).
  SetText("first\xA7\r\n");
  PressKey(KeyEnd, ModControl);
  ForgetMessages();
  // The pasted text is UTF-8 with LF, CR LF and a lone CR, which all become CR LF. The euro sign
  // turns into byte 0x80, and the smiling face is left out while the rest still goes in.
  Paste("a\nb\r\nc\rd \xE2\x82\xAC \xE2\x98\xBA!");
  EXPECT_EQ(EditText(), "first\xA7\r\na\r\nb\r\nc\r\nd \x80 !")
      << "the euro sign is a byte of the ANSI set, the smiling face none";
  std::vector<WORD> expected = {EN_UPDATE, EN_CHANGE};
  std::vector<WORD> heard = Notifications();
  // Fatal, since the next check forms heard.begin() + 2, which must not run past the end.
  ASSERT_GE(heard.size(), 2u);
  EXPECT_EQ(std::vector<WORD>(heard.begin(), heard.begin() + 2), expected);
  // The first two codes are checked in order, and this count shows that no second replacement
  // followed them.
  EXPECT_EQ(Count(heard, EN_UPDATE), 1u);
  ExpectRefusalBox("U+263A", "Windows-1252");
  EXPECT_EQ(BeepsHeard(), 1);
  // Had the lines or characters gone in one at a time, a single undo would take back just the last
  // of them.
  Send(WM_UNDO, 0, 0);
  EXPECT_EQ(EditText(), "first\xA7\r\n") << "one undo step";
}

TEST_F(EditTest, GetHandleGivesTheControlsOwnText) {
  SetText("own text");
  std::string seen;
  InProgram([&] {
    HLOCAL handle = HLOCAL(SendMessage(Program.editWindow, EM_GETHANDLE, 0, 0));
    char *text = static_cast<char *>(LocalLock(handle));
    // Copied before the write below, so that seen holds what the control had stored. The
    // assignment reads up to the zero, so the buffer must be zero-terminated.
    seen = text;
    text[0] = 'O';
    LocalUnlock(handle);
  });
  EXPECT_EQ(seen, "own text");
  EXPECT_EQ(EditText(), "Own text") << "no copy: the control's own buffer";
}

// selection is the expected result, with the smaller offset first: Shift+Up from 5 gives 1 and 5
// although the caret is at the 1.
struct MoveCase {
  uint16_t key;
  unsigned modifiers;
  std::pair<int, int> selection;
};

TEST_F(EditTest, KeysMoveTheCaretAndShiftExtends) {
  // "ab\r\ncde\r\nf": line starts 0, 4, 9; the caret starts at 5 (behind "c").
  const MoveCase cases[] = {
      // clang-format off
        {KeyLeft, 0, {4, 4}},         {KeyRight, 0, {6, 6}},       {KeyUp, 0, {1, 1}},
        {KeyDown, 0, {10, 10}},       {KeyHome, 0, {4, 4}},        {KeyEnd, 0, {7, 7}},
        {KeyHome, ModControl, {0, 0}}, {KeyEnd, ModControl, {10, 10}}, {KeyRight, ModShift, {5, 6}},
        {KeyUp, ModShift, {1, 5}},    {KeyEnd, ModShift, {5, 7}},
      // clang-format on
  };
  for (const MoveCase &row : cases) {
    SCOPED_TRACE(testing::Message() << "key " << row.key << " modifiers " << row.modifiers);
    SetText("ab\r\ncde\r\nf");
    // Text and caret are set anew for each row, so that the rows do not depend on their order.
    Select(5, 5);
    PressKey(row.key, row.modifiers);
    EXPECT_EQ(Selection(), row.selection);
  }
  // The caret stands before the CR at offset 2. One step right passes both CR and LF to 4; a caret
  // between the two would be no valid place.
  SetText("ab\r\ncde");
  Select(2, 2);
  PressKey(KeyRight);
  EXPECT_EQ(Selection(), std::make_pair(4, 4)) << "a CR LF is one step";
  PressKey(KeyBackspace);
  EXPECT_EQ(EditText(), "abcde") << "Backspace takes the whole line end";
}

// Lines of 40 columns but one of 5; line 0 has words for Ctrl+Left and
// Ctrl+Right. Every line ends with LF, so line n starts at 41 * n up to
// the short one.
const char GoalText[] =
    "one two three four five six seven eights\n"
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"
    "short\n"
    "dddddddddddddddddddddddddddddddddddddddd\n"
    "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee";

// A tab-indented line between two plain ones: the tab covers cells 0 to 7
// of line 1, which starts at 11.
const char TabText[] = "abcdefghij\n\tx\nabcdefghij";

using EditStep = std::function<void()>;

// Builds a step to be run later. The parameters are captured by value because this call is over by
// the time the step runs.
EditStep Press(uint16_t key, unsigned modifiers = 0) {
  return [=] { PressKey(key, modifiers); };
}

// A click on a cell of the text (no scrolling: the text fits).
EditStep ClickOnText(int line, int column) {
  return [=] {
    // Read when the step runs and not when the table is built. One cell is one unit on the screen,
    // so line and column are simply added to the corner.
    RECT client = ClientScreenRect(Program.editWindow);
    ClickAt(client.left + column, client.top + line);
  };
}

// Copies a pointer in lParam but not what it points to. The strings in the table are literals or
// constant arrays, which outlive the steps.
EditStep Message(UINT message, WPARAM wParam, LPARAM lParam) {
  return [=] { InProgram([=] { SendMessage(Program.editWindow, message, wParam, lParam); }); };
}

struct GoalColumnCase {
  const char *name;
  std::vector<EditStep> steps;
  int line;  // where the caret stands after the steps
  // Counted in bytes from the start of the line, not in cells: behind the tab of TabText this is
  // 1, although the caret is then 8 cells in.
  int column;
};

// Take the row "Left": End, Down and Up make 40 the column to aim for, Left moves to 39, and Down
// must land on 39. If Left had not set the column, the caret would land on 40.
TEST_F(EditTest, EveryMoveThatIsNotVerticalSetsTheColumnUpAndDownAimFor) {
  // Each row first makes a column to aim for by moving up or down, then
  // moves otherwise, then vertically again: the last move aims for the
  // column the other move left.
  const GoalColumnCase cases[] = {
      // clang-format off
        {"Right Right Right, Down, Home, Down", {Press(KeyRight), Press(KeyRight), Press(KeyRight), Press(KeyDown),
                                                 Press(KeyHome), Press(KeyDown)}, 2, 0},
        {"Right Right Right, Down, End, Up", {Press(KeyRight), Press(KeyRight), Press(KeyRight), Press(KeyDown),
                                              Press(KeyEnd), Press(KeyUp)}, 0, 40},
        {"End", {Press(KeyDown), Press(KeyUp), Press(KeyEnd), Press(KeyDown)}, 1, 40},
        {"Home", {Press(KeyEnd), Press(KeyDown), Press(KeyUp), Press(KeyHome), Press(KeyDown)}, 1, 0},
        {"Left", {Press(KeyEnd), Press(KeyDown), Press(KeyUp), Press(KeyLeft), Press(KeyDown)}, 1, 39},
        {"Right", {Press(KeyDown), Press(KeyUp), Press(KeyRight), Press(KeyRight), Press(KeyDown)}, 1, 2},
        {"Ctrl+Left", {Press(KeyEnd), Press(KeyDown), Press(KeyUp), Press(KeyLeft, ModControl), Press(KeyDown)},
         1, 34},
        {"Ctrl+Right", {Press(KeyDown), Press(KeyUp), Press(KeyRight, ModControl), Press(KeyDown)}, 1, 4},
        {"Ctrl+Home", {Press(KeyEnd), Press(KeyDown), Press(KeyHome, ModControl), Press(KeyDown)}, 1, 0},
        {"Ctrl+End", {Press(KeyDown), Press(KeyEnd, ModControl), Press(KeyUp)}, 3, 40},
        {"typing", {Press(KeyDown), Press(KeyUp), [] { TypeText("xy"); }, Press(KeyDown)}, 1, 2},
        {"a click", {Press(KeyDown), Press(KeyUp), ClickOnText(0, 7), Press(KeyDown)}, 1, 7},
        {"EM_SETSEL", {Press(KeyDown), Press(KeyUp), Message(EM_SETSEL, 0, MAKELPARAM(9, 9)), Press(KeyDown)}, 1, 9},
        {"EM_REPLACESEL", {Press(KeyDown), Press(KeyUp), Message(EM_REPLACESEL, 0, LPARAM("abc")), Press(KeyDown)},
         1, 3},
        {"WM_SETTEXT", {Press(KeyEnd), Press(KeyDown), Message(WM_SETTEXT, 0, LPARAM(GoalText)), Press(KeyDown)},
         1, 0},
        {"WM_UNDO", {Press(KeyEnd), [] { TypeText("!"); }, Press(KeyDown), Message(WM_UNDO, 0, 0), Press(KeyUp)},
         0, 40},
        {"PgDn aims for it too", {Press(KeyDown), Press(KeyUp), Press(KeyRight), Press(KeyPageDown)}, 4, 1},
        {"PgUp aims for it too", {Press(KeyEnd, ModControl), Press(KeyUp), Press(KeyLeft), Press(KeyPageUp)}, 0, 39},
        {"the column is kept across a short line", {Press(KeyEnd), Press(KeyDown), Press(KeyDown), Press(KeyDown)},
         3, 40},
        // Aimed into a tab's cells, the caret lands on the nearer boundary of
        // the tab: before it from the first four cells, behind it from the last four.
        {"Down into a tab's first half", {Message(WM_SETTEXT, 0, LPARAM(TabText)), Press(KeyRight), Press(KeyRight),
                                          Press(KeyRight), Press(KeyDown)}, 1, 0},
        {"Down into a tab's second half, then on", {Message(WM_SETTEXT, 0, LPARAM(TabText)), Press(KeyEnd),
                                                    Press(KeyLeft), Press(KeyLeft), Press(KeyLeft), Press(KeyLeft),
                                                    Press(KeyLeft), Press(KeyDown)}, 1, 1},
        {"the column aimed into a tab is kept below it", {Message(WM_SETTEXT, 0, LPARAM(TabText)), Press(KeyEnd),
                                                          Press(KeyLeft), Press(KeyLeft), Press(KeyLeft),
                                                          Press(KeyLeft), Press(KeyLeft), Press(KeyDown),
                                                          Press(KeyDown)}, 2, 5},
        {"Up into a tab's second half", {Message(WM_SETTEXT, 0, LPARAM(TabText)), Press(KeyEnd, ModControl),
                                         Press(KeyHome), Press(KeyRight), Press(KeyRight), Press(KeyRight),
                                         Press(KeyRight), Press(KeyUp)}, 1, 1},
        {"a click on a tab's last cell of its first half", {Message(WM_SETTEXT, 0, LPARAM(TabText)),
                                                            ClickOnText(1, 3)}, 1, 0},
        {"a click on a tab's first cell of its second half", {Message(WM_SETTEXT, 0, LPARAM(TabText)),
                                                             ClickOnText(1, 4)}, 1, 1},
      // clang-format on
  };
  for (const GoalColumnCase &row : cases) {
    SCOPED_TRACE(row.name);
    // Puts the caret at 0 and resets the column aimed for, so nothing carries over from the row
    // before. Rows that need TabText load it as their first step.
    SetText(GoalText);
    for (const EditStep &step : row.steps)
      step();
    auto [start, end] = Selection();
    ASSERT_EQ(start, end) << "nothing selected";
    // The control itself turns the offset into a line, and the start of that line is then
    // subtracted to get the column.
    LRESULT line = Send(EM_LINEFROMCHAR, WPARAM(end), 0);
    EXPECT_EQ(line, row.line);
    EXPECT_EQ(end - Send(EM_LINEINDEX, WPARAM(line), 0), row.column);
  }
}

TEST_F(EditTest, ShiftDownEndsTheSelectionAtTheColumnOfTheClick) {
  SetText(GoalText);
  // Down and Up first make column 0 the one to aim for, so the test fails if the click does not
  // replace it by 12.
  PressKey(KeyDown);
  PressKey(KeyUp);
  ClickOnText(0, 12)();
  PressKey(KeyDown, ModShift);
  EXPECT_EQ(Selection(), std::make_pair(12, 41 + 12));
  PressKey(KeyDown, ModShift);
  EXPECT_EQ(Selection(), std::make_pair(12, 82 + 5)) << "the short line's end";
  PressKey(KeyDown, ModShift);
  EXPECT_EQ(Selection(), std::make_pair(12, 88 + 12)) << "column 12 again below it";
}

// The expected scroll positions are worked out from the size of the client area, so the test does
// not depend on one size of screen.
TEST_F(EditTest, TheViewFollowsTheCaret) {
  RECT client;
  InProgram([&] { GetClientRect(Program.editWindow, &client); });
  int height = client.bottom - client.top, width = client.right - client.left;
  ASSERT_GT(height, 2);
  std::string text;
  for (int line = 0; line < 100; ++line)
    text += "line " + std::to_string(line) + "\r\n";
  text += std::string(200, 'w');
  SetText(text);
  int line, column;
  PressKey(KeyEnd, ModControl);
  EditScroll(&line, &column);
  EXPECT_EQ(line, 100 - height + 1);
  // The caret stands in cell 200, behind the last letter, and that cell must be visible too: with
  // a width of 80, cells 121 to 200.
  EXPECT_EQ(column, 200 - width + 1);
  PressKey(KeyHome, ModControl);
  EditScroll(&line, &column);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(column, 0);
  PressKey(KeyPageDown);
  EditScroll(&line, &column);
  // A page is the full height of the view, with no line of overlap.
  EXPECT_EQ(line, height);
  EXPECT_EQ(Send(EM_GETFIRSTVISIBLELINE, 0, 0), height);
}

TEST_F(EditTest, TheMouseClicksDragsAndScrolls) {
  std::string text;
  for (int line = 0; line < 60; ++line)
    text += "row " + std::to_string(line) + "\n";
  SetText(text);
  RECT client = ClientScreenRect(Program.editWindow);
  ClickAt(client.left + 2, client.top + 1);
  EXPECT_EQ(Selection(), std::make_pair(8, 8)) << "line 1, column 2";
  DragMouse(client.left + 1, client.top, client.left + 3, client.top + 2);
  EXPECT_EQ(Selection(), std::make_pair(1, 15));
  TurnWheel(client.left + 1, client.top + 1, -5);
  int line, column;
  EditScroll(&line, &column);
  EXPECT_EQ(line, 5);
  EXPECT_EQ(Selection(), std::make_pair(1, 15)) << "the wheel scrolls without moving the caret";

  // A drag held below the text scrolls a line for each moment the button
  // stays held there, whether or not the mouse moves; moving alone goes
  // no further than the last line shown.
  int height = client.bottom - client.top;
  // The text has to reach beyond the view, even after scrolling by five lines, or the end of the
  // text would stop the scrolling early.
  ASSERT_TRUE(height > 2 && height + 8 < 60);
  Send(WM_VSCROLL, SB_THUMBPOSITION, 0);
  DragAndHold(client.left, client.top, client.left, client.bottom + 3, 0);
  EditScroll(&line, &column);
  EXPECT_EQ(line, 0) << "a move beyond the edge without the button held on";
  LRESULT lastShown = Send(EM_LINEINDEX, WPARAM(height - 1), 0);
  EXPECT_EQ(Selection(), std::make_pair(0, int(lastShown)));
  DragAndHold(client.left, client.top, client.left, client.bottom + 3, 5);
  EditScroll(&line, &column);
  EXPECT_EQ(line, 5);
  EXPECT_EQ(Selection(), std::make_pair(0, int(Send(EM_LINEINDEX, WPARAM(height + 4), 0))));
  // Above the text it scrolls back.
  DragAndHold(client.left, client.top + 1, client.left, client.top - 2, 2);
  EditScroll(&line, &column);
  // Two moments held above the text: 5 - 2 = 3.
  EXPECT_EQ(line, 3);
}

TEST_F(EditTest, TheControlDrawsItsTextTabsAndSelection) {
  SetText("a\tb\r\nselected");
  Select(5, 8);
  RECT client = ClientScreenRect(Program.editWindow);
  std::vector<std::string> screen = ScreenLines();
  // The tab fills cells 1 to 7, which puts b in cell 8.
  EXPECT_NE(screen[size_t(client.top)].find("a       b "), std::string::npos)
      << "a tab to the next stop of 8";
  EXPECT_EQ(CellAttributesAt(client.left, client.top + 1) & CellReverse, unsigned(CellReverse));
  // Cell 3 is the first behind the selection and must be drawn normally. The caret stands there as
  // well, at the end of the selection.
  EXPECT_EQ(CellAttributesAt(client.left + 3, client.top + 1) & CellReverse, 0u);
  int x, y;
  ASSERT_TRUE(CaretShown(&x, &y));
  EXPECT_EQ(x, client.left + 3);
  EXPECT_EQ(y, client.top + 1);
}

// The same bytes are read through the character set of whichever font is set, both for what a
// paste can insert and for what is drawn.
TEST_F(EditTest, TheFontDecidesTheCharacterSetAndTheEffects) {
  HFONT oem = 0, ansi = 0;
  InProgram([&] {
    LOGFONT font;
    // Both fonts come from this one LOGFONT: the first keeps the OEM character set and adds an
    // underline, the second changes name, set and effects.
    GetObject(GetStockObject(OEM_FIXED_FONT), sizeof font, &font);
    font.lfUnderline = 1;
    oem = CreateFontIndirect(&font);
    std::strcpy(font.lfFaceName, "Courier");
    font.lfCharSet = ANSI_CHARSET;
    font.lfUnderline = 0;
    font.lfStrikeOut = 1;
    ansi = CreateFontIndirect(&font);
    SendMessage(Program.editWindow, WM_SETFONT, WPARAM(oem), 0);
  });
  EXPECT_EQ(Send(WM_GETFONT, 0, 0), LRESULT(oem));
  // The byte 0xFF cannot occur in UTF-8, so the text holds one byte a character and the font's set
  // applies. The caret is before it, which is why the paste lands in front.
  SetText("\xFF");
  Paste("\xC3\xA9\xE2\x82\xAC!");
  EXPECT_EQ(EditText(), "\x82!\xFF")
      << "\u00E9 is byte 0x82 of code page 437, which has no euro sign";
  ExpectRefusalBox("U+20AC", "code page 437");
  // Byte 0x82 without a lead byte is not valid UTF-8, so this text too is read one byte at a time.
  SetText("\x01\x82");
  RECT client = ClientScreenRect(Program.editWindow);
  EXPECT_NE(ScreenLines()[size_t(client.top)].find("\u263A\u00E9"), std::string::npos);
  EXPECT_TRUE(CellAttributesAt(client.left, client.top) & CellUnderline);
  // Changing the font leaves the bytes alone: 0x82 was é in code page 437 and is now a low
  // quotation mark.
  InProgram([&] { SendMessage(Program.editWindow, WM_SETFONT, WPARAM(ansi), 0); });
  EXPECT_NE(ScreenLines()[size_t(client.top)].find("\u263A\u201A"), std::string::npos)
      << "the same bytes in Windows-1252, control bytes as code page 437 glyphs";
  EXPECT_TRUE(CellAttributesAt(client.left, client.top) & CellStrikeOut);
  EXPECT_FALSE(CellAttributesAt(client.left, client.top) & CellUnderline);
}

}  // namespace

namespace {

// "née €", "日本x" and "e" with a combining acute accent then "z": a text in
// UTF-8, three lines.
const char UTF8_LINES[] =
    "n\xC3\xA9"
    "e \xE2\x82\xAC\n\xE6\x97\xA5\xE6\x9C\xAC"
    "x\n"
    "e\xCC\x81z";
constexpr int SECOND_LINE = 9;  // its byte offsets
constexpr int THIRD_LINE = 17;

}  // namespace

// The caret, the selection, Delete and Backspace go by character, a mark
// with the character it stands over; the columns of Up and Down by display
// width (a wide character two cells, a mark none).
TEST_F(EditTest, AUtf8TextIsEditedByCharacterAndDisplayWidth) {
  SetText(UTF8_LINES);
  std::vector<std::string> lines = ScreenLines();
  RECT client = ClientScreenRect(Program.editWindow);
  EXPECT_NE(lines[size_t(client.top)].find("n\u00E9e \u20AC"), std::string::npos);
  EXPECT_NE(lines[size_t(client.top) + 1].find("\u65E5\u672Cx"), std::string::npos);
  EXPECT_NE(lines[size_t(client.top) + 2].find("e\u0301z"), std::string::npos);
  // The caret behind each line stands at its width: 5, 5 and 2 cells.
  for (int line = 0; line < 3; ++line) {
    // Starting from the top each time makes Down aim for column 0, whatever column End left on the
    // line before.
    PressKey(KeyHome, ModControl);
    for (int down = 0; down < line; ++down)
      PressKey(KeyDown);
    PressKey(KeyEnd);
    int x = 0, y = 0;
    ASSERT_TRUE(CaretShown(&x, &y));
    EXPECT_EQ(x - client.left, line == 2 ? 2 : 5) << "line " << line;
  }

  // Unlike the rows of the other tables, each step goes on from where the one before it left the
  // caret, so inserting or reordering steps changes the offsets after them.
  struct Step {
    std::function<void()> keys;
    int start, end;  // the selection after them
  } steps[] = {
      // clang-format off
        {[] { PressKey(KeyRight); }, 1, 1},
        {[] { PressKey(KeyRight); }, 3, 3},  // over both bytes of é
        {[] { PressKey(KeyRight, ModShift); PressKey(KeyRight, ModShift); }, 3, 5},
        {[] { PressKey(KeyEnd); }, 8, 8},
        {[] { PressKey(KeyDown); }, SECOND_LINE + 7, SECOND_LINE + 7},  // column 5: 日本 are four cells
        {[] { PressKey(KeyLeft); }, SECOND_LINE + 6, SECOND_LINE + 6},
        {[] { PressKey(KeyUp); }, 5, 5},     // column 4: before €
        {[] { PressKey(KeyLeft, ModControl); }, 0, 0},
        {[] { PressKey(KeyDown); PressKey(KeyDown); PressKey(KeyRight); }, THIRD_LINE + 3, THIRD_LINE + 3},
        // e and its accent are one step, one cell wide; column 1 is the
        // second half of 日.
        {[] { PressKey(KeyUp); }, SECOND_LINE + 3, SECOND_LINE + 3},
      // clang-format on
  };
  // Offset 0 is where the first step expects the caret; the loop above left it at the end of the
  // last line.
  PressKey(KeyHome, ModControl);
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    steps[i].keys();
    EXPECT_EQ(Selection(), std::make_pair(steps[i].start, steps[i].end)) << "step " << i;
  }
  // The last step left the caret at offset 12, behind the first wide character, so Delete has to
  // remove the three bytes of the second.
  PressKey(KeyDelete);
  // The literal is split behind \xA9 because the letter e is a hex digit and would otherwise be
  // read as part of the escape.
  EXPECT_EQ(EditText(),
            "n\xC3\xA9"
            "e \xE2\x82\xAC\n\xE6\x97\xA5"
            "x\n"
            "e\xCC\x81z")
      << "本 whole";
  PressKey(KeyEnd, ModControl);
  // Puts the caret between the accent and z, so Backspace meets the mark first and must take the e
  // below it along.
  PressKey(KeyLeft);
  PressKey(KeyBackspace);
  EXPECT_EQ(EditText(),
            "n\xC3\xA9"
            "e \xE2\x82\xAC\n\xE6\x97\xA5"
            "x\nz")
      << "e with its accent";
  // Typed into a UTF-8 text, é goes in as its two bytes, before the z where the caret stands.
  TypeText("\u00E9");
  EXPECT_EQ(EditText(),
            "n\xC3\xA9"
            "e \xE2\x82\xAC\n\xE6\x97\xA5"
            "x\n\xC3\xA9z");
}

// The limit counts the bytes of the text: a character of three bytes does
// not fit where two are left.
TEST_F(EditTest, TheLimitOfAUtf8TextCountsBytes) {
  SetText("\xC3\xA9");
  // The text has 2 of 4 bytes: the euro sign would make 5 and is refused, while a second é makes
  // exactly 4 and fits.
  Send(EM_LIMITTEXT, 4, 0);
  PressKey(KeyEnd, ModControl);
  ForgetMessages();
  TypeText("\u20AC");
  EXPECT_EQ(EditText(), "\xC3\xA9");
  EXPECT_EQ(Notifications(), std::vector<WORD>{EN_MAXTEXT});
  TypeText("\u00E9");
  EXPECT_EQ(EditText(), "\xC3\xA9\xC3\xA9");
}

// A text that is not UTF-8 keeps one byte a character: Latin-1 bytes stay
// as they are, shown in the font's set.
TEST_F(EditTest, ATextThatIsNotUtf8IsOneByteACharacter) {
  // Six bytes and six characters, so Left from the end gives 5. Backspace then takes the space and
  // brings \xE9 and \xC3 together, which is still not UTF-8, so the text goes on being read byte
  // by byte.
  SetText("caf\xE9 \xC3");
  PressKey(KeyEnd, ModControl);
  PressKey(KeyLeft);
  EXPECT_EQ(Selection(), std::make_pair(5, 5));
  PressKey(KeyBackspace);
  EXPECT_EQ(EditText(), "caf\xE9\xC3");
  RECT client = ClientScreenRect(Program.editWindow);
  EXPECT_NE(ScreenLines()[size_t(client.top)].find("caf\u00E9\u00C3"), std::string::npos);
}
