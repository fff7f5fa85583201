// Dialogs and message boxes as a user operates them: the dialog keys, the
// owner disabled while a modal window is open and given the focus back,
// the boxes' buttons and results, and the record of every box shown.
#include <gtest/gtest.h>

#include <string>

#include "headless.h"
#include "test_program.h"

namespace {

// Drives a running test program through menu choices, keys and clicks, then checks window states,
// focus, logged messages and screen contents. SetUp starts the program anew for each test, and the
// tests read what it did from the shared Program object, such as dialogLog, modalResult and
// editWindow. Choosing a menu item that opens a dialog returns while the dialog is still up, so a
// test can go on operating it. Message boxes come from a hook that ShowBoxOnNew installs and the
// File menu's New triggers; the answer is either queued beforehand or given by key once the menu
// choice has returned.
class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartProgram("")); }
};

// Keeps the log's order, so back() is the latest command. The result is a fresh copy on every
// call, and is empty if no command was logged, hence the check before back() is used.
std::vector<WPARAM> DialogCommands() {
  std::vector<WPARAM> commands;
  for (const LoggedMessage &logged : Program.dialogLog)
    if (logged.message == WM_COMMAND)
      commands.push_back(logged.wParam);
  return commands;
}

TEST_F(DialogsTest, AModalDialogDisablesItsOwnerAndTakesTheDialogKeys) {
  ChooseMenuItem("Search", "Modal...");
  HWND dialog = ActiveWindow();
  ASSERT_TRUE(IsDialog(dialog));
  EXPECT_FALSE(WindowEnabled(MainWindow()));
  ASSERT_FALSE(Program.dialogLog.empty());
  EXPECT_EQ(Program.dialogLog.front().message, UINT(WM_INITDIALOG));
  EXPECT_EQ(FocusWindow(), DialogItem(dialog, IDC_NAME));  // the first tab stop

  // Tab and Shift+Tab walk the tab stops, wrapping around.
  int order[] = {IDC_CHECK, IDOK, IDCANCEL, IDC_OTHER, IDC_NAME};
  // Focus starts on IDC_NAME, so the fifth Tab is the one that wraps from IDC_OTHER back to it.
  for (int id : order) {
    PressKey(KeyTab);
    EXPECT_EQ(FocusWindow(), DialogItem(dialog, id)) << id;
  }
  PressKey(KeyTab, ModShift);
  EXPECT_EQ(FocusWindow(), DialogItem(dialog, IDC_OTHER));

  // Space presses the focused button; Alt and a letter the button it names.
  PressKey(KeyTab, ModShift);
  // Three steps back from IDC_OTHER pass IDCANCEL and IDOK and land on IDC_CHECK.
  PressKey(KeyTab, ModShift);
  PressKey(KeyTab, ModShift);
  EXPECT_EQ(FocusWindow(), DialogItem(dialog, IDC_CHECK));
  PressKey(KeySpace);
  EXPECT_TRUE(ControlChecked(IDC_CHECK));
  PressKey('O', ModAlt);
  ASSERT_FALSE(DialogCommands().empty());
  EXPECT_EQ(DialogCommands().back(), WPARAM(IDC_OTHER));
  // IDC_OTHER leaves the dialog open, which the typing below depends on.
  EXPECT_TRUE(IsWindow(dialog));

  // Typing goes to the edit field; the main window gets nothing of it.
  ASSERT_TRUE(TypeIntoControl(IDC_NAME, "name"));
  EXPECT_EQ(ControlText(IDC_NAME), "name");
  EXPECT_EQ(EditText(), "");

  // Esc is WM_COMMAND IDCANCEL; the owner is enabled again and focused.
  PressKey(KeyEscape);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(Program.modalResult, IDCANCEL);
  EXPECT_TRUE(WindowEnabled(MainWindow()));
  EXPECT_EQ(FocusWindow(), Program.editWindow);
}

// Each case opens the dialog afresh with the focus on IDC_NAME. Three Tabs from there pass
// IDC_CHECK and IDOK to reach Cancel, where Enter presses the focused button instead of the
// default one.
TEST_F(DialogsTest, EnterPressesTheDefaultButtonAndTheMouseAnyButton) {
  struct Case {
    const char *name;
    std::function<void()> act;
    int result;
  } cases[] = {
      // clang-format off
        {"Enter in the edit field", [] { PressKey(KeyEnter); }, IDOK},
        {"Enter on Cancel", [] { PressKey(KeyTab); PressKey(KeyTab); PressKey(KeyTab); PressKey(KeyEnter); }, IDCANCEL},
        {"a click on Cancel", [] { PressButton("Cancel"); }, IDCANCEL},
        {"a click on OK", [] { PressButton(IDOK); }, IDOK},
      // clang-format on
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one program, and two in a row expect IDCANCEL; without the reset the second
    // could pass on the first one's result.
    Program.modalResult = 0;
    ChooseMenuItem("Search", "Modal...");
    ASSERT_TRUE(IsDialog(ActiveWindow()));
    c.act();
    EXPECT_EQ(Program.modalResult, c.result);
    EXPECT_FALSE(IsDialog(ActiveWindow()));
    EXPECT_EQ(FocusWindow(), Program.editWindow);
  }
}

