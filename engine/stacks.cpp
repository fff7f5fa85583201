// The parser's stacks: allocated at the start of every parse, grown by a
// hundred entries at a time, freed at its end, all through the allocation
// hook. Both parsers ask for them the same way.
#include "engine_internal.h"

#include <cstdlib>

const char *const StackOverflowMessage = "parser stack overflow";

// The standard allocator keeps the blocks of one parse for the next. Every
// parse asks for the same two blocks, and giving them back to the heap and
// asking again took about 70 ns, a sixth of a quotation line's conversion.
// Each block carries its size in a header in front of it; a grown block
// carries 0 and goes back to the heap when it is freed. Up to two blocks
// are kept, and a first allocation takes a kept block of its size.
struct BlockHeader {
  alignas(16) size_t bytes;  // 0 for a grown block, which is not kept
};
struct KeptBlock {
  BlockHeader *header;
  size_t bytes;
};
const int KEPT_BLOCKS = 2;  // the state stack and the value stack
// Each thread keeps its own blocks and gives them back when it ends.
struct KeptBlockCache {
  KeptBlock blocks[KEPT_BLOCKS];
  ~KeptBlockCache() {
    for (KeptBlock &kept : blocks) {
      free(kept.header);
    }
  }
};
static thread_local KeptBlockCache KeptBlocks;

static void *BlockBehind(BlockHeader *header) {
  return header + 1;
}

static void *StandardAllocate(void *block, size_t bytes) {
  if (block == nullptr) {
    for (KeptBlock &kept : KeptBlocks.blocks) {
      if (kept.header != nullptr && kept.bytes == bytes) {
        BlockHeader *header = kept.header;
        kept.header = nullptr;
        return BlockBehind(header);
      }
    }
    BlockHeader *fresh = static_cast<BlockHeader *>(malloc(sizeof(BlockHeader) + bytes));
    if (fresh == nullptr) {
      return nullptr;
    }
    fresh->bytes = bytes;
    return BlockBehind(fresh);
  }

  BlockHeader *header = static_cast<BlockHeader *>(block) - 1;
  if (bytes == 0) {
    if (header->bytes != 0) {
      for (KeptBlock &kept : KeptBlocks.blocks) {
        if (kept.header == nullptr) {
          kept = KeptBlock{header, header->bytes};
          return nullptr;
        }
      }
    }
    free(header);
    return nullptr;
  }

  BlockHeader *grown = static_cast<BlockHeader *>(realloc(header, sizeof(BlockHeader) + bytes));
  if (grown == nullptr) {
    return nullptr;
  }
  grown->bytes = 0;
  return BlockBehind(grown);
}

static ParserStackAllocator AllocateStack = StandardAllocate;

void SetParserStackAllocator(ParserStackAllocator allocate) {
  AllocateStack = allocate != nullptr ? allocate : StandardAllocate;
}

const size_t STATE_STACK_BYTES = STACK_STEP * sizeof(int16_t);
const size_t VALUE_STACK_BYTES = STACK_STEP * sizeof(SymbolValue);

bool StacksCanBeLeftAlone() {
  if (AllocateStack != StandardAllocate) {
    return false;
  }
  bool stateKept = false;
  bool valueKept = false;
  for (const KeptBlock &kept : KeptBlocks.blocks) {
    if (kept.header != nullptr) {
      stateKept = stateKept || kept.bytes == STATE_STACK_BYTES;
      valueKept = valueKept || kept.bytes == VALUE_STACK_BYTES;
    }
  }
  return stateKept && valueKept;
}

void FreeStacks() {
  if (Engine.StateStack != nullptr) {
    AllocateStack(Engine.StateStack, 0);
  }
  if (Engine.ValueStack != nullptr) {
    AllocateStack(Engine.ValueStack, 0);
  }
  Engine.StateStack = nullptr;
  Engine.ValueStack = nullptr;
  Engine.StackCapacity = 0;
}

bool AllocateStacks() {
  Engine.StateStack = static_cast<int16_t *>(AllocateStack(nullptr, STATE_STACK_BYTES));
  if (Engine.StateStack != nullptr) {
    Engine.ValueStack = static_cast<SymbolValue *>(AllocateStack(nullptr, VALUE_STACK_BYTES));
  }
  if (Engine.StateStack == nullptr || Engine.ValueStack == nullptr) {
    FreeStacks();
    return false;
  }
  Engine.StackCapacity = STACK_STEP;
  return true;
}

// Grows both stacks by one step, keeping their contents. On failure the
// blocks held so far stay valid for FreeStacks.
bool GrowStacks() {
  uint16_t capacity = static_cast<uint16_t>(Engine.StackCapacity + STACK_STEP);
  void *states = AllocateStack(Engine.StateStack, capacity * sizeof(int16_t));
  if (states == nullptr) {
    return false;
  }
  Engine.StateStack = static_cast<int16_t *>(states);
  void *values = AllocateStack(Engine.ValueStack, capacity * sizeof(SymbolValue));
  if (values == nullptr) {
    return false;
  }
  Engine.ValueStack = static_cast<SymbolValue *>(values);
  Engine.StackCapacity = capacity;
  return true;
}
