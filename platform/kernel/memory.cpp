// KERNEL memory: global and local blocks behind small handles. A block
// never moves while it is locked; a moveable block is simply kept in place.
#include <new>
#include <vector>

#include "kernel.h"

namespace {

struct MemoryBlock {
  bool inUse = false;
  std::vector<char> bytes;
  int lockCount = 0;
};

// Never destroyed: a program thread may still be inside the layer while
// the process ends.
std::vector<MemoryBlock> &Blocks = *new std::vector<MemoryBlock>;  // handle = index + 1
constexpr DWORD LargestBlock = 0x1000000;  // 16 MB, the platform's largest global block

#ifdef DECIMON_TEST_HOOKS
int AllocationsLeft = -1;  // negative: no failure planned

// Every allocation asks here first, so that a test can plan a failure.
bool AllocationAllowed() {
  if (AllocationsLeft < 0)
    return true;
  if (AllocationsLeft == 0)
    return false;
  --AllocationsLeft;
  return true;
}
#else
// Only memory itself refuses an allocation.
constexpr bool AllocationAllowed() {
  return true;
}
#endif

MemoryBlock *FindBlock(HANDLE handle) {
  if (handle == 0 || handle > Blocks.size())
    return nullptr;
  MemoryBlock &block = Blocks[handle - 1];
  return block.inUse ? &block : nullptr;
}

HANDLE NewBlock(DWORD bytes) {
  if (bytes > LargestBlock || !AllocationAllowed())
    return 0;
  size_t index = 0;
  while (index < Blocks.size() && Blocks[index].inUse)
    ++index;
  if (index >= 0xFFFF)
    return 0;
  try {
    if (index == Blocks.size())
      Blocks.emplace_back();
    // One byte more than asked, so that even an empty block has an address.
    Blocks[index].bytes.assign(static_cast<size_t>(bytes) + 1, 0);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  Blocks[index].inUse = true;
  Blocks[index].lockCount = 0;
  return static_cast<HANDLE>(index + 1);
}

}  // namespace

#ifdef DECIMON_TEST_HOOKS
void FailAllocationsAfter(int successes) {
  AllocationsLeft = successes < 0 ? -1 : successes;
}
#endif

HGLOBAL GlobalAlloc(UINT, DWORD bytes) {
  // Every block starts zero-filled, so GMEM_ZEROINIT needs nothing more.
  return NewBlock(bytes);
}

void *GlobalLock(HGLOBAL handle) {
  MemoryBlock *block = FindBlock(handle);
  if (!block)
    return nullptr;
  ++block->lockCount;
  return block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL handle) {
  MemoryBlock *block = FindBlock(handle);
  if (!block || block->lockCount == 0)
    return FALSE;
  --block->lockCount;
  return block->lockCount > 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  MemoryBlock *block = FindBlock(handle);
  if (!block)
    return handle;
  block->inUse = false;
  std::vector<char>().swap(block->bytes);
  return 0;
}

DWORD GlobalSize(HGLOBAL handle) {
  MemoryBlock *block = FindBlock(handle);
  return block ? static_cast<DWORD>(block->bytes.size() - 1) : 0;
}

void *LocalLock(HLOCAL handle) {
  return GlobalLock(handle);
}

BOOL LocalUnlock(HLOCAL handle) {
  return GlobalUnlock(handle);
}

HLOCAL AllocateLocalBlock(DWORD bytes) {
  return NewBlock(bytes);
}

bool ResizeLocalBlock(HLOCAL handle, DWORD bytes) {
  MemoryBlock *block = FindBlock(handle);
  if (!block || bytes > LargestBlock)
    return false;
  if (static_cast<size_t>(bytes) + 1 > block->bytes.size() && !AllocationAllowed())
    return false;
  try {
    block->bytes.resize(static_cast<size_t>(bytes) + 1, 0);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

char *LocalBlockData(HLOCAL handle) {
  MemoryBlock *block = FindBlock(handle);
  return block ? block->bytes.data() : nullptr;
}

void FreeLocalBlock(HLOCAL handle) {
  GlobalFree(handle);
}
