// KERNEL files on POSIX descriptors. The sharing modes are kept between
// programs with open-file-description locks on the whole file: a program
// that reads and denies writing holds a read lock, one that writes holds a
// write lock, so each refuses what the other's mode forbids. Plain opens by
// other programs take no locks and are not seen.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kernel.h"

namespace {

constexpr int AccessMask = 0x0003;
constexpr int ShareMask = 0x0070;
constexpr UINT ErrorCountResult = 0xFFFF;

struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

bool LockWholeFile(int descriptor, short type) {
  struct flock lock = WholeFile(type);
  return fcntl(descriptor, F_OFD_SETLK, &lock) == 0;
}

// True when another open of the file holds a lock that `type` would meet.
bool SomeoneHolds(int descriptor, short type) {
  struct flock lock = WholeFile(type);
  if (fcntl(descriptor, F_OFD_GETLK, &lock) != 0)
    return true;
  return lock.l_type != F_UNLCK;
}

// Takes the locks that carry `share` for a file opened with `access`.
bool ClaimSharing(int descriptor, int access, int share) {
  bool writes = access != OF_READ;
  if (writes) {
    // A writer meets every reader that denies writing and every other writer.
    if (share == OF_SHARE_DENY_NONE)
      return !SomeoneHolds(descriptor, F_WRLCK);
    return LockWholeFile(descriptor, F_WRLCK);
  }
  if (share == OF_SHARE_EXCLUSIVE && SomeoneHolds(descriptor, F_WRLCK))
    return false;
  if (share == OF_SHARE_DENY_NONE)
    return !SomeoneHolds(descriptor, F_RDLCK);
  return LockWholeFile(descriptor, F_RDLCK);
}

int OpenFlags(int access) {
  switch (access) {
    case OF_WRITE:
      return O_WRONLY;
    case OF_READWRITE:
      return O_RDWR;
    default:
      return O_RDONLY;
  }
}

bool WriteAll(int descriptor, const char *data, size_t count, size_t *written) {
  *written = 0;
  while (*written < count) {
    ssize_t step = write(descriptor, data + *written, count - *written);
    if (step < 0 && errno == EINTR)
      continue;
    if (step <= 0)
      return false;
    *written += static_cast<size_t>(step);
  }
  return true;
}

// Reads until `count` bytes or the end of the file; false on an error.
bool ReadAll(int descriptor, char *data, size_t count, size_t *done) {
  *done = 0;
  while (*done < count) {
    ssize_t step = read(descriptor, data + *done, count - *done);
    if (step < 0 && errno == EINTR)
      continue;
    if (step < 0)
      return false;
    if (step == 0)
      break;
    *done += static_cast<size_t>(step);
  }
  return true;
}

bool SyncDirectory(const std::string &directory) {
  int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0)
    return false;
  bool synced = fsync(descriptor) == 0;
  close(descriptor);
  return synced;
}

// Only regular files are opened. A device, FIFO or socket is refused before
// any open, since opening one may block or act on the device; the open
// itself does not block either, in case the name changes in between.
int OpenRegularFile(const char *path, int flags, mode_t permissions) {
  struct stat status;
  if (stat(path, &status) == 0 && !S_ISREG(status.st_mode)) {
    errno = EACCES;
    return -1;
  }
  int descriptor = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, permissions);
  if (descriptor < 0)
    return -1;
  int statusFlags = fcntl(descriptor, F_GETFL);
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || statusFlags < 0 ||
      fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
    close(descriptor);
    errno = EACCES;
    return -1;
  }
  return descriptor;
}

#ifdef DECIMON_TEST_HOOKS
// ------------------------------------------------- the tests' switches

ReplacePoint KillPoint = ReplacePoint::None;

void Reach(ReplacePoint point) {
  if (point == KillPoint)
    raise(SIGKILL);
}

// A read fault planned by a test: no fault, a read cut short at this many
// bytes, or a read error.
constexpr long NoReadFault = -2;
constexpr long ReadErrorFault = -1;
long PlannedReadFault = NoReadFault;
// Bytes a test has appended to the file of the next read, before it.
std::string PlannedAppend;

// Carries out what a test planned for this read of `file`: the bytes
// appended first, then `count` cut short; false for a read error.
bool TakePlannedReadFaults(HFILE file, UINT *count) {
  long fault = PlannedReadFault;
  PlannedReadFault = NoReadFault;
  if (!PlannedAppend.empty()) {
    std::string handlePath = "/proc/self/fd/" + std::to_string(file);
    int other = open(handlePath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    size_t written = 0;
    if (other >= 0)
      WriteAll(other, PlannedAppend.data(), PlannedAppend.size(), &written);
    if (other >= 0)
      close(other);
    PlannedAppend.clear();
  }
  if (fault == ReadErrorFault)
    return false;
  if (fault >= 0 && static_cast<UINT>(fault) < *count)
    *count = static_cast<UINT>(fault);
  return true;
}
#endif

std::string DirectoryOf(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path) {
  return path.substr(path.rfind('/') + 1);
}

// `name` taken from `directory` unless it is absolute, as written.
std::string Joined(const std::string &directory, const std::string &name) {
  return !name.empty() && name[0] == '/' ? name : directory + "/" + name;
}

// $XDG_STATE_HOME/decimon, else ~/.local/state/decimon; empty when there is
// no home to put it in. A relative XDG_STATE_HOME is no place.
std::string StateDirectoryPath() {
  const char *state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/')
    return std::string(state) + "/decimon";
  const char *home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    const struct passwd *entry = getpwuid(getuid());
    home = entry ? entry->pw_dir : nullptr;
  }
  if (!home || home[0] != '/')
    return "";
  return std::string(home) + "/.local/state/decimon";
}

