// The common dialogs, run by the test program and answered by the
// scripted user: the file dialogs' flags and buffers, Find and Replace
// notifications, and the font dialog's LOGFONT.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "charsets.h"
#include "commdlg.h"
#include "commdlg_script.h"
#include "headless.h"
#include "run_in_program.h"
#include "test_program.h"

namespace {

// Pairs of a label and its pattern, each closed by a zero. The last written zero and the literal's
// own make the double zero that ends the list. nFilterIndex counts these pairs from 1.
const char Filter[] =
    "Text Files  (*.TXT)\0*.txt\0ASCII Files (*.ASC)\0*.asc\0All Files   (*.*)\0*.*\0";

// ------------------------------------------------------------ file dialogs

class FileDialogTest : public ::testing::Test {
 protected:
  // Builds a folder with known files, makes it the current directory before the program starts,
  // and fills a record that the tests then adjust. Its buffers are members, so the pointers in the
  // record stay valid through several dialogs.
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/decimon-commdlg-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    char resolved[PATH_MAX];
    // The temporary folder may lie behind a symbolic link. The tests compare directory_ with paths
    // from getcwd and the dialog, so it must hold the resolved form.
    ASSERT_NE(realpath(pattern, resolved), nullptr);
    directory_ = resolved;
    // Each file contains its own name. The one name with a slash has its folder made first, since
    // ofstream creates no directories.
    for (const char *name : {"QUOTES.TXT", "notes.txt", "data.asc", "README", "sub/inner.txt"}) {
      std::string path = directory_ + "/" + name;
      if (std::strchr(name, '/'))
        mkdir((directory_ + "/sub").c_str(), 0755);
      std::ofstream(path) << name;
    }
    ASSERT_EQ(chdir(directory_.c_str()), 0);
    ASSERT_TRUE(StartProgram(""));
    // Zeroing leaves nFilterIndex at 0, so a test can tell that the dialog wrote an index back.
    std::memset(&record_, 0, sizeof record_);
    record_.lStructSize = 72;
    record_.hwndOwner = Program.mainWindow;
    record_.lpstrFilter = Filter;
    record_.lpstrFile = path_;
    record_.nMaxFile = sizeof path_;
    record_.lpstrFileTitle = title_;
    record_.nMaxFileTitle = sizeof title_;
    record_.lpstrDefExt = "txt";
    path_[0] = title_[0] = 0;
  }
  void TearDown() override {
    // Steps out of the folder before it is removed; otherwise the process would be left in a
    // directory that no longer exists.
    ASSERT_EQ(chdir("/tmp"), 0);
    std::string command = "rm -rf '" + directory_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // Returns when the dialog has closed, so the answers must be queued before the call. The flags
  // are set anew each time because the dialog writes into them, as it does with OFN_READONLY.
  BOOL Open(DWORD flags) {
    record_.Flags = flags;
    BOOL chosen = FALSE;
    InProgram([&] { chosen = GetOpenFileName(&record_); });
    return chosen;
  }
  BOOL Save(DWORD flags) {
    record_.Flags = flags;
    BOOL chosen = FALSE;
    InProgram([&] { chosen = GetSaveFileName(&record_); });
    return chosen;
  }
  // The path the Save As dialog gives for a typed name.
  std::string SavedAs(const char *typed) {
    // Emptied so that the dialog starts in the current directory and not in that of the previous
    // result. OFN_NOCHANGEDIR keeps the current directory the same for the next name.
    path_[0] = 0;
    AnswerNextFileDialog(typed);
    EXPECT_TRUE(Save(OFN_NOCHANGEDIR));
    return path_;
  }
  std::string In(const std::string &name) const { return directory_ + "/" + name; }
  // Gives an empty record when no box has appeared, so that a check on its text fails instead of
  // reading past an empty vector.
  static BoxRecord LastBox() {
    std::vector<BoxRecord> boxes = MessageBoxes();
    return boxes.empty() ? BoxRecord{} : boxes.back();
  }

  std::string directory_;
  // Carried from one dialog to the next within a test, including the filter index the dialog
  // writes back.
  OPENFILENAME record_;
  char path_[260];
  char title_[512];
};

TEST_F(FileDialogTest, TheListShowsFilesOfThePatternWithoutRegardToCase) {
  AnswerNextFileDialog("QUOTES.TXT");
  ASSERT_TRUE(Open(OFN_CREATEPROMPT));
  std::vector<FileDialogView> seen = FileDialogsSeen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, "Open");
  // Sorted without regard to case: in byte order the capital Q would come before the small n.
  EXPECT_EQ(seen[0].files, (std::vector<std::string>{"notes.txt", "QUOTES.TXT"}));
  EXPECT_EQ(seen[0].directories, (std::vector<std::string>{"[..]", "[sub]"}));
  EXPECT_EQ(seen[0].directory, directory_);
  EXPECT_EQ(seen[0].fileType, "Text Files  (*.TXT)");
  EXPECT_EQ(seen[0].name, "*.txt") << "an empty file buffer shows the pattern";
  EXPECT_TRUE(seen[0].readOnlyShown);
  EXPECT_EQ(std::string(path_), In("QUOTES.TXT"));
  EXPECT_STREQ(title_, "QUOTES.TXT");
  EXPECT_EQ(record_.nFilterIndex, 1u);
  // The offset of the name's first letter in the path: past the directory and one slash.
  EXPECT_EQ(record_.nFileOffset, directory_.size() + 1);
}

struct ExtensionCase {
  const char *typed;
  const char *chosen;
};

// One row a typed name: the file the dialog returns (default extension "txt").
const ExtensionCase ExtensionCases[] = {
    {"notes", "notes.txt"},
    {"fresh", "fresh.txt"},
    {"README", "README"},
    {"plain.", "plain"},
    {"data.asc", "data.asc"},
    {"sub/inner", "sub/inner.txt"},
    {"  QUOTES.TXT ", "QUOTES.TXT"},
};

// "README" stays as typed because that file exists, while "notes" does not exist and becomes
// "notes.txt". The dot that ends "plain." asks for no extension and is itself dropped. SavedAs
// sets no overwrite flag, so the existing files raise no question.
TEST_F(FileDialogTest, TheDefaultExtensionOnlyWhenNoFileOfTheTypedNameExists) {
  for (const ExtensionCase &row : ExtensionCases)
    EXPECT_EQ(SavedAs(row.typed), In(row.chosen)) << row.typed;
}

TEST_F(FileDialogTest, CancelLeavesBothBuffersAsTheyWere) {
  std::strcpy(path_, "previous/path.txt");
  std::strcpy(title_, "path.txt");
  CancelNextFileDialog();
  EXPECT_FALSE(Open(OFN_CREATEPROMPT));
  EXPECT_STREQ(path_, "previous/path.txt");
  EXPECT_STREQ(title_, "path.txt");
}

