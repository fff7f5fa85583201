// DECM_W in a terminal, as a person uses it: the program runs in a tmux
// pane of a fixed size on a private server; the test types keys with
// send-keys, reads the screen with capture-pane and the document from disk.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr int ScreenWidth = 80;
constexpr int ScreenHeight = 25;

// Quotation lines with a header, a name line, trailing blanks and an empty
// line; every line parses.
const char Document[] =
    "WEEKLY QUOTES   \n"
    "ACME CASTINGS\n"
    "5/10/93   8,400  51 1/2  50 3/4  51 1/4\n"
    "5/11/93  10,100  52      51 1/4  51 7/8   \n"
    "\n"
    "NORTHERN RAIL\n"
    "5/12/93   3,200  18 3/8  18      18 1/4\n"
    "5/13/93   2,950  18 1/2  18 1/8  18 3/8\n";

// The document after Convert All Quotes: the quotations reformatted, the
// other lines as they were, trailing blanks and all.
const char ConvertedDocument[] =
    "WEEKLY QUOTES   \n"
    "ACME CASTINGS\n"
    "5/10/93   8,400        51.50       50.75       51.25\n"
    "5/11/93  10,100        52.00       51.25       51.88\n"
    "\n"
    "NORTHERN RAIL\n"
    "5/12/93   3,200        18.38       18.00       18.25\n"
    "5/13/93   2,950        18.50       18.13       18.38\n";

std::string Quoted(const std::string &text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell command and gives its output.
std::string Output(const std::string &command, int *status = nullptr) {
  std::string output;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe)
    return output;
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, count);
  int result = pclose(pipe);
  if (status)
    *status = result;
  return output;
}