// The state directory, its missing levels created readable by the owner
// only; empty when it cannot be made.
std::string MakeStateDirectory() {
  std::string directory = StateDirectoryPath();
  if (directory.empty())
    return "";
  for (size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
    std::string level = directory.substr(0, slash);
    if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
      return "";
    if (slash == std::string::npos)
      break;
  }
  struct stat status;
  return stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? directory : "";
}

// The longest name the folder takes.
size_t NameLimitIn(const std::string &directory) {
  long limit = pathconf(directory.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : static_cast<size_t>(NAME_MAX);
}

// `stem` where `reserve` more bytes after it still fit a name of the
// folder; else its head and a hash of the whole, so that a long name keeps
// a form of its own that is found again.
std::string FittedStem(const std::string &stem, size_t reserve, const std::string &directory) {
  size_t limit = NameLimitIn(directory);
  if (stem.size() + reserve <= limit)
    return stem;
  uint64_t hash = 14695981039346656037ull;
  for (char letter : stem)
    hash = (hash ^ static_cast<unsigned char>(letter)) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  size_t head = limit > reserve + 17 ? limit - reserve - 17 : 0;
  return stem.substr(0, head) + "~" + hex;
}

constexpr char KeptCopySuffix[] = ".before-save";

std::string KeptCopyBeside(const std::string &target) {
  std::string directory = DirectoryOf(target);
  return Joined(directory,
                FittedStem(NameOf(target), sizeof KeptCopySuffix - 1, directory) + KeptCopySuffix);
}

// The kept copy in the state directory: named by the file's whole path, so
// that documents of one name in different folders never meet.
std::string KeptCopyInState(const std::string &directory, const std::string &target) {
  std::string name = target;
  for (char &letter : name)
    if (letter == '/')
      letter = '%';
  return directory + "/" + FittedStem(name, sizeof KeptCopySuffix - 1, directory) + KeptCopySuffix;
}

// ------------------------------------------------------------ the write path
//
// Every file the layer writes is first a draft: a file in the folder where
// it is to stay, without a name (O_TMPFILE) or, where the file system has no
// such files, under a working name ".NAME.decimon-partial-XXXXXX" that
// nothing looks for. Only once the draft is complete and flushed does it
// take a name that is looked for: its own, or, on the way to replacing a
// file, ".NAME.decimon-draft-XXXXXX-LENGTH", which a death before the
// rename leaves for the next load to name. Each draft holds a lock while
// it is written, so that another program's cleaning passes it by.

struct Draft {
  int descriptor = -1;
  std::string temporary;  // the draft's working or draft name; empty while it has none
};

constexpr char TemporaryLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t TemporarySuffixLength = 6;
constexpr char WorkingMark[] = ".decimon-partial-";
constexpr char DraftMark[] = ".decimon-draft-";
// The most a mark, its letters and a length add to the stem of a name.
constexpr size_t LongestMarkedSuffix = sizeof WorkingMark + TemporarySuffixLength + 1 + 20;

// The hidden stem of the names of `target`'s drafts: ".NAME", fitted.
std::string DraftStem(const std::string &target) {
  return "." + FittedStem(NameOf(target), LongestMarkedSuffix + 1, DirectoryOf(target));
}

std::string RandomLetters() {
  unsigned char random[TemporarySuffixLength] = {};
  if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
    for (size_t at = 0; at < sizeof random; ++at)
      random[at] = static_cast<unsigned char>(std::rand());
  }
  std::string letters;
  for (unsigned char byte : random)
    letters += TemporaryLetters[byte % (sizeof TemporaryLetters - 1)];
  return letters;
}

std::string WorkingName(const std::string &target) {
  return Joined(DirectoryOf(target), DraftStem(target) + WorkingMark + RandomLetters());
}

// The name of a complete draft of `length` bytes.
std::string DraftName(const std::string &target, off_t length) {
  return Joined(DirectoryOf(target),
                DraftStem(target) + DraftMark + RandomLetters() + "-" + std::to_string(length));
}

