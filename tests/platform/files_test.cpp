// KERNEL files: sharing between programs, the DOS-style calls, OpenFile,
// the safe replacement of a file's contents (on a full disk, and killed at
// its named points), and a file's identity.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel.h"
#include "winapi.h"

namespace {

// Lets other readers in but no writer, while the exclusive mode below shares with nobody. The
// sharing table tries both against each way another program can hold a file.
constexpr int ReadDenyWrite = OF_READ | OF_SHARE_DENY_WRITE;   // 0x20
constexpr int WriteExclusive = OF_WRITE | OF_SHARE_EXCLUSIVE;  // 0x11

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/decimon-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    ASSERT_EQ(chdir("/tmp"), 0);
    chmod(directory_.c_str(), 0700);
    std::string command = "rm -rf '" + directory_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string PathOf(const std::string &name) const { return directory_ + "/" + name; }
  std::string Write(const std::string &name, const std::string &contents) const {
    std::ofstream(PathOf(name), std::ios::binary) << contents;
    return PathOf(name);
  }
  static std::string Read(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
  }

  std::string directory_;
};

bool MakeSocket(const std::string &path) {
  int socketFile = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketFile < 0 || path.size() >= sizeof address.sun_path)
    return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  bool bound = bind(socketFile, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  close(socketFile);
  return bound;
}

// Another program: a forked child that opens the file as `mode` says
// (through the same layer, so it takes the same locks) and holds it until
// the test lets it go.
class OtherProgram {
 public:
  enum Hold { Reading, Writing, Creating };

  OtherProgram(const std::string &path, Hold hold) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0)
      std::abort();
    child_ = fork();
    if (child_ == 0) {
      close(ready[0]);
      close(release[1]);
      HFILE file = hold == Creating  ? _lcreat(path.c_str(), 0)
                   : hold == Reading ? _lopen(path.c_str(), ReadDenyWrite)
                                     : _lopen(path.c_str(), WriteExclusive);
      char opened = file == HFILE_ERROR ? 'n' : 'y';
      if (write(ready[1], &opened, 1) != 1)
        _exit(2);
      char ignored;
      while (read(release[0], &ignored, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char opened = 'n';
    if (read(ready[0], &opened, 1) != 1)
      opened = 'n';
    opened_ = opened == 'y';
    close(ready[0]);
  }
  ~OtherProgram() {
    close(release_);
    int status;
    waitpid(child_, &status, 0);
  }
  bool Opened() const { return opened_; }

 private:
  pid_t child_;
  int release_;
  bool opened_;
};

bool Opens(const std::string &path, int mode) {
  HFILE file = _lopen(path.c_str(), mode);
  if (file == HFILE_ERROR)
    return false;
  _lclose(file);
  return true;
}

bool Creates(const std::string &path) {
  HFILE file = _lcreat(path.c_str(), 0);
  if (file == HFILE_ERROR)
    return false;
  _lclose(file);
  return true;
}

struct SharingCase {
  const char *name;
  OtherProgram::Hold hold;
  bool readDenyWrite;   // may this program open it with 0x20?
  bool writeExclusive;  // with 0x11?
  bool create;          // may _lcreat empty it?
};

// One row a mode in which the other program holds the file.
const SharingCase SharingCases[] = {
    {"held for writing", OtherProgram::Writing, false, false, false},
    {"held by _lcreat", OtherProgram::Creating, false, false, false},
    {"held for reading, denying writes", OtherProgram::Reading, true, false, false},
};

TEST_F(FilesTest, SharingIsEnforcedBetweenPrograms) {
  for (const SharingCase &row : SharingCases) {
    SCOPED_TRACE(row.name);
    std::string path = Write("shared.txt", "document");
    OtherProgram other(path, row.hold);
    ASSERT_TRUE(other.Opened());
    EXPECT_EQ(Opens(path, ReadDenyWrite), row.readDenyWrite);
    EXPECT_EQ(Opens(path, WriteExclusive), row.writeExclusive);
    EXPECT_EQ(Creates(path), row.create);
    if (row.hold != OtherProgram::Creating) {
      EXPECT_EQ(Read(path), "document") << "a refused _lcreat empties nothing";
    }
  }
}

TEST_F(FilesTest, AFileNobodyHoldsOpensInEveryMode) {
  std::string path = Write("free.txt", "text");
  EXPECT_TRUE(Opens(path, ReadDenyWrite));
  EXPECT_TRUE(Opens(path, WriteExclusive));
  EXPECT_TRUE(Creates(path));
  EXPECT_EQ(Read(path), "");
}

TEST_F(FilesTest, ALockOfAProgramOutsideTheLayerIsRespected) {
  std::string path = Write("locked.txt", "text");
  int descriptor = open(path.c_str(), O_RDWR);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(descriptor, F_OFD_SETLK, &lock), 0);
  EXPECT_FALSE(Opens(path, ReadDenyWrite));
  close(descriptor);
  EXPECT_TRUE(Opens(path, ReadDenyWrite));
}

