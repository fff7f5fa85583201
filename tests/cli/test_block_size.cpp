// The block size of the tickdec that the tests build:
// TICKDEC_TEST_BLOCK_SIZE bytes, when set, so that small files reach every
// kind of block end; the shipped tickdec knows no such setting.
#include "tickdec.h"

#include <cstdio>
#include <cstdlib>

size_t ThreadBlockSize() {
  const char *setting = getenv("TICKDEC_TEST_BLOCK_SIZE");
  if (!setting || !*setting) return DEFAULT_BLOCK_SIZE;
  size_t bytes = 0;
  for (const char *c = setting; *c && bytes <= (size_t(1) << 30); ++c) {
    if (*c < '0' || *c > '9') {
      bytes = 0;
      break;
    }
    bytes = bytes * 10 + static_cast<size_t>(*c - '0');
  }
  if (bytes == 0 || bytes > (size_t(1) << 30)) {
    fprintf(stderr,
            "Error: TICKDEC_TEST_BLOCK_SIZE=%s is not a number of bytes\n",
            setting);
    exit(1);
  }
  return bytes;
}