// True when `name` is STEM MARK and the random letters, followed, with
// `length`, by "-" and a length (stored there), else by nothing.
bool IsMarkedName(const std::string &name, const std::string &stem, const char *mark,
                  off_t *length) {
  std::string prefix = stem + mark;
  size_t letters = prefix.size() + TemporarySuffixLength;
  if (name.size() < letters || name.compare(0, prefix.size(), prefix) != 0 ||
      name.find_first_not_of(TemporaryLetters, prefix.size()) < letters)
    return false;
  if (!length)
    return name.size() == letters;
  std::string digits = name.substr(letters);
  if (digits.size() < 2 || digits[0] != '-' || digits.size() > 20 ||
      digits.find_first_not_of("0123456789", 1) != std::string::npos)
    return false;
  *length = off_t(std::strtoll(digits.c_str() + 1, nullptr, 10));
  return true;
}

// A file of ours: a regular file of this user's (another user's file of a
// name like ours is never taken for one).
bool IsOurFile(const std::string &path, struct stat *status) {
  return lstat(path.c_str(), status) == 0 && S_ISREG(status->st_mode) &&
         status->st_uid == geteuid();
}

// The files of `target`'s folder that are ours under a name of `mark`:
// with `complete`, only drafts whose length is the one their name records.
std::vector<std::string> OurFilesMarked(const std::string &target, const char *mark,
                                        bool complete) {
  std::vector<std::string> found;
  std::string directory = DirectoryOf(target);
  std::string stem = DraftStem(target);
  DIR *listing = opendir(directory.c_str());
  if (!listing)
    return found;
  while (const dirent *entry = readdir(listing)) {
    off_t length = 0;
    if (!IsMarkedName(entry->d_name, stem, mark, complete ? &length : nullptr))
      continue;
    std::string path = Joined(directory, entry->d_name);
    struct stat status;
    if (IsOurFile(path, &status) && (!complete || status.st_size == length))
      found.push_back(path);
  }
  closedir(listing);
  return found;
}

// True when a program that is alive holds the file: a draft being written.
bool HeldByALiveProgram(const std::string &path) {
  int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0)
    return true;
  bool held = SomeoneHolds(descriptor, F_WRLCK);
  close(descriptor);
  return held;
}

// The file system has no nameless files (or the system predates them).
bool HasNoNamelessFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