TEST_F(DialogsTest, TheDialogIsDrawnFromItsTemplateInCells) {
  ChooseMenuItem("Search", "Modal...");
  HWND dialog = ActiveWindow();
  // 150 x 64 dialog units are 50 x 8 cells inside a one-cell frame.
  RECT rect = ScreenRectOf(dialog);
  // The frame adds a cell on each side: 50 + 2 columns and 8 + 2 rows.
  EXPECT_EQ(rect.right - rect.left, 52);
  EXPECT_EQ(rect.bottom - rect.top, 10);
  std::vector<std::string> screen = ScreenLines();
  EXPECT_NE(screen[size_t(rect.top)].find("Test Dialog"), std::string::npos);
  // Each flag stays set once some row matches. OK and Cancel have to be found in the same row to
  // count.
  bool name = false, buttons = false, longStatic = false;
  for (const std::string &line : screen) {
    name = name || line.find("Name:") != std::string::npos;
    buttons = buttons ||
              (line.find("OK") != std::string::npos && line.find("Cancel") != std::string::npos);
    longStatic =
        longStatic || line.find("A static text runs on past its own box") != std::string::npos;
  }
  EXPECT_TRUE(name);
  EXPECT_TRUE(buttons);
  EXPECT_TRUE(longStatic) << "a static text reaches to the dialog's frame";
  PressKey(KeyEscape);
}

TEST_F(DialogsTest, AClickOnAModelessDialogMakesItActiveAgain) {
  ChooseMenuItem("Search", "Find...");
  HWND dialog = Program.modelessDialog;
  ASSERT_NE(dialog, 0);
  // Moves off the first tab stop, so that the last focus check can tell a restored focus from one
  // that merely starts over at IDC_NAME.
  PressKey(KeyTab);
  EXPECT_EQ(FocusWindow(), DialogItem(dialog, IDC_CHECK));
  ClickAt(70, 20);  // into the main window's edit control, beside the dialog
  EXPECT_EQ(FocusWindow(), Program.editWindow);
  RECT frame = ScreenRectOf(dialog);
  ClickAt(frame.left + 3, frame.top);  // on the dialog's caption
  EXPECT_EQ(FocusWindow(), DialogItem(dialog, IDC_CHECK))
      << "back to the control that had the focus";
  EXPECT_EQ(TopLevelWindows().back(), dialog);
}

TEST_F(DialogsTest, ADoubleClickOnAButtonPressesItTwice) {
  ChooseMenuItem("Search", "Find...");
  HWND other = DialogItem(Program.modelessDialog, IDC_OTHER);
  RECT rect = ScreenRectOf(other);
  DoubleClickAt(rect.left + 1, rect.top);
  int presses = 0;
  // Each comparison adds 1 for a matching command and 0 otherwise.
  for (WPARAM command : DialogCommands())
    presses += command == WPARAM(IDC_OTHER);
  EXPECT_EQ(presses, 2);
}

TEST_F(DialogsTest, NothingIsPresentedWhenNothingChanged) {
  // Counts are compared with this starting value because screens may already have been presented
  // at startup.
  size_t presented = ScreensPresented();
  PressKey('A', ModControl);  // no command, no character: nothing to show
  PressKey(KeyF6);            // no modeless dialog: the focus stays
  EXPECT_EQ(ScreensPresented(), presented);
  TypeText("x");
  EXPECT_EQ(ScreensPresented(), presented + 1);
}

// Shows a box from the program when the File menu's New is chosen.
void ShowBoxOnNew(HWND owner, const char *text, UINT flags, int *result) {
  // The lambda copies the pointers, not what they point to, so the text and the result must
  // outlive the box. An owner of -1 stands for the window that receives the command, while 0 is
  // passed on as no owner. A nonzero low word in lParam marks a command from a control rather than
  // a menu, which is left alone. The result is written only after the box has been answered.
  Program.hook = [=](HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *) {
    if (message != WM_COMMAND || wParam != CMD_NEW || LOWORD(lParam) != 0)
      return false;
    *result = MessageBox(owner == HWND(-1) ? window : owner, text, "Tester", flags);
    return true;
  };
}