std::string ReadFile(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

bool Eventually(const std::function<bool()> &condition, int milliseconds = 10000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < until) {
    if (condition())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// A tmux server of the test's own with one pane running DECM_W on a copy of
// the document in a fresh directory.
class TerminalSession : public testing::Test {
 protected:
  void SetUp() override {
    if (Output("command -v tmux").empty())
      GTEST_SKIP()
          << "tmux is not installed (scripts/ensure-deps.sh tmux installs it); the terminal test "
             "cannot run";
    char pattern[] = "/tmp/decimon-terminal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    documentPath_ = directory_ + "/QUOTES.TXT";
    std::ofstream(documentPath_, std::ios::binary) << DocumentText();
    PrepareDirectory();
    socket_ = "decimon-test-" + std::to_string(getpid());
    // The program sees a UTF-8 terminal of a known kind whatever the
    // test's own environment is.
    // The program's process id and, once it has ended, its exit status
    // land in files: tmux does not always learn the status of a pane's
    // process.
    pidFile_ = directory_ + "/program.pid";
    statusFile_ = directory_ + "/program.status";
    std::string program =
        "echo $$ > " + Quoted(pidFile_) + "; cd " + Quoted(directory_) +
        " && exec env -u COLORTERM -u NO_COLOR LC_ALL=C.UTF-8 TERM=" + TerminalName() + " " +
        ColorEnvironment() + " " + Quoted(DECM_W_PROGRAM) + " QUOTES.TXT";
    StartPane("sh -c " + Quoted(program) + "; echo $? > " + Quoted(statusFile_));
    ASSERT_TRUE(Eventually([&] { return !ReadFile(pidFile_).empty(); }));
    programPid_ = ReadFile(pidFile_);
    if (!ShowsWindow())
      return;
    ASSERT_TRUE(Eventually([&] {
      return Screen().find("Decimon - QUOTES.TXT") != std::string::npos;
    })) << "the caption never appeared:\n"
        << Screen();
  }

  virtual std::string DocumentText() const { return Document; }
  // What the directory holds besides the document when the program starts.
  virtual void PrepareDirectory() {}
  // The command as the pane's own.
  virtual void StartPane(const std::string &command) { NewSession(command); }
  // The terminal the program is told it runs in, and whether it takes it.
  virtual std::string TerminalName() const { return "tmux-256color"; }
  // COLORTERM and NO_COLOR as the program gets them ("NAME=value ...").
  virtual std::string ColorEnvironment() const { return ""; }
  virtual bool ShowsWindow() const { return true; }
  void NewSession(const std::string &command) {
    Tmux("-f /dev/null new-session -d -s decimon -x " + std::to_string(ScreenWidth) + " -y " +
         std::to_string(ScreenHeight) + " " + Quoted(command) +
         " \\; set-option -w -t decimon remain-on-exit on");
  }
  void Signal(int signal) {
    ASSERT_EQ(kill(std::atoi(programPid_.c_str()), signal), 0) << programPid_;
  }
  std::string ExitStatus() {
    Eventually([&] { return !ReadFile(statusFile_).empty(); });
    std::string status = ReadFile(statusFile_);
    while (!status.empty() && status.back() == '\n')
      status.pop_back();
    return status;
  }

  void TearDown() override {
    if (!socket_.empty()) {
      // The server leaves its socket behind.
      std::string socketPath = Tmux("display-message -p '#{socket_path}'");
      Tmux("kill-server");
      while (!socketPath.empty() && socketPath.back() == '\n')
        socketPath.pop_back();
      if (socketPath.find("decimon-test-") != std::string::npos)
        unlink(socketPath.c_str());
    }
    if (!directory_.empty())
      Output("rm -rf " + Quoted(directory_));
  }

  std::string Tmux(const std::string &arguments) {
    return Output("LC_ALL=C.UTF-8 tmux -L " + socket_ + " " + arguments + " 2>&1");
  }
  void Keys(const std::string &keys) { Tmux("send-keys -t decimon " + keys); }
  // The caret moved by `caretKeys`, Search > Replace... with both texts
  // typed, and Find Next pressed.
  void FindNextInReplace(const std::string &caretKeys, const std::string &findWhat,
                         const std::string &replaceWith) {
    Keys(caretKeys + " M-s");
    ASSERT_TRUE(ScreenShows("Replace...")) << Screen();
    Keys("r");
    ASSERT_TRUE(ScreenShows("Replace With:")) << Screen();
    Keys("-l " + findWhat);
    Keys("M-p");
    Keys("-l " + replaceWith);
    Keys("M-f");
  }
  // The left button at a cell as the terminal reports it (SGR form, cells
  // counted from 1): pressed, moved while held, released.
  enum class Button { Press, Move, Release };
  void Mouse(Button action, int x, int y) {
    std::string report = std::string("\x1b[<") + (action == Button::Move ? "32" : "0") + ";" +
                         std::to_string(x + 1) + ";" + std::to_string(y + 1) +
                         (action == Button::Release ? "m" : "M");
    std::string hex;
    char digits[4];
    for (char c : report) {
      std::snprintf(digits, sizeof digits, "%02x ", static_cast<unsigned char>(c));
      hex += digits;
    }
    Tmux("send-keys -t decimon -H " + hex);
  }
  void Click(int x, int y) {
    Mouse(Button::Press, x, y);
    Mouse(Button::Release, x, y);
  }
  std::string Screen() { return Tmux("capture-pane -p -t decimon"); }
  // The screen with the rows scrolled off it: the line tmux writes below
  // a dead pane's last row scrolls its top row away.
  std::string ScreenAndHistory() { return Tmux("capture-pane -p -S - -t decimon"); }
  std::vector<std::string> ScreenRows() {
    std::vector<std::string> rows;
    std::stringstream screen(Screen());
    for (std::string row; std::getline(screen, row);)
      rows.push_back(row);
    return rows;
  }
  std::string PaneFormat(const std::string &format) {
    std::string value = Tmux("display-message -p -t decimon " + Quoted(format));
    while (!value.empty() && value.back() == '\n')
      value.pop_back();
    return value;
  }
  bool ScreenShows(const std::string &text) {
    return Eventually([&] { return Screen().find(text) != std::string::npos; });
  }
  bool ScreenLacks(const std::string &text) {
    return Eventually([&] { return Screen().find(text) == std::string::npos; });
  }
  // The program has ended and tmux has read all it wrote.
  bool PaneDead() {
    return Eventually([&] { return PaneFormat("#{pane_dead}") == "1"; });
  }

  std::string directory_, documentPath_, socket_, pidFile_, statusFile_, programPid_;
};

// The editor on the example listing: its first quotation with a 52 stands
// on row 12 of the screen, where the Replace dialog fits neither above nor
// below it.
class ExampleSession : public TerminalSession {
 protected:
  std::string DocumentText() const override { return ReadFile(DECIMON_EXAMPLE_QUOTES); }
};

// The terminal says it shows 24-bit colour.
class TrueColorSession : public TerminalSession {
 protected:
  std::string ColorEnvironment() const override { return "COLORTERM=truecolor"; }
};

// The user asks for no colours.
class NoColorSession : public TerminalSession {
 protected:
  std::string ColorEnvironment() const override { return "COLORTERM=truecolor NO_COLOR=1"; }
};

// A terminal that cannot place the cursor.
class DumbTerminalSession : public TerminalSession {
 protected:
  std::string TerminalName() const override { return "dumb"; }
  bool ShowsWindow() const override { return false; }
};

// A terminal without an alternate screen.
class Vt100Session : public TerminalSession {
 protected:
  std::string TerminalName() const override { return "vt100"; }
};

// The program started from an interactive shell, which stops and continues
// it as a job.
class TerminalSessionUnderShell : public TerminalSession {
 protected:
  void StartPane(const std::string &command) override {
    NewSession("env -i PATH=/usr/bin:/bin HOME=" + directory_ +
               " TERM=tmux-256color PS1='decimon-shell$ ' bash --norc --noprofile -i");
    ASSERT_TRUE(ScreenShows("decimon-shell$")) << Screen();
    Tmux("send-keys -t decimon -l " + Quoted(command));
    Keys("Enter");
  }
};

// A document in UTF-8: "née €".
class Utf8Session : public TerminalSession {
 protected:
  std::string DocumentText() const override {
    return "n\xC3\xA9"
           "e \xE2\x82\xAC\n";
  }
};

// A document in Latin-1, which is not UTF-8.
class Latin1Session : public TerminalSession {
 protected:
  std::string DocumentText() const override { return "Caf\xE9\n"; }
};

// The document as a hang-up left it: its recovery file beside it. The box
// that tells of it stands before the window is shown.
class RecoverySession : public TerminalSession {
 protected:
  void PrepareDirectory() override {
    std::ofstream(documentPath_ + ".save", std::ios::binary) << "lost changes\n";
  }
  bool ShowsWindow() const override { return false; }
};

// A start-up name that does not exist yet.
class NewNameSession : public TerminalSession {
 protected:
  void PrepareDirectory() override { unlink(documentPath_.c_str()); }
  bool ShowsWindow() const override { return false; }
};

TEST_F(Utf8Session, TypedCharactersGoInAsUtf8AndTheCaretGoesByCharacter) {
  Keys("End");
  Keys("-l " + Quoted(" \u65E5\u672C e\u0301x"));
  ASSERT_TRUE(ScreenShows("n\u00E9e \u20AC \u65E5\u672C e\u0301x")) << Screen();
  // Left over x, Backspace takes the e with its accent; two Lefts over
  // the blank and 本, Backspace takes 日.
  Keys("Left BSpace Left Left BSpace");
  Keys("C-s");
  EXPECT_TRUE(Eventually([&] {
    return ReadFile(documentPath_) ==
           "n\xC3\xA9"
           "e \xE2\x82\xAC \xE6\x9C\xAC x\n";
  })) << ReadFile(documentPath_)
      << "\n"
      << Screen();
  EXPECT_NE(Screen().find("n\u00E9e \u20AC \u672C x"), std::string::npos) << Screen();
}

TEST_F(Latin1Session, ACharacterTheDocumentCannotHoldIsRefusedWithABoxAndTheFileKeepsItsBytes) {
  ASSERT_TRUE(ScreenShows("Caf\u0398")) << "0xE9 in code page 437:\n" << Screen();
  Keys("-l " + Quoted("\u20AC"));
  ASSERT_TRUE(ScreenShows("cannot be put into this text")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(ScreenLacks("cannot be put into this text")) << Screen();
  Keys("-l x");
  Keys("C-s");
  EXPECT_TRUE(Eventually([&] { return ReadFile(documentPath_) == "xCaf\xE9\n"; }))
      << ReadFile(documentPath_);
}

TEST_F(ExampleSession, UndoAfterConvertAllQuotesPutsTheWholeTextBack) {
  const std::string original = ReadFile(DECIMON_EXAMPLE_QUOTES);
  Keys("M-e");
  ASSERT_TRUE(ScreenShows("Convert All Quotes")) << Screen();
  Keys("q");
  // The caret ends behind the last line converted.
  ASSERT_TRUE(ScreenShows("53.13       52.25       52.88")) << Screen();
  Keys("C-z");
  ASSERT_TRUE(ScreenLacks("53.13       52.25       52.88")) << Screen();
  Keys("C-s");
  EXPECT_TRUE(Eventually([&] { return ReadFile(documentPath_) == original; }))
      << ReadFile(documentPath_);
}

TEST_F(ExampleSession, ReplaceAllAfterCtrlHomeReplacesEveryOccurrenceBelowTheCaret) {
  const std::string original = ReadFile(DECIMON_EXAMPLE_QUOTES);
  size_t occurrences = 0;
  for (size_t at = original.find("3/4"); at != std::string::npos; at = original.find("3/4", at + 1))
    ++occurrences;
  ASSERT_GE(occurrences, 7u);
  // A search near the end finds nothing below it.
  FindNextInReplace("C-End", "3/4", "7/8");
  ASSERT_TRUE(ScreenShows("Text not found")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(ScreenLacks("Text not found")) << Screen();
  // Ctrl+Home in the text, back to the dialog, Replace All.
  Keys("F6 C-Home F6 M-a");
  Keys("Escape");
  ASSERT_TRUE(ScreenLacks("Replace With:")) << Screen();
  Keys("C-s");
  EXPECT_TRUE(Eventually([&] {
    std::string saved = ReadFile(documentPath_);
    return saved.size() == original.size() && saved.find("3/4") == std::string::npos;
  })) << ReadFile(documentPath_);
}

TEST_F(RecoverySession, OpeningTheDocumentTellsOfItsRecoveryFile) {
  ASSERT_TRUE(ScreenShows("Unsaved changes from an earlier session of this file are kept in"))
      << Screen();
  EXPECT_NE(Screen().find("QUOTES.TXT.save"), std::string::npos) << Screen();
  Keys("Enter");
  ASSERT_TRUE(ScreenShows("Decimon - QUOTES.TXT")) << Screen();
}

TEST_F(NewNameSession, AStartUpNameThatIsNewIsToldWithItsReasonAndSaveCreatesIt) {
  ASSERT_TRUE(ScreenShows("Save will create it.")) << Screen();
  EXPECT_NE(Screen().find("QUOTES.TXT: No such"), std::string::npos) << Screen();
  EXPECT_NE(Screen().find("Error opening file"), std::string::npos) << Screen();
  Keys("Enter");
  ASSERT_TRUE(ScreenShows("Decimon - QUOTES.TXT")) << Screen();
  Keys("-l new");
  Keys("C-s");
  EXPECT_TRUE(Eventually([&] { return ReadFile(documentPath_) == "new"; }))
      << ReadFile(documentPath_);
}

TEST_F(TerminalSession, ConvertAllQuotesFromTheKeyboardThenSaveAndExit) {
  const std::string expected = ConvertedDocument;
  std::vector<std::string> rows = ScreenRows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_NE(rows[0].find("Decimon - QUOTES.TXT"), std::string::npos) << rows[0];
  size_t file = rows[1].find("File"), edit = rows[1].find("Edit"), search = rows[1].find("Search"),
         help = rows[1].find("Help");
  EXPECT_TRUE(file != std::string::npos && file < edit && edit < search && search < help &&
              help != std::string::npos)
      << "menu bar: " << rows[1];
  EXPECT_EQ(PaneFormat("#{alternate_on}"), "1");

  // F1's message box over the window, closed with Enter.
  Keys("F1");
  ASSERT_TRUE(ScreenShows("Help not yet implemented!")) << Screen();
  EXPECT_NE(Screen().find("Decimon"), std::string::npos);
  EXPECT_NE(Screen().find("OK"), std::string::npos);
  Keys("Enter");
  ASSERT_TRUE(ScreenLacks("Help not yet implemented!")) << Screen();

  // Edit menu with Alt+E, Convert All Quotes by its letter.
  Keys("M-e");
  ASSERT_TRUE(ScreenShows("Convert All Quotes")) << Screen();
  // Everything the program writes meanwhile is kept, to find the
  // hourglass's marker that only stands on the screen while it converts.
  std::string output = directory_ + "/conversion.out";
  Tmux("pipe-pane -o -t decimon " + Quoted("cat > " + Quoted(output)));
  Keys("q");
  ASSERT_TRUE(ScreenShows("51.50       50.75       51.25")) << Screen();
  Tmux("pipe-pane -t decimon");
  EXPECT_TRUE(Eventually([&] { return ReadFile(output).find("Wait") != std::string::npos; }))
      << "no hourglass while converting";
  EXPECT_EQ(Screen().find("Wait"), std::string::npos) << "the hourglass stayed:\n" << Screen();

  // File menu, Save; the document on disk is the converted one.
  Keys("M-f");
  ASSERT_TRUE(ScreenShows("Save As...")) << Screen();
  Keys("s");
  EXPECT_TRUE(Eventually([&] { return ReadFile(documentPath_) == expected; }))
      << "saved:\n"
      << ReadFile(documentPath_) << "\nexpected:\n"
      << expected;

  // File menu, Exit: the program ends at once (nothing unsaved) with 0 and
  // gives the terminal back.
  Keys("M-f");
  ASSERT_TRUE(ScreenShows("Exit")) << Screen();
  Keys("x");
  ASSERT_TRUE(PaneDead()) << Screen();
  EXPECT_EQ(ExitStatus(), "0");
  EXPECT_EQ(PaneFormat("#{alternate_on} #{mouse_any_flag}"), "0 0");
  EXPECT_EQ(ReadFile(documentPath_), expected);
}

TEST_F(TerminalSession, PasteArrivesAsOneChangeThatOneUndoTakesBack) {
  Tmux("set-buffer -b decimon " + Quoted("PASTED\nTWICE"));
  Tmux("paste-buffer -p -b decimon -t decimon");
  ASSERT_TRUE(ScreenShows("TWICEWEEKLY QUOTES")) << Screen();
  EXPECT_NE(Screen().find("PASTED"), std::string::npos);
  Keys("C-z");
  ASSERT_TRUE(ScreenLacks("PASTED")) << Screen();
  EXPECT_NE(Screen().find("WEEKLY QUOTES"), std::string::npos);
}

TEST_F(TerminalSession, CopyHandsTheTextToTheTerminalClipboard) {
  // tmux keeps what OSC 52 sets as a paste buffer of its own.
  Tmux("set-option -s set-clipboard on");
  Keys("S-Down S-Down");
  Keys("C-c");
  EXPECT_TRUE(Eventually([&] {
    return Tmux("show-buffer") == "WEEKLY QUOTES   \nACME CASTINGS\n";
  })) << Tmux("show-buffer");
}

TEST_F(TerminalSession, EndOfSessionAsksAboutUnsavedChangesOnTheScreen) {
  Keys("X");
  ASSERT_TRUE(ScreenShows("XWEEKLY QUOTES")) << Screen();
  Signal(SIGTERM);
  ASSERT_TRUE(ScreenShows("Save current changes in QUOTES.TXT?")) << Screen();
  Keys("n");
  ASSERT_TRUE(PaneDead()) << Screen();
  EXPECT_EQ(ExitStatus(), "0");
  EXPECT_EQ(ReadFile(documentPath_), Document);
}

TEST_F(TerminalSession, HangUpKeepsUnsavedChangesInARecoveryFileWithoutAskingAnything) {
  Keys("X");
  ASSERT_TRUE(ScreenShows("XWEEKLY QUOTES")) << Screen();
  Signal(SIGHUP);
  ASSERT_TRUE(PaneDead()) << Screen();
  EXPECT_EQ(ExitStatus(), "0");
  EXPECT_EQ(PaneFormat("#{alternate_on} #{mouse_any_flag}"), "0 0");
  EXPECT_EQ(ReadFile(documentPath_), Document);
  EXPECT_EQ(ReadFile(documentPath_ + ".save"), std::string("X") + Document);
}

// The program's own folder cannot be made (its parent is a file), so once
// the names beside the document are taken no place holds a recovery file.
class TerminalSessionWithoutStateDirectory : public TerminalSession {
 protected:
  void SetUp() override {
    ASSERT_EQ(setenv("XDG_STATE_HOME", "/dev/null/state", 1), 0);
    TerminalSession::SetUp();
  }
  void TearDown() override {
    TerminalSession::TearDown();
    unsetenv("XDG_STATE_HOME");
  }
};

TEST_F(TerminalSessionWithoutStateDirectory, HangUpWithNoPlaceForTheChangesSaysWhyAndEndsWithOne) {
  std::ofstream(documentPath_ + ".save") << "taken";
  for (int number = 1; number <= 99; ++number)
    std::ofstream(documentPath_ + ".save." + std::to_string(number)) << "taken";
  Keys("X");
  ASSERT_TRUE(ScreenShows("XWEEKLY QUOTES")) << Screen();
  Signal(SIGHUP);
  ASSERT_TRUE(PaneDead()) << Screen();
  EXPECT_EQ(ExitStatus(), "1");
  EXPECT_EQ(PaneFormat("#{alternate_on} #{mouse_any_flag}"), "0 0");
  // The line may have scrolled into the pane's history.
  std::string shown = Tmux("capture-pane -p -S - -t decimon");
  EXPECT_NE(shown.find("decm_w: Could not write a recovery file; the unsaved changes are lost.\n"),
            std::string::npos)
      << "told on the terminal given back:\n"
      << shown;
  EXPECT_EQ(ReadFile(documentPath_), Document);
}

TEST_F(TerminalSession, FatalSignalGivesTheTerminalBack) {
  Signal(SIGQUIT);
  ASSERT_TRUE(PaneDead()) << Screen();
  EXPECT_EQ(ExitStatus(), std::to_string(128 + SIGQUIT));
  EXPECT_EQ(PaneFormat("#{alternate_on} #{mouse_any_flag} #{mouse_button_flag}"), "0 0 0");
}

// The character of one cell of a screen row (rows are UTF-8).
std::string CellText(const std::string &row, int cell) {
  size_t at = 0;
  for (int skipped = 0; at < row.size(); ++at) {
    bool starts = (static_cast<unsigned char>(row[at]) & 0xC0) != 0x80;
    if (starts && skipped++ == cell)
      break;
  }
  size_t end = at + 1;
  while (end < row.size() && (static_cast<unsigned char>(row[end]) & 0xC0) == 0x80)
    ++end;
  return at < row.size() ? row.substr(at, end - at) : std::string();
}

TEST_F(TerminalSession, ClicksOnTheScrollBarScrollTheText) {
  // The edit control fills the rows below the menu bar: its frame, then
  // the text, the vertical bar in the column left of the frame's right
  // side and the horizontal bar in the row above its bottom side.
  const int barColumn = ScreenWidth - 2, firstTextRow = 3, lastTextRow = ScreenHeight - 3;
  auto firstTextRowShows = [&](const char *text) {
    return Eventually(
        [&] { return ScreenRows()[size_t(firstTextRow)].find(text) != std::string::npos; });
  };
  ASSERT_TRUE(firstTextRowShows("WEEKLY QUOTES")) << Screen();
  auto barCell = [&](int row) { return CellText(ScreenRows()[size_t(row)], barColumn); };
  EXPECT_EQ(barCell(firstTextRow + 1), "\u2588") << "the thumb at the start:\n" << Screen();
  // The track below the thumb: a page, as far as the text goes, which is
  // the empty line behind the last line end; the thumb goes to the end.
  Click(barColumn, lastTextRow - 1);
  ASSERT_TRUE(ScreenLacks("5/13/93")) << "to the end:\n" << Screen();
  EXPECT_EQ(Screen().find("ACME CASTINGS"), std::string::npos) << Screen();
  EXPECT_EQ(barCell(lastTextRow - 1), "\u2588") << "the thumb at the end:\n" << Screen();
  // The thumb dragged back to its start.
  Mouse(Button::Press, barColumn, lastTextRow - 1);
  Mouse(Button::Move, barColumn, lastTextRow - 5);
  Mouse(Button::Move, barColumn, firstTextRow + 1);
  Mouse(Button::Release, barColumn, firstTextRow + 1);
  EXPECT_TRUE(firstTextRowShows("WEEKLY QUOTES")) << "back at the top:\n" << Screen();
  Click(barColumn, lastTextRow);  // the down arrow
  ASSERT_TRUE(firstTextRowShows("ACME CASTINGS")) << "one line down:\n" << Screen();
  Click(barColumn, firstTextRow);  // the up arrow
  ASSERT_TRUE(firstTextRowShows("WEEKLY QUOTES")) << "one line up:\n" << Screen();
  Keys("X");
  EXPECT_TRUE(ScreenShows("XWEEKLY QUOTES")) << "the caret stayed at the start:\n" << Screen();
}

TEST_F(TerminalSession, AHeldScrollArrowRepeats) {
  const int barColumn = ScreenWidth - 2, lastTextRow = ScreenHeight - 3;
  // The terminal reports the press and nothing more until the release:
  // every line after the first comes from the button being held.
  Mouse(Button::Press, barColumn, lastTextRow);
  EXPECT_TRUE(ScreenLacks("5/13/93")) << "scrolled past the last line while held:\n" << Screen();
  Mouse(Button::Release, barColumn, lastTextRow);
  EXPECT_EQ(Screen().find("WEEKLY QUOTES"), std::string::npos) << Screen();
}

TEST_F(DumbTerminalSession, IsRefusedLikeAnUnknownTerminal) {
  ASSERT_TRUE(PaneDead()) << Screen();
  EXPECT_EQ(ExitStatus(), "1");
  std::string shown = ScreenAndHistory();
  EXPECT_NE(shown.find("decm_w: cannot use the terminal \"dumb\""), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Decimon"), std::string::npos) << shown;
}

TEST_F(Vt100Session, WithoutAnAlternateScreenTheScreenIsClearedOnExit) {
  EXPECT_EQ(PaneFormat("#{alternate_on}"), "0");
  Keys("M-f");
  ASSERT_TRUE(ScreenShows("Exit")) << Screen();
  Keys("x");
  ASSERT_TRUE(PaneDead()) << Screen();
  EXPECT_EQ(ExitStatus(), "0");
  // Nothing of the last frame (the open File popup, the text, the scroll
  // bar's track) stays behind.
  std::string screen = Screen();
  for (const char *left : {"Save As...", "51 7/8", "\u2591"})
    EXPECT_EQ(screen.find(left), std::string::npos) << left << " in:\n" << screen;
  std::string shown = ScreenAndHistory();
  EXPECT_EQ(shown.find("$<"), std::string::npos) << "no padding written out:\n" << shown;
}

// Where `text` first stands on the screen, in cells (rows are UTF-8).
bool FindCell(const std::vector<std::string> &rows, const std::string &text, int *x, int *y) {
  for (size_t row = 0; row < rows.size(); ++row) {
    size_t at = rows[row].find(text);
    if (at == std::string::npos)
      continue;
    int cell = 0;
    for (size_t i = 0; i < at; ++i)
      cell += (static_cast<unsigned char>(rows[row][i]) & 0xC0) != 0x80;
    *x = cell;
    *y = int(row);
    return true;
  }
  return false;
}

TEST_F(TerminalSession, TheFindDialogFollowsItsCaptionDraggedWithTheMouse) {
  Keys("M-s");
  ASSERT_TRUE(ScreenShows("Replace...")) << Screen();
  Keys("f");
  ASSERT_TRUE(ScreenShows("Find What:")) << Screen();
  int x = 0, y = 0;
  ASSERT_TRUE(FindCell(ScreenRows(), " Find \u2550", &x, &y)) << Screen();
  EXPECT_EQ(Screen().find("5/10/93   8,400  51 1/2  50 3/4  51 1/4"), std::string::npos)
      << "the dialog covers the first lines:\n"
      << Screen();
  // The button pressed on the caption, moved nine rows down and released.
  Mouse(Button::Press, x, y);
  Mouse(Button::Move, x, y + 9);
  Mouse(Button::Release, x, y + 9);
  ASSERT_TRUE(Eventually([&] {
    int movedX = 0, movedY = 0;
    return FindCell(ScreenRows(), " Find \u2550", &movedX, &movedY) && movedY == y + 9 &&
           movedX == x;
  })) << Screen();
  EXPECT_NE(Screen().find("5/10/93   8,400  51 1/2  50 3/4  51 1/4"), std::string::npos)
      << Screen();
  EXPECT_NE(Screen().find("NORTHERN RAIL"), std::string::npos) << Screen();
  // The dialog still has the keyboard.
  Keys("-l 8,400");
  ASSERT_TRUE(ScreenShows("\u25028,400 ")) << Screen();
}

TEST_F(TerminalSession, ADoubleClickOnAFileInTheOpenDialogOpensIt) {
  std::ofstream(directory_ + "/OTHER.TXT", std::ios::binary) << "THE OTHER DOCUMENT\n";
  Keys("M-f");
  ASSERT_TRUE(ScreenShows("Save As...")) << Screen();
  Keys("o");
  ASSERT_TRUE(ScreenShows("List Files of Type:")) << Screen();
  int x = 0, y = 0;
  ASSERT_TRUE(FindCell(ScreenRows(), "\u2502OTHER.TXT", &x, &y)) << Screen();
  // Two clicks on the name within a moment: the terminal reports presses
  // and releases only, the editor counts the second one as a double click.
  Click(x + 2, y);
  Click(x + 2, y);
  ASSERT_TRUE(ScreenShows("Decimon - OTHER.TXT")) << Screen();
  EXPECT_NE(Screen().find("THE OTHER DOCUMENT"), std::string::npos) << Screen();
  EXPECT_EQ(Screen().find("List Files of Type:"), std::string::npos) << Screen();
}

TEST_F(TerminalSessionUnderShell, StopGivesTheTerminalBackAndContinueDrawsTheScreenAgain) {
  Signal(SIGTSTP);
  ASSERT_TRUE(ScreenShows("Stopped")) << Screen();
  EXPECT_EQ(PaneFormat("#{alternate_on} #{mouse_any_flag}"), "0 0");
  Tmux("send-keys -t decimon -l fg");
  Keys("Enter");
  ASSERT_TRUE(ScreenShows("Decimon - QUOTES.TXT")) << Screen();
  EXPECT_EQ(PaneFormat("#{alternate_on} #{mouse_any_flag}"), "1 1");
  EXPECT_NE(Screen().find("ACME CASTINGS"), std::string::npos) << Screen();
  Keys("F1");
  EXPECT_TRUE(ScreenShows("Help not yet implemented!")) << Screen();
}

TEST_F(ExampleSession, ReplaceChangesTheMatchItShowsAndTheDialogNeverHidesIt) {
  const std::string first = "5/11/93  10,100  52      51 1/4  51 7/8";
  const std::string second = "5/12/93  12,300  52 1/4  51 3/4  52";
  FindNextInReplace("C-Home", "52", "XX");
  // The dialog went to an edge and the text scrolled: the match is whole.
  ASSERT_TRUE(ScreenLacks("DAILY PRICE SUMMARY")) << Screen();
  EXPECT_NE(Screen().find(first), std::string::npos) << "the match is hidden:\n" << Screen();
  EXPECT_EQ(Screen().find(second), std::string::npos) << "the next line is under the dialog:\n"
                                                      << Screen();
  Keys("M-r");
  // The 52 shown was replaced, and the next one is shown: the dialog
  // moved off it.
  ASSERT_TRUE(ScreenShows(second)) << "the next match is hidden:\n" << Screen();
  Keys("Escape");
  ASSERT_TRUE(ScreenLacks("Replace With:")) << Screen();
  EXPECT_NE(Screen().find("5/11/93  10,100  XX      51 1/4  51 7/8"), std::string::npos)
      << Screen();
  EXPECT_NE(Screen().find(second), std::string::npos) << "the next line was left alone:\n"
                                                      << Screen();
}

TEST_F(TerminalSession, OnSmallScreensTheReplaceDialogLeavesTheMatchAndItsDefaultButtonInSight) {
  // 80x16: the dialog, 13 rows, fits above the match on no row of the
  // text; it goes over the bottom edge, below the match.
  Tmux("resize-window -t decimon -x 80 -y 16");
  ASSERT_TRUE(Eventually([&] { return ScreenRows().size() == 16; })) << Screen();
  Keys("M-s");
  ASSERT_TRUE(ScreenShows("Replace...")) << Screen();
  Keys("r");
  ASSERT_TRUE(ScreenShows("Replace With:")) << Screen();
  Keys("-l /8");
  Keys("Enter");
  ASSERT_TRUE(ScreenShows("52      51 1/4  51 7/8")) << "the match is hidden:\n" << Screen();
  EXPECT_NE(Screen().find("< Find Next  >"), std::string::npos) << Screen();
  // 40x12: the dialog is wider and taller than the screen.
  Keys("Escape");
  ASSERT_TRUE(ScreenLacks("Replace With:")) << Screen();
  Tmux("resize-window -t decimon -x 40 -y 12");
  ASSERT_TRUE(Eventually([&] { return ScreenRows().size() == 12; })) << Screen();
  Keys("M-s");
  ASSERT_TRUE(ScreenShows("Replace...")) << Screen();
  Keys("r");
  ASSERT_TRUE(ScreenShows("< Find Next  >")) << "the default button is off the screen:\n"
                                             << Screen();
  Keys("Enter");
  ASSERT_TRUE(ScreenShows("18 3/8")) << "the next match is hidden:\n" << Screen();
  EXPECT_NE(Screen().find("< Find Next  >"), std::string::npos) << Screen();
}

// The colours of Windows 3.1's default scheme as the terminal is sent them:
// each the SGR parameters after 38; (text) or 48; (background).
struct EraColors {
  const char *navy, *white, *black, *gray, *darkGray;
};

// The caption, the menu bar and the selection of the main window, then
// the Replace dialog's caption and its default button's face and shadow.
void ExpectEraColors(const std::function<std::string()> &screen,
                     const std::function<void(const char *)> &keys, const EraColors &colors) {
  auto text = [&](const char *color) { return std::string("\x1b[38;") + color + "m"; };
  auto back = [&](const char *color) { return std::string("\x1b[48;") + color + "m"; };
  keys("C-Home S-End");
  ASSERT_TRUE(Eventually([&] {
    return screen().find(back(colors.navy) + "WEEKLY QUOTES") != std::string::npos;
  })) << "the selection:\n"
      << screen();
  std::stringstream rows(screen());
  std::string caption, menuBar;
  std::getline(rows, caption);
  std::getline(rows, menuBar);
  EXPECT_EQ(caption.find(text(colors.white) + back(colors.navy) + " "), 0u)
      << "the active caption:\n"
      << caption;
  EXPECT_EQ(menuBar.find(text(colors.black) + back(colors.white) + "  "), 0u) << "the menu bar:\n"
                                                                              << menuBar;
  keys("M-s");
  keys("r");
  keys("-l 52");
  ASSERT_TRUE(Eventually([&] {
    return screen().find(back(colors.gray) + "< ") != std::string::npos;
  })) << "the default button's gray face:\n"
      << screen();
  EXPECT_NE(screen().find(back(colors.darkGray) + "             "), std::string::npos)
      << "its shadow:\n"
      << screen();
  EXPECT_NE(screen().find(back(colors.navy) + "\u2261\u2550"), std::string::npos)
      << "the dialog's caption";
}

TEST_F(TrueColorSession, TheEditorShowsItsErasColoursIn24Bits) {
  ExpectEraColors([&] { return Tmux("capture-pane -e -p -t decimon"); },
                  [&](const char *k) { Keys(k); },
                  {"2;0;0;128", "2;255;255;255", "2;0;0;0", "2;192;192;192", "2;128;128;128"});
}

TEST_F(TerminalSession, TheEditorShowsItsErasColoursInTheNearestOf256) {
  ExpectEraColors([&] { return Tmux("capture-pane -e -p -t decimon"); },
                  [&](const char *k) { Keys(k); }, {"5;18", "5;231", "5;16", "5;250", "5;244"});
}

TEST_F(NoColorSession, NoColorKeepsTheMonochromeLook) {
  Keys("C-Home S-End");
  ASSERT_TRUE(ScreenShows("WEEKLY QUOTES")) << Screen();
  ASSERT_TRUE(Eventually([&] {
    return Tmux("capture-pane -e -p -t decimon").find("\x1b[7mWEEKLY QUOTES") != std::string::npos;
  })) << "the selection reversed";
  std::string shown = Tmux("capture-pane -e -p -t decimon");
  EXPECT_EQ(shown.find("\x1b[7m"), 0u) << "the caption reversed:\n" << shown;
  EXPECT_EQ(shown.find("38;"), std::string::npos) << "no colours:\n" << shown;
  EXPECT_EQ(shown.find("48;"), std::string::npos) << shown;
}

TEST_F(TerminalSession, MenusFitATinyTerminal) {
  Tmux("resize-window -t decimon -x 20 -y 6");
  ASSERT_TRUE(Eventually([&] {
    std::vector<std::string> rows = ScreenRows();
    return rows.size() == 6 && rows[0].find("Decimon") != std::string::npos;
  })) << Screen();
  // The File popup (six items) moves up over the bar and scrolls: Up
  // wraps to Exit, which comes into view.
  Keys("M-f");
  ASSERT_TRUE(ScreenShows("New")) << Screen();
  EXPECT_EQ(Screen().find("Exit"), std::string::npos) << Screen();
  Keys("Up");
  ASSERT_TRUE(ScreenShows("Exit")) << "the selected item is out of sight:\n" << Screen();
  EXPECT_EQ(Screen().find("New"), std::string::npos) << Screen();
  Keys("Down");
  ASSERT_TRUE(ScreenShows("New")) << Screen();
  Keys("Up Enter");
  ASSERT_TRUE(PaneDead()) << "Exit was chosen:\n" << Screen();
  EXPECT_EQ(ExitStatus(), "0");
}

}  // namespace
