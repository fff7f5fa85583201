// Document files: the state table of the file commands row by row, the
// save-changes prompt of New and Open, loading and saving byte for byte,
// and the refusals.
#include "editor_test_support.h"

#include "commdlg.h"
#include "commdlg_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace {

// Another program that holds a file open for writing, with the lock that
// write access takes, until it is let go.
class OtherProgramWriting {
 public:
  explicit OtherProgramWriting(const std::string &path)
  {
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
  ~OtherProgramWriting()
  {
    close(release_);
    int status = 0;
    waitpid(child_, &status, 0);
  }

 private:
  pid_t child_ = -1;
  int release_ = -1;
};

void ExpectOnlyBox(size_t from, const std::string &text, HWND owner)
{
  BoxRecord box = OnlyBoxSince(from);
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.caption, PRODUCT);
  EXPECT_EQ(box.flags, WARNING_FLAGS);
  EXPECT_EQ(box.owner, owner);
}

// Answers the open box with `button` after checking it is the save question.
void AnswerSaveQuestion(int button, const std::string &name = "doc.txt")
{
  ExpectOpenBox("Save current changes in " + name + "?", QUESTION_FLAGS, MainWindow());
  ASSERT_TRUE(PressButton(button));
}

}  // namespace

// ------------------------------------------------------- the state table

class FileTest : public EditorTest {
 public:
  std::string doc_;
  void StartOnDoc() { doc_ = StartWith("alpha"); }
  void Modify()
  {
    PlaceCaret(5);
    TypeText(" beta");
  }
};

