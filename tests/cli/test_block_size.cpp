// The block size of the tickdec that the tests build:
// TICKDEC_TEST_BLOCK_SIZE bytes, when set, so that small files reach every
// kind of block end; the shipped tickdec knows no such setting.
#include "tickdec.h"

#include <cstdio>
#include <cstdlib>

size_t ThreadBlockSize() {
  const char *setting = getenv("TICKDEC_TEST_BLOCK_SIZE");
  if (!setting || !*setting)
    return DEFAULT_BLOCK_SIZE;
  long bytes = SettingValue(setting, 1L << 30);
  if (bytes == 0) {
    fprintf(stderr, "Error: TICKDEC_TEST_BLOCK_SIZE=%s is not a number of bytes\n", setting);
    exit(1);
  }
  return static_cast<size_t>(bytes);
}
