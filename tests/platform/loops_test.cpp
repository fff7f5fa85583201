// Modal loops and the end of the session: WM_QUIT met in a nested loop
// ends it and reaches the loop outside, boxes nest, messages for windows
// that are gone are dropped, and the session ends only from the outermost
// loop (asked first, unless the front end hung up).
#include <gtest/gtest.h>

#include "headless.h"
#include "run_in_program.h"
#include "test_program.h"

namespace {

// SetUp runs before each test, and a failed ASSERT in it keeps the test body from running, so a
// test can count on a started program.
class LoopsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartProgram("")); }
};

// Runs `action` on the program's thread when File > New is chosen.
void OnNew(std::function<void(HWND)> action) {
  // The hook keeps its own copy of `action`, since it is called after OnNew has returned. Locals
  // that `action` captures by reference must still exist whenever File > New is chosen.
  Program.hook = [action](HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *) {
    // A control's notification carries its window in the low word of lParam; zero there leaves the
    // commands of menus and accelerators.
    if (message != WM_COMMAND || wParam != CMD_NEW || LOWORD(lParam) != 0)
      return false;
    action(window);
    // The result is left alone, so MainProcedure returns the 0 it started with.
    return true;
  };
}

TEST_F(LoopsTest, QuitMetInABoxEndsTheBoxAndThenTheProgram) {
  int result = -1;
  OnNew([&result](HWND window) {
    // The quit is requested before the box exists, so the first loop to meet WM_QUIT is the box's
    // own. That loop has to end the box with IDCANCEL and hand the quit on, with its code 3, to
    // the loop in WinMain.
    PostQuitMessage(3);
    result = MessageBox(window, "Never answered", "Tester", MB_OKCANCEL);
  });
  ChooseMenuItem("File", "New");
  EXPECT_TRUE(ProgramExited());
  EXPECT_EQ(ExitCode(), 3);
  std::vector<BoxRecord> boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes[0].open);
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(LoopsTest, BoxesNestAndEachGivesTheFocusBack) {
  std::vector<int> results;
  // One hook serves both commands because it is entered again: the call for CMD_NEW is still
  // inside MessageBox when the one for CMD_HELP arrives.
  Program.hook = [&results](HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *) {
    if (message != WM_COMMAND || LOWORD(lParam) != 0)
      return false;
    if (wParam == CMD_NEW) {
      // The box's own loop dispatches the posted command, which shows
      // a second box over the first.
      PostMessage(window, WM_COMMAND, CMD_HELP, 0);
      // MessageBox returns before push_back runs, so results are stored in the order the boxes
      // close: the inner IDCANCEL first, then the outer IDNO.
      results.push_back(MessageBox(window, "Outer", "Tester", MB_YESNO));
      return true;
    }
    if (wParam == CMD_HELP) {
      results.push_back(MessageBox(window, "Inner", "Tester", MB_OKCANCEL));
      return true;
    }
    return false;
  };
  ChooseMenuItem("File", "New");
  std::vector<BoxRecord> boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[0].open);
  EXPECT_TRUE(boxes[1].open);
  BoxRecord top;
  ASSERT_TRUE(OpenMessageBox(&top));
  EXPECT_EQ(top.text, "Inner");
  // The main window stays disabled until the outer box closes as well; closing the inner one must
  // not enable it early.
  EXPECT_FALSE(WindowEnabled(MainWindow()));

  PressButton("Cancel");
  ASSERT_TRUE(OpenMessageBox(&top));
  EXPECT_EQ(top.text, "Outer");
  EXPECT_EQ(FocusWindow(), DialogItem(ActiveWindow(), IDYES));  // back in the outer box
  EXPECT_FALSE(WindowEnabled(MainWindow()));
  PressButton("No");
  EXPECT_FALSE(OpenMessageBox(nullptr));
  EXPECT_EQ(results, (std::vector<int>{IDCANCEL, IDNO}));
  EXPECT_TRUE(WindowEnabled(MainWindow()));
  EXPECT_EQ(FocusWindow(), Program.editWindow);
}