// The result of Open is ignored: the dialog is cancelled and just its opening state matters.
TEST_F(FileDialogTest, TheDialogStartsWithTheFileBuffersName) {
  std::strcpy(path_, In("sub/inner.txt").c_str());
  CancelNextFileDialog();
  Open(0);
  ASSERT_EQ(FileDialogsSeen().size(), 1u);
  EXPECT_EQ(FileDialogsSeen()[0].name, "inner.txt");
  EXPECT_EQ(FileDialogsSeen()[0].directory, In("sub")) << "in the directory of the buffer's path";
}

TEST_F(FileDialogTest, APathLongerThanTheBufferIsRefusedNeverCut) {
  // The size counts the path's characters without the closing zero, so a path of 30 characters
  // would meet a buffer of 30 bytes where 31 are needed.
  record_.nMaxFile = DWORD(In("QUOTES.TXT").size());  // one byte short of the zero
  // The refusal leaves the dialog open, hence the Cancel after OK. Without it the call of Open
  // would not return.
  QueueAnswer([] {
    TypeIntoControl(FileNameField, "QUOTES.TXT");
    PressButton(IDOK);  // the refusal, answered below
    PressButton(IDCANCEL);
  });
  // Queued second, as the box appears second: the dialog's own answer is already running when OK
  // brings it up.
  AnswerNextMessageBox(IDOK);
  EXPECT_FALSE(Open(0));
  EXPECT_STREQ(path_, "");
  BoxRecord box = LastBox();
  EXPECT_NE(box.text.find("too long"), std::string::npos) << box.text;
  EXPECT_NE(box.owner, Program.mainWindow) << "owned by the dialog";
}

// For a row that does not ask, question and boxFlags are not looked at.
struct PromptCase {
  const char *name;
  bool save;
  DWORD flags;
  const char *typed;
  bool asks;
  const char *question;  // a part of the box's text
  UINT boxFlags;
};

// One row a flag: the dialog, its flags, the name typed, whether a box
// asks and what.
const PromptCase PromptCases[] = {
    {"create prompt for a new name", false, OFN_CREATEPROMPT, "missing.txt", true,
     "Create the file?", MB_YESNO | MB_ICONQUESTION},
    {"no create prompt for an existing file", false, OFN_CREATEPROMPT, "notes.txt", false, "", 0},
    {"no create prompt without the flag", false, 0, "missing.txt", false, "", 0},
    {"overwrite prompt for an existing file", true, OFN_OVERWRITEPROMPT, "QUOTES.TXT", true,
     "Replace existing file?", MB_YESNO | MB_ICONEXCLAMATION},
    {"no overwrite prompt for a new name", true, OFN_OVERWRITEPROMPT, "brand-new.txt", false, "",
     0},
    {"no overwrite prompt without the flag", true, 0, "QUOTES.TXT", false, "", 0},
};

// Runs each row with both answers. In a row that asks, Yes must return the file and No must leave
// the dialog open; in the others the answer has no part and the file is returned both times.
TEST_F(FileDialogTest, PromptsFollowTheFlags) {
  for (const PromptCase &row : PromptCases) {
    for (int answer : {IDYES, IDNO}) {
      SCOPED_TRACE(testing::Message() << row.name << (answer == IDYES ? ", yes" : ", no"));
      size_t boxesBefore = MessageBoxes().size();
      QueueAnswer([&row] {
        TypeIntoControl(FileNameField, row.typed);
        PressButton(IDOK);
        // After No the dialog is still active and has to be cancelled. After Yes, or with no
        // question, it has closed and the main window is active again, so a Cancel would have no
        // dialog to go to.
        if (ActiveWindow() != Program.mainWindow)
          PressButton(IDCANCEL);
      });
      // Queued just for a row that asks, as an unused answer would wait for some later box.
      if (row.asks)
        AnswerNextMessageBox(answer);
      BOOL chosen = row.save ? Save(row.flags) : Open(row.flags);
      EXPECT_EQ(MessageBoxes().size(), boxesBefore + (row.asks ? 1 : 0));
      if (row.asks) {
        EXPECT_NE(LastBox().text.find(row.question), std::string::npos) << LastBox().text;
        EXPECT_EQ(LastBox().flags, row.boxFlags);
      }
      // Without a question the name is accepted outright; with one, Yes alone accepts it.
      EXPECT_EQ(chosen, !row.asks || answer == IDYES);
      EXPECT_EQ(access(In("missing.txt").c_str(), F_OK), -1) << "the dialog creates nothing";
      // Drops whatever a failed row left in the queue, so that the next row starts clean.
      ClearAnswers();
    }
  }
}

TEST_F(FileDialogTest, TheReadOnlyBoxIsShownUnlessHidden) {
  FileAnswer answer;
  answer.name = "notes.txt";
  answer.readOnly = true;
  AnswerNextFileDialog(answer);
  ASSERT_TRUE(Open(0));
  // The tick comes back as a bit in the record's Flags, which Open had set to 0.
  EXPECT_TRUE(record_.Flags & OFN_READONLY);
  AnswerNextFileDialog("notes.txt");
  // Open overwrites the flags, so the read-only bit returned by the first dialog does not reach
  // this one.
  ASSERT_TRUE(Open(OFN_HIDEREADONLY));
  ASSERT_EQ(FileDialogsSeen().size(), 2u);
  EXPECT_TRUE(FileDialogsSeen()[0].readOnlyShown);
  EXPECT_FALSE(FileDialogsSeen()[1].readOnlyShown);
}

// The first dialog changes the index to 2. The second answer names no type, so what it shows comes
// from the record alone, and "notes.txt" is still accepted although the list for *.asc does not
// show it.
TEST_F(FileDialogTest, TheChosenFileTypeIsWrittenBack) {
  FileAnswer answer;
  answer.fileType = "ASCII Files (*.ASC)";
  answer.name = "data.asc";
  AnswerNextFileDialog(answer);
  ASSERT_TRUE(Open(0));
  EXPECT_EQ(record_.nFilterIndex, 2u);
  AnswerNextFileDialog("notes.txt");
  ASSERT_TRUE(Open(0));
  EXPECT_EQ(FileDialogsSeen()[1].fileType, "ASCII Files (*.ASC)")
      << "the dialog opens on the index written back";
  EXPECT_EQ(FileDialogsSeen()[1].files, std::vector<std::string>{"data.asc"});
}

