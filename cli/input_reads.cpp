// tickdec's reading of its input and of its settings, apart from the
// program, so that other front ends of the line loop share them.
#include "tickdec.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const char CTRL_Z = 26;

// What a read that returned `got` bytes at `into` keeps: all of them, or
// those before a Ctrl+Z, which sets *ctrlZ.
ssize_t KeptOfRead(const char *into, ssize_t got, bool *ended, bool *ctrlZ) {
  if (got == 0)
    *ended = true;
  if (got <= 0)
    return got;
  const void *stop = memchr(into, CTRL_Z, static_cast<size_t>(got));
  if (stop) {
    *ended = true;
    *ctrlZ = true;
    return static_cast<const char *>(stop) - into;
  }
  return got;
}

}  // namespace

ssize_t ReadInput(int file, char *into, size_t room, bool *ended) {
  ssize_t got;
  do {
    got = read(file, into, room);
  } while (got < 0 && errno == EINTR);
  bool ctrlZ = false;
  ssize_t kept = KeptOfRead(into, got, ended, &ctrlZ);
  // A file that can be put back is left just behind the Ctrl+Z, for the
  // next reader of the same open file; a pipe or terminal cannot be.
  if (ctrlZ)
    lseek(file, kept + 1 - got, SEEK_CUR);
  return kept;
}

ssize_t ReadInputAt(int file, char *into, size_t room, off_t offset, bool *ended, bool *ctrlZ) {
  ssize_t got;
  do {
    got = pread(file, into, room, offset);
  } while (got < 0 && errno == EINTR);
  return KeptOfRead(into, got, ended, ctrlZ);
}

ssize_t ReadInputAtOnce(int file, char *into, size_t room, off_t offset, bool *ended, bool *ctrlZ) {
  struct iovec part = {into, room};
  ssize_t got;
  do {
    got = preadv2(file, &part, 1, offset, RWF_NOWAIT);
  } while (got < 0 && errno == EINTR);
  return KeptOfRead(into, got, ended, ctrlZ);
}

long SettingValue(const char *text, long most) {
  long value = 0;
  for (const char *c = text; *c; ++c) {
    if (*c < '0' || *c > '9')
      return 0;
    value = value * 10 + (*c - '0');
    if (value > most)
      return 0;
  }
  return value;
}