// Answers 42 to WM_GETTEXTLENGTH so that a reply from this procedure can be told from the 0
// expected for a window that is gone. WM_USER + 1 is logged, so a delivery that should not happen
// leaves a trace.
LRESULT ProbeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 1)
    Program.dialogLog.push_back(LoggedMessage{window, message, wParam, lParam});
  if (message == WM_GETTEXTLENGTH)
    return 42;
  return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(LoopsTest, MessagesForAWindowThatIsGoneAreDropped) {
  // sentToGone starts at -1, so the 0 checked below must come from the SendMessage call.
  LRESULT sentToLiving = 0, sentToGone = -1;
  HWND probe = 0;
  OnNew([&](HWND window) {
    WNDCLASS probeClass{};
    probeClass.lpfnWndProc = ProbeProcedure;
    probeClass.lpszClassName = "Probe";
    RegisterClass(&probeClass);
    // The class was registered as "Probe" and is asked for as "probe": class names are matched
    // without regard to case.
    probe = CreateWindow("probe", "", WS_CHILD, 0, 0, 1, 1, window, 7, 1, nullptr);
    sentToLiving = SendMessage(probe, WM_GETTEXTLENGTH, 0, 0);
    // This message is accepted while the window lives but is still queued when DestroyWindow runs,
    // as the program's loop gets no turn before the hook returns. It must then be dropped, which
    // the empty dialogLog shows.
    PostMessage(probe, WM_USER + 1, 0, 0);
    DestroyWindow(probe);
    sentToGone = SendMessage(probe, WM_GETTEXTLENGTH, 0, 0);
    EXPECT_FALSE(PostMessage(probe, WM_USER + 1, 0, 0));
  });
  ChooseMenuItem("File", "New");
  EXPECT_NE(probe, 0);
  EXPECT_EQ(sentToLiving, 42);
  EXPECT_EQ(sentToGone, 0);
  EXPECT_TRUE(Program.dialogLog.empty());
  EXPECT_FALSE(ProgramExited());
}

TEST_F(LoopsTest, TheSessionEndsWhenTheProgramAllowsIt) {
  bool allow = false;
  // `allow` is captured by reference, so the test changes the answer between its two calls of
  // EndSession without a new hook.
  Program.hook = [&allow](HWND, UINT message, WPARAM, LPARAM, LRESULT *result) {
    if (message != WM_QUERYENDSESSION)
      return false;
    *result = allow;
    // Returning true makes this result the final answer; otherwise DefWindowProc would reply to
    // the query.
    return true;
  };
  EXPECT_FALSE(EndSession());
  EXPECT_EQ(MainMessages(WM_QUERYENDSESSION).size(), 1u);
  EXPECT_TRUE(MainMessages(WM_ENDSESSION).empty());
  allow = true;
  EXPECT_TRUE(EndSession());
  EXPECT_EQ(MainMessages(WM_QUERYENDSESSION).size(), 2u);
  EXPECT_TRUE(MainMessages(WM_ENDSESSION).empty());  // only a hang-up is told
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(LoopsTest, TheSessionEndWaitsForTheOutermostLoop) {
  int result = 0;
  OnNew([&result](HWND window) { result = MessageBox(window, "Busy", "Tester", MB_OK); });
  ChooseMenuItem("File", "New");
  ASSERT_TRUE(OpenMessageBox(nullptr));
  EXPECT_FALSE(EndSession());
  EXPECT_TRUE(MainMessages(WM_QUERYENDSESSION).empty());  // not while the box's loop runs
  // Closing the box brings control back to the outermost loop, where the request made earlier is
  // taken up: one WM_QUERYENDSESSION is sent and the program exits without a second EndSession.
  PressButton(IDOK);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(MainMessages(WM_QUERYENDSESSION).size(), 1u);
  EXPECT_TRUE(ProgramExited());
}

TEST_F(LoopsTest, AHangUpClosesTheOpenBoxAndEndsWithoutAsking) {
  int result = 0;
  OnNew([&result](HWND window) { result = MessageBox(window, "Save?", "Tester", MB_YESNOCANCEL); });
  ChooseMenuItem("File", "New");
  ASSERT_TRUE(OpenMessageBox(nullptr));
  // The box's caller sees an ordinary IDCANCEL, and the main window gets a single WM_ENDSESSION
  // with no question before it.
  HangUp();
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(ProgramExited());
  EXPECT_TRUE(MainMessages(WM_QUERYENDSESSION).empty());
  std::vector<LoggedMessage> ended = MainMessages(WM_ENDSESSION);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].wParam, TRUE);
}

