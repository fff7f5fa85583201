// Saving without loss: a full disk leaves the old file as it was and the
// document modified; a file another program changed since it was loaded or
// last saved is overwritten only when the user says so; a save that died
// in the middle of writing in place is told at the next load.
#include "editor_test_support.h"

#include "kernel.h"

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

const char COULD_NOT_WRITE[] = "Could not write file";

// What a save onto a full disk tells: the file and the system's reason.
std::string DiskFullBox(const std::string &path) {
  return std::string(COULD_NOT_WRITE) + " " + path + ": No space left on device";
}
const char CHANGED_ON_DISK[] = "The file has changed since it was opened. Overwrite it?";
constexpr UINT OVERWRITE_QUESTION_FLAGS = MB_YESNO | MB_ICONQUESTION;

enum class Document { Ordinary, HardLinked, InReadOnlyFolder };

int EntriesIn(const std::string &folder) {
  int count = 0;
  DIR *listing = opendir(folder.c_str());
  while (dirent *entry = listing != nullptr ? readdir(listing) : nullptr) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      ++count;
    }
  }
  if (listing != nullptr) {
    closedir(listing);
  }
  return count;
}

// The documents live in a folder `docs` of the test's own, on a small tmpfs
// when the test fills the disk.
class SaveTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    state_ = UseOwnStateDirectory();
    docs_ = PathOf("docs");
    ASSERT_EQ(mkdir(docs_.c_str(), 0755), 0);
  }
  void TearDown() override {
    OverridePermissions(true);
    chmod(docs_.c_str(), 0755);
    if (mounted_) {
      umount2(docs_.c_str(), MNT_DETACH);
    }
    EditorTest::TearDown();
  }
  bool MountSmallFileSystem() {
    mounted_ = mount("tmpfs", docs_.c_str(), "tmpfs", 0, "size=65536,mode=0755") == 0;
    return mounted_;
  }
  std::string Place(Document document, const std::string &bytes) {
    std::string path = docs_ + "/doc.txt";
    WriteWholeFile(path, bytes);
    if (document == Document::HardLinked) {
      EXPECT_EQ(link(path.c_str(), (docs_ + "/other-name.txt").c_str()), 0);
    }
    return path;
  }
  // The folder becomes one the program cannot write, root or not.
  void LockFolder(Document document) {
    if (document == Document::InReadOnlyFolder) {
      ASSERT_EQ(chmod(docs_.c_str(), 0555), 0);
      OverridePermissions(false);
    }
  }

  std::string docs_;
  std::string state_;
  bool mounted_ = false;
};

struct FullDiskRow {
  const char *name;
  Document document;
};

std::ostream &operator<<(std::ostream &out, const FullDiskRow &row) {
  return out << row.name;
}

class FullDiskTest : public SaveTest, public ::testing::WithParamInterface<FullDiskRow> {};

// One row a way the file is replaced: a new file renamed over it, or in
// place for a file with a second name or in a folder nobody may write.
const FullDiskRow FULL_DISK_ROWS[] = {
    {"Ordinary", Document::Ordinary},
    {"HardLinked", Document::HardLinked},
    {"InReadOnlyFolder", Document::InReadOnlyFolder},
};

TEST_P(FullDiskTest, FailedSaveLeavesTheOldFileAndTheDocumentModified) {
  if (!MountSmallFileSystem()) {
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root): " << std::strerror(errno);
  }
  const std::string old = "the old text\n";
  std::string path = Place(GetParam().document, old);
  // The disk is full to its last block.
  WriteWholeFile(docs_ + "/filler", std::string(65536, 'f'));
  int entries = EntriesIn(docs_);
  LockFolder(GetParam().document);
  Start(path);
  Paste(std::string(20000, 'n'));
  size_t boxes = MessageBoxes().size();
  ChooseMenuItem("File", "Save");
  ExpectOpenBox(DiskFullBox(path), WARNING_FLAGS, MainWindow());
  AnswerOpenBox(IDOK);
  EXPECT_EQ(MessageBoxes().size(), boxes + 1);
  EXPECT_EQ(ReadWholeFile(path), old);
  EXPECT_EQ(EntriesIn(docs_), entries) << "no temporary and no copy left";
  EXPECT_EQ(EntriesIn(state_), 0);
  EXPECT_TRUE(ExitAsksToSave()) << "the document is still modified";
}