TEST_F(FileDialogTest, TheCurrentDirectoryFollowsNavigationUnlessNoChangeDir) {
  for (DWORD flags : {DWORD(0), OFN_NOCHANGEDIR}) {
    SCOPED_TRACE(flags);
    // The pass without the flag leaves the process in "sub", so the starting directory is set
    // again.
    ASSERT_EQ(chdir(directory_.c_str()), 0);
    FileAnswer answer;
    answer.directoryEntry = "[sub]";
    answer.name = "inner.txt";
    AnswerNextFileDialog(answer);
    ASSERT_TRUE(Open(flags));
    EXPECT_EQ(std::string(path_), In("sub/inner.txt"));
    char current[PATH_MAX];
    ASSERT_NE(getcwd(current, sizeof current), nullptr);
    // With the flag the process stays where it was, although the dialog itself went into "sub" and
    // returned a file from there.
    EXPECT_EQ(std::string(current), flags ? directory_ : In("sub"));
  }
}

TEST_F(FileDialogTest, ATypedPatternFiltersAndATypedDirectoryIsEntered) {
  std::string shownAfterPattern, directoryAfterPattern, directoryAfterName;
  QueueAnswer([&] {
    TypeIntoControl(FileNameField, "sub/*.TXT");
    PressButton(IDOK);
    directoryAfterPattern = ControlText(DirectoryText);
    shownAfterPattern = ControlText(FileNameField);
    TypeIntoControl(FileNameField, "..");
    PressButton(IDOK);
    directoryAfterName = ControlText(DirectoryText);
    TypeIntoControl(FileNameField, "README");
    PressButton(IDOK);
  });
  ASSERT_TRUE(Open(OFN_NOCHANGEDIR));
  EXPECT_EQ(directoryAfterPattern, In("sub"));
  EXPECT_EQ(shownAfterPattern, "*.TXT");
  EXPECT_EQ(directoryAfterName, directory_);
  EXPECT_EQ(std::string(path_), In("README"));
}

TEST_F(FileDialogTest, AFilePickedFromTheListIsTheName) {
  std::string named;
  // The name is read before OK, because the control is gone once the dialog has closed.
  QueueAnswer([&] {
    SelectListItem(FileList, "QUOTES.TXT");
    named = ControlText(FileNameField);
    PressButton(IDOK);
  });
  ASSERT_TRUE(Open(0));
  EXPECT_EQ(named, "QUOTES.TXT");
  EXPECT_EQ(std::string(path_), In("QUOTES.TXT"));
}

// Where `text` stands inside a window's rectangle on the screen: its first
// cell, or x -1.
POINT TextIn(HWND window, const std::string &text) {
  RECT rect = ScreenRectOf(window);
  std::vector<std::string> lines = ScreenLines();
  for (int y = rect.top; y < rect.bottom; ++y) {
    // Lines are UTF-8, where a frame character takes several bytes. Decoded, an index into the row
    // is a screen column.
    std::u32string row;
    for (const char *at = lines[size_t(y)].c_str(); *at;)
      row += NextUtf8(&at);
    // The right edge is exclusive, so a four-letter text may start at the column four before it at
    // the latest.
    for (int x = rect.left; x + int(text.size()) <= rect.right; ++x) {
      bool same = true;
      for (size_t i = 0; i < text.size() && same; ++i)
        same = row[size_t(x) + i] == char32_t(text[i]);
      if (same)
        return POINT{int16_t(x), int16_t(y)};
    }
  }
  // Callers must test for this before they read a cell at the position.
  return POINT{-1, -1};
}

constexpr uint32_t Navy = 0x000080, White = 0xFFFFFF, Gray = 0xC0C0C0, DarkGray = 0x808080;

TEST_F(FileDialogTest, TheColourIsWhereTheFocusIs) {
  // Both start zeroed, so if a look ends early the colours keep the value 0 and the checks below
  // fail.
  struct Seen {
    uint32_t fileText, fileBack, folderBack, okBack, okShadow, captionBack, captionEnd;
  } inFiles{}, inFolders{};
  // ASSERT returns from the function it stands in, which here is the lambda: a text that is not
  // found ends this look, and the dialog's script still goes on to Cancel.
  auto look = [](Seen *seen) {
    HWND dialog = ActiveWindow();
    POINT file = TextIn(DialogItem(dialog, FileList), "QUOTES.TXT");
    POINT folder = TextIn(DialogItem(dialog, DirectoryList), "[..]");
    RECT ok = ScreenRectOf(DialogItem(dialog, IDOK));
    RECT frame = ScreenRectOf(dialog);
    ASSERT_GE(file.x, 0);
    ASSERT_GE(folder.x, 0);
    seen->fileText = CellForegroundAt(file.x, file.y);
    seen->fileBack = CellBackgroundAt(file.x, file.y);
    seen->folderBack = CellBackgroundAt(folder.x, folder.y);
    // The button's face is on its top row and the shadow on the row below, shifted to the right,
    // so both samples lie away from the left edge.
    seen->okBack = CellBackgroundAt(ok.left + 1, ok.top);
    seen->okShadow = CellBackgroundAt(ok.left + 2, ok.top + 1);
    seen->captionBack = CellBackgroundAt(frame.left + 3, frame.top);
    // Right is exclusive, so this is the last cell but one. Together with the sample near the left
    // it shows that the caption's colour spans the width.
    seen->captionEnd = CellBackgroundAt(frame.right - 2, frame.top);
  };
  QueueAnswer([&] {
    SelectListItem(FileList, "QUOTES.TXT");
    look(&inFiles);
    // Alt+D gives the focus to the directory list, and the second look sees the same dialog with
    // the focus moved.
    PressKey('D', ModAlt);
    look(&inFolders);
    PressButton(IDCANCEL);
  });
  Open(0);
  EXPECT_EQ(inFiles.fileText, White) << "the focused list's focus item in the highlight colours";
  EXPECT_EQ(inFiles.fileBack, Navy);
  EXPECT_EQ(inFiles.folderBack, White) << "the other list, nothing selected in it";
  EXPECT_EQ(inFolders.fileBack, Gray) << "the file list's selection, without the focus, quieter";
  EXPECT_EQ(inFolders.folderBack, Navy);
  EXPECT_EQ(inFiles.okBack, Gray) << "a gray button face";
  EXPECT_EQ(inFiles.okShadow, DarkGray) << "with its shadow below";
  EXPECT_EQ(inFiles.captionBack, Navy) << "the active caption";
  EXPECT_EQ(inFiles.captionEnd, Navy) << "across the dialog's width";
}

// Also used for the keys of the Replace dialog.
struct KeyCase {
  const char *name;
  uint16_t key;
  unsigned modifiers;
  int focused;  // the control that has the focus afterwards
};

