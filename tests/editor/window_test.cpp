// The main window: the edit control filling it, menu graying, the caption,
// the edit control's failure boxes and the save-changes prompt of closing,
// exiting and ending the session.
#include "editor_test_support.h"

TEST_F(EditorTest, CaptionIsTheProductNameWithoutADocument) {
  Start();
  EXPECT_EQ(Caption(), "Decimon");
  EXPECT_EQ(EditText(), "");
  EXPECT_TRUE(MessageBoxes().empty());
}

// The caption has the bare file name, without its directory.
TEST_F(EditorTest, CaptionNamesTheDocumentOnTheCommandLine) {
  StartWith("5/12/93  12,300  52 1/4  51 3/4  52\n", "QUOTES.TXT");
  EXPECT_EQ(Caption(), "Decimon - QUOTES.TXT");
  EXPECT_EQ(EditText(), "5/12/93  12,300  52 1/4  51 3/4  52\n");
}

TEST_F(EditorTest, EditControlCoversTheClientAreaAndHasTheFocus) {
  Start();
  HWND edit = EditControl();
  ASSERT_NE(edit, 0);
  EXPECT_EQ(FocusWindow(), edit);
  // Below the caption and the menu bar, the edit control's frame runs to
  // the screen's edges.
  auto expectCovered = [](size_t width, size_t height) {
    // Rows 0 and 1 belong to the caption and the menu bar, so the frame's top corners lie in row
    // 2; at 80 by 25 its lower right corner is at column 79, row 24. A failed assertion leaves
    // this lambda only, and the next size is still tried.
    std::vector<std::string> lines = ScreenLines();
    ASSERT_EQ(lines.size(), height);
    int x = -1;
    int y = -1;
    ASSERT_TRUE(FindOnScreen("\u250C", &x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 2);
    ASSERT_TRUE(FindOnScreen("\u2510", &x, &y));
    EXPECT_EQ(x, int(width) - 1);
    EXPECT_EQ(y, 2);
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // test for a prefix.
    EXPECT_EQ(lines.back().rfind("\u2514", 0), 0u);
    ASSERT_TRUE(FindOnScreen("\u2518", &x, &y));
    EXPECT_EQ(x, int(width) - 1);
    EXPECT_EQ(y, int(height) - 1);
  };
  expectCovered(80, 25);
  Resize(100, 40);
  expectCovered(100, 40);
  Resize(60, 20);
  expectCovered(60, 20);
}

TEST_F(EditorTest, EditMenuGraysWhatCannotBeDone) {
  StartWith("alpha beta");
  // Just loaded: nothing to undo, nothing selected, nothing on the clipboard.
  PopupState edit = OpenedPopup("Edit");
  EXPECT_TRUE(edit.Grayed(IDM_UNDO));
  EXPECT_TRUE(edit.Grayed(IDM_CUT));
  EXPECT_TRUE(edit.Grayed(IDM_COPY));
  EXPECT_TRUE(edit.Grayed(IDM_DELETE));
  EXPECT_TRUE(edit.Grayed(IDM_PASTE));
  EXPECT_FALSE(edit.Grayed(IDM_SELECTALL));
  EXPECT_FALSE(edit.Grayed(IDM_CONVERTALL));

  SelectRange(0, 5);
  // The popup state is a snapshot and has to be read again after each change. Selecting enables
  // three commands but puts nothing on the clipboard, so Paste stays gray.
  edit = OpenedPopup("Edit");
  EXPECT_FALSE(edit.Grayed(IDM_CUT));
  EXPECT_FALSE(edit.Grayed(IDM_COPY));
  EXPECT_FALSE(edit.Grayed(IDM_DELETE));
  EXPECT_TRUE(edit.Grayed(IDM_PASTE));

  // Copy fills the clipboard, moving the caret drops the selection and typing gives Undo something
  // to do, so the five answers below are the reverse of those just after selecting or loading.
  EXPECT_FALSE(ChooseMenuItem("Edit", "Copy").grayed);
  PlaceCaret(10);
  TypeText("!");
  edit = OpenedPopup("Edit");
  EXPECT_FALSE(edit.Grayed(IDM_UNDO));
  EXPECT_FALSE(edit.Grayed(IDM_PASTE));
  EXPECT_TRUE(edit.Grayed(IDM_CUT));
  EXPECT_TRUE(edit.Grayed(IDM_COPY));
  EXPECT_TRUE(edit.Grayed(IDM_DELETE));

  // The File and Help popups are left as the resource has them.
  for (const char *popup : {"File", "Help"}) {
    // Search is not in the list, so this test says nothing of its graying.
    for (const MenuItemState &item : OpenedPopup(popup).items) {
      EXPECT_FALSE(item.grayed) << popup << " " << item.text;
    }
  }
}

// Each step works on the text the step before it left, so their order matters.
TEST_F(EditorTest, EditMenuCommandsActOnTheSelection) {
  StartWith("alpha beta");
  SelectRange(6, 10);
  ASSERT_FALSE(ChooseMenuItem("Edit", "Cut").grayed);
  EXPECT_EQ(EditText(), "alpha ");
  PlaceCaret(0);
  ASSERT_FALSE(ChooseMenuItem("Edit", "Paste").grayed);
  EXPECT_EQ(EditText(), "betaalpha ");
  // Undo takes back the paste alone: the text returns to "alpha ", not to "alpha beta".
  ASSERT_FALSE(ChooseMenuItem("Edit", "Undo").grayed);
  EXPECT_EQ(EditText(), "alpha ");
  SelectRange(0, 1);
  ASSERT_FALSE(ChooseMenuItem("Edit", "Delete").grayed);
  EXPECT_EQ(EditText(), "lpha ");
}

TEST_F(EditorTest, SelectAllSelectsTheWholeText) {
  StartWith("first line\nsecond line\n");
  // The caret starts inside the text, so the selection has to reach back to 0 as well as on to the
  // end, here 23.
  PlaceCaret(3);
  ChooseMenuItem("Edit", "Select All");
  ExpectSelection(0, int(EditText().size()));
}

TEST_F(EditorTest, CommandWithoutARowChangesNothing) {
  StartWith("alpha beta");
  // Posted straight to the main window instead of through a menu; an lParam of 0 is what a menu
  // choice carries.
  for (WPARAM id : {WPARAM(14), WPARAM(41), WPARAM(16), WPARAM(49)}) {
    PostFromOutside(MainWindow(), WM_COMMAND, id, 0);
  }
  EXPECT_EQ(EditText(), "alpha beta");
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(TopLevelWindows().size(), 1u);
  // Still unmodified: closing asks nothing.
  ChooseMenuItem("File", "Exit");
  EXPECT_TRUE(ProgramExited());
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(EditorTest, TextBeyondTheLimitShowsTheMaxTextBox) {
  // The document loads with exactly as many characters as the control takes, so a single typed one
  // is refused.
  StartWith(std::string(32000, 'a'));
  PlaceCaret(0);
  TypeText("b");
  ExpectOpenBox("Edit control: EN_MAXTEXT", STOP_FLAGS, MainWindow());
  AnswerOpenBox(IDOK);
  EXPECT_EQ(EditText(), std::string(32000, 'a'));
}

TEST_F(EditorTest, EditControlOutOfMemoryShowsTheErrSpaceBox) {
  StartWith("alpha");
  PlaceCaret(5);
  // Allocations fail during the paste only. They are restored before the box is checked and
  // answered, and the text has to come out whole, with no part of the paste in it.
  FailAllocationsAfter(0);
  Paste(std::string(4000, 'b'));
  FailAllocationsAfter(-1);
  ExpectOpenBox("Edit control: EN_ERRSPACE", STOP_FLAGS, MainWindow());
  AnswerOpenBox(IDOK);
  EXPECT_EQ(EditText(), "alpha");
}

// --------------------------------------------- asking to save on the way out

namespace {

enum class Leave { Exit, SystemClose, EndSession };

// For the end of the session the result of EndSession() itself is reported, and the return keeps
// it from being overwritten; the other two ways report whether the program has exited.
void LeaveBy(Leave how, bool *ended) {
  switch (how) {
    case Leave::Exit:
      ChooseMenuItem("File", "Exit");
      break;
    case Leave::SystemClose:
      ChooseSystemMenuClose();
      break;
    case Leave::EndSession:
      *ended = EndSession();
      return;
  }
  *ended = ProgramExited();
}

// A row with answer 0 has to end without saving, since nothing is typed for it and the branch for
// a refused end expects the typed text.
struct LeaveCase {
  const char *name;
  Leave how;
  int answer;  // 0: the document is unmodified, nothing is asked
  bool ends;
  bool saves;
};

class LeavingTest : public EditorTest, public ::testing::WithParamInterface<LeaveCase> {};

}  // namespace

TEST_P(LeavingTest, AsksToSaveAModifiedDocument) {
  const LeaveCase &c = GetParam();
  std::string path = StartWith("alpha");
  if (c.answer != 0) {
    PlaceCaret(5);
    TypeText(" beta");
    // Queued before leaving, because EndSession() gives its result only once the prompt has been
    // answered. The lambda also checks the box while it is open.
    QueueAnswer([&] {
      ExpectOpenBox("Save current changes in doc.txt?", QUESTION_FLAGS, MainWindow());
      PressButton(c.answer);
    });
  }
  bool ended = false;
  LeaveBy(c.how, &ended);
  // An answer still waiting would mean that the prompt never came.
  EXPECT_EQ(PendingAnswers(), 0u);
  EXPECT_EQ(MessageBoxes().size(), c.answer != 0 ? 1u : 0u);
  EXPECT_EQ(ended, c.ends);
  EXPECT_EQ(ReadWholeFile(path), c.saves ? "alpha beta" : "alpha");
  // Only the two ways that report a program exit have their exit code checked.
  if (c.ends && c.how != Leave::EndSession) {
    EXPECT_EQ(ExitCode(), 0);
  }
  if (!c.ends) {
    EXPECT_EQ(EditText(), "alpha beta");
    EXPECT_EQ(Caption(), "Decimon - doc.txt");
    // Still modified: the next attempt asks again.
    ClearAnswers();
    // No lets the second attempt end without writing the file. The box count of 2 is the cancelled
    // prompt and this one.
    AnswerNextMessageBox(IDNO);
    LeaveBy(c.how, &ended);
    EXPECT_EQ(MessageBoxes().size(), 2u);
    EXPECT_TRUE(ended);
  }
}

// Three ways of leaving, each with the same four outcomes: only Yes saves and only Cancel keeps
// the program running.
INSTANTIATE_TEST_SUITE_P(
    Answers, LeavingTest,
    ::testing::Values(LeaveCase{"ExitUnmodified", Leave::Exit, 0, true, false},
                      LeaveCase{"ExitYes", Leave::Exit, IDYES, true, true},
                      LeaveCase{"ExitNo", Leave::Exit, IDNO, true, false},
                      LeaveCase{"ExitCancel", Leave::Exit, IDCANCEL, false, false},
                      LeaveCase{"CloseUnmodified", Leave::SystemClose, 0, true, false},
                      LeaveCase{"CloseYes", Leave::SystemClose, IDYES, true, true},
                      LeaveCase{"CloseNo", Leave::SystemClose, IDNO, true, false},
                      LeaveCase{"CloseCancel", Leave::SystemClose, IDCANCEL, false, false},
                      LeaveCase{"EndSessionUnmodified", Leave::EndSession, 0, true, false},
                      LeaveCase{"EndSessionYes", Leave::EndSession, IDYES, true, true},
                      LeaveCase{"EndSessionNo", Leave::EndSession, IDNO, true, false},
                      LeaveCase{"EndSessionCancel", Leave::EndSession, IDCANCEL, false, false}),
    [](const ::testing::TestParamInfo<LeaveCase> &row) { return std::string(row.param.name); });

TEST_F(EditorTest, UntitledDocumentIsAskedForAsUntitled) {
  Start();
  TypeText("alpha");
  QueueAnswer([] {
    ExpectOpenBox("Save current changes in (untitled)?", QUESTION_FLAGS, MainWindow());
    // No ends the program at once, so no file dialog has to be answered.
    PressButton(IDNO);
  });
  ChooseMenuItem("File", "Exit");
  EXPECT_TRUE(ProgramExited());
}

TEST_F(EditorTest, YesForAnUntitledDocumentSavesThroughSaveAsAndCloses) {
  Start();
  TypeText("fresh text");
  ChooseMenuItem("File", "Exit");
  // Answered step by step instead of from the queue, because the file dialog opens only after Yes.
  // Once the file is written, the exit asked for earlier goes on by itself, without a second
  // choice from the menu.
  ExpectOpenBox("Save current changes in (untitled)?", QUESTION_FLAGS, MainWindow());
  ASSERT_TRUE(PressButton(IDYES));
  ChooseFileInDialog(PathOf("fresh.txt"));
  EXPECT_EQ(ReadWholeFile(PathOf("fresh.txt")), "fresh text");
  EXPECT_TRUE(ProgramExited());
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(EditorTest, ShrinkingAndGrowingWithTheFindDialogOpenLeavesAWholeFrame) {
  std::string longLine =
      "5/12/93  12,300  52 1/4  51 3/4  52  -- a line longer than a narrow screen\n";
  StartWith(longLine + "second line\n", "QUOTES.TXT");
  // The first line has 74 characters. At 80 columns it fits inside the frame, but at 40 the frame
  // leaves at most 38, so a caret at 45 forces the text to scroll sideways.
  PlaceCaret(45);
  ASSERT_TRUE(ChooseMenuItem("Search", "Find...").found);
  HWND dialog = ActiveWindow();
  ASSERT_NE(dialog, MainWindow());
  // Kept from before the resizing, since the dialog has to come back to this very place.
  RECT placed = ScreenRectOf(dialog);

  struct Size {
    int width;
    int height;
  } sizes[] = {{40, 10}, {80, 25}};
  for (const Size &size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    Resize(size.width, size.height);
    ASSERT_EQ(ScreenLines().size(), size_t(size.height));
    for (HWND window : TopLevelWindows()) {
      // A dialog too big for the screen keeps its default button on it.
      RECT rect = window == dialog ? ScreenRectOf(DialogItem(dialog, IDOK)) : ScreenRectOf(window);
      // Right and bottom are exclusive, so a value equal to the screen's size is still on the
      // screen.
      EXPECT_GE(rect.left, 0);
      EXPECT_GE(rect.top, 0);
      EXPECT_LE(rect.right, size.width);
      EXPECT_LE(rect.bottom, size.height);
    }
  }
  EXPECT_EQ(ScreenRectOf(dialog).top, placed.top) << "back below the caption and the menu bar";
  EXPECT_EQ(ScreenRectOf(dialog).left, placed.left);
  std::vector<std::string> lines = ScreenLines();
  EXPECT_NE(lines[0].find("Decimon - QUOTES.TXT"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("Help"), std::string::npos) << lines[1];
  // Started at -1, so that a position left unfilled cannot pass for column 0.
  int line = -1;
  int column = -1;
  EditScroll(&line, &column);
  EXPECT_EQ(column, 0) << "the caret's column fits again: the lines show from their start";
  int x = 0;
  int y = 0;
  EXPECT_TRUE(FindOnScreen("5/12/93", &x, &y));
  // Column 0 holds the frame, so the text starts in column 1.
  EXPECT_EQ(x, 1) << "the line from its first column, beside the dialog";
}