// The new file of Save As appears only complete: on a full disk there is
// none, not an empty one.
TEST_F(SaveTest, SaveAsOnAFullDiskLeavesNoNewFile) {
  if (!MountSmallFileSystem()) {
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root): " << std::strerror(errno);
  }
  WriteWholeFile(docs_ + "/filler", std::string(65536, 'f'));
  Start();
  Paste(std::string(20000, 'n'));
  ChooseMenuItem("File", "Save As...");
  ChooseFileInDialog(docs_ + "/new.txt");
  ExpectOpenBox(DiskFullBox(docs_ + "/new.txt"), WARNING_FLAGS, MainWindow());
  AnswerOpenBox(IDOK);
  EXPECT_FALSE(PathExists(docs_ + "/new.txt"));
  EXPECT_EQ(EntriesIn(docs_), 1) << "nothing but the filler";
  EXPECT_TRUE(ExitAsksToSave());
}

// Where the file system has no nameless files, each file is written under
// a working name first: a save leaves nothing beside the document, and a
// Save As that fails on a full disk leaves no file, empty or not.
TEST_F(SaveTest, WithoutNamelessFilesSavesLeaveNothingBesideTheDocument) {
  std::string why;
  if (!MountExt2Image(PathOf("ext2.img"), docs_, &why)) {
    GTEST_SKIP() << why;
  }
  mounted_ = true;
  Start();
  TypeText("first");
  ChooseMenuItem("File", "Save As...");
  ChooseFileInDialog(docs_ + "/new.txt");
  TypeText(" second");
  ChooseMenuItem("File", "Save");
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(ReadWholeFile(docs_ + "/new.txt"), "first second");
  EXPECT_EQ(EntriesIn(docs_), 1) << "nothing beside the document";

  // The image is filled to its last block.
  ASSERT_NE(std::system(("dd if=/dev/zero of=" + docs_ + "/filler bs=4096 2>/dev/null").c_str()),
            0);
  Paste(std::string(20000, 'n'));
  ChooseMenuItem("File", "Save As...");
  ChooseFileInDialog(docs_ + "/other.txt");
  ExpectOpenBox(DiskFullBox(docs_ + "/other.txt"), WARNING_FLAGS, MainWindow());
  AnswerOpenBox(IDOK);
  EXPECT_EQ(EntriesIn(docs_), 2) << "nothing but the document and the filler";
}

INSTANTIATE_TEST_SUITE_P(Documents, FullDiskTest, ::testing::ValuesIn(FULL_DISK_ROWS),
                         [](const auto &row) { return std::string(row.param.name); });

// ------------------------------------------- names at the file system's limit

// A document whose name is `length` bytes long, in a folder at the root
// short enough for the editor's path to hold it.
class LongNameTest : public SaveTest, public ::testing::WithParamInterface<size_t> {
 protected:
  void TearDown() override {
    if (!short_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(short_, ignored);
    }
    SaveTest::TearDown();
  }
  // A new folder "/dX"; false where none can be made (not root).
  bool MakeShortFolder() {
    for (char letter = 'a'; letter <= 'z'; ++letter) {
      std::string folder = std::string("/d") + letter;
      if (mkdir(folder.c_str(), 0755) == 0) {
        short_ = folder;
        return true;
      }
    }
    return false;
  }
  std::string short_;
};

// Save As makes the name, Save writes it again with nothing left beside,
// and a hang-up keeps the changes where a recovery name fits: beside the
// document, else as decimon.save in the state folder.
TEST_P(LongNameTest, ANameAtTheLimitSavesAndItsHangUpKeepsTheChanges) {
  if (!MakeShortFolder()) {
    GTEST_SKIP() << "no folder can be made at / (needs root): " << std::strerror(errno);
  }
  std::string path = short_ + "/" + std::string(GetParam() - 4, 'n') + ".txt";
  Start();
  TypeText("first");
  ChooseMenuItem("File", "Save As...");
  ChooseFileInDialog(path);
  TypeText(" second");
  ChooseMenuItem("File", "Save");
  EXPECT_TRUE(MessageBoxes().empty()) << MessageBoxes()[0].text;
  EXPECT_EQ(ReadWholeFile(path), "first second");
  EXPECT_EQ(EntriesIn(short_), 1) << "nothing beside the document";
  TypeText(" third");
  HangUp();
  bool fitsBeside = GetParam() + std::strlen(".save") <= NAME_MAX;
  std::string kept = fitsBeside ? path + ".save" : state_ + "/decimon.save";
  EXPECT_EQ(ReadWholeFile(kept), "first second third");
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongNameTest, ::testing::Values(248, 250, 251, 255),
                         [](const auto &row) { return std::to_string(row.param); });