// One row a key, pressed in turn from the file name field: a label's letter
// gives the focus to the control after it, the read-only box's letter
// toggles the box; without Alt only while the focus is not in the field.
const KeyCase FileDialogKeys[] = {
    {"Alt+D", 'D', ModAlt, DirectoryList},
    {"Alt+T", 'T', ModAlt, FileTypeList},
    {"Alt+N", 'N', ModAlt, FileNameField},
    {"Alt+R ticks the box", 'R', ModAlt, ReadOnlyBox},
    {"R on the box clears it", 'R', 0, ReadOnlyBox},
    {"D on the box", 'D', 0, DirectoryList},
    {"Tab to OK", KeyTab, 0, IDOK},
    {"N on OK", 'N', 0, FileNameField},
    {"N in the field is typed", 'N', 0, FileNameField},
};

// The rows depend on their order, since each starts from the focus the one before left. Focus and
// tick are noted after each key and compared when the dialog has closed.
TEST_F(FileDialogTest, LettersOfLabelsMoveTheFocusAndTheBoxsLetterTogglesIt) {
  std::vector<int> focused;
  std::vector<bool> checked;
  std::string typed;
  QueueAnswer([&] {
    HWND dialog = ActiveWindow();
    for (const KeyCase &row : FileDialogKeys) {
      PressKey(row.key, row.modifiers);
      focused.push_back(GetDlgCtrlID(FocusWindow()));
      checked.push_back(ControlChecked(ReadOnlyBox));
      // The dialog must still be active: a letter may move the focus but not press OK or Cancel.
      EXPECT_EQ(ActiveWindow(), dialog) << row.name;
    }
    typed = ControlText(FileNameField);
    PressButton(IDCANCEL);
  });
  Open(0);
  // Stops here if the script did not get through all rows, as the loop below indexes the table
  // with the same number.
  ASSERT_EQ(focused.size(), std::size(FileDialogKeys));
  for (size_t i = 0; i < focused.size(); ++i) {
    SCOPED_TRACE(FileDialogKeys[i].name);
    EXPECT_EQ(focused[i], FileDialogKeys[i].focused);
    // Rows count from 0, so 3 is Alt+R and 4 the plain R that clears the tick again.
    EXPECT_EQ(checked[i], i == 3) << "only Alt+R ticked it, R cleared it";
  }
  // The field held the pattern. The N pressed on OK moved the focus there and selected it, and the
  // last N then replaced it.
  EXPECT_EQ(typed, "n") << "Alt+N selected the field's text, the letter replaced it";
}

TEST_F(FileDialogTest, ADoubleClickOpensAFileOrEntersADirectory) {
  std::string directoryAfter;
  QueueAnswer([&] {
    RECT directories = ScreenRectOf(DialogItem(ActiveWindow(), DirectoryList));
    DoubleClickAt(directories.left + 2, directories.top + 2);  // "[sub]", under "[..]"
    directoryAfter = ControlText(DirectoryText);
    // Read after the folder was entered, when the list has been filled with the files of "sub".
    RECT files = ScreenRectOf(DialogItem(ActiveWindow(), FileList));
    DoubleClickAt(files.left + 2, files.top + 1);  // "inner.txt", the only file
  });
  ASSERT_TRUE(Open(OFN_NOCHANGEDIR));
  EXPECT_EQ(directoryAfter, In("sub"));
  EXPECT_EQ(std::string(path_), In("sub/inner.txt"));
  // No button is pressed in the script, so it was the double click that closed the dialog, and no
  // answer is left over.
  EXPECT_EQ(PendingAnswers(), 0u);
}

// Returns an empty string when nothing is selected. LB_GETTEXT is told no buffer size, so the
// items must be shorter than the 512 bytes here.
std::string SelectedItem(HWND list) {
  char item[512] = "";
  LRESULT index = SendMessage(list, LB_GETCURSEL, 0, 0);
  if (index != LB_ERR)
    SendMessage(list, LB_GETTEXT, WPARAM(index), LPARAM(item));
  return item;
}

// Records the chosen type and the number of top-level windows at five moments: at the start, after
// the click, after Esc, after Alt+Down and after a type was clicked. An open list shows as one
// window more.
TEST_F(FileDialogTest, TheTypeListOpensOnAClickOrAltDownAndChoosesOnlyWhenTold) {
  struct Step {
    std::string fileType;
    size_t windows;  // top-level windows: the open list is one of its own
  };
  std::vector<Step> steps;
  QueueAnswer([&] {
    HWND dialog = ActiveWindow();
    auto note = [&] {
      steps.push_back({SelectedItem(DialogItem(dialog, FileTypeList)), TopLevelWindows().size()});
    };
    note();
    RECT typeList = ScreenRectOf(DialogItem(dialog, FileTypeList));
    ClickAt(typeList.left + 2, typeList.top + 1);
    note();  // open, nothing chosen yet
    // Moves within the open list, so that Esc has a pending change to throw away.
    PressKey(KeyDown);
    PressKey(KeyEscape);
    note();  // closed, the choice as it was
    PressKey(KeyDown, ModAlt);
    note();
    // The newest window stands last, which makes this the list just opened. It has to be fetched
    // while the list is still open.
    HWND open = TopLevelWindows().back();
    RECT items = ScreenRectOf(open);
    ClickAt(items.left + 2, items.top + 2);  // the second type
    note();
    PressButton(IDCANCEL);
  });
  Open(0);
  ASSERT_EQ(steps.size(), 5u);
  // The count is taken from the first step and not written as a number, so other windows of the
  // program do not matter.
  size_t closed = steps[0].windows;
  EXPECT_EQ(steps[1].windows, closed + 1) << "a click opens the list";
  EXPECT_EQ(steps[1].fileType, "Text Files  (*.TXT)") << "and does not step to the next type";
  EXPECT_EQ(steps[2].windows, closed);
  EXPECT_EQ(steps[2].fileType, "Text Files  (*.TXT)") << "Esc changes nothing";
  EXPECT_EQ(steps[3].windows, closed + 1) << "Alt+Down opens the list";
  EXPECT_EQ(steps[4].windows, closed);
  EXPECT_EQ(steps[4].fileType, "ASCII Files (*.ASC)");
}

// A change gets the dialog's handle because the double click has to find a list's place on the
// screen; the others leave it unused.
struct FolderChange {
  const char *name;
  std::function<void(HWND dialog)> change;  // from the opened dialog into "sub"
  const char *field;                        // the pattern the name field holds then
};

