// Document files: the state table of the file commands row by row, the
// save-changes prompt of New and Open, loading and saving byte for byte,
// and the refusals.
#include "editor_test_support.h"

#include "commdlg.h"
#include "commdlg_script.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>

namespace {

// Another program that holds a file open for writing, with the lock that
// write access takes, until it is let go.
class OtherProgramWriting {
 public:
  explicit OtherProgramWriting(const std::string &path) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) {
      ADD_FAILURE() << "no pipes";
      return;
    }
    child_ = fork();
    if (child_ == 0) {
      close(ready[0]);
      close(release[1]);
      int file = open(path.c_str(), O_RDWR);
      struct flock lock = {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      char held = (file >= 0 && fcntl(file, F_OFD_SETLK, &lock) == 0) ? 1 : 0;
      ssize_t told = write(ready[1], &held, 1);
      char ignored;
      ssize_t released = read(release[0], &ignored, 1);
      _exit(told == 1 && released >= 0 ? 0 : 1);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char held = 0;
    EXPECT_EQ(read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 1) << "the other program could not lock " << path;
    close(ready[0]);
  }
  ~OtherProgramWriting() {
    close(release_);
    int status = 0;
    waitpid(child_, &status, 0);
  }

 private:
  pid_t child_ = -1;
  // Write end of the release pipe. No byte is written to it; closing it is the signal.
  int release_ = -1;
};

// The box of a file that did not open: its name and why.
std::string OpeningError(const std::string &path, const std::string &reason) {
  return "Error opening file " + path + ": " + reason;
}

// The box of a save that failed: the file's name and the failing call's
// reason.
std::string WritingError(const std::string &path, const std::string &reason) {
  return "Could not write file " + path + ": " + reason;
}

// The box of a file that was read but cannot be the document.
std::string RefusedLoadBox(const std::string &why, const std::string &path) {
  return why + ": " + path;
}

const char NEW_NAME_REASON[] = "No such file or directory. Save will create it.";
const char HELD_REASON[] = "In use by another program";
const char NOT_A_FILE_REASON[] = "Not a regular file";
const char TOO_LONG[] = "File too long (32000 bytes max)";

void ExpectOnlyBox(size_t from, const std::string &text, HWND owner) {
  BoxRecord box = OnlyBoxSince(from);
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.caption, PRODUCT);
  EXPECT_EQ(box.flags, WARNING_FLAGS);
  EXPECT_EQ(box.owner, owner);
}

// Answers the open box with `button` after checking it is the save question.
void AnswerSaveQuestion(int button, const std::string &name = "doc.txt") {
  ExpectOpenBox("Save current changes in " + name + "?", QUESTION_FLAGS, MainWindow());
  ASSERT_TRUE(PressButton(button));
}

}  // namespace

// ------------------------------------------------------- the state table

class FileTest : public EditorTest {
 public:
  std::string doc_;
  void StartOnDoc() { doc_ = StartWith("alpha"); }
  void Modify() {
    PlaceCaret(5);
    TypeText(" beta");
  }
};

