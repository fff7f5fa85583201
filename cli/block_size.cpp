// The block size of the tickdec that is shipped.
#include "tickdec.h"

size_t ThreadBlockSize() {
  return DEFAULT_BLOCK_SIZE;
}