// One row a way into a folder: afterwards the name field holds the pattern,
// selected, so that the next letter typed replaces it.
const FolderChange FolderChanges[] = {
    // clang-format off
    {"a typed folder and Enter", [](HWND) { TypeIntoControl(FileNameField, "sub"); PressKey(KeyEnter); }, "*.txt"},
    {"a typed ~ and Enter", [](HWND) { TypeIntoControl(FileNameField, "~"); PressKey(KeyEnter); }, "*.txt"},
    {"a typed pattern in a folder", [](HWND) { TypeIntoControl(FileNameField, "sub/*.TXT"); PressKey(KeyEnter); },
     "*.TXT"},
    {"a double click on a folder after a file was picked",
     // clang-format on
     [](HWND dialog) {
       // Puts "notes.txt" into the name field first, so the row shows that the pattern comes back
       // over a picked file name.
       SelectListItem(FileList, "notes.txt");
       RECT directories = ScreenRectOf(DialogItem(dialog, DirectoryList));
       DoubleClickAt(directories.left + 2, directories.top + 2);  // "[sub]", under "[..]"
     },
     "*.txt"},
    {"Enter on a folder of the list",
     [](HWND) {
       SelectListItem(DirectoryList, "[sub]");
       PressKey(KeyEnter);
     },
     "*.txt"},
};

TEST_F(FileDialogTest, AfterAFolderChangeTheNameFieldHoldsThePatternSelected) {
  // Makes "sub" the home directory, so the row that types "~" ends in the same folder as the
  // others.
  ASSERT_EQ(setenv("HOME", In("sub").c_str(), 1), 0);
  for (const FolderChange &row : FolderChanges) {
    SCOPED_TRACE(row.name);
    std::string directory, field;
    LRESULT selection = 0;
    QueueAnswer([&] {
      HWND dialog = ActiveWindow();
      row.change(dialog);
      // All three are read while the dialog is open, since its controls go with it.
      directory = ControlText(DirectoryText);
      field = ControlText(FileNameField);
      selection = SendMessage(DialogItem(dialog, FileNameField), EM_GETSEL, 0, 0);
      PressButton(IDCANCEL);
    });
    // Keeps the current directory, so the next row opens in the test folder again. The dialogs are
    // cancelled and leave path_ empty.
    Open(OFN_NOCHANGEDIR);
    EXPECT_EQ(directory, In("sub"));
    EXPECT_EQ(field, row.field);
    // EM_GETSEL packs the start into the low word and the end into the high word. For "*.txt" that
    // is 0 and 5: the whole text.
    EXPECT_EQ(LOWORD(selection), 0);
    EXPECT_EQ(HIWORD(selection), std::strlen(row.field));
  }
}

TEST_F(FileDialogTest, TheOpenTypeListStaysOnASmallScreen) {
  // The dialog is larger than the screen: the type list lies below it.
  Resize(20, 6);
  RECT control{}, open{};
  std::string chosen;
  QueueAnswer([&] {
    HWND dialog = ActiveWindow();
    control = ScreenRectOf(DialogItem(dialog, FileTypeList));
    PressKey('T', ModAlt);
    PressKey(KeyDown, ModAlt);
    // Taken while the list is open; it is the last top-level window then.
    open = ScreenRectOf(TopLevelWindows().back());
    // End goes to the last type and Enter takes it, which shows that the list works by keys
    // although its control cannot be seen.
    PressKey(KeyEnd);
    PressKey(KeyEnter);
    chosen = SelectedItem(DialogItem(dialog, FileTypeList));
    PressButton(IDCANCEL);
  });
  Open(0);
  // A screen of six rows has rows 0 to 5, so a top of 6 or more is below it.
  EXPECT_GE(control.top, 6) << "the control itself is off the screen";
  EXPECT_TRUE(open.left >= 0 && open.top >= 0 && open.right <= 20 && open.bottom <= 6)
      << open.left << "," << open.top << " " << open.right << "," << open.bottom;
  EXPECT_EQ(chosen, "All Files   (*.*)");
}

struct HomeCase {
  const char *typed;
  const char *chosen;  // below the test folder
};

// One row a typed name, with HOME the folder's "sub": a leading "~" alone
// or before a slash is HOME, as in a shell; any other "~" is a letter.
const HomeCase HomeCases[] = {
    {"~/inner", "sub/inner.txt"},
    {"~/../notes.txt", "notes.txt"},
    {"~nobody", "~nobody.txt"},
    {"notes~", "notes~.txt"},
};

// The result is a plain path: "~/../notes.txt" becomes "sub/../notes.txt" under the test folder
// and is returned as "notes.txt". "~/inner" has no file of that name and gets the default
// extension as well.
TEST_F(FileDialogTest, ALeadingTildeIsTheHomeDirectory) {
  ASSERT_EQ(setenv("HOME", In("sub").c_str(), 1), 0);
  for (const HomeCase &row : HomeCases)
    EXPECT_EQ(SavedAs(row.typed), In(row.chosen)) << row.typed;
  std::string entered;
  QueueAnswer([&] {
    TypeIntoControl(FileNameField, "~");
    PressButton(IDOK);
    entered = ControlText(DirectoryText);
    PressButton(IDCANCEL);
  });
  // The return value is not needed; the directory was read before Cancel.
  Save(OFN_NOCHANGEDIR);
  EXPECT_EQ(entered, In("sub")) << "\"~\" alone enters the home directory";
}

// A result of 0 means the title was copied; a positive one is the size the buffer would need.
struct TitleCase {
  const char *path;
  WORD size;
  int result;
  const char *title;
};

// Needs no running program and no files, as the title is taken from the path's text. In the last
// row "long-name.txt" has 13 characters, 14 with the zero; a size of 5 does not hold it, so 14 is
// returned and the title stays empty.
TEST(FileTitleTest, TheLastComponentUnchanged) {
  const TitleCase cases[] = {
      // clang-format off
        {"/home/user/QUOTES.TXT", 512, 0, "QUOTES.TXT"},
        {"relative/name.with.dots", 512, 0, "name.with.dots"},
        {"plain", 512, 0, "plain"},
        {"/dir/long-name.txt", 5, 14, ""},
      // clang-format on
  };
  for (const TitleCase &row : cases) {
    char title[512] = "";
    EXPECT_EQ(GetFileTitle(row.path, title, row.size), row.result) << row.path;
    EXPECT_STREQ(title, row.title);
  }
}

// ------------------------------------------------------ find and replace

class FindDialogTest : public ::testing::Test {
 protected:
  // Holds copies of the texts. The record's buffers are overwritten by the next command, so
  // pointers would show the latest text in all entries.
  struct Notification {
    DWORD commands;
    std::string findWhat;
    std::string replaceWith;
  };

