// The end of the session: asked about, the save-changes prompt decides;
// a hang-up, which nobody can answer, keeps unsaved changes in a recovery
// file beside the document (else in the state directory), readable by its
// owner alone, and never writes over a file; opening the document again
// tells of it.
#include "editor_test_support.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// A document's recovery file in the state directory: named after its whole
// path, every '/' written as '%'.
std::string StateRecoveryName(const std::string &state, const std::string &path) {
  std::string name = path;
  for (char &letter : name) {
    if (letter == '/') {
      letter = '%';
    }
  }
  return state + "/" + name + ".save";
}

}  // namespace

namespace {

TEST_F(EditorTest, HangUpKeepsUnsavedChangesBesideTheDocument) {
  std::string path = StartWith("first\n", "QUOTES.TXT");
  TypeText("x");
  size_t boxes = MessageBoxes().size();
  HangUp();
  EXPECT_TRUE(ProgramExited());
  EXPECT_EQ(MessageBoxes().size(), boxes);
  EXPECT_EQ(ReadWholeFile(path + ".save"), "xfirst\n");
  EXPECT_EQ(ReadWholeFile(path), "first\n");
}

TEST_F(EditorTest, HangUpTakesTheNextFreeRecoveryName) {
  std::string path = StartWith("text\n", "QUOTES.TXT");
  MakeFile("QUOTES.TXT.save", "older recovery");
  MakeFile("QUOTES.TXT.save.1", "oldest recovery");
  // Up to the last name there is.
  for (int number = 2; number <= 98; ++number) {
    MakeFile("QUOTES.TXT.save." + std::to_string(number), "taken");
  }
  TypeText("y");
  HangUp();
  EXPECT_EQ(ReadWholeFile(path + ".save"), "older recovery");
  EXPECT_EQ(ReadWholeFile(path + ".save.1"), "oldest recovery");
  EXPECT_EQ(ReadWholeFile(path + ".save.98"), "taken");
  EXPECT_EQ(ReadWholeFile(path + ".save.99"), "ytext\n");
}

TEST_F(EditorTest, HangUpOfAnUntitledDocumentWritesDecimonSaveInTheCurrentDirectory) {
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  Start();
  TypeText("draft");
  HangUp();
  EXPECT_EQ(ReadWholeFile(PathOf("decimon.save")), "draft");
}

TEST_F(EditorTest, HangUpWithNothingChangedWritesNoRecoveryFile) {
  std::string path = StartWith("kept\n", "QUOTES.TXT");
  HangUp();
  EXPECT_TRUE(ProgramExited());
  EXPECT_FALSE(PathExists(path + ".save"));
}

TEST_F(EditorTest, SessionEndAnsweredNoGivesTheChangesUpWithoutRecoveryFile) {
  std::string path = StartWith("kept\n", "QUOTES.TXT");
  TypeText("z");
  AnswerNextMessageBox(IDNO);
  EXPECT_TRUE(EndSession());
  EXPECT_TRUE(ProgramExited());
  EXPECT_FALSE(PathExists(path + ".save"));
  EXPECT_EQ(ReadWholeFile(path), "kept\n");
}

mode_t ModeOf(const std::string &path) {
  struct stat status = {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST_F(EditorTest, RecoveryFileIsReadableByItsOwnerAlone) {
  std::string path = StartWith("private\n", "QUOTES.TXT");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  mode_t mask = umask(022);
  TypeText("x");
  HangUp();
  umask(mask);
  EXPECT_EQ(ReadWholeFile(path + ".save"), "xprivate\n");
  EXPECT_EQ(ModeOf(path + ".save"), 0600u);
}

// Takes every recovery name beside the document, QUOTES.TXT.save through
// QUOTES.TXT.save.99.
void TakeEveryRecoveryName(const EditorTest &test) {
  test.MakeFile("QUOTES.TXT.save", "taken");
  for (int number = 1; number <= 99; ++number) {
    test.MakeFile("QUOTES.TXT.save." + std::to_string(number), "taken");
  }
}

struct NoRoomRow {
  const char *name;
  std::function<void(EditorTest &)> takeRoom;
  bool recoveryFilesLeft;  // told of when the document opens
};

std::ostream &operator<<(std::ostream &out, const NoRoomRow &row) {
  return out << row.name;
}

class NoRoomBesideTest : public EditorTest, public ::testing::WithParamInterface<NoRoomRow> {
 protected:
  void TearDown() override {
    OverridePermissions(true);
    chmod(folder_.c_str(), 0700);
    EditorTest::TearDown();
  }
};

// One row a reason why no recovery file can be made beside the document.
const NoRoomRow NO_ROOM_ROWS[] = {
    {"FolderCannotBeWritten",
     [](EditorTest &t) {
       ASSERT_EQ(chmod(t.folder_.c_str(), 0500), 0);
       OverridePermissions(false);
     },
     false},
    {"EveryNameTaken", [](EditorTest &t) { TakeEveryRecoveryName(t); }, true},
};

TEST_P(NoRoomBesideTest, HangUpKeepsTheChangesInTheStateDirectory) {
  std::string state = UseOwnStateDirectory();
  std::string path = MakeFile("QUOTES.TXT", "text\n");
  GetParam().takeRoom(*this);
  Start(path);
  if (GetParam().recoveryFilesLeft) {
    AnswerOpenBox(IDOK);
  }
  size_t boxesAtStart = MessageBoxes().size();
  TypeText("y");
  HangUp();
  EXPECT_TRUE(ProgramExited());
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_TRUE(BoxesSince(boxesAtStart).empty());
  EXPECT_EQ(ReadWholeFile(StateRecoveryName(state, path)), "ytext\n");
  EXPECT_EQ(ModeOf(StateRecoveryName(state, path)), 0600u);
  EXPECT_EQ(ModeOf(state), 0700u);
  EXPECT_EQ(ReadWholeFile(path), "text\n");
}

INSTANTIATE_TEST_SUITE_P(Reasons, NoRoomBesideTest, ::testing::ValuesIn(NO_ROOM_ROWS),
                         [](const auto &row) { return std::string(row.param.name); });

// A recovery file appears only complete: on a full disk there is none
// beside the document, not an empty one, and the text goes to the state
// directory.
TEST_F(EditorTest, HangUpOnAFullDiskLeavesNoEmptyRecoveryFileBeside) {
  std::string state = UseOwnStateDirectory();
  std::string docs = PathOf("docs");
  ASSERT_EQ(mkdir(docs.c_str(), 0755), 0);
  if (mount("tmpfs", docs.c_str(), "tmpfs", 0, "size=65536,mode=0755") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root): " << std::strerror(errno);
  }
  std::string path = docs + "/QUOTES.TXT";
  WriteWholeFile(path, "text\n");
  WriteWholeFile(docs + "/filler", std::string(65536, 'f'));
  Start(path);
  Paste(std::string(20000, 'y'));
  HangUp();
  EXPECT_TRUE(ProgramExited());
  EXPECT_FALSE(PathExists(path + ".save"));
  EXPECT_EQ(ReadWholeFile(StateRecoveryName(state, path)), std::string(20000, 'y') + "text\n");
  umount2(docs.c_str(), MNT_DETACH);
}

TEST_F(EditorTest, HangUpWithNoPlaceForTheChangesSaysSoAndEndsWithOne) {
  std::string path = MakeFile("QUOTES.TXT", "text\n");
  TakeEveryRecoveryName(*this);
  // No state directory can be made under a file.
  ASSERT_EQ(setenv("XDG_STATE_HOME", (path + "/state").c_str(), 1), 0);
  Start(path);
  AnswerOpenBox(IDOK);  // the recovery files left are told of
  TypeText("z");
  HangUp();
  EXPECT_TRUE(ProgramExited());
  EXPECT_EQ(ExitCode(), 1);
  BoxRecord box = OnlyBoxSince(1);
  EXPECT_EQ(box.text, "Could not write a recovery file; the unsaved changes are lost.");
  EXPECT_EQ(box.flags, STOP_FLAGS);
  EXPECT_EQ(ReadWholeFile(path), "text\n");
  EXPECT_EQ(ReadWholeFile(path + ".save"), "taken");
}

}  // namespace

// ------------------------------------------- the recovery file told at load

namespace {

struct RecoveryNotice {
  const char *name;
  // Leaves recovery files as hang-ups would and returns the one the box
  // names.
  std::function<std::string(EditorTest &)> leave;
};

std::ostream &operator<<(std::ostream &out, const RecoveryNotice &row) {
  return out << row.name;
}

void SetModified(const std::string &path, time_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

const RecoveryNotice RECOVERY_NOTICES[] = {
    {"BesideTheDocument", [](EditorTest &t) { return t.MakeFile("QUOTES.TXT.save", "lost text"); }},
    {"TheNewestOfSeveral",
     [](EditorTest &t) {
       std::string older = t.MakeFile("QUOTES.TXT.save", "older");
       std::string newer = t.MakeFile("QUOTES.TXT.save.3", "newer");
       SetModified(older, 1000000000);
       SetModified(newer, 1000000100);
       return newer;
     }},
    {"InTheStateDirectory",
     [](EditorTest &t) {
       std::string state = t.UseOwnStateDirectory();
       EXPECT_EQ(mkdir(state.c_str(), 0700), 0);
       std::string path = StateRecoveryName(state, t.PathOf("QUOTES.TXT"));
       WriteWholeFile(path, "lost text");
       // Another document of the same name is not this one.
       WriteWholeFile(StateRecoveryName(state, "/elsewhere/QUOTES.TXT"), "another's");
       return path;
     }},
};

class RecoveryNoticeTest : public EditorTest,
                           public ::testing::WithParamInterface<RecoveryNotice> {};

void ExpectRecoveryNotice(const std::string &recovery) {
  ExpectOpenBox("Unsaved changes from an earlier session of this file are kept in " + recovery,
                WARNING_FLAGS, 0);
  AnswerOpenBox(IDOK);
  EXPECT_EQ(MessageBoxes().size(), 1u);
}

}  // namespace

TEST_P(RecoveryNoticeTest, OpeningTheDocumentTellsOfItsRecoveryFile) {
  std::string recovery = GetParam().leave(*this);
  std::string path = MakeFile("QUOTES.TXT", "saved text");
  Start(path);
  ExpectRecoveryNotice(recovery);
  EXPECT_EQ(EditText(), "saved text");
}

INSTANTIATE_TEST_SUITE_P(Places, RecoveryNoticeTest, ::testing::ValuesIn(RECOVERY_NOTICES),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(EditorTest, OpenTellsOfTheRecoveryFileToo) {
  std::string path = MakeFile("QUOTES.TXT", "saved text");
  std::string recovery = MakeFile("QUOTES.TXT.save", "lost text");
  Start();
  ChooseMenuItem("File", "Open...");
  ChooseFileInDialog(path);
  ExpectRecoveryNotice(recovery);
  EXPECT_EQ(Caption(), "Decimon - QUOTES.TXT");
}

TEST_F(EditorTest, ADocumentWithoutRecoveryFileOpensWithoutABox) {
  MakeFile("OTHER.TXT.save", "another document's");
  Start(MakeFile("QUOTES.TXT", "saved text"));
  EXPECT_TRUE(MessageBoxes().empty());
}