namespace {

struct StateRow {
  const char *name;
  // Brings the document into the row's state; the document is doc.txt
  // holding "alpha" unless the row starts otherwise.
  std::function<void(FileTest &)> act;
  std::string caption;
  std::string text;
  bool modified;
};

std::ostream &operator<<(std::ostream &out, const StateRow &row) { return out << row.name; }

class StateTableTest : public FileTest, public ::testing::WithParamInterface<StateRow> {};

const StateRow STATE_ROWS[] = {
    {"StartWithoutCommandLine", [](FileTest &t) { t.Start(); }, "Decimon", "", false},
    {"StartFileLoaded", [](FileTest &t) { t.StartOnDoc(); }, "Decimon - doc.txt", "alpha", false},
    {"StartLoadFailed",
     [](FileTest &t) {
       std::string missing = t.PathOf("missing.txt");
       t.Start(missing);
       ExpectOnlyBox(0, "Error opening file", 0);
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
       t.StartOnDoc();
       t.Modify();
       ChooseMenuItem("File", "Open...");
       AnswerSaveQuestion(IDNO);
       ChooseFileInDialog(t.PathOf("missing.txt"));
       // The dialog asks whether to create it; agreeing returns the name.
       AnswerOpenBox(IDYES);
       size_t boxes = MessageBoxes().size();
       ExpectOpenBox("Error opening file", WARNING_FLAGS, 0);
       AnswerOpenBox(IDOK);
       EXPECT_EQ(MessageBoxes().size(), boxes);
       EXPECT_FALSE(PathExists(t.PathOf("missing.txt")));
     },
     "Decimon", "alpha beta", false},
    {"OpenCancelled",
     [](FileTest &t) {
       t.StartOnDoc();
       t.Modify();
       ChooseMenuItem("File", "Open...");
       AnswerSaveQuestion(IDNO);
       CancelFileDialog();
     },
     "Decimon - doc.txt", "alpha beta", false},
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
       ExpectOnlyBox(0, "Could not write file", MainWindow());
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
       ExpectOpenBox("Could not write file", WARNING_FLAGS, MainWindow());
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

TEST_P(StateTableTest, EventLeavesTheDocumentInItsState)
{
  const StateRow &row = GetParam();
  row.act(*this);
  ASSERT_FALSE(ProgramExited());
  EXPECT_EQ(Caption(), row.caption);
  EXPECT_EQ(EditText(), row.text);
  EXPECT_EQ(ExitAsksToSave(), row.modified);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StateTableTest, ::testing::ValuesIn(STATE_ROWS),
    [](const ::testing::TestParamInfo<StateRow> &info) { return std::string(info.param.name); });

// -------------------------------------------- the prompt of New and Open

TEST_F(FileTest, NewAndOpenAskNothingWhileUnmodified)
{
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

TEST_F(FileTest, YesToTheQuestionSavesBeforeNew)
{
  StartOnDoc();
  Modify();
  ChooseMenuItem("File", "New");
  AnswerSaveQuestion(IDYES);
  EXPECT_EQ(ReadWholeFile(doc_), "alpha beta");
  EXPECT_EQ(EditText(), "");
  EXPECT_EQ(Caption(), "Decimon");
}

TEST_F(FileTest, YesToTheQuestionSavesBeforeOpen)
{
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

TEST_F(FileTest, YesWithTheSaveFailingGivesUpOpen)
{
  StartOnDoc();
  Modify();
  OtherProgramWriting other(doc_);
  ChooseMenuItem("File", "Open...");
  AnswerSaveQuestion(IDYES);
  ExpectOpenBox("Could not write file", WARNING_FLAGS, MainWindow());
  AnswerOpenBox(IDOK);
  // No Open dialog follows.
  EXPECT_EQ(TopLevelWindows().size(), 1u);
  EXPECT_EQ(EditText(), "alpha beta");
}

TEST_F(FileTest, YesWithTheSaveFailingKeepsTheWindowOpen)
{
  Start();
  TypeText("untitled text");
  ChooseMenuItem("File", "Exit");
  AnswerSaveQuestion(IDYES, "(untitled)");
  CancelFileDialog();
  EXPECT_FALSE(ProgramExited());
  EXPECT_EQ(EditText(), "untitled text");
}

// ------------------------------------------------------ loading and saving

TEST_F(FileTest, FileOfTheLimitLoadsAndOneByteMoreIsRefused)
{
  std::string limit(MAX_TEXT, 'q');
  std::string longer = MakeFile("long.txt", limit + "q");
  StartWith(limit, "limit.txt");
  EXPECT_EQ(EditText(), limit);
  EXPECT_TRUE(MessageBoxes().empty());
  ChooseMenuItem("File", "Open...");
  ChooseFileInDialog(longer);
  ExpectOnlyBox(0, "File too long (32000 bytes max)", 0);
  AnswerOpenBox(IDOK);
  EXPECT_EQ(EditText(), limit);
  EXPECT_EQ(Caption(), "Decimon");
}

TEST_F(FileTest, TooLongFileOnTheCommandLineIsNeverOverwritten)
{
  std::string contents(MAX_TEXT + 1, 'q');
  std::string path = MakeFile("long.txt", contents);
  Start(path);
  ExpectOnlyBox(0, "File too long (32000 bytes max)", 0);
  AnswerOpenBox(IDOK);
  EXPECT_EQ(Caption(), "Decimon");
  TypeText("short");
  // Untitled now: Save asks for a name instead of replacing long.txt.
  ChooseMenuItem("File", "Save");
  CancelFileDialog();
  EXPECT_EQ(ReadWholeFile(path), contents);
}

TEST_F(FileTest, FileHeldByAnotherProgramIsRefusedAtStart)
{
  std::string path = MakeFile("held.txt", "held text");
  OtherProgramWriting other(path);
  Start(path);
  ExpectOnlyBox(0, "Error opening file", 0);
  AnswerOpenBox(IDOK);
  EXPECT_EQ(EditText(), "");
  // The file exists, so its name is not kept for a later Save.
  EXPECT_EQ(Caption(), "Decimon");
}

TEST_F(FileTest, FileHeldByAnotherProgramIsRefusedByOpen)
{
  std::string path = MakeFile("held.txt", "held text");
  StartOnDoc();
  OtherProgramWriting other(path);
  ChooseMenuItem("File", "Open...");
  ChooseFileInDialog(path);
  ExpectOnlyBox(0, "Error opening file", 0);
  AnswerOpenBox(IDOK);
  EXPECT_EQ(EditText(), "alpha");
  EXPECT_EQ(Caption(), "Decimon");
}

TEST_F(FileTest, EmptyFileLoadsAsAnEmptyText)
{
  StartWith("", "empty.txt");
  EXPECT_EQ(EditText(), "");
  EXPECT_EQ(Caption(), "Decimon - empty.txt");
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(FileTest, FileWithAZeroByteLoadsUpToIt)
{
  StartWith(std::string("before\0after", 12), "zero.txt");
  EXPECT_EQ(EditText(), "before");
}

TEST_F(FileTest, SaveWritesTheTextByteForByteAndCutsALongerFile)
{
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

TEST_F(FileTest, SavingAnEmptyTextLeavesAnEmptyFile)
{
  std::string path = StartWith("x");
  SelectRange(0, 1);
  ChooseMenuItem("Edit", "Delete");
  ChooseMenuItem("File", "Save");
  EXPECT_EQ(ReadWholeFile(path), "");
  EXPECT_TRUE(PathExists(path));
}

TEST_F(FileTest, SaveIntoAHeldFileLeavesItUnchanged)
{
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

TEST_F(FileTest, RelativeNameOnTheCommandLineStaysInItsDirectory)
{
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

TEST_F(FileTest, NameTooLongForTheDocumentPathIsRefused)
{
  // The full path would pass the 259 characters the document path holds.
  std::string name(259 - folder_.size(), 'n');
  char started[4096];
  ASSERT_NE(getcwd(started, sizeof started), nullptr);
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  Start(name);
  ExpectOnlyBox(0, "Error opening file", 0);
  AnswerOpenBox(IDOK);
  EXPECT_EQ(Caption(), "Decimon");
  ASSERT_EQ(chdir(started), 0);
}

TEST_F(FileTest, NameThatJustFitsTheDocumentPathIsKept)
{
  std::string name(258 - folder_.size(), 'n');
  std::string path = PathOf(name);
  ASSERT_EQ(path.size(), 259u);
  Start(path);
  ExpectOnlyBox(0, "Error opening file", 0);
  AnswerOpenBox(IDOK);
  EXPECT_EQ(Caption(), "Decimon - " + name);
}

TEST_F(FileTest, OpenDialogStartsWithTheDocumentPathAndTheTextFilter)
{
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

TEST_F(FileTest, FileTypeChosenOnceStaysForTheNextDialog)
{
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

TEST_F(FileTest, SaveAsAddsTheTextExtensionAndAsksBeforeReplacing)
{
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

TEST_F(FileTest, NoMemoryForTheFileShowsTheOutOfMemoryBox)
{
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
  EXPECT_EQ(Caption(), "Decimon");
  // The file was closed: another program may write it again.
  {
    OtherProgramWriting writer(other);
  }
}

TEST_F(FileTest, SaveReplacesTheTargetOfALinkAndKeepsThePermissions)
{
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

TEST_F(FileTest, TextTheEditControlCouldNotTakeIsNotTakenForTheFile)
{
  // The loading block is granted, the edit control's buffer for the text
  // is not: the control says so, the old text stays, and the document does
  // not take the name of a file whose text it does not hold.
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
  EXPECT_EQ(Caption(), "Decimon");
  CancelNextFileDialog();
  ChooseMenuItem("File", "Save");
  EXPECT_EQ(FileDialogsSeen().size(), 1u) << "Save must ask for a name";
  EXPECT_EQ(ReadWholeFile(other), "other text");
}
