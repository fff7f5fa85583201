// Find and replace: forward, case-sensitive, without wrap, from where the
// last search left off; Replace and Replace All; one dialog at a time.
#include "editor_test_support.h"

#include "commdlg.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

void OpenFind() {
  MenuChoice choice = ChooseMenuItem("Search", "Find...");
  ASSERT_TRUE(choice.found);
  ASSERT_FALSE(choice.grayed);
  ASSERT_NE(ActiveWindow(), MainWindow());
}

void OpenReplace() {
  MenuChoice choice = ChooseMenuItem("Search", "Replace...");
  ASSERT_TRUE(choice.found);
  ASSERT_FALSE(choice.grayed);
  ASSERT_NE(ActiveWindow(), MainWindow());
}

void FindInDialog(const std::string &text) {
  ASSERT_TRUE(TypeIntoControl(FindWhatField, text));
  ASSERT_TRUE(PressButton(IDOK));
}

void ReplaceInDialog(const std::string &findWhat, const std::string &replaceWith, int button) {
  ASSERT_TRUE(TypeIntoControl(FindWhatField, findWhat));
  ASSERT_TRUE(TypeIntoControl(ReplaceWithField, replaceWith));
  ASSERT_TRUE(PressButton(button));
}

void CloseDialog() {
  ASSERT_TRUE(PressButton(IDCANCEL));
  EXPECT_EQ(ActiveWindow(), MainWindow());
}

// The search is always forward and case-sensitive and matches anywhere:
// the open dialog offers no direction, Match Case or Whole Word.
void ExpectNoSearchOptions() {
  for (int option : {UpBox, DownBox, MatchCaseBox, MatchWholeWordBox}) {
    EXPECT_EQ(DialogItem(ActiveWindow(), option), 0) << option;
  }
}

void ExpectTextNotFound(size_t from) {
  ExpectOpenBox("Text not found", WARNING_FLAGS, MainWindow());
  AnswerOpenBox(IDOK);
  EXPECT_EQ(BoxesSince(from).size(), 1u);
}

}  // namespace