TEST_F(FilesTest, ReadSeekAndWriteLikeDos) {
  std::string path = Write("calls.txt", "0123456789");
  HFILE file = _lopen(path.c_str(), OF_READWRITE | OF_SHARE_EXCLUSIVE);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_EQ(_llseek(file, 0, 2), 10);
  EXPECT_EQ(_llseek(file, 3, 0), 3);
  char buffer[16] = {};
  EXPECT_EQ(_lread(file, buffer, 4), 4u);
  EXPECT_STREQ(buffer, "3456");
  EXPECT_EQ(_llseek(file, -2, 1), 5);
  EXPECT_EQ(_lwrite(file, "ab", 2), 2u);
  EXPECT_EQ(_lwrite(file, "", 0), 0u) << "a count of 0 cuts the file here";
  EXPECT_EQ(_lread(file, buffer, 16), 0u);
  EXPECT_EQ(_lclose(file), 0);
  EXPECT_EQ(Read(path), "01234ab");
  EXPECT_EQ(_lopen(PathOf("missing.txt").c_str(), ReadDenyWrite), HFILE_ERROR);
}

TEST_F(FilesTest, OpenFileTellsWhetherAFileExists) {
  std::string path = Write("here.txt", "");
  OFSTRUCT info;
  EXPECT_NE(OpenFile(path.c_str(), &info, OF_EXIST), HFILE_ERROR);
  EXPECT_STREQ(info.szPathName, path.c_str());
  EXPECT_EQ(OpenFile(PathOf("gone.txt").c_str(), &info, OF_EXIST), HFILE_ERROR);
  EXPECT_EQ(info.nErrCode, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenFile(directory_.c_str(), &info, OF_EXIST), HFILE_ERROR) << "a directory is no file";
  EXPECT_EQ(info.nErrCode, ERROR_ACCESS_DENIED) << "a directory's name is taken";
}