// ------------------------------------------- a save that died in place

struct KeptCopyRow {
  const char *name;
  Document document;
  bool inStateDirectory;
  bool staleCopyBeside;  // an older copy of an earlier save is still beside the document
};

std::ostream &operator<<(std::ostream &out, const KeptCopyRow &row) {
  return out << row.name;
}

class KeptCopyTest : public SaveTest, public ::testing::WithParamInterface<KeptCopyRow> {};

const KeptCopyRow KEPT_COPY_ROWS[] = {
    {"BesideTheDocument", Document::HardLinked, false, false},
    {"InTheStateDirectory", Document::InReadOnlyFolder, true, false},
    {"InTheStateDirectoryNewerThanAStaleOneBeside", Document::InReadOnlyFolder, true, true},
};

TEST_P(KeptCopyTest, LoadingTellsWhereTheOldTextOfAnInterruptedSaveIs) {
  const std::string old = "the old text of the document\n";
  std::string path = Place(GetParam().document, old);
  if (GetParam().staleCopyBeside) {
    std::string stale = docs_ + "/doc.txt.before-save";
    WriteWholeFile(stale, "an older text");
    struct timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, stale.c_str(), hourAgo, 0), 0);
  }
  LockFolder(GetParam().document);
  // An earlier run dies half way through writing the file in place.
  pid_t child = fork();
  if (child == 0) {
    KillProcessAt(ReplacePoint::HalfWritten);
    HFILE file = _lopen(path.c_str(), OF_WRITE | OF_SHARE_EXCLUSIVE);
    const std::string text = "a newer text\n";
    ReplaceFileContents(file, path.c_str(), text.data(), LONG(text.size()));
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the earlier run did not die in the middle";
  std::string copy = docs_ + "/doc.txt.before-save";
  if (GetParam().inStateDirectory) {
    std::string name = path;
    for (char &letter : name) {
      letter = letter == '/' ? '%' : letter;
    }
    copy = state_ + "/" + name + ".before-save";
  }
  ASSERT_EQ(ReadWholeFile(copy), old);

  Start(path);
  BoxRecord box = OnlyBoxSince(0);
  EXPECT_EQ(box.text,
            "An earlier save of this file was interrupted. Its old contents are kept in " + copy);
  EXPECT_EQ(box.flags, WARNING_FLAGS);
  EXPECT_EQ(box.owner, 0);
  AnswerOpenBox(IDOK);
  EXPECT_EQ(Caption(), "Decimon - doc.txt") << "the file itself is loaded as it is";
}

INSTANTIATE_TEST_SUITE_P(Places, KeptCopyTest, ::testing::ValuesIn(KEPT_COPY_ROWS),
                         [](const auto &row) { return std::string(row.param.name); });

// ------------------------------------------- the file changed on disk