TEST_F(DialogsTest, MessageBoxesReturnTheButtonPressedAndRecordWhatTheyShowed) {
  // Esc answers a box with only OK as IDOK, and one with Cancel as IDCANCEL. A Yes/No box has no
  // button for Esc, so it stays open until the N that follows. Two Tabs from Yes pass No and reach
  // Cancel, which Space then presses.
  struct Case {
    UINT flags;
    std::function<void()> answer;
    int result;
  } cases[] = {
      // clang-format off
        {MB_OK | MB_ICONEXCLAMATION, [] { PressButton(IDOK); }, IDOK},
        {MB_OK | MB_ICONSTOP, [] { PressKey(KeyEscape); }, IDOK},
        {MB_OKCANCEL, [] { PressKey(KeyEscape); }, IDCANCEL},
        {MB_OKCANCEL | MB_ICONINFORMATION, [] { PressKey(KeyEnter); }, IDOK},
        {MB_YESNOCANCEL | MB_ICONQUESTION, [] { PressButton("No"); }, IDNO},
        {MB_YESNOCANCEL | MB_ICONQUESTION, [] { PressKey(KeyEnter); }, IDYES},
        {MB_YESNOCANCEL, [] { PressKey(KeyTab); PressKey(KeyTab); PressKey(KeySpace); }, IDCANCEL},
        {MB_YESNO, [] { PressKey(KeyEscape); PressKey('N'); }, IDNO},
        {MB_YESNO, [] { PressKey('Y'); }, IDYES},
      // clang-format on
  };
  // Box records pile up over the cases: the first box is "Box 0" and leaves one record, the second
  // is "Box 1" and leaves two.
  size_t shown = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    int result = 0;
    std::string text = "Box " + std::to_string(shown);
    ShowBoxOnNew(HWND(-1), text.c_str(), c.flags, &result);
    // Must be queued before the menu choice, since it runs while the box is open. A failed ASSERT
    // in here leaves only the lambda, so c.answer() would be skipped.
    QueueAnswer([&c] {
      BoxRecord open;
      ASSERT_TRUE(OpenMessageBox(&open));
      EXPECT_FALSE(WindowEnabled(MainWindow()));
      c.answer();
    });
    ChooseMenuItem("File", "New");
    EXPECT_EQ(PendingAnswers(), 0u);
    EXPECT_EQ(result, c.result);
    std::vector<BoxRecord> boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), ++shown);
    EXPECT_EQ(boxes.back().text, text);
    EXPECT_EQ(boxes.back().caption, "Tester");
    EXPECT_EQ(boxes.back().flags, c.flags);
    EXPECT_EQ(boxes.back().owner, MainWindow());
    // A record outlives its box: it is marked closed and keeps the result.
    EXPECT_FALSE(boxes.back().open);
    EXPECT_EQ(boxes.back().result, c.result);
    EXPECT_TRUE(WindowEnabled(MainWindow()));
    EXPECT_EQ(FocusWindow(), Program.editWindow);
  }
}

TEST_F(DialogsTest, ABoxWithoutOwnerDisablesNothingAndShowsItsTextWhole) {
  int result = 0;
  std::string longLine =
      "Out of memory; quit Tester \nand restart with a smaller file of many more words.";
  ShowBoxOnNew(0, longLine.c_str(), MB_OK | MB_ICONEXCLAMATION, &result);
  ChooseMenuItem("File", "New");
  BoxRecord open;
  // No answer was queued, so the menu choice has returned with the box still waiting, and the
  // screen can be examined before Enter closes it.
  ASSERT_TRUE(OpenMessageBox(&open));
  EXPECT_EQ(open.owner, 0);
  EXPECT_TRUE(WindowEnabled(MainWindow()));
  std::vector<std::string> screen = ScreenLines();
  bool first = false, second = false, caption = false;
  // Rows are searched one at a time, so each part of the text around the newline must appear
  // unbroken in a single row; the second part is 51 characters long.
  for (const std::string &line : screen) {
    first = first || line.find("Out of memory; quit Tester") != std::string::npos;
    second = second ||
             line.find("and restart with a smaller file of many more words.") != std::string::npos;
    caption = caption || line.find(" Tester ") != std::string::npos;
  }
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_TRUE(caption);
  PressKey(KeyEnter);
  EXPECT_EQ(result, IDOK);
  EXPECT_FALSE(OpenMessageBox(nullptr));
}

}  // namespace