  // The record points at the fixture's own buffers and must stay in place while the modeless
  // dialog is open, long after the call that opened it has returned.
  void SetUp() override {
    ASSERT_TRUE(StartProgram(""));
    std::memset(&record_, 0, sizeof record_);
    record_.lStructSize = 36;
    record_.hwndOwner = Program.mainWindow;
    record_.lpstrFindWhat = findWhat_;
    record_.lpstrReplaceWith = replaceWith_;
    record_.wFindWhatLen = sizeof findWhat_;
    record_.wReplaceWithLen = sizeof replaceWith_;
    std::strcpy(findWhat_, "");
    std::strcpy(replaceWith_, "");
  }

  // Opens the dialog, which the program's message loop then serves as
  // its modeless dialog; the owner's notifications are recorded as they
  // come.
  HWND OpenDialog(bool replace, DWORD flags) {
    record_.Flags = flags;
    HWND dialog = 0;
    // ReplaceText and FindText return at once with the dialog still open, unlike the file and font
    // dialogs, whose calls wait for an answer.
    InProgram([&] {
      // A registered name gives the same number wherever it is registered, so the hook can
      // recognize the dialog's notifications by it.
      message_ = RegisterWindowMessage("commdlg_FindReplace");
      dialog = replace ? ReplaceText(&record_) : FindText(&record_);
      Program.modelessDialog = dialog;
    });
    // The hook uses the fixture through this and sees all messages passed to it, so it picks out
    // the registered one by number.
    Program.hook = [this](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT *) {
      if (message == message_) {
        const FINDREPLACE *record = reinterpret_cast<const FINDREPLACE *>(lParam);
        // Masked down to the four command bits, so that option bits such as FR_DOWN do not disturb
        // the comparisons. FindText may be used without a replacement text, hence the test for
        // null.
        notifications_.push_back(
            {record->Flags & (FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL | FR_DIALOGTERM),
             record->lpstrFindWhat, record->lpstrReplaceWith ? record->lpstrReplaceWith : ""});
        // This notification is the dialog's last. The handle is cleared so that the message loop
        // stops offering keys to a window that is gone.
        if (record->Flags & FR_DIALOGTERM)
          Program.modelessDialog = 0;
      }
      return false;
    };
    return dialog;
  }

  FINDREPLACE record_;
  char findWhat_[256];
  char replaceWith_[256];
  UINT message_ = 0;
  std::vector<Notification> notifications_;
};

TEST_F(FindDialogTest, EachButtonSendsExactlyOneCommandAfterCopyingTheTexts) {
  ASSERT_NE(OpenDialog(true, FR_HIDEUPDOWN | FR_HIDEMATCHCASE | FR_HIDEWHOLEWORD), 0);
  EXPECT_EQ(FindDialogCaption(), "Replace");
  TypeFindWhat("old");
  TypeReplaceWith("new");
  EXPECT_TRUE(PressFindButton(FindButton::FindNext));
  EXPECT_TRUE(PressFindButton(FindButton::Replace));
  // Changed between two commands: the Replace entry must keep "new" while the ReplaceAll entry
  // gets "newer".
  TypeReplaceWith("newer");
  EXPECT_TRUE(PressFindButton(FindButton::ReplaceAll));
  EXPECT_TRUE(PressFindButton(FindButton::Cancel));
  ASSERT_EQ(notifications_.size(), 4u);
  EXPECT_EQ(notifications_[0].commands, FR_FINDNEXT);
  EXPECT_EQ(notifications_[1].commands, FR_REPLACE);
  EXPECT_EQ(notifications_[2].commands, FR_REPLACEALL);
  EXPECT_EQ(notifications_[3].commands, FR_DIALOGTERM);
  EXPECT_EQ(notifications_[0].findWhat, "old");
  EXPECT_EQ(notifications_[1].replaceWith, "new");
  EXPECT_EQ(notifications_[2].replaceWith, "newer");
  // With the command bits taken away, what remains must be exactly the flags the dialog was opened
  // with.
  EXPECT_EQ(record_.Flags & ~(FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL | FR_DIALOGTERM),
            FR_HIDEUPDOWN | FR_HIDEMATCHCASE | FR_HIDEWHOLEWORD)
      << "hidden options set no bits";
  EXPECT_EQ(ActiveWindow(), Program.mainWindow) << "the dialog is gone";
}

// Tries the disabled button and Enter, the key that would press it. One letter in the field
// enables it, and Enter then sends a single Find Next.
TEST_F(FindDialogTest, NoCommandWhileFindWhatIsEmpty) {
  ASSERT_NE(OpenDialog(false, 0), 0);
  EXPECT_FALSE(FindButtonEnabled(FindButton::FindNext));
  EXPECT_FALSE(PressFindButton(FindButton::FindNext));
  PressKey(KeyEnter);
  EXPECT_TRUE(notifications_.empty());
  TypeFindWhat("x");
  EXPECT_TRUE(FindButtonEnabled(FindButton::FindNext));
  PressKey(KeyEnter);
  ASSERT_EQ(notifications_.size(), 1u);
  EXPECT_EQ(notifications_[0].commands, FR_FINDNEXT);
  // Esc closes the dialog like Cancel and is reported as FR_DIALOGTERM.
  PressKey(KeyEscape);
  ASSERT_EQ(notifications_.size(), 2u);
  EXPECT_EQ(notifications_[1].commands, FR_DIALOGTERM);
}

TEST_F(FindDialogTest, TheHideFlagsRemoveTheirControls) {
  struct HideCase {
    DWORD flag;
    std::vector<int> controls;
  } cases[] = {
      // clang-format off
        {FR_HIDEUPDOWN, {UpBox, DownBox}},
        {FR_HIDEMATCHCASE, {MatchCaseBox}},
        {FR_HIDEWHOLEWORD, {MatchWholeWordBox}},
      // clang-format on
  };
  // Opened without hide flags first. Otherwise a wrong control number would pass as a hidden
  // control below.
  ASSERT_NE(OpenDialog(false, 0), 0);
  for (const HideCase &row : cases)
    for (int control : row.controls)
      EXPECT_TRUE(FindDialogHas(control)) << control;
  PressFindButton(FindButton::Cancel);
  for (const HideCase &row : cases) {
    ASSERT_NE(OpenDialog(false, row.flag), 0);
    for (int control : row.controls)
      EXPECT_FALSE(FindDialogHas(control)) << control;
    // Shows that the dialog is really open; the checks for missing controls would also hold with
    // no dialog at all.
    EXPECT_TRUE(FindDialogHas(FindWhatField));
    PressFindButton(FindButton::Cancel);
  }
}