// The full path names the file the system opens: ".." after a link leads
// into the link's target's parent, not back beside the link.
TEST_F(FilesTest, OpenFileParsesANameIntoAFullPathWithoutOpening) {
  ASSERT_EQ(chdir(directory_.c_str()), 0);
  ASSERT_EQ(mkdir(PathOf("sub").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(PathOf("a").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(PathOf("a/b").c_str(), 0700), 0);
  ASSERT_EQ(symlink("a/b", PathOf("link").c_str()), 0);
  struct ParseCase {
    std::string name;
    std::string full;
  } cases[] = {
      // clang-format off
        {"QUOTES.TXT", directory_ + "/QUOTES.TXT"},
        {"./sub/../QUOTES.TXT", directory_ + "/QUOTES.TXT"},
        {"link/../QUOTES.TXT", directory_ + "/a/QUOTES.TXT"},
        {directory_ + "/link/QUOTES.TXT", directory_ + "/a/b/QUOTES.TXT"},
        {"link/..", directory_ + "/a"},
        {"missing/../QUOTES.TXT", directory_ + "/missing/../QUOTES.TXT"},
      // clang-format on
      {"/etc//passwd", "/etc/passwd"},
  };
  for (const ParseCase &row : cases) {
    OFSTRUCT info;
    EXPECT_EQ(OpenFile(row.name.c_str(), &info, OF_PARSE), 0) << row.name;
    EXPECT_EQ(std::string(info.szPathName), row.full);
  }
  OFSTRUCT info;
  std::string tooLong = "/" + std::string(300, 'x');
  EXPECT_EQ(OpenFile(tooLong.c_str(), &info, OF_PARSE), HFILE_ERROR);
  EXPECT_STREQ(info.szPathName, "") << "never a cut path";
  EXPECT_EQ(access((directory_ + "/QUOTES.TXT").c_str(), F_OK), -1) << "parsing creates nothing";
}

// Only regular files open: a device, a FIFO or a socket is refused at once
// (a FIFO without a writer would block an open for reading), for reading,
// writing and creating alike, and stays what it was.
TEST_F(FilesTest, OnlyRegularFilesOpen) {
  struct SpecialFile {
    const char *name;
    std::function<bool(const std::string &)> make;
    mode_t type;
  } specials[] = {
      // clang-format off
        {"FIFO", [](const std::string &path) { return mkfifo(path.c_str(), 0600) == 0; }, S_IFIFO},
        {"socket", MakeSocket, S_IFSOCK},
        {"device node",
       // clang-format on
       [](const std::string &path) {
         return mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
       },
       S_IFCHR},
  };
  for (const SpecialFile &special : specials) {
    SCOPED_TRACE(special.name);
    std::string path = PathOf(special.name);
    if (!special.make(path)) {
      std::cout << "no " << special.name << " made here (" << std::strerror(errno)
                << "): not tried\n";
      continue;
    }
    EXPECT_FALSE(Opens(path, ReadDenyWrite));
    EXPECT_FALSE(Opens(path, WriteExclusive));
    EXPECT_FALSE(Creates(path));
    struct stat status {};
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & S_IFMT, special.type);
  }
}

// The failure switch of the tests: the next read comes back short, or fails.
TEST_F(FilesTest, APlannedReadFaultHitsTheNextReadOnly) {
  std::string path = Write("read.txt", "0123456789");
  HFILE file = _lopen(path.c_str(), ReadDenyWrite);
  ASSERT_NE(file, HFILE_ERROR);
  char buffer[16] = {};
  FailNextRead(3);
  EXPECT_EQ(_lread(file, buffer, 10), 3u);
  EXPECT_STREQ(buffer, "012");
  FailNextRead(-1);
  EXPECT_EQ(_lread(file, buffer, 4), 0xFFFFu);
  EXPECT_EQ(_lread(file, buffer, 7), 7u);
  EXPECT_STREQ(buffer, "3456789");
  _lclose(file);
}

// _lcreat keeps its promise (an empty file) only when the handle is used
// or closed, so that a replacement through the handle can keep the old text
// until the new one is safe; a new file appears only complete, at the close.
TEST_F(FilesTest, LcreatEmptiesOrCreatesNothingBeforeTheHandleIsUsed) {
  std::string path = Write("doc.txt", "old text");
  HFILE file = _lcreat(path.c_str(), 0);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_EQ(Read(path), "old text") << "not emptied by the open alone";
  EXPECT_EQ(_lwrite(file, "new", 3), 3u);
  _lclose(file);
  EXPECT_EQ(Read(path), "new");
  file = _lcreat(path.c_str(), 0);
  _lclose(file);
  EXPECT_EQ(Read(path), "") << "created and closed unused: emptied";

  std::string fresh = PathOf("fresh.txt");
  file = _lcreat(fresh.c_str(), 0);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_EQ(access(fresh.c_str(), F_OK), -1) << "no name before the file is complete";
  EXPECT_EQ(_lwrite(file, "abc", 3), 3u);
  EXPECT_EQ(_lclose(file), 0);
  EXPECT_EQ(Read(fresh), "abc");
}

TEST_F(FilesTest, WriteNewFileOnlyMakesFilesThatDoNotExist) {
  std::string path = PathOf("recovery.save");
  EXPECT_EQ(WriteNewFile(path.c_str(), "saved", 5), 5);
  EXPECT_EQ(WriteNewFile(path.c_str(), "other", 5), -1);
  EXPECT_EQ(Read(path), "saved");
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u) << "readable by its owner alone";
}

// ------------------------------------------------------- safe replace

LONG Replace(const std::string &path, const std::string &contents) {
  HFILE file = _lopen(path.c_str(), WriteExclusive);
  if (file == HFILE_ERROR)
    file = _lcreat(path.c_str(), 0);
  if (file == HFILE_ERROR)
    return -1;
  LONG written = ReplaceFileContents(file, path.c_str(), contents.data(), LONG(contents.size()));
  _lclose(file);
  return written;
}