bool CannotCreateIn(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

bool StartDraft(const std::string &target, mode_t permissions, Draft *draft) {
  draft->temporary.clear();
  draft->descriptor =
      open(DirectoryOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, permissions);
  for (int attempt = 0; draft->descriptor < 0 && HasNoNamelessFiles(errno) && attempt < 100;
       ++attempt) {
    draft->temporary = WorkingName(target);
    draft->descriptor =
        open(draft->temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    if (draft->descriptor < 0 && errno != EEXIST)
      break;
    if (draft->descriptor < 0)
      errno = EINVAL;
  }
  if (draft->descriptor < 0) {
    draft->temporary.clear();
    return false;
  }
  // A file system without locks only loses the cleaning's caution.
  LockWholeFile(draft->descriptor, F_WRLCK);
  return true;
}

// Closes the draft and removes its working name, if it has one.
void DropDraft(Draft *draft) {
  int error = errno;
  if (draft->descriptor >= 0)
    close(draft->descriptor);
  if (!draft->temporary.empty())
    unlink(draft->temporary.c_str());
  draft->descriptor = -1;
  draft->temporary.clear();
  errno = error;
}

// Gives the complete draft its draft name beside `target`: through /proc,
// or by the handle itself where that is allowed, or, when it has a working
// name, in place of that.
bool GiveDraftName(Draft *draft, const std::string &target, off_t length) {
  std::string handlePath = "/proc/self/fd/" + std::to_string(draft->descriptor);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = DraftName(target, length);
    // Linked, not renamed: some file systems cannot rename without
    // replacing.
    bool named = !draft->temporary.empty()
                     ? link(draft->temporary.c_str(), name.c_str()) == 0
                     : linkat(AT_FDCWD, handlePath.c_str(), AT_FDCWD, name.c_str(),
                              AT_SYMLINK_FOLLOW) == 0 ||
                           (errno != EEXIST && linkat(draft->descriptor, "", AT_FDCWD, name.c_str(),
                                                      AT_EMPTY_PATH) == 0);
    if (named) {
      if (!draft->temporary.empty())
        unlink(draft->temporary.c_str());
      draft->temporary = name;
      return true;
    }
    if (errno != EEXIST)
      break;
  }
  return false;
}

// Gives the nameless draft the name `target` where no file has it (EEXIST
// otherwise).
bool LinkUnderFreeName(int descriptor, const std::string &target) {
  std::string handlePath = "/proc/self/fd/" + std::to_string(descriptor);
  if (linkat(AT_FDCWD, handlePath.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return true;
  if (errno == EEXIST)
    return false;
  return linkat(descriptor, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0;
}

// Flushes the complete draft and gives it the name `target`: over the file
// of that name when `replace`, else only where there is none (EEXIST
// otherwise). The draft stays open; on failure its names are gone.
bool FinishDraft(Draft *draft, const std::string &target, bool replace) {
  struct stat status;
  bool done = fsync(draft->descriptor) == 0 && fstat(draft->descriptor, &status) == 0;
  if (done && replace) {
    done = GiveDraftName(draft, target, status.st_size) &&
           rename(draft->temporary.c_str(), target.c_str()) == 0;
  } else if (done) {
    done = draft->temporary.empty() ? LinkUnderFreeName(draft->descriptor, target)
                                    : link(draft->temporary.c_str(), target.c_str()) == 0;
    if (done && !draft->temporary.empty())
      unlink(draft->temporary.c_str());
  }
  if (done)
    draft->temporary.clear();
  int error = errno;
  if (!draft->temporary.empty())
    unlink(draft->temporary.c_str());
  draft->temporary.clear();
  errno = error;
  // The new name holds only once the folder itself is flushed. A new file
  // that cannot be made to hold is taken back, so that a failure leaves
  // nothing; a file replaced stays replaced, the new contents complete.
  if (!done)
    return false;
  if (SyncDirectory(DirectoryOf(target)))
    return true;
  if (!replace)
    unlink(target.c_str());
  return false;
}

// A whole new file written by way of a draft; nothing is left on failure.
bool WriteThroughDraft(const std::string &target, const char *data, size_t count,
                       mode_t permissions, bool replace) {
  Draft draft;
  if (!StartDraft(target, permissions, &draft))
    return false;
  size_t written = 0;
  bool done =
      WriteAll(draft.descriptor, data, count, &written) && FinishDraft(&draft, target, replace);
  DropDraft(&draft);
  return done;
}

// Writes at `offset` whatever the file position: the writes in place.
bool WriteAllAt(int descriptor, const char *data, size_t count, off_t offset) {
  size_t written = 0;
  while (written < count) {
    ssize_t step = pwrite(descriptor, data + written, count - written, offset + off_t(written));
    if (step < 0 && errno == EINTR)
      continue;
    if (step <= 0)
      return false;
    written += static_cast<size_t>(step);
  }
  return true;
}

// The whole contents of the file at `path`, read to its end; false when they
// cannot be read.
bool ReadWholeFile(const std::string &path, std::string *contents) {
  int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return false;
  contents->clear();
  char block[8192];
  bool done = true;
  while (true) {
    ssize_t got = read(descriptor, block, sizeof block);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      done = got == 0;
      break;
    }
    contents->append(block, static_cast<size_t>(got));
  }
  close(descriptor);
  return done;
}

// -------------------------------------------------- copies of old contents

// The newest of `paths` that is a file of ours, not empty (an empty old
// text needs no copy); empty when there is none.
std::string NewestOfOurs(const std::vector<std::string> &paths) {
  std::string newest;
  struct timespec newestTime {};
  for (const std::string &path : paths) {
    struct stat status;
    if (!IsOurFile(path, &status) || status.st_size == 0)
      continue;
    bool newer =
        newest.empty() || status.st_mtim.tv_sec > newestTime.tv_sec ||
        (status.st_mtim.tv_sec == newestTime.tv_sec && status.st_mtim.tv_nsec > newestTime.tv_nsec);
    if (newer) {
      newest = path;
      newestTime = status.st_mtim;
    }
  }
  return newest;
}

// Where a kept copy of `target` may be: beside it and in the state
// directory (when there is one). Each takes its name only complete.
std::vector<std::string> KeptCopyPlaces(const std::string &target) {
  std::vector<std::string> places{KeptCopyBeside(target)};
  std::string directory = StateDirectoryPath();
  if (!directory.empty())
    places.push_back(KeptCopyInState(directory, target));
  return places;
}

// Keeps `old` in a new file beside the target, else in the state directory,
// never over an earlier copy (which may hold the only good text); the copy's
// path, or empty when no place took it.
std::string KeepOldContents(const std::string &target, const std::string &old) {
  std::string beside = KeptCopyBeside(target);
  if (WriteThroughDraft(beside, old.data(), old.size(), 0600, false))
    return beside;
  std::string directory = MakeStateDirectory();
  if (directory.empty())
    return "";
  std::string kept = KeptCopyInState(directory, target);
  return WriteThroughDraft(kept, old.data(), old.size(), 0600, false) ? kept : "";
}

void RemoveFile(const std::string &path) {
  if (unlink(path.c_str()) == 0)
    SyncDirectory(DirectoryOf(path));
}

// ------------------------------------------------------ the two replacements

// The complete drafts FindUnfinishedSave has named, each once.
std::set<std::string> ToldDrafts;

// The copy of the old contents that the last failed replacement could not
// put back; empty when it left the file as it was.
std::string DamagedFileCopy;

constexpr char AccessAcl[] = "system.posix_acl_access";
// Cleared by the kernel at every write: set again once the text is written.
constexpr char Capability[] = "security.capability";

// The extended attribute `name` of `from` in `value`, `present` false where
// it has none; false when it cannot be read.
bool ReadAttribute(int from, const char *name, std::string *value, bool *present) {
  ssize_t length = fgetxattr(from, name, nullptr, 0);
  *present = length >= 0;
  if (length < 0)
    return errno == ENODATA || errno == ENOTSUP;
  value->assign(static_cast<size_t>(length), '\0');
  return length == 0 || fgetxattr(from, name, &(*value)[0], value->size()) == length;
}

// Copies the extended attribute `name` of `from` to `draft`, if `from` has
// it; false when it cannot be read or set.
bool CopyAttribute(int from, int draft, const char *name) {
  std::string value;
  bool present = false;
  return ReadAttribute(from, name, &value, &present) &&
         (!present || fsetxattr(draft, name, value.data(), value.size(), 0) == 0);
}

// The file system cannot reserve space: the kept copy alone guards the old
// contents there.
bool CannotReserveOn(int error) {
  return error == EOPNOTSUPP || error == ENOSYS;
}

// The new contents over the old, from the start: one write, or in the
// tests' build two, so that a test can kill the process between them.
bool WriteNewContentsInPlace(int file, const char *data, size_t count) {
#ifdef DECIMON_TEST_HOOKS
  size_t half = count / 2;
  if (!WriteAllAt(file, data, half, 0))
    return false;
  Reach(ReplacePoint::HalfWritten);
  return WriteAllAt(file, data + half, count - half, off_t(half));
#else
  return WriteAllAt(file, data, count, 0);
#endif
}

LONG ReplaceInPlace(HFILE file, const std::string &target, const char *data, LONG count) {
  std::string old;
  std::string capability;
  bool capable = false;
  if (!ReadWholeFile(target, &old) || !ReadAttribute(file, Capability, &capability, &capable))
    return -1;
  // Every block the new contents need is taken before anything is
  // written, without changing the file's length: a full disk refuses here,
  // and a death before the writing leaves the file exactly as it was.
  if (count > 0 && fallocate(file, FALLOC_FL_KEEP_SIZE, 0, off_t(count)) != 0 &&
      !CannotReserveOn(errno))
    return -1;
  // An empty old file needs no copy: cutting the file puts it back.
  std::string kept = old.empty() ? "" : KeepOldContents(target, old);
  if (!old.empty() && kept.empty())
    return -1;
#ifdef DECIMON_TEST_HOOKS
  Reach(ReplacePoint::OldContentsKept);
#endif
  auto keepCapability = [&] {
    return !capable || fsetxattr(file, Capability, capability.data(), capability.size(), 0) == 0;
  };
  bool done = WriteNewContentsInPlace(file, data, static_cast<size_t>(count)) &&
              ftruncate(file, off_t(count)) == 0 && fsync(file) == 0 && keepCapability();
  // The reason told is the failing call's, not one of the putting back.
  int error = errno;
  bool restored = !done && WriteAllAt(file, old.data(), old.size(), 0) &&
                  ftruncate(file, off_t(old.size())) == 0 && fsync(file) == 0 && keepCapability();
  // The copy goes once the new contents are safe, or the old ones are
  // back; else it is the user's, and the caller tells where it is.
  if (!done && !restored)
    DamagedFileCopy = kept;
  else if (!kept.empty())
    RemoveFile(kept);
  errno = error;
  return done ? count : -1;
}

// Gives the draft the old file's owner and group; only the administrator
// may give a file away, so an ordinary user's draft of another's file fails.
bool KeepOwner(int draft, const struct stat &status) {
  return fchown(draft, status.st_uid, status.st_gid) == 0;
}

// Gives `draft` the extended attributes (ACLs are some) of `from`, all but
// the capability; false when one cannot be read or set there. An access
// ACL the draft took from its folder's default ACL, where `from` has
// none, goes: the mode alone rules, as on the old file.
bool KeepAttributes(int from, int draft) {
  std::string acl;
  bool hasAcl = false;
  if (!ReadAttribute(from, AccessAcl, &acl, &hasAcl))
    return false;
  if (!hasAcl && fremovexattr(draft, AccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP)
    return false;
  ssize_t size = flistxattr(from, nullptr, 0);
  if (size < 0)
    return errno == ENOTSUP;
  std::string names(static_cast<size_t>(size), '\0');
  size = size > 0 ? flistxattr(from, &names[0], names.size()) : 0;
  if (size < 0)
    return false;
  for (size_t at = 0; at < static_cast<size_t>(size); at = names.find('\0', at) + 1) {
    const char *name = names.c_str() + at;
    if (std::strcmp(name, Capability) != 0 && !CopyAttribute(from, draft, name))
      return false;
  }
  return true;
}

enum class Renamed { Done, Failed, NotPossible };

// The new contents in a draft that is the old file in all but them, renamed
// over it. NotPossible when the draft cannot be made or cannot be that.
Renamed ReplaceByRenaming(HFILE file, const std::string &target, const struct stat &status,
                          const char *data, LONG count) {
  Draft draft;
  if (!StartDraft(target, 0600, &draft))
    return CannotCreateIn(errno) ? Renamed::NotPossible : Renamed::Failed;
  if (!KeepOwner(draft.descriptor, status) || !KeepAttributes(file, draft.descriptor)) {
    DropDraft(&draft);
    return Renamed::NotPossible;
  }
  size_t written = 0;
  bool done = WriteAll(draft.descriptor, data, static_cast<size_t>(count), &written) &&
              fchmod(draft.descriptor, status.st_mode & 07777) == 0 &&
              CopyAttribute(file, draft.descriptor, Capability);
#ifdef DECIMON_TEST_HOOKS
  if (done)
    Reach(ReplacePoint::TemporaryWritten);
#endif
  done = done && FinishDraft(&draft, target, true);
  DropDraft(&draft);
  return done ? Renamed::Done : Renamed::Failed;
}

// The working files that deaths left while writing the file or a kept copy
// of it: they hold nothing of value (the file was not touched yet), and
// those that no live program holds are removed.
void RemoveWorkingFiles(const std::string &target) {
  std::vector<std::string> names = KeptCopyPlaces(target);
  names.push_back(target);
  for (const std::string &name : names)
    for (const std::string &left : OurFilesMarked(name, WorkingMark, false))
      if (!HeldByALiveProgram(left))
        RemoveFile(left);
}

// ---------------------------------------------------- what _lcreat promised

// What a handle from _lcreat still owes: an existing file is emptied at the
// first use of the handle; a new file is a draft that takes its name at the
// close. ReplaceFileContents settles either.
struct PendingCreation {
  bool isDraft;  // the handle is a draft of `target`
  std::string target;
  std::string temporary;  // the draft's hidden name, where it has one
};
std::map<int, PendingCreation> PendingCreations;

// Empties the existing file behind a handle of _lcreat at its first use.
bool EmptyIfPending(int descriptor) {
  auto pending = PendingCreations.find(descriptor);
  if (pending == PendingCreations.end() || pending->second.isDraft)
    return true;
  PendingCreations.erase(pending);
  return ftruncate(descriptor, 0) == 0;
}

// Gives the draft behind a handle of _lcreat its name: where none is there,
// else over what appeared there since.
bool NameDraft(int descriptor, const PendingCreation &pending) {
  Draft draft{descriptor, pending.temporary};
  bool done = FinishDraft(&draft, pending.target, false) ||
              (errno == EEXIST && FinishDraft(&draft, pending.target, true));
  return done;
}

// Settles what the handle owes when it is closed.
bool SettleAtClose(int descriptor) {
  auto pending = PendingCreations.find(descriptor);
  if (pending == PendingCreations.end())
    return true;
  PendingCreation owed = pending->second;
  PendingCreations.erase(pending);
  return owed.isDraft ? NameDraft(descriptor, owed) : ftruncate(descriptor, 0) == 0;
}

BOOL FileIdentityFrom(const struct stat &status, FILEIDENTITY *identity) {
  identity->exists = TRUE;
  identity->device = static_cast<uint64_t>(status.st_dev);
  identity->inode = static_cast<uint64_t>(status.st_ino);
  identity->size = static_cast<uint64_t>(status.st_size);
  identity->modifiedSeconds = static_cast<int64_t>(status.st_mtim.tv_sec);
  identity->modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec);
  identity->changedSeconds = static_cast<int64_t>(status.st_ctim.tv_sec);
  identity->changedNanoseconds = static_cast<int64_t>(status.st_ctim.tv_nsec);
  return TRUE;
}

BOOL CopyPath(const std::string &path, LPSTR buffer, UINT size) {
  if (path.empty() || path.size() >= size)
    return FALSE;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return TRUE;
}

}  // namespace

namespace {

// Why the last open and the last write failed, for the program to tell the
// user.
std::string LastOpenFailure;
std::string LastWriteFailure;

constexpr char InUse[] = "In use by another program";

// A failing call that left no error of its own is still told as a failure.
void RecordWriteFailure(int error) {
  LastWriteFailure = std::strerror(error != 0 ? error : EIO);
}

void CopyReason(const std::string &failure, LPSTR reason, UINT size) {
  if (size == 0)
    return;
  size_t count = std::min(failure.size(), static_cast<size_t>(size) - 1);
  std::memcpy(reason, failure.data(), count);
  reason[count] = 0;
}

// A name that is there but no regular file is refused with a reason of its
// own: "Permission denied" would send the user looking at the wrong thing.
std::string OpenFailureReason(const char *path, int error) {
  struct stat status;
  if (stat(path, &status) == 0 && S_ISDIR(status.st_mode))
    return std::strerror(EISDIR);
  if (stat(path, &status) == 0 && !S_ISREG(status.st_mode))
    return "Not a regular file";
  return std::strerror(error);
}

}  // namespace

HFILE _lopen(LPCSTR path, int mode) {
  int access = mode & AccessMask;
  int descriptor = OpenRegularFile(path, OpenFlags(access), 0);
  if (descriptor < 0) {
    LastOpenFailure = OpenFailureReason(path, errno);
    return HFILE_ERROR;
  }
  if (!ClaimSharing(descriptor, access, mode & ShareMask)) {
    close(descriptor);
    LastOpenFailure = InUse;
    return HFILE_ERROR;
  }
  return descriptor;
}

void GetOpenFailure(LPSTR reason, UINT size) {
  CopyReason(LastOpenFailure, reason, size);
}

void GetWriteFailure(LPSTR reason, UINT size) {
  CopyReason(LastWriteFailure, reason, size);
}

HFILE _lcreat(LPCSTR path, int attribute) {
  mode_t permissions = (attribute & 1) ? 0444 : 0666;
  struct stat status;
  if (lstat(path, &status) != 0 && errno == ENOENT) {
    std::string target = ResolvedPath(CurrentDirectory(), path);
    Draft draft;
    if (!StartDraft(target, permissions, &draft)) {
      RecordWriteFailure(errno);
      return HFILE_ERROR;
    }
    PendingCreations[draft.descriptor] = PendingCreation{true, target, draft.temporary};
    return draft.descriptor;
  }
  // Not O_TRUNC: the file is emptied only once no other program holds it,
  // and only when the handle is used.
  int descriptor = OpenRegularFile(path, O_RDWR, 0);
  if (descriptor < 0) {
    LastWriteFailure = OpenFailureReason(path, errno);
    return HFILE_ERROR;
  }
  if (!LockWholeFile(descriptor, F_WRLCK)) {
    close(descriptor);
    LastWriteFailure = InUse;
    return HFILE_ERROR;
  }
  PendingCreations[descriptor] = PendingCreation{false, path, ""};
  return descriptor;
}

LONG _llseek(HFILE file, LONG offset, int origin) {
  if (!EmptyIfPending(file))
    return -1;
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t position = lseek(file, off_t(offset), whence);
  if (position < 0 || position > off_t(INT32_MAX))
    return -1;
  return static_cast<LONG>(position);
}

#ifdef DECIMON_TEST_HOOKS
void FailNextRead(long bytes) {
  PlannedReadFault = bytes < 0 ? ReadErrorFault : bytes;
}

void AppendBeforeNextRead(const std::string &bytes) {
  PlannedAppend = bytes;
}
#endif

UINT _lread(HFILE file, void *buffer, UINT count) {
#ifdef DECIMON_TEST_HOOKS
  if (!TakePlannedReadFaults(file, &count))
    return ErrorCountResult;
#endif
  if (!EmptyIfPending(file))
    return ErrorCountResult;
  size_t done = 0;
  if (!ReadAll(file, static_cast<char *>(buffer), count, &done))
    return ErrorCountResult;
  return static_cast<UINT>(done);
}

UINT _lwrite(HFILE file, const void *buffer, UINT count) {
  if (!EmptyIfPending(file))
    return ErrorCountResult;
  if (count == 0) {
    off_t position = lseek(file, 0, SEEK_CUR);
    if (position < 0 || ftruncate(file, position) != 0)
      return ErrorCountResult;
    return 0;
  }
  size_t written = 0;
  if (!WriteAll(file, static_cast<const char *>(buffer), count, &written) && written == 0)
    return ErrorCountResult;
  return static_cast<UINT>(written);
}

HFILE _lclose(HFILE file) {
  bool settled = SettleAtClose(file);
  return close(file) == 0 && settled ? 0 : HFILE_ERROR;
}

HFILE OpenFile(LPCSTR path, OFSTRUCT *info, UINT style) {
  std::string full = ResolvedPath(CurrentDirectory(), path);
  if (info) {
    std::memset(info, 0, sizeof *info);
    info->cBytes = static_cast<BYTE>(sizeof *info);
    // A path that does not fit is left out whole: a cut path would name another file.
    if (full.size() < sizeof info->szPathName)
      std::memcpy(info->szPathName, full.c_str(), full.size() + 1);
  }
  if (style & OF_PARSE)
    return info && full.size() < sizeof info->szPathName ? 0 : HFILE_ERROR;
  if (style & OF_DELETE) {
    if (unlink(path) == 0 && SyncDirectory(DirectoryOf(full)))
      return 0;
    if (info)
      info->nErrCode = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    return HFILE_ERROR;
  }
  if (style & OF_EXIST) {
    struct stat status;
    bool found = stat(path, &status) == 0;
    bool exists = found && !S_ISDIR(status.st_mode);
    if (!exists && info)
      info->nErrCode = !found && errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    return exists ? 0 : HFILE_ERROR;
  }
  HFILE file = _lopen(path, static_cast<int>(style & (AccessMask | ShareMask)));
  if (file == HFILE_ERROR && info)
    info->nErrCode = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
  return file;
}

std::string JoinPath(const std::string &directory, const std::string &name) {
  std::string joined = Joined(directory, name);
  std::string result;
  size_t at = 0;
  while (at < joined.size()) {
    size_t next = joined.find('/', at);
    if (next == std::string::npos)
      next = joined.size();
    std::string part = joined.substr(at, next - at);
    at = next + 1;
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      size_t slash = result.rfind('/');
      result.erase(slash == std::string::npos ? 0 : slash);
      continue;
    }
    result += "/" + part;
  }
  return result.empty() ? "/" : result;
}

std::string ResolvedPath(const std::string &directory, const std::string &name) {
  std::string joined = Joined(directory, name);
  std::string last = NameOf(joined);
  char resolved[PATH_MAX];
  // A name ending in "/", "." or ".." names a directory: resolved whole.
  if (last.empty() || last == "." || last == "..")
    return realpath(joined.c_str(), resolved) ? resolved : joined;
  if (!realpath(DirectoryOf(joined).c_str(), resolved))
    return joined;
  std::string path = resolved;
  if (path != "/")
    path += "/";
  return path + last;
}

std::string CurrentDirectory() {
  char directory[PATH_MAX];
  return getcwd(directory, sizeof directory) ? std::string(directory) : std::string("/");
}

std::string AbsolutePath(const char *path) {
  return JoinPath(CurrentDirectory(), path);
}

#ifdef DECIMON_TEST_HOOKS
void KillProcessAt(ReplacePoint point) {
  KillPoint = point;
}
#endif

namespace {

// The replacement itself; on failure errno is the failing call's, for
// GetWriteFailure to tell.
LONG ReplaceContents(HFILE file, LPCSTR path, const void *data, LONG count) {
  DamagedFileCopy.clear();
  if (count < 0) {
    errno = EINVAL;
    return -1;
  }
  const char *bytes = static_cast<const char *>(data);
  auto pending = PendingCreations.find(file);
  if (pending != PendingCreations.end()) {
    PendingCreation owed = pending->second;
    PendingCreations.erase(pending);
    // A new file: the handle is its draft, named once it is complete.
    if (owed.isDraft) {
      size_t written = 0;
      bool complete = WriteAll(file, bytes, static_cast<size_t>(count), &written);
      int error = errno;
      if (!complete && !owed.temporary.empty())
        unlink(owed.temporary.c_str());
      if (!complete)
        errno = error;
      return complete && NameDraft(file, owed) ? count : -1;
    }
  }
  char target[PATH_MAX];
  struct stat status;
  if (!realpath(path, target) || fstat(file, &status) != 0)
    return -1;
  RemoveWorkingFiles(target);
  Renamed renamed = status.st_nlink > 1 ? Renamed::NotPossible
                                        : ReplaceByRenaming(file, target, status, bytes, count);
  LONG written = renamed == Renamed::NotPossible ? ReplaceInPlace(file, target, bytes, count)
                 : renamed == Renamed::Done      ? count
                                                 : -1;
  return written;
}

}  // namespace

LONG ReplaceFileContents(HFILE file, LPCSTR path, const void *data, LONG count) {
  LONG written = ReplaceContents(file, path, data, count);
  if (written < 0)
    RecordWriteFailure(errno);
  return written;
}

BOOL GetDamagedFileCopy(LPSTR copy, UINT size) {
  return CopyPath(DamagedFileCopy, copy, size);
}

LONG WriteNewFile(LPCSTR path, const void *data, LONG count) {
  if (count < 0)
    return -1;
  std::string target = ResolvedPath(CurrentDirectory(), path);
  if (WriteThroughDraft(target, static_cast<const char *>(data), static_cast<size_t>(count), 0600,
                        false))
    return count;
  RecordWriteFailure(errno);
  return -1;
}

BOOL FindKeptCopy(LPCSTR path, LPSTR copy, UINT size) {
  char target[PATH_MAX];
  if (!realpath(path, target))
    return FALSE;
  return CopyPath(NewestOfOurs(KeptCopyPlaces(target)), copy, size);
}

BOOL FindUnfinishedSave(LPCSTR path, LPSTR copy, UINT size) {
  char target[PATH_MAX];
  if (!realpath(path, target))
    return FALSE;
  std::vector<std::string> untold;
  for (const std::string &draft : OurFilesMarked(target, DraftMark, true))
    if (!ToldDrafts.count(draft))
      untold.push_back(draft);
  std::string newest = NewestOfOurs(untold);
  if (newest.empty() || !CopyPath(newest, copy, size))
    return FALSE;
  ToldDrafts.insert(newest);
  return TRUE;
}

BOOL GetStateDirectory(LPSTR directory, UINT size) {
  return CopyPath(MakeStateDirectory(), directory, size);
}

BOOL FindStateDirectory(LPSTR directory, UINT size) {
  std::string path = StateDirectoryPath();
  struct stat status;
  if (path.empty() || stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
    return FALSE;
  return CopyPath(path, directory, size);
}

BOOL GetFileIdentity(LPCSTR path, FILEIDENTITY *identity) {
  *identity = FILEIDENTITY{};
  struct stat status;
  return stat(path, &status) == 0 && FileIdentityFrom(status, identity);
}

BOOL GetOpenFileIdentity(HFILE file, FILEIDENTITY *identity) {
  *identity = FILEIDENTITY{};
  struct stat status;
  return fstat(file, &status) == 0 && FileIdentityFrom(status, identity);
}