TEST_F(EditorTest, FindStartsBehindTheSelection) {
  StartWith("abc abc");
  SelectRange(0, 3);
  OpenFind();
  FindInDialog("b");
  ExpectSelection(5, 6);
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(EditorTest, FindMatchesCaseExactly) {
  StartWith("word Word word");
  PlaceCaret(0);
  OpenFind();
  FindInDialog("Word");
  ExpectSelection(5, 9);
  FindInDialog("WORD");
  ExpectTextNotFound(0);
  ExpectSelection(5, 9);
}

TEST_F(EditorTest, FindNextNeverWrapsAndSaysSoEachTime) {
  StartWith("x one x");
  PlaceCaret(0);
  OpenFind();
  FindInDialog("x");
  ExpectSelection(0, 1);
  ASSERT_TRUE(PressButton(IDOK));
  ExpectSelection(6, 7);
  for (size_t press = 0; press < 3; ++press) {
    ASSERT_TRUE(PressButton(IDOK));
    ExpectTextNotFound(press);
    ExpectSelection(6, 7);
  }
}

TEST_F(EditorTest, F3OpensTheFindDialogWhileNothingWasSearchedFor) {
  StartWith("alpha");
  PressKey(KeyF3);
  HWND dialog = ActiveWindow();
  ASSERT_NE(dialog, MainWindow());
  EXPECT_EQ(ControlText(FindWhatField), "");
  CloseDialog();
}

TEST_F(EditorTest, F3SearchesAgainFromTheCaret) {
  StartWith("one two one two one");
  PlaceCaret(0);
  OpenFind();
  FindInDialog("one");
  ExpectSelection(0, 3);
  CloseDialog();
  PressKey(KeyF3);
  ExpectSelection(8, 11);
  // The command reads the caret: from the start the first one is found again.
  PlaceCaret(0);
  PressKey(KeyF3);
  ExpectSelection(0, 3);
  PlaceCaret(17);
  PressKey(KeyF3);
  // Not found: nothing happens, no box.
  ExpectSelection(17, 17);
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(ActiveWindow(), MainWindow());
}

TEST_F(EditorTest, ReplaceAllWorksFromTheCaretOn) {
  StartWith("cat cat cat");
  PlaceCaret(3);
  OpenReplace();
  ReplaceInDialog("cat", "dog", ReplaceAllButton);
  EXPECT_EQ(EditText(), "cat dog dog");
  EXPECT_TRUE(MessageBoxes().empty());
}

namespace {

struct ReplaceAllCase {
  const char *name;
  std::string text;
  std::string findWhat;
  std::string replaceWith;
  std::string expected;
};

std::ostream &operator<<(std::ostream &out, const ReplaceAllCase &c) {
  return out << c.name;
}

class ReplaceAllTest : public EditorTest, public ::testing::WithParamInterface<ReplaceAllCase> {};

}  // namespace

TEST_P(ReplaceAllTest, EndsBehindEachInsertedText) {
  const ReplaceAllCase &c = GetParam();
  StartWith(c.text);
  PlaceCaret(0);
  OpenReplace();
  ReplaceInDialog(c.findWhat, c.replaceWith, ReplaceAllButton);
  EXPECT_EQ(EditText(), c.expected);
  EXPECT_TRUE(MessageBoxes().empty());
  int start = -1;
  int end = -1;
  EditSelection(&start, &end);
  EXPECT_EQ(start, end);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ReplaceAllTest,
                         ::testing::Values(
                             // clang-format off
        ReplaceAllCase{"SameLength", "a-b-a-b", "a", "c", "c-b-c-b"},
        // The inserted text holds the find-what text: it is never found again.
        ReplaceAllCase{"LongerHoldingTheFindText", "aXa", "a", "aa", "aaXaa"},
        ReplaceAllCase{"Longer", "one, one", "one", "three", "three, three"},
        ReplaceAllCase{"Shorter", "abcabcabc", "abc", "x", "xxx"},
        // Each search resumes behind the shorter replacement, not behind
        // where the longer match ended.
        ReplaceAllCase{"ShorterOverlapping", "aaaa", "aa", "a", "aa"},
        ReplaceAllCase{"Empty", "a.b.c", ".", "", "abc"}),
                         // clang-format on
                         [](const ::testing::TestParamInfo<ReplaceAllCase> &row) {
                           return std::string(row.param.name);
                         });

TEST_F(EditorTest, ReplaceAllWithNothingBehindTheCaretSaysSoOnce) {
  StartWith("cat dog");
  PlaceCaret(4);
  OpenReplace();
  ReplaceInDialog("cat", "cow", ReplaceAllButton);
  ExpectTextNotFound(0);
  EXPECT_EQ(EditText(), "cat dog");
}

TEST_F(EditorTest, ReplaceReplacesTheNextOccurrenceAtOnce) {
  StartWith("red green red green");
  PlaceCaret(1);
  OpenReplace();
  ReplaceInDialog("green", "blue", ReplaceButton);
  EXPECT_EQ(EditText(), "red blue red green");
  ASSERT_TRUE(PressButton(ReplaceButton));
  EXPECT_EQ(EditText(), "red blue red blue");
  ASSERT_TRUE(PressButton(ReplaceButton));
  ExpectTextNotFound(0);
  EXPECT_EQ(EditText(), "red blue red blue");
}

namespace {

// What the user does in the open Replace dialog.
enum class Press {
  FindNext,
  Replace,
  ReplaceAll,
  ClickInText,   // a click on the offset `at` of the one-line text
  DragInText,    // a drag from the offset `at` to `to` of the one-line text
  TypeFindWhat,  // `typed` becomes the find-what text
  ReopenDialog,  // Cancel, then Search > Replace... again
};

struct ReplacePress {
  Press press;
  std::string after;  // the text after the press
  int start;          // the selection after it
  int end;
  bool notFound;  // the press showed "Text not found"
  int at;
  std::string typed;
  int to = 0;
};

ReplacePress Then(Press press, const std::string &after, int start, int end) {
  return {press, after, start, end, false, 0, ""};
}

ReplacePress ThenNotFound(Press press, const std::string &after, int start, int end) {
  return {press, after, start, end, true, 0, ""};
}

ReplacePress ClickThen(int at, const std::string &after, int start, int end) {
  return {Press::ClickInText, after, start, end, false, at, ""};
}

ReplacePress DragThen(int from, int to, const std::string &after, int start, int end) {
  return {Press::DragInText, after, start, end, false, from, "", to};
}

ReplacePress TypeFindWhatThen(const std::string &typed, const std::string &after, int start,
                              int end) {
  return {Press::TypeFindWhat, after, start, end, false, 0, typed};
}

struct ReplaceSequence {
  const char *name;
  std::string text;
  int caret;
  std::string findWhat;
  std::string replaceWith;
  std::vector<ReplacePress> presses;
};

std::ostream &operator<<(std::ostream &out, const ReplaceSequence &c) {
  return out << c.name;
}

class ReplaceSequenceTest : public EditorTest,
                            public ::testing::WithParamInterface<ReplaceSequence> {};

void Carry(const ReplacePress &step) {
  switch (step.press) {
    case Press::FindNext:
      ASSERT_TRUE(PressButton(IDOK));
      break;
    case Press::Replace:
      ASSERT_TRUE(PressButton(ReplaceButton));
      break;
    case Press::ReplaceAll:
      ASSERT_TRUE(PressButton(ReplaceAllButton));
      break;
    case Press::ClickInText: {
      int x = 0;
      int y = 0;
      ASSERT_TRUE(FindOnScreen(EditText(), &x, &y));
      ClickAt(x + step.at, y);
      break;
    }
    case Press::DragInText: {
      int x = 0;
      int y = 0;
      ASSERT_TRUE(FindOnScreen(EditText(), &x, &y));
      DragMouse(x + step.at, y, x + step.to, y);
      break;
    }
    case Press::TypeFindWhat:
      ASSERT_TRUE(TypeIntoControl(FindWhatField, step.typed));
      break;
    case Press::ReopenDialog:
      CloseDialog();
      OpenReplace();
      break;
  }
}

}  // namespace

// Replace acts on the match that the last search selected while it is still
// selected and unchanged, then selects the next; without such a match it
// replaces the next occurrence from where the last search stopped.
TEST_P(ReplaceSequenceTest, ReplaceActsOnTheMatchItShows) {
  const ReplaceSequence &c = GetParam();
  StartWith(c.text);
  PlaceCaret(c.caret);
  OpenReplace();
  ASSERT_TRUE(TypeIntoControl(FindWhatField, c.findWhat));
  ASSERT_TRUE(TypeIntoControl(ReplaceWithField, c.replaceWith));
  size_t boxes = 0;
  for (size_t i = 0; i < c.presses.size(); ++i) {
    const ReplacePress &step = c.presses[i];
    SCOPED_TRACE(testing::Message() << "press " << i);
    Carry(step);
    if (step.notFound) {
      ExpectTextNotFound(boxes++);
    } else {
      EXPECT_EQ(BoxesSince(boxes).size(), 0u);
    }
    EXPECT_EQ(EditText(), step.after);
    ExpectSelection(step.start, step.end);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Presses, ReplaceSequenceTest,
    ::testing::Values(
        // clang-format off
        ReplaceSequence{"FindNextThenReplaceTakesTheShownMatchAndShowsTheNext", "ab ab ab", 0, "ab", "X",
                        {Then(Press::FindNext, "ab ab ab", 0, 2),
                         Then(Press::Replace, "X ab ab", 2, 4),
                         Then(Press::Replace, "X X ab", 4, 6),
                         // The last one replaced: nothing more to show.
                         Then(Press::Replace, "X X X", 5, 5),
                         ThenNotFound(Press::Replace, "X X X", 5, 5)}},
        ReplaceSequence{"AFreshDialogReplacesTheNextOccurrenceAtOnce", "ab ab ab", 1, "ab", "X",
                        {Then(Press::Replace, "ab X ab", 4, 4),
                         Then(Press::Replace, "ab X X", 6, 6),
                         ThenNotFound(Press::Replace, "ab X X", 6, 6)}},
        // A caret moved since the last search: the next one starts there.
        ReplaceSequence{"ACaretMovedBackSearchesFromTheCaret", "ab ab ab", 0, "ab", "X",
                        {Then(Press::FindNext, "ab ab ab", 0, 2),
                         Then(Press::FindNext, "ab ab ab", 3, 5),
                         ClickThen(1, "ab ab ab", 1, 1),
                         Then(Press::Replace, "ab X ab", 4, 4)}},
        ReplaceSequence{"ACaretMovedOnSearchesFromTheCaret", "ab ab ab", 0, "ab", "X",
                        {Then(Press::FindNext, "ab ab ab", 0, 2),
                         ClickThen(7, "ab ab ab", 7, 7),
                         ThenNotFound(Press::Replace, "ab ab ab", 7, 7)}},
        // The match found, closed over and selected again by hand: Replace
        // takes it, as when the search had just shown it.
        ReplaceSequence{"AFoundMatchSelectedAgainByHandAfterReopening", "ab ab ab", 0, "ab", "X",
                        {Then(Press::FindNext, "ab ab ab", 0, 2),
                         ClickThen(7, "ab ab ab", 7, 7),
                         Then(Press::ReopenDialog, "ab ab ab", 7, 7),
                         DragThen(0, 2, "ab ab ab", 0, 2),
                         Then(Press::Replace, "X ab ab", 2, 4)}},
        // Another occurrence selected by hand is no match shown: Replace
        // searches from behind it.
        ReplaceSequence{"AnOccurrenceSelectedByHandIsNotTheMatchFound", "ab ab ab", 0, "ab", "X",
                        {Then(Press::FindNext, "ab ab ab", 0, 2),
                         DragThen(3, 5, "ab ab ab", 3, 5),
                         Then(Press::Replace, "ab ab X", 7, 7)}},
        ReplaceSequence{"AFindWhatChangedSinceTheMatchSearchesAnew", "ab ab ab", 0, "ab", "X",
                        {Then(Press::FindNext, "ab ab ab", 0, 2),
                         TypeFindWhatThen("b", "ab ab ab", 0, 2),
                         Then(Press::Replace, "ab aX ab", 5, 5)}},
        ReplaceSequence{"TheNextMatchIsSoughtBehindTheInsertedText", "aXa", 0, "a", "aa",
                        {Then(Press::FindNext, "aXa", 0, 1),
                         Then(Press::Replace, "aaXa", 3, 4),
                         Then(Press::Replace, "aaXaa", 5, 5)}},
        ReplaceSequence{"AMatchStillShownAfterAFailedSearch", "ab ab", 0, "ab", "X",
                        {Then(Press::FindNext, "ab ab", 0, 2),
                         Then(Press::FindNext, "ab ab", 3, 5),
                         ThenNotFound(Press::FindNext, "ab ab", 3, 5),
                         Then(Press::Replace, "ab X", 4, 4)}},
        ReplaceSequence{"AMatchFoundBeforeTheDialogReopened", "ab ab ab", 0, "ab", "X",
                        {Then(Press::FindNext, "ab ab ab", 0, 2),
                         Then(Press::ReopenDialog, "ab ab ab", 0, 2),
                         Then(Press::Replace, "X ab ab", 2, 4)}},
        // Replace All takes the match shown and every occurrence behind it.
        ReplaceSequence{"ReplaceAllTakesTheShownMatchAndThoseBehindIt", "ab ab ab", 0, "ab", "X",
                        {Then(Press::FindNext, "ab ab ab", 0, 2),
                         Then(Press::FindNext, "ab ab ab", 3, 5),
                         Then(Press::ReplaceAll, "ab X X", 6, 6)}},
        ReplaceSequence{"ReplaceAllAfterTheCaretMovedStartsThere", "ab ab ab", 0, "ab", "X",
                        {Then(Press::FindNext, "ab ab ab", 0, 2),
                         Then(Press::FindNext, "ab ab ab", 3, 5),
                         ClickThen(0, "ab ab ab", 0, 0),
                         Then(Press::ReplaceAll, "X X X", 5, 5)}}),
    // clang-format on
    [](const ::testing::TestParamInfo<ReplaceSequence> &row) {
      return std::string(row.param.name);
    });

TEST_F(EditorTest, ReplacementMarksTheDocumentModified) {
  StartWith("old");
  PlaceCaret(0);
  OpenReplace();
  ReplaceInDialog("old", "new", ReplaceButton);
  CloseDialog();
  EXPECT_TRUE(ExitAsksToSave());
}

TEST_F(EditorTest, ReplacementRefusedAtTheLimitStopsReplaceAll) {
  // One character short of the 32000-character limit.
  const std::string filler(31993, 'x');
  std::string text = "a a a " + filler;
  ASSERT_EQ(text.size(), 31999u);
  StartWith(text);
  PlaceCaret(0);
  OpenReplace();
  ReplaceInDialog("a", "bb", ReplaceAllButton);
  // The first replacement reaches the limit exactly; the second is refused.
  // A run that went on would be refused the third too, with a second box.
  ExpectOpenBox("Edit control: EN_MAXTEXT", STOP_FLAGS, MainWindow());
  AnswerOpenBox(IDOK);
  EXPECT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(EditText(), "bb a a " + filler);
  // The search goes on behind the refused match.
  ReplaceInDialog("x", "", IDOK);
  ExpectSelection(7, 8);
}

TEST_F(EditorTest, SearchMenuIsGrayedWhileADialogIsOpen) {
  StartWith("alpha");
  OpenFind();
  PopupState search = ClickedPopup("Search");
  EXPECT_TRUE(search.Grayed(IDM_FIND));
  EXPECT_TRUE(search.Grayed(IDM_FINDNEXT));
  EXPECT_TRUE(search.Grayed(IDM_REPLACE));
  CloseDialog();
  search = OpenedPopup("Search");
  EXPECT_FALSE(search.Grayed(IDM_FIND));
  EXPECT_FALSE(search.Grayed(IDM_FINDNEXT));
  EXPECT_FALSE(search.Grayed(IDM_REPLACE));
}

TEST_F(EditorTest, CommandsWhileADialogIsOpenOpenNoSecondOne) {
  StartWith("alpha");
  OpenFind();
  size_t windows = TopLevelWindows().size();
  HWND dialog = ActiveWindow();
  for (WPARAM command : {WPARAM(IDM_FINDNEXT), WPARAM(IDM_FIND), WPARAM(IDM_REPLACE)}) {
    PostFromOutside(MainWindow(), WM_COMMAND, command, 0);
    EXPECT_EQ(TopLevelWindows().size(), windows) << command;
  }
  ASSERT_TRUE(IsWindow(dialog));
  CloseDialog();
  // The one dialog closed: the Search menu is available again.
  EXPECT_FALSE(OpenedPopup("Search").Grayed(IDM_FIND));
}

TEST_F(EditorTest, KeysGoToTheOpenDialogNotToTheAccelerators) {
  StartWith("alpha beta gamma");
  SelectRange(6, 10);
  OpenFind();
  PressKey(KeyDelete);
  PressKey('X', ModControl);
  EXPECT_EQ(EditText(), "alpha beta gamma");
  TypeText("a");
  EXPECT_EQ(ControlText(FindWhatField), "a");
  ASSERT_TRUE(PressButton(IDOK));
  ExpectSelection(12, 13);
  // F3 is Find Next only for the main window; the dialog keeps it.
  PressKey(KeyF3);
  ExpectSelection(12, 13);
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(EditorTest, DialogsReopenWithTheLastTexts) {
  StartWith("one two");
  PlaceCaret(0);
  OpenReplace();
  ReplaceInDialog("two", "three", IDOK);
  CloseDialog();
  OpenReplace();
  EXPECT_EQ(ControlText(FindWhatField), "two");
  EXPECT_EQ(ControlText(ReplaceWithField), "three");
  ExpectNoSearchOptions();
  CloseDialog();
  OpenFind();
  EXPECT_EQ(ControlText(FindWhatField), "two");
  ExpectNoSearchOptions();
  CloseDialog();
}

TEST_F(EditorTest, DialogSearchesStartAtACaretMovedSinceTheLastOne) {
  StartWith("a a a a");
  PlaceCaret(0);
  OpenFind();
  FindInDialog("a");
  ExpectSelection(0, 1);
  int column = 0;
  int row = 0;
  ASSERT_TRUE(FindOnScreen("a a a a", &column, &row));
  ClickAt(column + 5, row);
  ExpectSelection(5, 5);
  ASSERT_TRUE(PressButton(IDOK));
  ExpectSelection(6, 7);
}

// The match typed over and the typed text selected in its place: Replace
// finds the selection no longer the match and leaves it.
TEST_F(EditorTest, ReplaceLeavesASelectionThatIsNoLongerTheMatch) {
  StartWith("ab cd");
  PlaceCaret(0);
  OpenReplace();
  ReplaceInDialog("ab", "X", IDOK);
  ExpectSelection(0, 2);
  PressKey(KeyF6);
  ASSERT_EQ(FocusWindow(), EditWindow);
  TypeText("zz");
  SelectRange(0, 2);
  ASSERT_EQ(EditText(), "zz cd");
  PressKey(KeyF6);
  ASSERT_TRUE(PressButton(ReplaceButton));
  ExpectTextNotFound(0);
  EXPECT_EQ(EditText(), "zz cd");
}

// After a search near the end, Ctrl+Home: Replace All replaces every
// occurrence from the start.
TEST_F(EditorTest, ReplaceAllAfterCtrlHomeReplacesEveryOccurrence) {
  std::string text;
  for (int i = 0; i < 7; ++i) {
    text += "5/1" + std::to_string(i) + "/93  100  51 3/4  51 3/4  52\n";
  }
  StartWith(text);
  PlaceCaret(int(text.size()) - 20);
  OpenReplace();
  ReplaceInDialog("3/4", "7/8", IDOK);
  PressKey(KeyF6);
  PressKey(KeyHome, ModControl);
  PressKey(KeyF6);
  ASSERT_TRUE(PressButton(ReplaceAllButton));
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(EditText().find("3/4"), std::string::npos);
  EXPECT_EQ(EditText().size(), text.size());
}

TEST_F(EditorTest, SearchAfterTheTextGotShorterFindsNothing) {
  StartWith("some text with an end");
  PlaceCaret(0);
  OpenFind();
  FindInDialog("end");
  ExpectSelection(18, 21);
  // With the dialog open the user cuts the text short in the edit control.
  int x = 0;
  int y = 0;
  ASSERT_TRUE(FindOnScreen("some text", &x, &y));
  ClickAt(x, y);
  PressKey(KeyEnd, ModControl | ModShift);
  TypeText("x");
  ASSERT_EQ(EditText(), "x");
  ASSERT_TRUE(PressButton(IDOK));
  ExpectTextNotFound(0);
  EXPECT_EQ(EditText(), "x");
}

namespace {

// The start of examples/quotes.txt.
const char EXAMPLE_START[] =
    "DAILY PRICE SUMMARY -- WEEK ENDING MAY 14, 1993\n"
    "Prepared from the evening wire.  Prices in dollars and fractions of a dollar.\n"
    "\n"
    "Columns: date, volume in shares, high, low, close.\n"
    "\n"
    "INDUSTRIALS\n"
    "\n"
    "ACME CASTINGS\n"
    "5/10/93   8,400  51 1/2  50 3/4  51 1/4\n"
    "5/11/93  10,100  52      51 1/4  51 7/8\n";

// Where `text` stands on the screen with every cell reversed, as a
// selection shows; false when it is nowhere (hidden or not selected).
bool ShownSelected(const std::string &text, int *x, int *y) {
  std::vector<std::string> lines = ScreenLines();
  for (size_t row = 0; row < lines.size(); ++row) {
    for (size_t at = lines[row].find(text); at != std::string::npos;
         at = lines[row].find(text, at + 1)) {
      int cell = CellOfByte(lines[row], at);
      bool reversed = true;
      for (size_t i = 0; i < text.size(); ++i) {
        reversed = reversed && (CellAttributesAt(cell + int(i), int(row)) & CellReverse);
      }
      if (reversed) {
        *x = cell;
        *y = int(row);
        return true;
      }
    }
  }
  return false;
}

bool Inside(const RECT &rect, int x, int y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

}  // namespace

TEST_F(EditorTest, SearchDialogsMoveOutOfTheWayOfTheMatchTheySelect) {
  struct Case {
    bool replace;  // the Replace dialog, 13 rows tall, else the Find dialog
    const char *sought;
    bool underTheDialog;  // where the dialog stood before the search
    bool scrolls;         // no place of the dialog leaves the match free
  } cases[] = {
      // clang-format off
      {false, "DAILY", false, false},   // line 1, left of the dialog: it stays
      {false, "volume", true, false},   // line 4: the dialog moves below it
      {false, "8,400", true, false},    // line 9, under the moved dialog: it moves above
      // clang-format on
      // Row 12 of 25: the dialog fits neither above nor below the match, so
      // it goes to the bottom and the text scrolls the match above it.
      {true, "52", true, true},
  };
  StartWith(EXAMPLE_START);
  PlaceCaret(0);
  OpenFind();
  HWND dialog = ActiveWindow();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sought);
    if (c.replace && DialogItem(dialog, ReplaceWithField) == 0) {
      CloseDialog();
      OpenReplace();
      dialog = ActiveWindow();
    }
    RECT before = ScreenRectOf(dialog);
    int firstLine = 0;
    int firstColumn = 0;
    EditScroll(&firstLine, &firstColumn);
    FindInDialog(c.sought);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(ShownSelected(c.sought, &x, &y));
    RECT after = ScreenRectOf(dialog);
    EXPECT_EQ(Inside(before, x, y), c.underTheDialog);
    EXPECT_FALSE(Inside(after, x, y));
    EXPECT_FALSE(Inside(after, x + int(std::strlen(c.sought)) - 1, y));
    EXPECT_TRUE(after.top >= 0 && after.bottom <= 25 && after.left == before.left);
    if (!c.underTheDialog) {
      EXPECT_EQ(after.top, before.top) << "a dialog that hides nothing stays";
    }
    int lineAfter = 0;
    EditScroll(&lineAfter, &firstColumn);
    EXPECT_EQ(lineAfter != firstLine, c.scrolls);
    EXPECT_EQ(ActiveWindow(), dialog);
  }
}

TEST_F(EditorTest, ADialogThatFitsNeitherAboveNorBelowStepsAside) {
  // Row 12 of 25 again, but at the right end of the line: left of the match
  // the 13-row Replace dialog hides nothing, and the text stays where it is.
  std::string text;
  for (int line = 0; line < 9; ++line) {
    text += "line\n";
  }
  text += std::string(66, ' ') + "far right\n";
  StartWith(text);
  PlaceCaret(0);
  OpenReplace();
  HWND dialog = ActiveWindow();
  RECT before = ScreenRectOf(dialog);
  FindInDialog("far right");
  int x = 0;
  int y = 0;
  ASSERT_TRUE(ShownSelected("far right", &x, &y));
  RECT after = ScreenRectOf(dialog);
  EXPECT_TRUE(Inside(before, x, y));
  EXPECT_FALSE(Inside(after, x, y));
  EXPECT_LE(after.right, x);
  EXPECT_EQ(after.top, before.top);
  int firstLine = 0;
  int firstColumn = 0;
  EditScroll(&firstLine, &firstColumn);
  EXPECT_EQ(firstLine, 0);
}

namespace {

// Where a search dialog ends up once the match it selected lay under it.
enum class Placed {
  Stays,       // it hid nothing: where it was
  Above,       // its bottom on the match's row
  Below,       // its top on the row below the match
  Left,        // its right side at the match's first cell
  Right,       // its left side behind the match's last cell
  TopEdge,     // at the top of the screen, the text scrolled clear of it
  BottomEdge,  // at the bottom of the screen, likewise
  OffAbove,    // over the screen's top edge, its bottom on the match's row
  OffBelow,    // over the screen's bottom edge, its top below the match
};

struct PlacementCase {
  const char *name;
  int width;
  int height;
  bool replace;  // the Replace dialog (64 x 13 cells), else Find (64 x 10)
  int line;      // of the match, in a text of `line` lines, the match's and
                 // 12 more
  int column;    // of the match in its line
  Placed placed;
  bool scrolls;
};

std::ostream &operator<<(std::ostream &out, const PlacementCase &c) {
  return out << c.name;
}

class PlacementTest : public EditorTest, public ::testing::WithParamInterface<PlacementCase> {};

}  // namespace

// Every row puts the match under the dialog, which opens at cells 10 to 73
// of rows 2 on; the text's rows are 3 to the screen's height less 3, its
// columns start at cell 1. Each boundary has a row where the dialog just
// fits and one where it misses by a cell.
const PlacementCase PlacementCases[] = {
    {"below: an exact fit", 80, 16, false, 2, 65, Placed::Below, false},
    {"below: a row short, left instead", 80, 15, false, 2, 65, Placed::Left, false},
    {"above: an exact fit", 80, 16, false, 7, 20, Placed::Above, false},
    {"above: a row short, the bottom edge", 80, 16, false, 6, 20, Placed::BottomEdge, true},
    {"left: an exact fit", 80, 16, false, 4, 63, Placed::Left, false},
    {"left: a cell short, the bottom edge", 80, 16, false, 4, 62, Placed::BottomEdge, true},
    {"right: an exact fit", 80, 16, false, 4, 10, Placed::Right, false},
    {"right: a cell short, the bottom edge", 80, 16, false, 4, 11, Placed::BottomEdge, true},
    {"bottom edge: the text scrolls the match to the first text row", 80, 14, false, 2, 20,
     Placed::BottomEdge, true},
    {"bottom edge: a row short, over the bottom edge", 80, 13, false, 2, 20, Placed::OffBelow,
     false},
    {"at the top, the last text row just left free", 70, 16, true, 30, 20, Placed::TopEdge, false},
    {"at the top, no text row left free: over the top edge", 70, 15, true, 30, 20, Placed::OffAbove,
     false},
    {"a screen barely taller than the dialog: below it, over the edge", 80, 16, true, 3, 40,
     Placed::OffBelow, false},
    {"a screen smaller than the dialog: below it, the text scrolled up", 40, 12, true, 6, 20,
     Placed::OffBelow, true},
    // The Find Next button, pressed with the mouse, has the focus: its two
    // rows are the last that must show.
    {"over the bottom edge: the match scrolled to the first text row", 80, 7, true, 1, 20,
     Placed::OffBelow, true},
    {"a match beside the dialog", 80, 16, false, 2, 2, Placed::Stays, false},
};

TEST_P(PlacementTest, TheMatchShowsAndSoDoesTheDefaultButton) {
  const PlacementCase &c = GetParam();
  std::string text;
  for (int line = 0; line < c.line; ++line) {
    text += "line\n";
  }
  text += std::string(size_t(c.column), ' ') + "MATCH\n";
  for (int line = 0; line < 12; ++line) {
    text += "more\n";
  }
  StartWith(text);
  Resize(c.width, c.height);
  PlaceCaret(0);
  if (c.replace) {
    OpenReplace();
  } else {
    OpenFind();
  }
  HWND dialog = ActiveWindow();
  RECT before = ScreenRectOf(dialog);
  FindInDialog("MATCH");
  int x = 0;
  int y = 0;
  ASSERT_TRUE(ShownSelected("MATCH", &x, &y)) << "the match is hidden";
  RECT after = ScreenRectOf(dialog);
  EXPECT_FALSE(Inside(after, x, y));
  EXPECT_FALSE(Inside(after, x + 4, y));
  RECT button = ScreenRectOf(DialogItem(dialog, IDOK));
  EXPECT_TRUE(button.left >= 0 && button.top >= 0 && button.right <= c.width &&
              button.bottom <= c.height)
      << "the default button is off the screen";
  switch (c.placed) {
    case Placed::Stays:
      EXPECT_TRUE(after.left == before.left && after.top == before.top);
      break;
    case Placed::Above:
      EXPECT_EQ(after.bottom, y);
      break;
    case Placed::Below:
      EXPECT_EQ(after.top, y + 1);
      break;
    case Placed::Left:
      EXPECT_EQ(after.right, x);
      break;
    case Placed::Right:
      EXPECT_EQ(after.left, x + 5);
      break;
    case Placed::TopEdge:
      EXPECT_EQ(after.top, 0);
      break;
    case Placed::BottomEdge:
      EXPECT_EQ(after.bottom, c.height);
      break;
    case Placed::OffAbove:
      EXPECT_TRUE(after.top < 0 && after.bottom == y) << after.top << ".." << after.bottom;
      break;
    case Placed::OffBelow:
      EXPECT_TRUE(after.bottom > c.height && after.top == y + 1)
          << after.top << ".." << after.bottom;
      break;
  }
  int firstLine = 0;
  int firstColumn = 0;
  EditScroll(&firstLine, &firstColumn);
  int shownFirst = std::max(0, c.line - (c.height - 6));
  EXPECT_EQ(firstLine != shownFirst, c.scrolls) << "first line " << firstLine;
}

INSTANTIATE_TEST_SUITE_P(Screens, PlacementTest, ::testing::ValuesIn(PlacementCases));