TEST_F(FindDialogTest, ShownOptionsAreWrittenIntoTheFlags) {
  ASSERT_NE(OpenDialog(false, 0), 0);
  TypeFindWhat("Word");
  PressButton(MatchCaseBox);
  // Down stays set until Up is pressed, so the first search reports FR_DOWN and the second does
  // not.
  PressButton(DownBox);
  ASSERT_TRUE(PressFindButton(FindButton::FindNext));
  EXPECT_EQ(record_.Flags & (FR_MATCHCASE | FR_WHOLEWORD | FR_DOWN), FR_MATCHCASE | FR_DOWN);
  PressButton(UpBox);
  // A second press clears the box, and its bit has to leave the record's flags again.
  PressButton(MatchCaseBox);
  ASSERT_TRUE(PressFindButton(FindButton::FindNext));
  EXPECT_EQ(record_.Flags & (FR_MATCHCASE | FR_WHOLEWORD | FR_DOWN), 0u)
      << "Up and Down are one choice";
}

TEST_F(FindDialogTest, TheDialogOpensWithTheRecordsTexts) {
  // The texts must be in the buffers before the dialog opens, as it fills its fields from them at
  // that moment.
  std::strcpy(findWhat_, "remembered");
  std::strcpy(replaceWith_, "with this");
  ASSERT_NE(OpenDialog(true, FR_HIDEUPDOWN | FR_HIDEMATCHCASE | FR_HIDEWHOLEWORD), 0);
  EXPECT_EQ(ControlText(FindWhatField), "remembered");
  EXPECT_EQ(ControlText(ReplaceWithField), "with this");
  EXPECT_TRUE(FindButtonEnabled(FindButton::ReplaceAll));
  TypeText("new");
  EXPECT_EQ(ControlText(FindWhatField), "new") << "the field has the focus, its text selected";
}

// One row a key, pressed in turn from the find-what field of the Replace
// dialog.
const KeyCase ReplaceDialogKeys[] = {
    {"Alt+P", 'P', ModAlt, ReplaceWithField},
    {"Alt+N", 'N', ModAlt, FindWhatField},
    {"Tab to Replace With", KeyTab, 0, ReplaceWithField},
    {"Tab to Find Next", KeyTab, 0, IDOK},
    {"P on Find Next", 'P', 0, ReplaceWithField},
    {"Shift+Tab to Find What", KeyTab, ModShift, FindWhatField},
};

TEST_F(FindDialogTest, LettersOfLabelsMoveTheFocus) {
  // A text in the field enables Find Next, which the Tab row needs: Tab passes over a disabled
  // button.
  std::strcpy(findWhat_, "remembered");
  ASSERT_NE(OpenDialog(true, FR_HIDEUPDOWN | FR_HIDEMATCHCASE | FR_HIDEWHOLEWORD), 0);
  for (const KeyCase &row : ReplaceDialogKeys) {
    PressKey(row.key, row.modifiers);
    EXPECT_EQ(GetDlgCtrlID(FocusWindow()), row.focused) << row.name;
  }
  // Find Next had the focus and a text to search for when P was pressed, so a letter that pressed
  // buttons would show up here.
  EXPECT_TRUE(notifications_.empty()) << "no letter pressed a button";
  EXPECT_EQ(ControlText(FindWhatField), "remembered");
}

TEST_F(FindDialogTest, TheCaptionDragsTheDialogWithinTheScreen) {
  HWND dialog = OpenDialog(false, 0);
  ASSERT_NE(dialog, 0);
  RECT start = ScreenRectOf(dialog);
  int width = start.right - start.left, height = start.bottom - start.top;
  // Grips the caption five cells from the left and moves by 3 columns and 6 rows; the dialog must
  // shift by the same amounts.
  DragMouse(start.left + 5, start.top, start.left + 8, start.top + 6);
  RECT moved = ScreenRectOf(dialog);
  EXPECT_EQ(moved.left, start.left + 3);
  EXPECT_EQ(moved.top, start.top + 6);
  EXPECT_EQ(moved.right - moved.left, width);
  EXPECT_EQ(FocusWindow(), DialogItem(dialog, FindWhatField)) << "the dialog keeps its focus";
  // Aims at the last cell of the 80 by 25 screen. The grip is near the dialog's left edge, so
  // following the mouse all the way would push most of the dialog off the screen.
  DragMouse(moved.left + 5, moved.top, 79, 24);
  RECT corner = ScreenRectOf(dialog);
  // Right and bottom are exclusive, so 80 and 25 mean that the last column and row are just
  // reached.
  EXPECT_EQ(corner.right, 80) << "stopped at the screen's edge";
  EXPECT_EQ(corner.bottom, 25);
  EXPECT_NE(ScreenLines()[size_t(corner.top)].find("Find"), std::string::npos)
      << "drawn where it went";
  EXPECT_EQ(corner.bottom - corner.top, height);
}

TEST_F(FindDialogTest, TheSystemMenusMoveTakesTheArrowsUntilEnterAndEscPutsItBack) {
  HWND dialog = OpenDialog(false, 0);
  ASSERT_NE(dialog, 0);
  HMENU menu = GetSystemMenu(dialog, FALSE);
  ASSERT_EQ(GetMenuItemCount(menu), 2);
  char item[64];
  GetMenuString(menu, 0, item, sizeof item, MF_BYPOSITION);
  EXPECT_STREQ(item, "&Move");
  GetMenuString(menu, 1, item, sizeof item, MF_BYPOSITION);
  EXPECT_STREQ(item, "&Close\tAlt+F4");

  RECT start = ScreenRectOf(dialog);
  PressKey(KeySpace, ModAlt);
  ASSERT_TRUE(MenuOpen());
  PressKey('M');
  EXPECT_FALSE(MenuOpen());
  // Three steps right and one left make 2 columns, two steps down make 2 rows.
  for (uint16_t key : {KeyRight, KeyRight, KeyRight, KeyDown, KeyDown, KeyLeft})
    PressKey(key);
  RECT during = ScreenRectOf(dialog);
  EXPECT_EQ(during.left, start.left + 2);
  EXPECT_EQ(during.top, start.top + 2);
  // The field has the focus but the move is still on, so the letter must not arrive there.
  TypeText("x");
  EXPECT_EQ(ControlText(FindWhatField), "") << "the keys move the dialog and type nothing";
  PressKey(KeyEnter);
  EXPECT_TRUE(notifications_.empty()) << "Enter ended the move and pressed no button";
  EXPECT_EQ(ScreenRectOf(dialog).left, start.left + 2);

  PressKey(KeySpace, ModAlt);
  PressKey('M');
  PressKey(KeyUp);
  PressKey(KeyUp);
  PressKey(KeyEscape);
  // Esc undoes the second move alone. The first was confirmed with Enter, so the dialog returns to
  // two rows below its very first place.
  EXPECT_EQ(ScreenRectOf(dialog).top, start.top + 2) << "Esc puts it back where the move began";
  EXPECT_TRUE(IsWindow(dialog)) << "Esc ended the move, not the dialog";

  PressKey(KeySpace, ModAlt);
  PressKey('C');
  EXPECT_FALSE(IsWindow(dialog));
  // Closing from the menu notifies the owner just as Cancel does, and just once.
  ASSERT_EQ(notifications_.size(), 1u);
  EXPECT_EQ(notifications_[0].commands, FR_DIALOGTERM);
}