namespace {

// One event and the state it must leave behind. The act starts the program as well, and has to end
// with the program running and no box or dialog open, since the test goes on to read the caption
// and choose Exit.
struct StateRow {
  const char *name;
  // Brings the document into the row's state; the document is doc.txt
  // holding "alpha" unless the row starts otherwise.
  std::function<void(FileTest &)> act;
  std::string caption;
  std::string text;
  // Seen from outside: true when File > Exit asks to save.
  bool modified;
};

std::ostream &operator<<(std::ostream &out, const StateRow &row) {
  return out << row.name;
}

class StateTableTest : public FileTest, public ::testing::WithParamInterface<StateRow> {};

const StateRow STATE_ROWS[] = {
    {"StartWithoutCommandLine", [](FileTest &t) { t.Start(); }, "Decimon", "", false},
    {"StartFileLoaded", [](FileTest &t) { t.StartOnDoc(); }, "Decimon - doc.txt", "alpha", false},
    {"StartLoadFailed",
     [](FileTest &t) {
       std::string missing = t.PathOf("missing.txt");
       t.Start(missing);
       ExpectOnlyBox(0, OpeningError(missing, NEW_NAME_REASON), 0);
       AnswerOpenBox(IDOK);
       // The name is kept: Save creates the file, without a dialog.
       TypeText("new text");
       ChooseMenuItem("File", "Save");
       EXPECT_EQ(ReadWholeFile(missing), "new text");
       EXPECT_EQ(MessageBoxes().size(), 1u);
       SelectRange(0, 8);
       ChooseMenuItem("Edit", "Delete");
       ChooseMenuItem("File", "Save");
       EXPECT_EQ(ReadWholeFile(missing), "");
     },
     "Decimon - missing.txt", "", false},
    {"New",
     [](FileTest &t) {
       t.StartOnDoc();
       t.Modify();
       ChooseMenuItem("File", "New");
       AnswerSaveQuestion(IDNO);
       EXPECT_EQ(ReadWholeFile(t.doc_), "alpha");
     },
     "Decimon", "", false},
    {"OpenFileLoaded",
     [](FileTest &t) {
       std::string other = t.MakeFile("other.txt", "other text");
       t.StartOnDoc();
       ChooseMenuItem("File", "Open...");
       ChooseFileInDialog(other);
       EXPECT_TRUE(MessageBoxes().empty());
     },
     "Decimon - other.txt", "other text", false},
    {"OpenLoadFailed",
     [](FileTest &t) {
       std::string held = t.MakeFile("held.txt", "held text");
       t.StartOnDoc();
       t.Modify();
       ChooseMenuItem("File", "Open...");
       AnswerSaveQuestion(IDNO);
       OtherProgramWriting other(held);
       ChooseFileInDialog(held);
       ExpectOnlyBox(1, OpeningError(held, HELD_REASON), 0);
       AnswerOpenBox(IDOK);
     },
     "Decimon - doc.txt", "alpha beta", true},
    {"OpenOfANewFileAgreed",
     [](FileTest &t) {
       t.StartOnDoc();
       t.Modify();
       ChooseMenuItem("File", "Open...");
       AnswerSaveQuestion(IDNO);
       ChooseFileInDialog(t.PathOf("missing.txt"));
       // The dialog asks whether to create it; agreeing returns the name,
       // and nothing is created before the first Save.
       BoxRecord question;
       ASSERT_TRUE(OpenMessageBox(&question));
       EXPECT_EQ(question.text,
                 t.PathOf("missing.txt") + "\nThis file does not exist.\nCreate the file?");
       AnswerOpenBox(IDYES);
       EXPECT_EQ(MessageBoxes().size(), 2u);
       EXPECT_FALSE(PathExists(t.PathOf("missing.txt")));
     },
     "Decimon - missing.txt", "", false},
    {"OpenCancelled",
     [](FileTest &t) {
       t.StartOnDoc();
       t.Modify();
       ChooseMenuItem("File", "Open...");
       AnswerSaveQuestion(IDNO);
       CancelFileDialog();
     },
     "Decimon - doc.txt", "alpha beta", true},
    {"SaveWritten",
     [](FileTest &t) {
       t.StartOnDoc();
       t.Modify();
       ChooseMenuItem("File", "Save");
       EXPECT_EQ(ReadWholeFile(t.doc_), "alpha beta");
       EXPECT_TRUE(MessageBoxes().empty());
     },
     "Decimon - doc.txt", "alpha beta", false},
    {"SaveFailed",
     [](FileTest &t) {
       t.StartOnDoc();
       t.Modify();
       OtherProgramWriting other(t.doc_);
       ChooseMenuItem("File", "Save");
       ExpectOnlyBox(0, WritingError(t.doc_, HELD_REASON), MainWindow());
       AnswerOpenBox(IDOK);
       EXPECT_EQ(ReadWholeFile(t.doc_), "alpha");
     },
     "Decimon - doc.txt", "alpha beta", true},
    {"SaveAsWritten",
     [](FileTest &t) {
       t.StartOnDoc();
       t.Modify();
       ChooseMenuItem("File", "Save As...");
       ChooseFileInDialog(t.PathOf("copy.txt"));
       EXPECT_EQ(ReadWholeFile(t.PathOf("copy.txt")), "alpha beta");
       EXPECT_EQ(ReadWholeFile(t.doc_), "alpha");
       // Save now writes to the new name.
       PlaceCaret(0);
       TypeText(">");
       ChooseMenuItem("File", "Save");
       EXPECT_EQ(ReadWholeFile(t.PathOf("copy.txt")), ">alpha beta");
       SelectRange(0, 1);
       ChooseMenuItem("Edit", "Delete");
       ChooseMenuItem("File", "Save");
     },
     "Decimon - copy.txt", "alpha beta", false},
    {"SaveAsChosenWriteFailed",
     [](FileTest &t) {
       t.StartOnDoc();
       t.Modify();
       ChooseMenuItem("File", "Save As...");
       // Nobody, not even the administrator, creates files in /proc.
       ChooseFileInDialog("/proc/decimon-unwritable.txt");
       // Whatever the system gives as its reason, the box tells it after the name.
       BoxRecord box;
       ASSERT_TRUE(OpenMessageBox(&box));
       std::string told = WritingError("/proc/decimon-unwritable.txt", "");
       EXPECT_EQ(box.text.substr(0, told.size()), told);
       EXPECT_GT(box.text.size(), told.size()) << "no reason given";
       EXPECT_EQ(box.owner, MainWindow());
       // The caption shows the new name while the box is open.
       EXPECT_EQ(Caption(), "Decimon - decimon-unwritable.txt");
       AnswerOpenBox(IDOK);
     },
     "Decimon - decimon-unwritable.txt", "alpha beta", true},
    {"SaveAsCancelled",
     [](FileTest &t) {
       t.StartOnDoc();
       t.Modify();
       ChooseMenuItem("File", "Save As...");
       CancelFileDialog();
       EXPECT_TRUE(MessageBoxes().empty());
       EXPECT_EQ(ReadWholeFile(t.doc_), "alpha");
     },
     "Decimon - doc.txt", "alpha beta", true},
    {"PromptCancelled",
     [](FileTest &t) {
       t.StartOnDoc();
       t.Modify();
       ChooseMenuItem("File", "New");
       AnswerSaveQuestion(IDCANCEL);
       ChooseMenuItem("File", "Open...");
       AnswerSaveQuestion(IDCANCEL);
       EXPECT_EQ(TopLevelWindows().size(), 1u) << "no dialog after Cancel";
     },
     "Decimon - doc.txt", "alpha beta", true},
    {"PromptYesWithTheSaveFailing",
     [](FileTest &t) {
       t.Start();
       TypeText("untitled text");
       ChooseMenuItem("File", "New");
       AnswerSaveQuestion(IDYES, "(untitled)");
       // Save of an untitled document is Save As; cancelling it gives up New.
       CancelFileDialog();
     },
     "Decimon", "untitled text", true},
};

}  // namespace

