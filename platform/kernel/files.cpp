// KERNEL files on POSIX descriptors. The sharing modes are kept between
// programs with open-file-description locks on the whole file: a program
// that reads and denies writing holds a read lock, one that writes holds a
// write lock, so each refuses what the other's mode forbids. Plain opens by
// other programs take no locks and are not seen.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel.h"

namespace {

ReplacePoint KillPoint = ReplacePoint::None;

void Reach(ReplacePoint point) {
    if (point == KillPoint) raise(SIGKILL);
}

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
    if (fcntl(descriptor, F_OFD_GETLK, &lock) != 0) return true;
    return lock.l_type != F_UNLCK;
}

// Takes the locks that carry `share` for a file opened with `access`.
bool ClaimSharing(int descriptor, int access, int share) {
    bool writes = access != OF_READ;
    if (writes) {
        // A writer meets every reader that denies writing and every other writer.
        if (share == OF_SHARE_DENY_NONE) return !SomeoneHolds(descriptor, F_WRLCK);
        return LockWholeFile(descriptor, F_WRLCK);
    }
    if (share == OF_SHARE_EXCLUSIVE && SomeoneHolds(descriptor, F_WRLCK)) return false;
    if (share == OF_SHARE_DENY_NONE) return !SomeoneHolds(descriptor, F_RDLCK);
    return LockWholeFile(descriptor, F_RDLCK);
}

int OpenFlags(int access) {
    switch (access) {
        case OF_WRITE: return O_WRONLY;
        case OF_READWRITE: return O_RDWR;
        default: return O_RDONLY;
    }
}

bool WriteAll(int descriptor, const char *data, size_t count, size_t *written) {
    *written = 0;
    while (*written < count) {
        ssize_t step = write(descriptor, data + *written, count - *written);
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) return false;
        *written += size_t(step);
    }
    return true;
}

// Reads until `count` bytes or the end of the file; false on an error.
bool ReadAll(int descriptor, char *data, size_t count, size_t *done) {
    *done = 0;
    while (*done < count) {
        ssize_t step = read(descriptor, data + *done, count - *done);
        if (step < 0 && errno == EINTR) continue;
        if (step < 0) return false;
        if (step == 0) break;
        *done += size_t(step);
    }
    return true;
}

bool SyncDirectory(const std::string &directory) {
    int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    bool synced = fsync(descriptor) == 0;
    close(descriptor);
    return synced;
}

// An ordinary user cannot give a file another owner; it then stays the writer's.
void KeepOwner(int descriptor, const struct stat &status) {
    int refused = fchown(descriptor, status.st_uid, status.st_gid);
    static_cast<void>(refused);
}

bool CannotCreateIn(int error) { return error == EACCES || error == EPERM || error == EROFS; }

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
    if (descriptor < 0) return -1;
    int statusFlags = fcntl(descriptor, F_GETFL);
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || statusFlags < 0 ||
        fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
        close(descriptor);
        errno = EACCES;
        return -1;
    }
    return descriptor;
}

// A read fault planned by a test: no fault, a read cut short at this many
// bytes, or a read error.
constexpr long NoReadFault = -2;
constexpr long ReadErrorFault = -1;
long PlannedReadFault = NoReadFault;

std::string DirectoryOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// `name` taken from `directory` unless it is absolute, as written.
std::string Joined(const std::string &directory, const std::string &name) {
    return !name.empty() && name[0] == '/' ? name : directory + "/" + name;
}

// $XDG_STATE_HOME/decimon, else ~/.local/state/decimon; empty when there is
// no home to put it in. A relative XDG_STATE_HOME is no place.
std::string StateDirectoryPath() {
    const char *state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/decimon";
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const struct passwd *entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return "";
    return std::string(home) + "/.local/state/decimon";
}

// The state directory, its missing levels created readable by the owner
// only; empty when it cannot be made.
std::string MakeStateDirectory() {
    std::string directory = StateDirectoryPath();
    if (directory.empty()) return "";
    for (size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
        std::string level = directory.substr(0, slash);
        if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return "";
        if (slash == std::string::npos) break;
    }
    struct stat status;
    return stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? directory : "";
}

constexpr char KeptCopySuffix[] = ".before-save";