TEST_F(FindDialogTest, AfterAResizeEveryWindowIsInsideTheScreenAndTheDialogGoesBack) {
  HWND dialog = OpenDialog(false, 0);
  ASSERT_NE(dialog, 0);
  RECT placed = ScreenRectOf(dialog);
  auto inside = [](const RECT &rect, int width, int height) {
    return rect.left >= 0 && rect.top >= 0 && rect.right <= width && rect.bottom <= height;
  };
  // Shrinks in two steps and ends at the size the positions were first measured on, so that the
  // dialog's return can be compared exactly.
  struct Size {
    int width, height;
  } sizes[] = {{60, 12}, {40, 10}, {80, 25}};
  for (const Size &size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    Resize(size.width, size.height);
    for (HWND window : TopLevelWindows()) {
      RECT rect = ScreenRectOf(window);
      // A window larger than the screen cannot lie inside it. For such a window the test asks that
      // its OK button can still be seen.
      bool fits = rect.right - rect.left <= size.width && rect.bottom - rect.top <= size.height;
      if (fits)
        EXPECT_TRUE(inside(rect, size.width, size.height)) << WindowText(window);
      else
        EXPECT_TRUE(inside(ScreenRectOf(DialogItem(window, IDOK)), size.width, size.height))
            << "too big: its default button on the screen";
    }
  }
  // Being pushed inside a small screen must not replace the remembered place, or the dialog would
  // stay where the smallest screen forced it.
  RECT back = ScreenRectOf(dialog);
  EXPECT_EQ(back.left, placed.left);
  EXPECT_EQ(back.top, placed.top) << "not left over the caption and the menu bar";
  std::vector<std::string> screen = ScreenLines();
  // Row 0 is the main window's caption and row 1 its menu bar; both must be drawn again after the
  // dialog has moved over the screen.
  EXPECT_NE(screen[0].find("Tester"), std::string::npos) << screen[0];
  EXPECT_EQ(screen[1].find("File"), 2u) << screen[1];
}

// ------------------------------------------------------------ font dialog

class FontDialogTest : public ::testing::Test {
 protected:
  // Starts from a stock font, so font_ is completely filled before CF_INITTOLOGFONTSTRUCT tells
  // the dialog to begin with it. The dialog also writes its result there, through lpLogFont.
  void SetUp() override {
    ASSERT_TRUE(StartProgram(""));
    GetObject(GetStockObject(OEM_FIXED_FONT), sizeof font_, &font_);
    std::memset(&record_, 0, sizeof record_);
    record_.lStructSize = 46;
    record_.hwndOwner = Program.mainWindow;
    record_.lpLogFont = &font_;
    record_.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
  }
  // Waits for the dialog to close, so the font answer has to be queued beforehand.
  BOOL Choose() {
    BOOL chosen = FALSE;
    InProgram([&] { chosen = ChooseFont(&record_); });
    return chosen;
  }

  LOGFONT font_;
  CHOOSEFONT record_;
};

TEST_F(FontDialogTest, OkWritesTheWholeLogFontOfTheChoice) {
  FontChoice choice;
  choice.face = "Courier";
  choice.style = "Bold";
  choice.points = 12;
  choice.underline = true;
  AnswerNextFontDialog(choice);
  ASSERT_TRUE(Choose());
  std::vector<FontDialogView> seen = FontDialogsSeen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].face, "Terminal") << "the dialog starts from the given LOGFONT";
  EXPECT_EQ(seen[0].style, "Regular");
  EXPECT_EQ(seen[0].size, "9");
  EXPECT_TRUE(seen[0].effectsShown);
  EXPECT_STREQ(font_.lfFaceName, "Courier");
  EXPECT_EQ(font_.lfWeight, FW_BOLD);
  EXPECT_EQ(font_.lfItalic, 0);
  EXPECT_EQ(font_.lfUnderline, 1);
  EXPECT_EQ(font_.lfStrikeOut, 0);
  EXPECT_EQ(font_.lfCharSet, ANSI_CHARSET);
  // 12 points are 16 pixels at 96 dots an inch: 12 * 96 / 72.
  EXPECT_EQ(font_.lfHeight, 16);
  // Counted in tenths of a point, so 12 points give 120.
  EXPECT_EQ(record_.iPointSize, 120);

  // The second choice turns underline off and strikeout on and changes the face, so fields left
  // over from the first choice would be noticed.
  AnswerNextFontDialog(FontChoice{"Terminal", "Italic", 12, false, true, ""});
  ASSERT_TRUE(Choose());
  EXPECT_EQ(FontDialogsSeen()[1].face, "Courier") << "the next dialog starts from the last choice";
  EXPECT_EQ(FontDialogsSeen()[1].style, "Bold");
  EXPECT_EQ(FontDialogsSeen()[1].size, "12");
  EXPECT_TRUE(FontDialogsSeen()[1].underline);
  EXPECT_STREQ(font_.lfFaceName, "Terminal");
  // The character set follows the face: ANSI for Courier above, OEM for Terminal here.
  EXPECT_EQ(font_.lfCharSet, OEM_CHARSET);
  EXPECT_EQ(font_.lfItalic, 1);
  EXPECT_EQ(font_.lfUnderline, 0);
  EXPECT_EQ(font_.lfStrikeOut, 1);
}

TEST_F(FontDialogTest, CancelChangesNothing) {
  LOGFONT before = font_;
  CancelNextFontDialog();
  EXPECT_FALSE(Choose());
  // Compares all bytes of the structure, those after the end of the face name included, so a
  // dialog that rewrote equal values differently would fail too.
  EXPECT_EQ(std::memcmp(&before, &font_, sizeof font_), 0);
}

TEST_F(FontDialogTest, TheEffectsGroupOnlyWithCfEffects) {
  // Replaces the flags from SetUp and leaves out CF_EFFECTS alone, so the missing group can have
  // no other cause.
  record_.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
  CancelNextFontDialog();
  Choose();
  ASSERT_EQ(FontDialogsSeen().size(), 1u);
  EXPECT_FALSE(FontDialogsSeen()[0].effectsShown);
}

}  // namespace