// Another program writes the file: the same length, a second later, or
// with `seconds` 0 within the same second, a nanosecond apart.
void RewriteLater(const std::string &path, const std::string &bytes, time_t seconds = 1) {
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  WriteWholeFile(path, bytes);
  struct timespec later = before.st_mtim;
  later.tv_sec += seconds;
  if (seconds == 0) {
    later.tv_nsec ^= 1;
  }
  struct timespec times[2] = {{0, UTIME_OMIT}, later};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Another program rewrites the file to the same length and puts its
// modification time back, as cp -p, rsync -t and touch -r do.
void RewriteWithTheTimePutBack(const std::string &path, const std::string &bytes) {
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  WriteWholeFile(path, bytes);
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Another program saves as this one does: a new file renamed over it.
void ReplaceByRenaming(const std::string &path, const std::string &bytes) {
  WriteWholeFile(path + ".new", bytes);
  ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
}

struct ChangedRow {
  const char *name;
  std::function<void(const std::string &)> change;
  int answer;
};

std::ostream &operator<<(std::ostream &out, const ChangedRow &row) {
  return out << row.name;
}

class ChangedOnDiskTest : public EditorTest, public ::testing::WithParamInterface<ChangedRow> {};

const ChangedRow CHANGED_ROWS[] = {
    {"RewrittenInPlaceAnsweredYes", [](const std::string &p) { RewriteLater(p, "other"); }, IDYES},
    {"RewrittenInPlaceAnsweredNo", [](const std::string &p) { RewriteLater(p, "other"); }, IDNO},
    {"RewrittenWithinTheSecondAnsweredNo",
     [](const std::string &p) { RewriteLater(p, "other", 0); }, IDNO},
    {"RewrittenWithTheTimePutBackAnsweredNo",
     [](const std::string &p) { RewriteWithTheTimePutBack(p, "other"); }, IDNO},
    {"ReplacedByRenamingAnsweredYes", [](const std::string &p) { ReplaceByRenaming(p, "other"); },
     IDYES},
    {"ReplacedByRenamingAnsweredNo", [](const std::string &p) { ReplaceByRenaming(p, "other"); },
     IDNO},
};

TEST_P(ChangedOnDiskTest, SaveAsksBeforeOverwritingAnotherProgramsChanges) {
  std::string path = StartWith("alpha");
  PlaceCaret(5);
  TypeText(" beta");
  GetParam().change(path);
  size_t boxes = MessageBoxes().size();
  ChooseMenuItem("File", "Save");
  ExpectOpenBox(CHANGED_ON_DISK, OVERWRITE_QUESTION_FLAGS, MainWindow());
  AnswerOpenBox(GetParam().answer);
  EXPECT_EQ(MessageBoxes().size(), boxes + 1);
  bool overwritten = GetParam().answer == IDYES;
  EXPECT_EQ(ReadWholeFile(path), overwritten ? "alpha beta" : "other");
  EXPECT_EQ(EditText(), "alpha beta");
  EXPECT_EQ(ExitAsksToSave(), !overwritten);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedOnDiskTest, ::testing::ValuesIn(CHANGED_ROWS),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(EditorTest, SaveAsksNothingWhenOnlyThisProgramWroteTheFile) {
  std::string path = StartWith("alpha");
  TypeText("1");
  ChooseMenuItem("File", "Save");
  TypeText("2");
  ChooseMenuItem("File", "Save");
  EXPECT_EQ(ReadWholeFile(path), "12alpha");
  EXPECT_TRUE(MessageBoxes().empty());
}

// Another program appends to the file between the load's measuring and its
// reading: the text loaded lacks what was appended, so Save must ask.
TEST_F(EditorTest, SaveAsksAboutTextAppendedWhileTheFileLoaded) {
  std::string path = MakeFile("doc.txt", "alpha");
  AppendBeforeNextRead(" appended");
  Start(path);
  ASSERT_EQ(EditText(), "alpha");
  TypeText("1");
  ChooseMenuItem("File", "Save");
  ExpectOpenBox(CHANGED_ON_DISK, OVERWRITE_QUESTION_FLAGS, MainWindow());
  AnswerOpenBox(IDNO);
  EXPECT_EQ(ReadWholeFile(path), "alpha appended");
}

TEST_F(EditorTest, SaveAsksWhenAFileAppearedUnderANameThatHadNone) {
  std::string path = PathOf("new.txt");
  Start(path);
  AnswerOpenBox(IDOK);  // "Error opening file": the name is kept for Save
  TypeText("mine");
  WriteWholeFile(path, "theirs");
  ChooseMenuItem("File", "Save");
  ExpectOpenBox(CHANGED_ON_DISK, OVERWRITE_QUESTION_FLAGS, MainWindow());
  AnswerOpenBox(IDNO);
  EXPECT_EQ(ReadWholeFile(path), "theirs");
}

TEST_F(EditorTest, NoToTheOverwriteQuestionGivesUpTheCloseThatAskedToSave) {
  std::string path = StartWith("alpha");
  TypeText("x");
  RewriteLater(path, "other");
  ChooseMenuItem("File", "Exit");
  AnswerOpenBox(IDYES);  // save the changes
  ExpectOpenBox(CHANGED_ON_DISK, OVERWRITE_QUESTION_FLAGS, MainWindow());
  AnswerOpenBox(IDNO);
  EXPECT_FALSE(ProgramExited());
  EXPECT_EQ(ReadWholeFile(path), "other");
}

}  // namespace