TEST_F(LoopsTest, WindowsCaptionsFocusAndCursor) {
  EXPECT_EQ(Caption(), "Tester");
  EXPECT_EQ(FocusWindow(), Program.editWindow);  // shown, focused, passed on
  EXPECT_FALSE(MainMessages(WM_SETFOCUS).empty());
  std::vector<LoggedMessage> created = MainMessages(WM_CREATE);
  ASSERT_EQ(created.size(), 1u);
  std::vector<LoggedMessage> sizes = MainMessages(WM_SIZE);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back().lParam, MAKELPARAM(80, 23));  // under the caption and the menu bar
  std::vector<std::string> screen = ScreenLines();
  EXPECT_NE(screen[0].find("Tester"), std::string::npos);
  EXPECT_NE(screen[1].find("File  Edit  Search  Help"), std::string::npos);
  Resize(100, 30);
  // Two rows go to the caption and the menu bar, so 30 rows leave 28 for the client area.
  EXPECT_EQ(MainMessages(WM_SIZE).back().lParam, MAKELPARAM(100, 28));
  EXPECT_EQ(CursorShapeShown(), CursorShape::Arrow);
  OnNew([](HWND) { SetCursor(LoadCursor(0, IDC_WAIT)); });
  ChooseMenuItem("File", "New");
  EXPECT_EQ(CursorShapeShown(), CursorShape::Hourglass);
  EXPECT_EQ(RegisterWindowMessage("commdlg_FindReplace"),
            RegisterWindowMessage("commdlg_FindReplace"));
  // Windows gives registered messages numbers from 0xC000 up, clear of the WM_USER range; the same
  // string must give the same number again.
  EXPECT_GE(RegisterWindowMessage("commdlg_FindReplace"), 0xC000);
  EXPECT_NE(RegisterWindowMessage("another"), RegisterWindowMessage("commdlg_FindReplace"));
  // The hook set above takes only CMD_NEW, so Exit reaches MainProcedure and ends the program with
  // code 0.
  ChooseMenuItem("File", "Exit");
  EXPECT_TRUE(ProgramExited());
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(LoopsTest, TypedCharactersBecomeBytesOfTheFocusedControlsCharacterSet) {
  // The test program's edit control draws in the system font, the ANSI
  // set, and its text is not UTF-8: the euro sign is its byte 0x80; a
  // smiling face it has not, which the bell and a box refuse.
  InProgram([] { SetWindowText(Program.editWindow, "\xE9"); });
  TypeText("a\u20AC\u263A");
  BoxRecord box;
  ASSERT_TRUE(OpenMessageBox(&box));
  EXPECT_NE(box.text.find("U+263A"), std::string::npos) << box.text;
  ASSERT_TRUE(PressButton(IDOK));
  // The second refused character sounds the bell again but opens no box, which makes two beeps in
  // all.
  TypeText("b\u00E9\u263A");
  EXPECT_FALSE(OpenMessageBox(&box)) << "the box is shown once";
  // The literal is split because "b" is a hex digit and would be read as part of \x80. The typed
  // bytes stand before the 0xE9 the text began with.
  EXPECT_EQ(EditText(),
            "a\x80"
            "b\xE9\xE9");
  EXPECT_EQ(BeepsHeard(), 2);
}

TEST_F(LoopsTest, TypedCharactersGoIntoAUtf8TextAsTheirBytes) {
  InProgram([] {
    // Valid UTF-8 with a character outside ASCII, so typed characters must be stored as UTF-8 too.
    // The split keeps the final "e" out of the hex escape.
    SetWindowText(Program.editWindow,
                  "n\xC3\xA9"
                  "e");
  });
  // Each character becomes three bytes, E2 82 AC and E6 97 A5, placed before the "n".
  TypeText("\u20AC\u65E5");
  EXPECT_EQ(EditText(),
            "\xE2\x82\xAC\xE6\x97\xA5n\xC3\xA9"
            "e");
  EXPECT_EQ(BeepsHeard(), 0);
}

TEST(WsprintfTest, FormatsItsConversionsWithinItsBound) {
  struct Case {
    const char *expected;
    std::function<int(char *)> format;
  } cases[] = {
      // clang-format off
        {"Decimon - QUOTES.TXT", [](char *b) { return wsprintf(b, "%s - %s", "Decimon", "QUOTES.TXT"); }},
        {"-42|  7|007|ff|A", [](char *b) { return wsprintf(b, "%d|%3u|%03d|%x|%c", -42, 7u, 7, 255u, 'A'); }},
        {"x   |100%", [](char *b) { return wsprintf(b, "%-4s|%ld%%", "x", LONG(100)); }},
      // clang-format on
  };
  for (const Case &c : cases) {
    char buffer[1024];
    int length = c.format(buffer);
    EXPECT_STREQ(buffer, c.expected);
    // The returned length leaves out the terminating zero.
    EXPECT_EQ(length, int(strlen(c.expected)));
  }
  std::string longText(3000, 'a');
  // The buffer is larger than the 3000 characters, so writing past the bound would show as a
  // changed 'z' and not damage other memory.
  std::vector<char> buffer(4096, 'z');
  // The bound is 1024 bytes with the terminator: 1023 characters, the zero at index 1023, and
  // index 1024 untouched.
  EXPECT_EQ(wsprintf(buffer.data(), "%s", longText.c_str()), 1023);
  EXPECT_EQ(buffer[1023], 0);
  EXPECT_EQ(buffer[1024], 'z');
}

}  // namespace