int EntriesIn(const std::string &directory) {
  int count = 0;
  DIR *listing = opendir(directory.c_str());
  while (dirent *entry = listing ? readdir(listing) : nullptr)
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      ++count;
  if (listing)
    closedir(listing);
  return count;
}

ino_t InodeOf(const std::string &path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST_F(FilesTest, ReplacingWritesANewFileWithTheOldPermissions) {
  std::string path = Write("doc.txt", "a much longer old text");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ino_t before = InodeOf(path);
  EXPECT_EQ(Replace(path, "new"), 3);
  EXPECT_EQ(Read(path), "new");
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_NE(status.st_ino, before) << "renamed over the old file, not written into it";
  EXPECT_EQ(EntriesIn(directory_), 1) << "no file left beside it";
}

TEST_F(FilesTest, ReplacingANewEmptyFileMadeByLcreat) {
  std::string path = PathOf("new.txt");
  EXPECT_EQ(Replace(path, "first text"), 10);
  EXPECT_EQ(Read(path), "first text");
  EXPECT_EQ(Replace(path, ""), 0) << "an empty text leaves an empty file";
  EXPECT_EQ(Read(path), "");
}

// A replacement that died between naming its complete new file and
// renaming it leaves ".NAME.decimon-draft-XXXXXX-LENGTH": found for the
// user to be told, each once, and only whole and this user's. A working
// file ".NAME.decimon-partial-XXXXXX" is never named; the next replacement
// removes it unless a live program is still writing it. Files of the user
// that merely look alike stay as they are.
TEST_F(FilesTest, OnlyCompleteDraftsOfOursAreNamedAndOnlyDeadWorkingFilesRemoved) {
  std::string path = Write("doc.txt", "old text");
  std::string draft = Write(".doc.txt.decimon-draft-Ab3dE9-17", "complete new text");
  std::string cut = Write(".doc.txt.decimon-draft-Zz3dE9-17", "cut new");
  std::string dead = Write(".doc.txt.decimon-partial-Qw3dE9", "part of a new text");
  std::string alive = Write(".doc.txt.decimon-partial-Li3dE9", "being written");
  std::vector<std::string> users = {Write(".doc.txt.backup", "the user's"),
                                    Write(".doc.txt.Ab3dE9", "the user's"),
                                    Write("doc.txt.decimon-draft-Ab3dE9-10", "the user's")};
  int held = open(alive.c_str(), O_RDWR);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
  std::string foreign;
  if (geteuid() == 0) {
    foreign = Write(".doc.txt.decimon-draft-Fo3dE9-15", "another's draft");
    users.push_back(foreign);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  }
  char found[PATH_MAX];
  ASSERT_TRUE(FindUnfinishedSave(path.c_str(), found, sizeof found));
  EXPECT_EQ(std::string(found), draft);
  EXPECT_FALSE(FindUnfinishedSave(path.c_str(), found, sizeof found))
      << "told once, and nothing else: " << found;
  EXPECT_FALSE(FindKeptCopy(path.c_str(), found, sizeof found));
  EXPECT_EQ(Replace(path, "newer text"), 10);
  EXPECT_EQ(Read(draft), "complete new text")
      << "a draft is the editor's to remove, once it told of it";
  EXPECT_EQ(access(dead.c_str(), F_OK), -1) << "a dead save's working file is removed";
  EXPECT_EQ(Read(alive), "being written") << "a live save's working file stays";
  EXPECT_EQ(Read(cut), "cut new");
  for (const std::string &user : users)
    EXPECT_EQ(access(user.c_str(), F_OK), 0) << user;
  close(held);
}

// Where a name leaves no room for a draft's marks, the draft takes a
// shorter form of it.
TEST_F(FilesTest, ANameAtTheLimitIsReplaced) {
  for (size_t length : {240u, 250u, 255u}) {
    SCOPED_TRACE(length);
    std::string path = Write(std::string(length - 4, 'n') + ".txt", "old text");
    ASSERT_EQ(Read(path), "old text");
    EXPECT_EQ(Replace(path, "new text"), 8);
    EXPECT_EQ(Read(path), "new text");
    EXPECT_EQ(EntriesIn(directory_), 1);
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
}

TEST_F(FilesTest, ReplacingThroughASymbolicLinkReplacesItsTarget) {
  std::string target = Write("target.txt", "old target text");
  std::string link = PathOf("link.txt");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(Replace(link, "through the link"), 16);
  struct stat status;
  ASSERT_EQ(lstat(link.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link stays a link";
  EXPECT_EQ(Read(target), "through the link");
}

TEST_F(FilesTest, AFileWithOtherHardLinksIsReplacedInPlace) {
  std::string path = Write("linked.txt", "old text that is longer");
  std::string other = PathOf("other-name.txt");
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  ino_t before = InodeOf(path);
  EXPECT_EQ(Replace(path, "short"), 5);
  EXPECT_EQ(InodeOf(path), before);
  EXPECT_EQ(Read(other), "short") << "every name of the file sees the new text, cut behind it";
  EXPECT_EQ(EntriesIn(directory_), 2) << "the copy of the old text goes once the new one is safe";
}

// Replaces the contents in a child process, so that the child may be killed
// at `killAt` or give root's rights up: as root only a program without them
// meets a directory that cannot be written. The child's wait status.
int ReplaceInChild(const std::string &path, const std::string &contents, ReplacePoint killAt,
                   bool asNobody) {
  pid_t child = fork();
  if (child == 0) {
    KillProcessAt(killAt);
    if (asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(3);
    _exit(Replace(path, contents) == LONG(contents.size()) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

bool Succeeded(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// FindKeptCopy as the user who saved (ReplaceInChild's): only the copies of
// the user's own are found.
bool FindKeptCopyAs(bool asNobody, const std::string &path, std::string *copy) {
  int found[2];
  if (pipe(found) != 0)
    return false;
  pid_t child = fork();
  if (child == 0) {
    close(found[0]);
    if (asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(3);
    char name[PATH_MAX];
    if (!FindKeptCopy(path.c_str(), name, sizeof name))
      _exit(1);
    _exit(write(found[1], name, std::strlen(name)) == ssize_t(std::strlen(name)) ? 0 : 2);
  }
  close(found[1]);
  copy->clear();
  char block[256];
  for (ssize_t got; (got = read(found[0], block, sizeof block)) > 0;)
    copy->append(block, size_t(got));
  close(found[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return Succeeded(status);
}

TEST_F(FilesTest, AFileInADirectoryThatCannotBeWrittenIsReplacedInPlace) {
  std::string state = PathOf("state");
  ASSERT_EQ(mkdir(state.c_str(), 0777), 0);
  ASSERT_EQ(chmod(state.c_str(), 0777), 0);
  ASSERT_EQ(setenv("XDG_STATE_HOME", state.c_str(), 1), 0);
  std::string path = Write("locked-dir.txt", "old text that is longer");
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(chmod(directory_.c_str(), 0555), 0);
  ino_t before = InodeOf(path);
  EXPECT_TRUE(Succeeded(ReplaceInChild(path, "kept in place", ReplacePoint::None, true)));
  EXPECT_EQ(Read(path), "kept in place");
  EXPECT_EQ(InodeOf(path), before);
  EXPECT_EQ(EntriesIn(state + "/decimon"), 0)
      << "the copy of the old text goes once the new one is safe";
}

// ------------------------------------------- replacements that fail or die

enum class Document { Ordinary, HardLinked, InReadOnlyFolder };

struct SaveCase {
  const char *name;
  Document document;
};

// One row a way the layer replaces a file: renaming a new file over it, and
// in place for a file with another name or in a folder nobody may write.
const SaveCase SaveCases[] = {
    {"ordinary", Document::Ordinary},
    {"hard-linked", Document::HardLinked},
    {"in a read-only folder", Document::InReadOnlyFolder},
};

// A folder `docs` holding doc.txt (and its second name when hard-linked), a
// state directory of its own, and what each case needs to see afterwards.
class ReplaceCaseTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    state_ = PathOf("state");
    ASSERT_EQ(mkdir(state_.c_str(), 0777), 0);
    ASSERT_EQ(chmod(state_.c_str(), 0777), 0);
    ASSERT_EQ(setenv("XDG_STATE_HOME", state_.c_str(), 1), 0);
    ASSERT_EQ(chmod(directory_.c_str(), 0755), 0);
  }
  void TearDown() override {
    if (!docs_.empty())
      chmod(docs_.c_str(), 0755);
    if (mounted_)
      umount2(docs_.c_str(), MNT_DETACH);
    FilesTest::TearDown();
  }
  // Makes the documents' folder, on a tmpfs of `bytes` when asked; false
  // (the test skipped) when no file system can be mounted here.
  bool MakeDocs(size_t tmpfsBytes) {
    docs_ = PathOf("docs");
    if (mkdir(docs_.c_str(), 0755) != 0)
      return false;
    if (tmpfsBytes) {
      std::string options = "size=" + std::to_string(tmpfsBytes) + ",mode=0755";
      mounted_ = mount("tmpfs", docs_.c_str(), "tmpfs", 0, options.c_str()) == 0;
      if (!mounted_)
        return false;
    }
    return true;
  }
  std::string Place(const SaveCase &row, const std::string &old) {
    std::string path = docs_ + "/doc.txt";
    std::ofstream(path, std::ios::binary) << old;
    chmod(path.c_str(), 0666);
    if (row.document == Document::HardLinked)
      link(path.c_str(), (docs_ + "/other-name.txt").c_str());
    return path;
  }
  void LockFolder(const SaveCase &row) {
    if (row.document == Document::InReadOnlyFolder)
      chmod(docs_.c_str(), 0555);
  }
  void UnlockFolder() { chmod(docs_.c_str(), 0755); }
  int EntriesOfDocs(const SaveCase &row) const {
    return row.document == Document::HardLinked ? 2 : 1;
  }

  std::string docs_;
  std::string state_;
  bool mounted_ = false;
};

TEST_F(ReplaceCaseTest, AFullFileSystemLeavesTheOldFileAsItWas) {
  if (!MakeDocs(64 * 1024))
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root): " << std::strerror(errno);
  for (const SaveCase &row : SaveCases) {
    SCOPED_TRACE(row.name);
    UnlockFolder();
    ASSERT_EQ(std::system(("rm -rf '" + docs_ + "'/* '" + state_ + "/decimon'").c_str()), 0);
    const std::string old = "the old text\n";
    std::string path = Place(row, old);
    // Fills the file system to its last block.
    {
      std::ofstream filler(docs_ + "/filler", std::ios::binary);
      filler << std::string(64 * 1024, 'f');
    }
    LockFolder(row);
    // The child would die once the old text is kept: the refusal comes
    // before the copy, and it exits instead.
    int status = ReplaceInChild(path, std::string(20000, 'n'), ReplacePoint::OldContentsKept,
                                row.document == Document::InReadOnlyFolder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(Read(path), old);
    EXPECT_EQ(EntriesIn(docs_), EntriesOfDocs(row) + 1) << "no temporary and no copy left";
    EXPECT_EQ(EntriesIn(state_ + "/decimon"), 0);
    // With room again the same replacement works: the full disk was the refusal.
    ASSERT_EQ(unlink((docs_ + "/filler").c_str()), 0);
    EXPECT_TRUE(Succeeded(ReplaceInChild(path, std::string(20000, 'n'), ReplacePoint::None,
                                         row.document == Document::InReadOnlyFolder)));
    EXPECT_TRUE(Read(path) == std::string(20000, 'n'));
  }
}

struct KillCase {
  const char *name;
  Document document;
  ReplacePoint point;
  // Where the old text is to be found afterwards: "" the file holds it
  // itself; "beside" or "state" in the kept copy.
  std::string copy;
};

std::ostream &operator<<(std::ostream &out, const KillCase &row) {
  return out << row.name;
}

// One row a point of each way of replacing where the process dies.
const KillCase KillCases[] = {
    // clang-format off
    {"ordinary, the temporary complete", Document::Ordinary, ReplacePoint::TemporaryWritten, ""},
    {"hard-linked, the old text copied", Document::HardLinked, ReplacePoint::OldContentsKept, "beside"},
    {"hard-linked, half of the new text written", Document::HardLinked, ReplacePoint::HalfWritten, "beside"},
    {"read-only folder, the old text copied", Document::InReadOnlyFolder, ReplacePoint::OldContentsKept, "state"},
    {"read-only folder, half of the new text written", Document::InReadOnlyFolder, ReplacePoint::HalfWritten,
     "state"},
    // clang-format on
};

// Adds the row to the fixture, so every row is a test with its own directory, its own documents
// and its own cleaning up.
class KilledReplaceTest : public ReplaceCaseTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledReplaceTest, TheOldTextSurvivesAndNoTemporaryIsLeft) {
  const KillCase &row = GetParam();
  SaveCase document{row.name, row.document};
  ASSERT_TRUE(MakeDocs(0));
  const std::string old = "the old text, longer than the new one\n";
  std::string path = Place(document, old);
  LockFolder(document);
  int status =
      ReplaceInChild(path, "the new text\n", row.point, row.document == Document::InReadOnlyFolder);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the child did not die at the point";
  // Only a death in the middle of writing in place touches the file; its
  // old text is then in the kept copy.
  if (row.point != ReplacePoint::HalfWritten) {
    EXPECT_EQ(Read(path), old);
  }
  std::string copy;
  bool kept = FindKeptCopyAs(row.document == Document::InReadOnlyFolder, path, &copy);
  if (row.copy.empty()) {
    EXPECT_FALSE(kept);
    EXPECT_EQ(EntriesIn(docs_), EntriesOfDocs(document)) << "no temporary left beside the file";
    return;
  }
  ASSERT_TRUE(kept);
  EXPECT_EQ(Read(copy), old);
  std::string expected = path + ".before-save";
  if (row.copy == "state") {
    std::string name = path;
    for (char &letter : name)
      if (letter == '/')
        letter = '%';
    expected = state_ + "/decimon/" + name + ".before-save";
    struct stat folder;
    ASSERT_EQ(stat((state_ + "/decimon").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
  }
  EXPECT_EQ(copy, expected);
  struct stat copied;
  ASSERT_EQ(stat(copy.c_str(), &copied), 0);
  EXPECT_EQ(copied.st_mode & 07777, 0600u) << "readable by the writer alone";
  EXPECT_EQ(EntriesIn(docs_), EntriesOfDocs(document) + (row.copy == "beside" ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Points, KilledReplaceTest, ::testing::ValuesIn(KillCases));

TEST_F(FilesTest, FileIdentityTellsEveryChangeOfTheFile) {
  std::string path = Write("doc.txt", "first");
  FILEIDENTITY seen;
  ASSERT_TRUE(GetFileIdentity(path.c_str(), &seen));
  EXPECT_TRUE(seen.exists);
  EXPECT_EQ(seen.size, 5u);
  FILEIDENTITY again;
  ASSERT_TRUE(GetFileIdentity(path.c_str(), &again));
  EXPECT_EQ(std::memcmp(&seen, &again, sizeof seen), 0) << "an untouched file keeps its identity";
  struct timespec times[2] = {{0, UTIME_OMIT},
                              {seen.modifiedSeconds + 1, seen.modifiedNanoseconds}};
  Write("doc.txt", "other");
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  ASSERT_TRUE(GetFileIdentity(path.c_str(), &again));
  EXPECT_EQ(again.size, seen.size);
  EXPECT_NE(again.modifiedSeconds, seen.modifiedSeconds) << "same size, written later";
  EXPECT_EQ(Replace(path, "third"), 5);
  FILEIDENTITY replaced;
  ASSERT_TRUE(GetFileIdentity(path.c_str(), &replaced));
  EXPECT_NE(replaced.inode, seen.inode) << "a new file renamed over it";
  EXPECT_FALSE(GetFileIdentity(PathOf("gone.txt").c_str(), &again));
  EXPECT_FALSE(again.exists);
}

// ----------------------------------------------------------------- memory

TEST(MemoryTest, GlobalBlocksAreZeroFilledAndLockable) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
  ASSERT_NE(block, 0);
  EXPECT_EQ(GlobalSize(block), 100u);
  char *bytes = static_cast<char *>(GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(bytes, 100), std::string(100, '\0'));
  EXPECT_FALSE(GlobalUnlock(block)) << "unlocked to the last lock";
  EXPECT_EQ(GlobalFree(block), 0);
  EXPECT_EQ(GlobalLock(block), nullptr) << "a freed handle locks nothing";
}

TEST(MemoryTest, TestsCanMakeAllocationsFail) {
  FailAllocationsAfter(1);
  HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 10);
  HGLOBAL second = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 10);
  FailAllocationsAfter(-1);
  HGLOBAL third = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 10);
  EXPECT_NE(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_NE(third, 0);
  GlobalFree(first);
  GlobalFree(third);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 0xFFFFFFF0u), 0) << "more than the largest block";
}

}  // namespace
