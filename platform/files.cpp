// KERNEL files on POSIX descriptors. The sharing modes are kept between
// programs with open-file-description locks on the whole file: a program
// that reads and denies writing holds a read lock, one that writes holds a
// write lock, so each refuses what the other's mode forbids. Plain opens by
// other programs take no locks and are not seen.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

bool SyncDirectory(const std::string &directory) {
    int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    bool synced = fsync(descriptor) == 0;
    close(descriptor);
    return synced;
}

LONG ReplaceInPlace(HFILE file, const void *data, LONG count) {
    size_t written = 0;
    if (lseek(file, 0, SEEK_SET) != 0) return -1;
    if (!WriteAll(file, static_cast<const char *>(data), size_t(count), &written)) return -1;
    if (ftruncate(file, off_t(count)) != 0 || fsync(file) != 0) return -1;
    return count;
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
    char *bytes = static_cast<char *>(buffer);
    while (done < count) {
        ssize_t step = read(file, bytes + done, count - done);
        if (step < 0 && errno == EINTR) continue;
        if (step < 0) return ErrorCountResult;
        if (step == 0) break;
        done += size_t(step);
    }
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
    std::string joined = !name.empty() && name[0] == '/' ? name : directory + "/" + name;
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
    std::string joined = !name.empty() && name[0] == '/' ? name : directory + "/" + name;
    size_t slash = joined.rfind('/');
    std::string last = joined.substr(slash + 1);
    char resolved[PATH_MAX];
    // A name ending in "/", "." or ".." names a directory: resolved whole.
    if (last.empty() || last == "." || last == "..") return realpath(joined.c_str(), resolved) ? resolved : joined;
    std::string parent = slash == 0 ? "/" : joined.substr(0, slash);
    if (!realpath(parent.c_str(), resolved)) return joined;
    std::string path = resolved;
    if (path != "/") path += "/";
    return path + last;
}

std::string CurrentDirectory() {
    char directory[PATH_MAX];
    return getcwd(directory, sizeof directory) ? std::string(directory) : std::string("/");
}

std::string AbsolutePath(const char *path) { return JoinPath(CurrentDirectory(), path); }

LONG ReplaceFileContents(HFILE file, LPCSTR path, const void *data, LONG count) {
    if (count < 0) return -1;
    char target[PATH_MAX];
    struct stat status;
    if (!realpath(path, target) || stat(target, &status) != 0) return -1;
    if (status.st_nlink > 1) return ReplaceInPlace(file, data, count);

    std::string targetPath = target;
    size_t slash = targetPath.rfind('/');
    std::string directory = slash == 0 ? "/" : targetPath.substr(0, slash);
    std::string temporary = targetPath.substr(0, slash + 1) + "." + targetPath.substr(slash + 1) + ".XXXXXX";
    int descriptor = mkostemp(&temporary[0], O_CLOEXEC);
    if (descriptor < 0) return CannotCreateIn(errno) ? ReplaceInPlace(file, data, count) : -1;

    size_t written = 0;
    bool done = WriteAll(descriptor, static_cast<const char *>(data), size_t(count), &written) &&
                fchmod(descriptor, status.st_mode & 07777) == 0 && fsync(descriptor) == 0;
    if (done) KeepOwner(descriptor, status);
    done = close(descriptor) == 0 && done;
    if (!done || rename(temporary.c_str(), target) != 0) {
        unlink(temporary.c_str());
        return -1;
    }
    SyncDirectory(directory);
    return count;
}

HFILE CreateNewFile(LPCSTR path) {
    int descriptor = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return HFILE_ERROR;
    if (!LockWholeFile(descriptor, F_WRLCK)) {
        close(descriptor);
        return HFILE_ERROR;
    }
    return descriptor;
}