std::string KeptCopyBeside(const std::string &target) { return target + KeptCopySuffix; }

// The kept copy's name in the state directory: the file's whole path, so
// that documents of one name in different folders never meet.
std::string KeptCopyName(const std::string &target) {
    std::string name = target;
    for (char &letter : name)
        if (letter == '/') letter = '%';
    return name + KeptCopySuffix;
}

bool IsRegularFile(const std::string &path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Writes `length` bytes read from `source` to a new file `copy`, readable by
// its owner only, flushed with its name; nothing is left behind on failure.
bool CopyToNewFile(const std::string &source, off_t length, const std::string &copy) {
    int from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return false;
    int to = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (to < 0) {
        close(from);
        return false;
    }
    char block[8192];
    off_t copied = 0;
    bool done = true;
    while (done) {
        ssize_t got = read(from, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            done = got == 0;
            break;
        }
        size_t written = 0;
        done = WriteAll(to, block, size_t(got), &written);
        copied += got;
    }
    done = done && copied == length && fsync(to) == 0;
    done = close(to) == 0 && done;
    close(from);
    if (!done || !SyncDirectory(DirectoryOf(copy))) {
        unlink(copy.c_str());
        return false;
    }
    return true;
}

// Copies the old contents beside the file, else into the state directory;
// the copy's path, or empty when no place took it.
std::string KeepOldContents(const std::string &target, off_t length) {
    std::string beside = KeptCopyBeside(target);
    if (CopyToNewFile(target, length, beside)) return beside;
    std::string directory = MakeStateDirectory();
    if (directory.empty()) return "";
    std::string kept = directory + "/" + KeptCopyName(target);
    return CopyToNewFile(target, length, kept) ? kept : "";
}

void RemoveKeptCopy(const std::string &kept) {
    if (unlink(kept.c_str()) == 0) SyncDirectory(DirectoryOf(kept));
}

bool WriteAt(HFILE file, const char *data, size_t count, off_t offset) {
    size_t written = 0;
    return lseek(file, offset, SEEK_SET) == offset && WriteAll(file, data, count, &written);
}

// Puts the kept old contents back after a failed write in place.
bool RestoreOldContents(HFILE file, const std::string &kept, off_t length) {
    int from = open(kept.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return false;
    std::string contents(size_t(length), '\0');
    size_t done = 0;
    bool restored = ReadAll(from, &contents[0], contents.size(), &done) && done == contents.size();
    close(from);
    return restored && WriteAt(file, contents.data(), contents.size(), 0) && ftruncate(file, length) == 0 &&
           fsync(file) == 0;
}

// The file system cannot reserve space: the kept copy alone guards the old
// contents there.
bool CannotReserveOn(int error) { return error == EOPNOTSUPP || error == ENOSYS; }

LONG ReplaceInPlace(HFILE file, const std::string &target, const void *data, LONG count) {
    struct stat status;
    if (fstat(file, &status) != 0) return -1;
    off_t oldLength = status.st_size;
    // Every block the new contents need is taken before anything is
    // written, without changing the file's length: a full disk refuses here,
    // and a death before the writing leaves the file exactly as it was.
    if (count > 0 && fallocate(file, FALLOC_FL_KEEP_SIZE, 0, off_t(count)) != 0 && !CannotReserveOn(errno))
        return -1;
    std::string kept = KeepOldContents(target, oldLength);
    if (kept.empty()) return -1;
    Reach(ReplacePoint::OldContentsKept);
    const char *bytes = static_cast<const char *>(data);
    size_t half = size_t(count) / 2;
    bool done = WriteAt(file, bytes, half, 0);
    if (done) Reach(ReplacePoint::HalfWritten);
    done = done && WriteAt(file, bytes + half, size_t(count) - half, off_t(half)) &&
           ftruncate(file, off_t(count)) == 0 && fsync(file) == 0;
    // The copy goes once the new contents are safe, or the old ones are back.
    if (done || RestoreOldContents(file, kept, oldLength)) RemoveKeptCopy(kept);
    return done ? count : -1;
}

// A name for the temporary in the file's directory: ".NAME.XXXXXX".
std::string TemporaryName(const std::string &target) {
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
        for (size_t at = 0; at < sizeof random; ++at) random[at] = static_cast<unsigned char>(std::rand());
    }
    std::string suffix;
    for (unsigned char byte : random) suffix += Letters[byte % (sizeof Letters - 1)];
    return target.substr(0, target.rfind('/') + 1) + "." + NameOf(target) + "." + suffix;
}

// Gives the nameless temporary a name beside the target, now that it is
// complete: through /proc, or by the handle itself where that is allowed.
bool LinkIn(int descriptor, const std::string &target, std::string *temporary) {
    std::string handlePath = "/proc/self/fd/" + std::to_string(descriptor);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = TemporaryName(target);
        if (linkat(AT_FDCWD, handlePath.c_str(), AT_FDCWD, temporary->c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno == EEXIST) continue;
        if (linkat(descriptor, "", AT_FDCWD, temporary->c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno != EEXIST) break;
    }
    temporary->clear();
    return false;
}

// The file system has no nameless files (or the system predates them).
bool HasNoNamelessFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

}  // namespace

HFILE _lopen(LPCSTR path, int mode) {
    int access = mode & AccessMask;
    int descriptor = OpenRegularFile(path, OpenFlags(access), 0);
    if (descriptor < 0) return HFILE_ERROR;
    if (!ClaimSharing(descriptor, access, mode & ShareMask)) {
        close(descriptor);
        return HFILE_ERROR;
    }
    return descriptor;
}

HFILE _lcreat(LPCSTR path, int attribute) {
    mode_t permissions = (attribute & 1) ? 0444 : 0666;
    // Not O_TRUNC: the file is emptied only once no other program holds it.
    int descriptor = OpenRegularFile(path, O_RDWR | O_CREAT, permissions);
    if (descriptor < 0) return HFILE_ERROR;
    if (!LockWholeFile(descriptor, F_WRLCK) || ftruncate(descriptor, 0) != 0) {
        close(descriptor);
        return HFILE_ERROR;
    }
    return descriptor;
}

LONG _llseek(HFILE file, LONG offset, int origin) {
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    off_t position = lseek(file, off_t(offset), whence);
    if (position < 0 || position > off_t(INT32_MAX)) return -1;
    return LONG(position);
}

void FailNextRead(long bytes) { PlannedReadFault = bytes < 0 ? ReadErrorFault : bytes; }

UINT _lread(HFILE file, void *buffer, UINT count) {
    long fault = PlannedReadFault;
    PlannedReadFault = NoReadFault;
    if (fault == ReadErrorFault) return ErrorCountResult;
    if (fault >= 0 && UINT(fault) < count) count = UINT(fault);
    size_t done = 0;
    if (!ReadAll(file, static_cast<char *>(buffer), count, &done)) return ErrorCountResult;
    return UINT(done);
}

UINT _lwrite(HFILE file, const void *buffer, UINT count) {
    if (count == 0) {
        off_t position = lseek(file, 0, SEEK_CUR);
        if (position < 0 || ftruncate(file, position) != 0) return ErrorCountResult;
        return 0;
    }
    size_t written = 0;
    if (!WriteAll(file, static_cast<const char *>(buffer), count, &written) && written == 0)
        return ErrorCountResult;
    return UINT(written);
}

HFILE _lclose(HFILE file) { return close(file) == 0 ? 0 : HFILE_ERROR; }

HFILE OpenFile(LPCSTR path, OFSTRUCT *info, UINT style) {
    std::string full = ResolvedPath(CurrentDirectory(), path);
    if (info) {
        std::memset(info, 0, sizeof *info);
        info->cBytes = BYTE(sizeof *info);
        // A path that does not fit is left out whole: a cut path would name another file.
        if (full.size() < sizeof info->szPathName) std::memcpy(info->szPathName, full.c_str(), full.size() + 1);
    }
    if (style & OF_PARSE) return info && full.size() < sizeof info->szPathName ? 0 : HFILE_ERROR;
    if (style & OF_EXIST) {
        struct stat status;
        bool found = stat(path, &status) == 0;
        bool exists = found && !S_ISDIR(status.st_mode);
        if (!exists && info)
            info->nErrCode = !found && errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
        return exists ? 0 : HFILE_ERROR;
    }
    HFILE file = _lopen(path, int(style & (AccessMask | ShareMask)));
    if (file == HFILE_ERROR && info) info->nErrCode = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    return file;
}

std::string JoinPath(const std::string &directory, const std::string &name) {
    std::string joined = Joined(directory, name);
    std::string result;
    size_t at = 0;
    while (at < joined.size()) {
        size_t next = joined.find('/', at);
        if (next == std::string::npos) next = joined.size();
        std::string part = joined.substr(at, next - at);
        at = next + 1;
        if (part.empty() || part == ".") continue;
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
    if (last.empty() || last == "." || last == "..") return realpath(joined.c_str(), resolved) ? resolved : joined;
    if (!realpath(DirectoryOf(joined).c_str(), resolved)) return joined;
    std::string path = resolved;
    if (path != "/") path += "/";
    return path + last;
}

std::string CurrentDirectory() {
    char directory[PATH_MAX];
    return getcwd(directory, sizeof directory) ? std::string(directory) : std::string("/");
}

std::string AbsolutePath(const char *path) { return JoinPath(CurrentDirectory(), path); }

void KillProcessAt(ReplacePoint point) { KillPoint = point; }

LONG ReplaceFileContents(HFILE file, LPCSTR path, const void *data, LONG count) {
    if (count < 0) return -1;
    char target[PATH_MAX];
    struct stat status;
    if (!realpath(path, target) || stat(target, &status) != 0) return -1;
    if (status.st_nlink > 1) return ReplaceInPlace(file, target, data, count);

    // The temporary has no name until it is complete, so a death before
    // leaves nothing behind; where the file system has no such files it is
    // named at once, as ".NAME.XXXXXX".
    std::string directory = DirectoryOf(target);
    std::string temporary;
    int descriptor = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor < 0 && HasNoNamelessFiles(errno)) {
        temporary = TemporaryName(target);
        descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (descriptor < 0) return CannotCreateIn(errno) ? ReplaceInPlace(file, target, data, count) : -1;

    size_t written = 0;
    bool done = WriteAll(descriptor, static_cast<const char *>(data), size_t(count), &written) &&
                fchmod(descriptor, status.st_mode & 07777) == 0 && fsync(descriptor) == 0;
    if (done) KeepOwner(descriptor, status);
    if (done) Reach(ReplacePoint::TemporaryWritten);
    if (done && temporary.empty()) done = LinkIn(descriptor, target, &temporary);
    done = close(descriptor) == 0 && done;
    if (!done || rename(temporary.c_str(), target) != 0) {
        if (!temporary.empty()) unlink(temporary.c_str());
        return -1;
    }
    SyncDirectory(directory);
    return count;
}

HFILE CreateNewFile(LPCSTR path) {
    int descriptor = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) return HFILE_ERROR;
    if (!LockWholeFile(descriptor, F_WRLCK)) {
        close(descriptor);
        return HFILE_ERROR;
    }
    return descriptor;
}

BOOL FindKeptCopy(LPCSTR path, LPSTR copy, UINT size) {
    char target[PATH_MAX];
    if (!realpath(path, target)) return FALSE;
    std::string found = KeptCopyBeside(target);
    if (!IsRegularFile(found)) {
        std::string directory = StateDirectoryPath();
        found = directory.empty() ? "" : directory + "/" + KeptCopyName(target);
    }
    if (found.empty() || !IsRegularFile(found) || found.size() >= size) return FALSE;
    std::memcpy(copy, found.c_str(), found.size() + 1);
    return TRUE;
}

BOOL GetStateDirectory(LPSTR directory, UINT size) {
    std::string made = MakeStateDirectory();
    if (made.empty() || made.size() >= size) return FALSE;
    std::memcpy(directory, made.c_str(), made.size() + 1);
    return TRUE;
}

BOOL GetFileIdentity(LPCSTR path, FILEIDENTITY *identity) {
    *identity = FILEIDENTITY{};
    struct stat status;
    if (stat(path, &status) != 0) return FALSE;
    identity->exists = TRUE;
    identity->device = uint64_t(status.st_dev);
    identity->inode = uint64_t(status.st_ino);
    identity->size = uint64_t(status.st_size);
    identity->modifiedSeconds = int64_t(status.st_mtim.tv_sec);
    identity->modifiedNanoseconds = int64_t(status.st_mtim.tv_nsec);
    return TRUE;
}