TEST_P(StateTableTest, EventLeavesTheDocumentInItsState) {
  const StateRow &row = GetParam();
  row.act(*this);
  ASSERT_FALSE(ProgramExited());
  EXPECT_EQ(Caption(), row.caption);
  EXPECT_EQ(EditText(), row.text);
  EXPECT_EQ(ExitAsksToSave(), row.modified);
}

INSTANTIATE_TEST_SUITE_P(Rows, StateTableTest, ::testing::ValuesIn(STATE_ROWS),
                         [](const ::testing::TestParamInfo<StateRow> &row) {
                           return std::string(row.param.name);
                         });

// -------------------------------------------- the prompt of New and Open

TEST_F(FileTest, NewAndOpenAskNothingWhileUnmodified) {
  std::string other = MakeFile("other.txt", "other");
  StartOnDoc();
  ChooseMenuItem("File", "New");
  EXPECT_EQ(EditText(), "");
  ChooseMenuItem("File", "Open...");
  EXPECT_TRUE(MessageBoxes().empty());
  ChooseFileInDialog(other);
  EXPECT_EQ(EditText(), "other");
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(FileTest, YesToTheQuestionSavesBeforeNew) {
  StartOnDoc();
  Modify();
  ChooseMenuItem("File", "New");
  AnswerSaveQuestion(IDYES);
  EXPECT_EQ(ReadWholeFile(doc_), "alpha beta");
  EXPECT_EQ(EditText(), "");
  EXPECT_EQ(Caption(), "Decimon");
}

TEST_F(FileTest, YesToTheQuestionSavesBeforeOpen) {
  std::string other = MakeFile("other.txt", "other");
  StartOnDoc();
  Modify();
  ChooseMenuItem("File", "Open...");
  AnswerSaveQuestion(IDYES);
  EXPECT_EQ(ReadWholeFile(doc_), "alpha beta");
  ChooseFileInDialog(other);
  EXPECT_EQ(EditText(), "other");
  EXPECT_EQ(Caption(), "Decimon - other.txt");
}

TEST_F(FileTest, YesWithTheSaveFailingGivesUpOpen) {
  StartOnDoc();
  Modify();
  OtherProgramWriting other(doc_);
  ChooseMenuItem("File", "Open...");
  AnswerSaveQuestion(IDYES);
  ExpectOpenBox(WritingError(doc_, HELD_REASON), WARNING_FLAGS, MainWindow());
  AnswerOpenBox(IDOK);
  // No Open dialog follows.
  EXPECT_EQ(TopLevelWindows().size(), 1u);
  EXPECT_EQ(EditText(), "alpha beta");
}

TEST_F(FileTest, YesWithTheSaveFailingKeepsTheWindowOpen) {
  Start();
  TypeText("untitled text");
  ChooseMenuItem("File", "Exit");
  AnswerSaveQuestion(IDYES, "(untitled)");
  CancelFileDialog();
  EXPECT_FALSE(ProgramExited());
  EXPECT_EQ(EditText(), "untitled text");
}

// ------------------------------------------------------ loading and saving

TEST_F(FileTest, FileOfTheLimitLoadsAndOneByteMoreIsRefused) {
  std::string limit(32000, 'q');
  std::string longer = MakeFile("long.txt", limit + "q");
  StartWith(limit, "limit.txt");
  EXPECT_EQ(EditText(), limit);
  EXPECT_TRUE(MessageBoxes().empty());
  ChooseMenuItem("File", "Open...");
  ChooseFileInDialog(longer);
  ExpectOnlyBox(0, RefusedLoadBox(TOO_LONG, longer), 0);
  AnswerOpenBox(IDOK);
  EXPECT_EQ(EditText(), limit);
  EXPECT_EQ(Caption(), "Decimon - limit.txt") << "the document is as it was";
}

TEST_F(FileTest, TooLongFileOnTheCommandLineIsNeverOverwritten) {
  std::string contents(32001, 'q');
  std::string path = MakeFile("long.txt", contents);
  Start(path);
  ExpectOnlyBox(0, RefusedLoadBox(TOO_LONG, path), 0);
  AnswerOpenBox(IDOK);
  EXPECT_EQ(Caption(), "Decimon");
  TypeText("short");
  // Untitled now: Save asks for a name instead of replacing long.txt.
  ChooseMenuItem("File", "Save");
  CancelFileDialog();
  EXPECT_EQ(ReadWholeFile(path), contents);
}

TEST_F(FileTest, FileHeldByAnotherProgramIsRefusedAtStart) {
  std::string path = MakeFile("held.txt", "held text");
  OtherProgramWriting other(path);
  Start(path);
  ExpectOnlyBox(0, OpeningError(path, HELD_REASON), 0);
  AnswerOpenBox(IDOK);
  EXPECT_EQ(EditText(), "");
  // The file exists, so its name is not kept for a later Save.
  EXPECT_EQ(Caption(), "Decimon");
}

TEST_F(FileTest, FileHeldByAnotherProgramIsRefusedByOpen) {
  std::string path = MakeFile("held.txt", "held text");
  StartOnDoc();
  OtherProgramWriting other(path);
  ChooseMenuItem("File", "Open...");
  ChooseFileInDialog(path);
  ExpectOnlyBox(0, OpeningError(path, HELD_REASON), 0);
  AnswerOpenBox(IDOK);
  EXPECT_EQ(EditText(), "alpha");
  EXPECT_EQ(Caption(), "Decimon - doc.txt") << "the document is as it was";
}

TEST_F(FileTest, EmptyFileLoadsAsAnEmptyText) {
  StartWith("", "empty.txt");
  EXPECT_EQ(EditText(), "");
  EXPECT_EQ(Caption(), "Decimon - empty.txt");
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(FileTest, NewFileAgreedToInOpenIsCreatedByTheFirstSave) {
  StartOnDoc();
  ChooseMenuItem("File", "Open...");
  ChooseFileInDialog(PathOf("new.txt"));
  AnswerOpenBox(IDYES);
  TypeText("first text");
  ChooseMenuItem("File", "Save");
  EXPECT_EQ(ReadWholeFile(PathOf("new.txt")), "first text");
  EXPECT_EQ(ReadWholeFile(doc_), "alpha");
  EXPECT_EQ(MessageBoxes().size(), 1u) << "Save asks for no name";
  EXPECT_FALSE(ExitAsksToSave());
}

TEST_F(FileTest, SaveWritesTheTextByteForByteAndCutsALongerFile) {
  const std::string bytes = "line one\r\nline two\nno end";
  std::string path = StartWith(bytes);
  MakeFile("doc.txt", bytes + std::string(500, 'z'));
  SelectRange(0, 1);
  TypeText("L");
  ChooseMenuItem("File", "Save");
  // The file grew behind the editor's back: it asks before replacing it.
  AnswerOpenBox(IDYES);
  EXPECT_EQ(ReadWholeFile(path), "Line one\r\nline two\nno end");
}

TEST_F(FileTest, SavingAnEmptyTextLeavesAnEmptyFile) {
  std::string path = StartWith("x");
  SelectRange(0, 1);
  ChooseMenuItem("Edit", "Delete");
  ChooseMenuItem("File", "Save");
  EXPECT_EQ(ReadWholeFile(path), "");
  EXPECT_TRUE(PathExists(path));
}

TEST_F(FileTest, SaveIntoAHeldFileLeavesItUnchanged) {
  std::string path = StartWith("alpha");
  Modify();
  {
    OtherProgramWriting other(path);
    ChooseMenuItem("File", "Save");
    AnswerOpenBox(IDOK);
    EXPECT_EQ(ReadWholeFile(path), "alpha");
  }
  // Once the other program lets go, Save works.
  ChooseMenuItem("File", "Save");
  EXPECT_EQ(ReadWholeFile(path), "alpha beta");
  EXPECT_EQ(MessageBoxes().size(), 1u);
}

TEST_F(FileTest, RelativeNameOnTheCommandLineStaysInItsDirectory) {
  std::string path = MakeFile("doc.txt", "alpha");
  char started[4096];
  ASSERT_NE(getcwd(started, sizeof started), nullptr);
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  Start("doc.txt");
  EXPECT_EQ(Caption(), "Decimon - doc.txt");
  // A file dialog moves the current directory elsewhere.
  std::string elsewhere = PathOf("elsewhere");
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_EQ(chdir(elsewhere.c_str()), 0);
  Modify();
  ChooseMenuItem("File", "Save");
  EXPECT_EQ(ReadWholeFile(path), "alpha beta");
  EXPECT_FALSE(PathExists(elsewhere + "/doc.txt"));
  ASSERT_EQ(chdir(started), 0);
}

TEST_F(FileTest, NameTooLongForTheDocumentPathIsRefused) {
  // The full path would pass the 259 characters the document path holds.
  std::string name(259 - folder_.size(), 'n');
  char started[4096];
  ASSERT_NE(getcwd(started, sizeof started), nullptr);
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  Start(name);
  ExpectOnlyBox(0, OpeningError(name, "File name too long"), 0);
  AnswerOpenBox(IDOK);
  EXPECT_EQ(Caption(), "Decimon");
  ASSERT_EQ(chdir(started), 0);
}

TEST_F(FileTest, NameThatJustFitsTheDocumentPathIsKept) {
  std::string name(258 - folder_.size(), 'n');
  std::string path = PathOf(name);
  ASSERT_EQ(path.size(), 259u);
  Start(path);
  ExpectOnlyBox(0, OpeningError(path, NEW_NAME_REASON), 0);
  AnswerOpenBox(IDOK);
  EXPECT_EQ(Caption(), "Decimon - " + name);
}

TEST_F(FileTest, OpenDialogStartsWithTheDocumentPathAndTheTextFilter) {
  StartOnDoc();
  CancelNextFileDialog();
  ChooseMenuItem("File", "Open...");
  ASSERT_EQ(FileDialogsSeen().size(), 1u);
  FileDialogView view = FileDialogsSeen()[0];
  EXPECT_EQ(view.directory, folder_);
  EXPECT_EQ(view.name, "doc.txt");
  EXPECT_EQ(view.fileType, "Text Files  (*.TXT)");
  EXPECT_TRUE(view.readOnlyShown);
  EXPECT_EQ(view.files, std::vector<std::string>{"doc.txt"});
}

TEST_F(FileTest, FileTypeChosenOnceStaysForTheNextDialog) {
  MakeFile("prices.asc", "asc");
  StartOnDoc();
  FileAnswer answer;
  answer.fileType = "ASCII Files (*.ASC)";
  answer.name = PathOf("prices.asc");
  AnswerNextFileDialog(answer);
  ChooseMenuItem("File", "Open...");
  ASSERT_EQ(EditText(), "asc");
  CancelNextFileDialog();
  ChooseMenuItem("File", "Save As...");
  ASSERT_EQ(FileDialogsSeen().size(), 2u);
  EXPECT_EQ(FileDialogsSeen()[0].fileType, "Text Files  (*.TXT)");
  EXPECT_EQ(FileDialogsSeen()[1].fileType, "ASCII Files (*.ASC)");
  EXPECT_EQ(FileDialogsSeen()[1].files, std::vector<std::string>{"prices.asc"});
}

TEST_F(FileTest, SaveAsAddsTheTextExtensionAndAsksBeforeReplacing) {
  std::string existing = MakeFile("existing.txt", "old");
  StartOnDoc();
  ChooseMenuItem("File", "Save As...");
  ChooseFileInDialog(PathOf("typed"));
  EXPECT_EQ(ReadWholeFile(PathOf("typed.txt")), "alpha");
  EXPECT_EQ(Caption(), "Decimon - typed.txt");

  ChooseMenuItem("File", "Save As...");
  ChooseFileInDialog(existing);
  BoxRecord box;
  ASSERT_TRUE(OpenMessageBox(&box)) << "no question before replacing";
  AnswerOpenBox(IDYES);
  EXPECT_EQ(ReadWholeFile(existing), "alpha");
}

TEST_F(FileTest, NoMemoryForTheFileShowsTheOutOfMemoryBox) {
  std::string other = MakeFile("other.txt", "other text");
  StartOnDoc();
  ChooseMenuItem("File", "Open...");
  ASSERT_TRUE(TypeIntoControl(FileNameField, other));
  FailAllocationsAfter(0);
  ASSERT_TRUE(PressButton(IDOK));
  FailAllocationsAfter(-1);
  ExpectOpenBox(OUT_OF_MEMORY_TEXT, WARNING_FLAGS, 0);
  AnswerOpenBox(IDOK);
  EXPECT_EQ(EditText(), "alpha");
  EXPECT_EQ(Caption(), "Decimon - doc.txt") << "the document is as it was";
  // The file was closed: another program may write it again.
  { OtherProgramWriting writer(other); }
}

TEST_F(FileTest, SaveReplacesTheTargetOfALinkAndKeepsThePermissions) {
  std::string target = MakeFile("target.txt", "alpha");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  std::string link = PathOf("link.txt");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  Start(link);
  ASSERT_EQ(EditText(), "alpha");
  Modify();
  ChooseMenuItem("File", "Save");
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(ReadWholeFile(target), "alpha beta");
  struct stat status = {};
  ASSERT_EQ(lstat(link.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(FileTest, TextTheEditControlCouldNotTakeIsNotTakenForTheFile) {
  // The loading block is granted, the edit control's buffer for the text
  // is not: the control says so, the old text stays, and the document
  // keeps its own name, not that of a file whose text it does not hold.
  std::string other = MakeFile("other.txt", "other text");
  StartOnDoc();
  ChooseMenuItem("File", "Open...");
  ASSERT_TRUE(TypeIntoControl(FileNameField, other));
  FailAllocationsAfter(1);
  ASSERT_TRUE(PressButton(IDOK));
  FailAllocationsAfter(-1);
  ExpectOpenBox("Edit control: EN_ERRSPACE", STOP_FLAGS, MainWindow());
  AnswerOpenBox(IDOK);
  EXPECT_EQ(EditText(), "alpha");
  EXPECT_EQ(Caption(), "Decimon - doc.txt");
  TypeText(">");
  ChooseMenuItem("File", "Save");
  EXPECT_EQ(ReadWholeFile(doc_), ">alpha");
  EXPECT_EQ(ReadWholeFile(other), "other text");
}

// ----------------------------------------------------- what a load refuses

namespace {

// A socket bound to `path`; the socket itself is closed, its node stays.
bool MakeSocket(const std::string &path) {
  int socketFile = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (socketFile < 0 || path.size() >= sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  bool bound = bind(socketFile, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  close(socketFile);
  return bound;
}

enum class SpecialKind { Fifo, Socket, Device };

// Makes a node that is no regular file at `path`; false (with the reason in
// `why`) where this system does not let the test make one.
bool MakeSpecialFile(SpecialKind kind, const std::string &path, std::string *why) {
  bool made = false;
  switch (kind) {
    case SpecialKind::Fifo:
      made = mkfifo(path.c_str(), 0600) == 0;
      break;
    case SpecialKind::Socket:
      made = MakeSocket(path);
      break;
    case SpecialKind::Device:
      // A copy of the null device's node; only the administrator may make one.
      made = mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
      break;
  }
  if (!made) {
    *why = std::strerror(errno);
  }
  return made;
}

mode_t NodeType(const std::string &path) {
  struct stat status = {};
  return lstat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

struct RefusedLoad {
  const char *name;
  // Makes the file to load in the test's folder and returns its path; an
  // empty path skips the case (the reason in the second argument).
  std::function<std::string(FileTest &, std::string *)> make;
  std::string box;  // with PATH for the file's path
};

std::ostream &operator<<(std::ostream &out, const RefusedLoad &c) {
  return out << c.name;
}

std::string SpecialFileToLoad(FileTest &t, SpecialKind kind, std::string *why) {
  std::string path = t.PathOf("special.txt");
  return MakeSpecialFile(kind, path, why) ? path : std::string();
}

const RefusedLoad REFUSED_LOADS[] = {
    {"ZeroByte",
     [](FileTest &t, std::string *) {
       return t.MakeFile("zero.txt", std::string("before\0after", 12));
     },
     "File contains a zero byte and cannot be edited: PATH"},
    {"ShortRead",
     [](FileTest &t, std::string *) {
       // Planning the fault before the file is made does no harm: MakeFile writes and does not
       // read, so the fault is still there for the program's load.
       FailNextRead(4);
       return t.MakeFile("cut.txt", "the whole text");
     },
     "Error opening file PATH: The file could not be read whole"},
    {"ReadError",
     [](FileTest &t, std::string *) {
       FailNextRead(-1);
       return t.MakeFile("unreadable.txt", "the whole text");
     },
     "Error opening file PATH: The file could not be read whole"},
    {"Fifo",
     [](FileTest &t, std::string *why) { return SpecialFileToLoad(t, SpecialKind::Fifo, why); },
     "Error opening file PATH: Not a regular file"},
    {"Socket",
     [](FileTest &t, std::string *why) { return SpecialFileToLoad(t, SpecialKind::Socket, why); },
     "Error opening file PATH: Not a regular file"},
    {"DeviceNode",
     [](FileTest &t, std::string *why) { return SpecialFileToLoad(t, SpecialKind::Device, why); },
     "Error opening file PATH: Not a regular file"},
};

enum class LoadWay { CommandLine, OpenDialog };

class RefusedLoadTest : public FileTest,
                        public ::testing::WithParamInterface<std::tuple<RefusedLoad, LoadWay>> {};

}  // namespace

// Whatever is refused, the document is not replaced and does not take the
// name: a later Save cannot put a part of the file, or the old text, in its
// place.
TEST_P(RefusedLoadTest, RefusedFileIsToldAndNeverBecomesTheDocument) {
  const RefusedLoad &c = std::get<0>(GetParam());
  LoadWay way = std::get<1>(GetParam());
  std::string why;
  std::string path;
  if (way == LoadWay::CommandLine) {
    path = c.make(*this, &why);
    if (path.empty()) {
      GTEST_SKIP() << "cannot make the file here: " << why;
    }
    Start(path);
  } else {
    StartOnDoc();
    ChooseMenuItem("File", "Open...");
    // Planned read faults hit the load's read, which comes after the dialog.
    path = c.make(*this, &why);
    if (path.empty()) {
      CancelFileDialog();
      GTEST_SKIP() << "cannot make the file here: " << why;
    }
    ChooseFileInDialog(path);
  }
  // Read only now: the special files must not be opened by the test either.
  std::string contents = NodeType(path) == S_IFREG ? ReadWholeFile(path) : std::string();
  std::string box = c.box;
  size_t named = box.find("PATH");
  if (named != std::string::npos) {
    box.replace(named, 4, path);
  }
  ExpectOnlyBox(0, box, 0);
  AnswerOpenBox(IDOK);
  // Refused at start-up the document is untitled, so Save asks for a name;
  // refused by Open it is the document it was.
  bool atStart = way == LoadWay::CommandLine;
  EXPECT_EQ(EditText(), atStart ? "" : "alpha");
  EXPECT_EQ(Caption(), atStart ? "Decimon" : "Decimon - doc.txt");
  TypeText("typed");
  CancelNextFileDialog();
  ChooseMenuItem("File", "Save");
  EXPECT_EQ(FileDialogsSeen().size(), atStart ? 1u : 0u);
  if (!atStart) {
    EXPECT_EQ(ReadWholeFile(doc_), "typedalpha");
  }
  if (NodeType(path) == S_IFREG) {
    EXPECT_EQ(ReadWholeFile(path), contents) << "the file is as it was";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedLoadTest,
                         ::testing::Combine(::testing::ValuesIn(REFUSED_LOADS),
                                            ::testing::Values(LoadWay::CommandLine,
                                                              LoadWay::OpenDialog)),
                         [](const ::testing::TestParamInfo<std::tuple<RefusedLoad, LoadWay>> &row) {
                           return std::string(std::get<0>(row.param).name) +
                                  (std::get<1>(row.param) == LoadWay::CommandLine
                                       ? "OnTheCommandLine"
                                       : "InTheOpenDialog");
                         });

// -------------------------------------------------- saving onto a special file

namespace {

// One kind of node and the way a save reaches it.
struct SpecialSave {
  const char *name;
  SpecialKind kind;
  bool saveAs;  // Save As names the node; else the document's file became one
};

std::ostream &operator<<(std::ostream &out, const SpecialSave &c) {
  return out << c.name;
}

class SpecialSaveTest : public FileTest, public ::testing::WithParamInterface<SpecialSave> {};

}  // namespace

TEST_P(SpecialSaveTest, SaveOntoANodeThatIsNoFileFailsAndLeavesTheNode) {
  const SpecialSave &c = GetParam();
  StartOnDoc();
  Modify();
  std::string target = c.saveAs ? PathOf("special.txt") : doc_;
  if (!c.saveAs) {
    ASSERT_EQ(unlink(doc_.c_str()), 0);
  }
  std::string why;
  if (!MakeSpecialFile(c.kind, target, &why)) {
    GTEST_SKIP() << "cannot make the node here: " << why;
  }
  mode_t type = NodeType(target);
  if (c.saveAs) {
    ChooseMenuItem("File", "Save As...");
    ChooseFileInDialog(target);
    // The name exists, so the dialog asks before replacing it.
    AnswerOpenBox(IDYES);
  } else {
    ChooseMenuItem("File", "Save");
    // The document's file is not the one loaded any more.
    ExpectOpenBox("The file has changed since it was opened. Overwrite it?",
                  MB_YESNO | MB_ICONQUESTION, MainWindow());
    AnswerOpenBox(IDYES);
  }
  ExpectOpenBox(WritingError(target, NOT_A_FILE_REASON), WARNING_FLAGS, MainWindow());
  AnswerOpenBox(IDOK);
  EXPECT_EQ(NodeType(target), type);
  EXPECT_EQ(Caption(), "Decimon - " + std::string(c.saveAs ? "special.txt" : "doc.txt"));
  EXPECT_TRUE(ExitAsksToSave());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpecialSaveTest,
    ::testing::Values(SpecialSave{"SaveOntoAFifo", SpecialKind::Fifo, false},
                      SpecialSave{"SaveOntoASocket", SpecialKind::Socket, false},
                      SpecialSave{"SaveOntoADeviceNode", SpecialKind::Device, false},
                      SpecialSave{"SaveAsOntoAFifo", SpecialKind::Fifo, true},
                      SpecialSave{"SaveAsOntoASocket", SpecialKind::Socket, true},
                      SpecialSave{"SaveAsOntoADeviceNode", SpecialKind::Device, true}),
    [](const ::testing::TestParamInfo<SpecialSave> &row) { return std::string(row.param.name); });

// --------------------------------------------- a name means what the system opens

namespace {

enum class NameWay { CommandLine, OpenDialog, SaveAsDialog };

class LinkDotDotTest : public FileTest, public ::testing::WithParamInterface<NameWay> {};

}  // namespace

// With link -> a/b, "link/../Q.TXT" is a/Q.TXT to the system; the document
// is that file, and Save writes that file, never the Q.TXT beside the link.
TEST_P(LinkDotDotTest, DotDotAfterALinkNamesTheFileTheSystemOpens) {
  ASSERT_EQ(mkdir(PathOf("a").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(PathOf("a/b").c_str(), 0700), 0);
  ASSERT_EQ(symlink("a/b", PathOf("link").c_str()), 0);
  std::string opened = MakeFile("a/Q.TXT", "the file the system opens");
  std::string beside = MakeFile("Q.TXT", "the file beside the link");
  std::string name = PathOf("link/../Q.TXT");
  switch (GetParam()) {
    case NameWay::CommandLine:
      Start(name);
      break;
    case NameWay::OpenDialog:
      StartOnDoc();
      ChooseMenuItem("File", "Open...");
      ChooseFileInDialog(name);
      break;
    case NameWay::SaveAsDialog:
      StartOnDoc();
      SelectRange(0, 5);
      TypeText("the file the system opens");
      ChooseMenuItem("File", "Save As...");
      ChooseFileInDialog(name);
      AnswerOpenBox(IDYES);  // it exists: replace it
      break;
  }
  ASSERT_EQ(EditText(), "the file the system opens");
  EXPECT_EQ(Caption(), "Decimon - Q.TXT");
  PlaceCaret(0);
  TypeText(">");
  ChooseMenuItem("File", "Save");
  EXPECT_EQ(ReadWholeFile(opened), ">the file the system opens");
  EXPECT_EQ(ReadWholeFile(beside), "the file beside the link");
}

INSTANTIATE_TEST_SUITE_P(Ways, LinkDotDotTest,
                         ::testing::Values(NameWay::CommandLine, NameWay::OpenDialog,
                                           NameWay::SaveAsDialog),
                         [](const ::testing::TestParamInfo<NameWay> &row) {
                           switch (row.param) {
                             case NameWay::CommandLine:
                               return std::string("CommandLine");
                             case NameWay::OpenDialog:
                               return std::string("OpenDialog");
                             case NameWay::SaveAsDialog:
                               break;
                           }
                           return std::string("SaveAsDialog");
                         });

// ------------------------------------------- the Open dialog's Read Only box

TEST_F(FileTest, FileOpenedReadOnlyIsNeverWrittenBySave) {
  std::string other = MakeFile("other.txt", "other text");
  StartOnDoc();
  FileAnswer readOnly;
  readOnly.readOnly = true;
  readOnly.name = other;
  AnswerNextFileDialog(readOnly);
  ChooseMenuItem("File", "Open...");
  ASSERT_EQ(EditText(), "other text");
  TypeText(">");
  // Save asks for a name, starting with the document's own.
  CancelNextFileDialog();
  ChooseMenuItem("File", "Save");
  ASSERT_EQ(FileDialogsSeen().size(), 2u);
  EXPECT_EQ(FileDialogsSeen()[1].caption, "Save As");
  EXPECT_EQ(FileDialogsSeen()[1].name, "other.txt");
  EXPECT_EQ(ReadWholeFile(other), "other text");
  // Saved under another name, the document is written by Save again.
  AnswerNextFileDialog(PathOf("mine.txt"));
  ChooseMenuItem("File", "Save");
  EXPECT_EQ(ReadWholeFile(PathOf("mine.txt")), ">other text");
  TypeText("!");
  ChooseMenuItem("File", "Save");
  EXPECT_EQ(FileDialogsSeen().size(), 3u);
  EXPECT_EQ(ReadWholeFile(PathOf("mine.txt")), EditText());
  EXPECT_EQ(ReadWholeFile(other), "other text");
}

// ------------------------------------- a start-up name that is no file

namespace {

struct NoFileName {
  const char *name;
  std::function<std::string(FileTest &)> make;
  const char *reason;  // in the box
};

std::ostream &operator<<(std::ostream &out, const NoFileName &row) {
  return out << row.name;
}

const NoFileName NO_FILE_NAMES[] = {
    {"Directory",
     [](FileTest &t) {
       std::string path = t.PathOf("folder.txt");
       EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
       return path;
     },
     "Is a directory"},
    {"LoopOfLinks",
     [](FileTest &t) {
       std::string path = t.PathOf("loop.txt");
       // The link points to itself, so following it fails in the system although the name exists.
       EXPECT_EQ(symlink(path.c_str(), path.c_str()), 0);
       return path;
     },
     "Too many levels of symbolic links"},
};

class NoFileNameTest : public FileTest, public ::testing::WithParamInterface<NoFileName> {};

}  // namespace

TEST_P(NoFileNameTest, RefusedStartUpNameLeavesAnUntitledDocument) {
  std::string path = GetParam().make(*this);
  Start(path);
  ExpectOnlyBox(0, OpeningError(path, GetParam().reason), 0);
  AnswerOpenBox(IDOK);
  EXPECT_EQ(Caption(), "Decimon");
  TypeText("typed");
  CancelNextFileDialog();
  ChooseMenuItem("File", "Save");
  EXPECT_EQ(FileDialogsSeen().size(), 1u) << "Save must ask for a name";
}

INSTANTIATE_TEST_SUITE_P(Names, NoFileNameTest, ::testing::ValuesIn(NO_FILE_NAMES),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(FileTest, CtrlSSavesAsFileSaveDoes) {
  StartOnDoc();
  TypeText(">");
  PressKey('S', ModControl);
  EXPECT_EQ(ReadWholeFile(doc_), ">alpha");
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_FALSE(ExitAsksToSave());
}

// ---------------------------------------------- the characters of a document

// A document in UTF-8 is edited as its characters: typed characters go in
// as UTF-8, the caret and Backspace go by character (a wide one, an accent
// with the letter it stands over), Find finds them, and the file holds the
// UTF-8 bytes.
TEST_F(FileTest, AUtf8DocumentIsEditedAndSavedInUtf8) {
  // The dialog's new, empty field takes UTF-8 as the terminal's locale does.
  ASSERT_EQ(setenv("LC_ALL", "C.UTF-8", 1), 0);
  const std::string path = StartWith(
      "n\xC3\xA9"
      "e\n");
  PressKey(KeyEnd);
  TypeText(" \u20AC \u65E5\u672C e\u0301x");
  EXPECT_EQ(EditText(),
            "n\xC3\xA9"
            "e \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC e\xCC\x81x\n");
  int x = 0;
  int y = 0;
  EXPECT_TRUE(FindOnScreen("n\u00E9e \u20AC \u65E5\u672C e\u0301x", &x, &y));
  PressKey(KeyLeft);
  PressKey(KeyBackspace);  // the e with its accent
  PressKey(KeyLeft);
  PressKey(KeyLeft);
  PressKey(KeyBackspace);  // 日
  EXPECT_EQ(EditText(),
            "n\xC3\xA9"
            "e \xE2\x82\xAC \xE6\x9C\xAC x\n");
  ChooseMenuItem("File", "Save");
  EXPECT_EQ(ReadWholeFile(path),
            "n\xC3\xA9"
            "e \xE2\x82\xAC \xE6\x9C\xAC x\n");

  PressKey(KeyHome, ModControl);
  ChooseMenuItem("Search", "Find...");
  ASSERT_TRUE(TypeIntoControl(FindWhatField, "\u20AC \u672C"));
  ASSERT_TRUE(PressButton(IDOK));
  ExpectSelection(5, 12);
  EXPECT_TRUE(MessageBoxes().empty());
}

// A document that is not UTF-8 keeps its bytes: loaded and saved unchanged,
// one byte a character in the font's set (code page 437).
TEST_F(FileTest, ALatin1DocumentIsSavedByteForByte) {
  const std::string latin1 = "Caf\xE9 Ren\xE9\n5/12/93  12,300  52 1/4  51 3/4  52\n";
  const std::string path = StartWith(latin1);
  int x = 0;
  int y = 0;
  EXPECT_TRUE(FindOnScreen("Caf\u0398 Ren\u0398", &x, &y)) << "0xE9 is Θ in code page 437";
  TypeText("x");
  PressKey(KeyBackspace);
  ChooseMenuItem("File", "Save");
  EXPECT_EQ(ReadWholeFile(path), latin1);
  TypeText("\u00E9");
  ChooseMenuItem("File", "Save");
  EXPECT_EQ(ReadWholeFile(path), "\x82" + latin1) << "é is byte 0x82 of code page 437";
  EXPECT_TRUE(MessageBoxes().empty());
}

// A character the document's set has not is never dropped without a word:
// the bell each time, and the first time a box that says why.
TEST_F(FileTest, ACharacterTheDocumentCannotHoldIsRefusedAndTold) {
  const std::string path = StartWith("Caf\xE9\n");
  TypeText("\u20AC");
  BoxRecord box;
  ASSERT_TRUE(OpenMessageBox(&box));
  EXPECT_EQ(
      box.text,
      "The character U+20AC cannot be put into this text. Its bytes are not UTF-8, so it holds "
      "one byte a character in code page 437, which has no such character.");
  EXPECT_EQ(box.caption, "Decimon - doc.txt");
  EXPECT_EQ(box.flags, WARNING_FLAGS);
  AnswerOpenBox(IDOK);
  EXPECT_EQ(BeepsHeard(), 1);
  TypeText("\u20ACa");
  EXPECT_EQ(MessageBoxes().size(), 1u) << "the box is shown once";
  EXPECT_EQ(BeepsHeard(), 2);
  EXPECT_EQ(EditText(), "aCaf\xE9\n");
  ChooseMenuItem("File", "Save");
  EXPECT_EQ(ReadWholeFile(path), "aCaf\xE9\n");
}
