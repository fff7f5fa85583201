// tickdec on several threads. Lines convert independently, so the input is
// cut into blocks of whole pieces: the calling thread reads the blocks,
// workers convert each through the line loop, and a writer thread writes
// their output in input order. A fixed ring of blocks bounds the memory,
// whatever the size of the input.
#include "tickdec.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

// Room enough that a block without an LF holds a whole piece and a byte
// behind it, so that it can be cut.
const size_t LeastBlockCapacity = 2 * PieceBytesLimit;
// Blocks in the ring beyond one for each worker: the one being read and
// the one being written.
const int SpareBlocks = 2;
// Room for a block's output at the start; it grows when the prices of a
// block of quotations widen it further.
const size_t OutputRoomPerInput = 2;

enum BlockState {
  Free,       // the reader may fill it
  Filled,     // waiting for a worker, or being converted
  Converted   // waiting for the writer, or being written
};

struct Block {
  char *text;
  size_t length;  // bytes of whole pieces to convert
  OutputBuffer *output;
  BlockState state;
};

pthread_mutex_t Lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t BlockFilled = PTHREAD_COND_INITIALIZER;     // workers wait
pthread_cond_t BlockConverted = PTHREAD_COND_INITIALIZER;  // the writer waits
pthread_cond_t BlockFreed = PTHREAD_COND_INITIALIZER;      // the reader waits

// Everything below is guarded by Lock, apart from the text of a block that
// is Filled (its worker's up to its length; behind it, what the reader
// carries over to the next block) and the output of a block that is
// Converted (the writer's).
Block *Ring;
size_t RingSize;
uint64_t FilledCount;   // blocks handed over by the reader, in input order
uint64_t ClaimedCount;  // blocks taken by workers
bool InputEnded;        // the reader has handed over its last block

Block &BlockNumber(uint64_t number) { return Ring[number % RingSize]; }

void *ConvertBlocks(void *) {
  for (;;) {
    pthread_mutex_lock(&Lock);
    while (ClaimedCount == FilledCount && !InputEnded)
      pthread_cond_wait(&BlockFilled, &Lock);
    if (ClaimedCount == FilledCount) {
      pthread_mutex_unlock(&Lock);
      return nullptr;
    }
    Block &block = BlockNumber(ClaimedCount++);
    pthread_mutex_unlock(&Lock);

    block.output->Clear();
    ConvertPieces(block.text, block.length, true, *block.output);

    pthread_mutex_lock(&Lock);
    block.state = Converted;
    pthread_cond_signal(&BlockConverted);
    pthread_mutex_unlock(&Lock);
  }
}

void *WriteBlocks(void *) {
  for (uint64_t next = 0;; ++next) {
    pthread_mutex_lock(&Lock);
    while (!(next < FilledCount && BlockNumber(next).state == Converted) &&
           !(InputEnded && next == FilledCount))
      pthread_cond_wait(&BlockConverted, &Lock);
    if (next == FilledCount) {
      pthread_mutex_unlock(&Lock);
      return nullptr;
    }
    Block &block = BlockNumber(next);
    pthread_mutex_unlock(&Lock);

    WriteAll(block.output->Data(), block.output->Length());

    pthread_mutex_lock(&Lock);
    block.state = Free;
    pthread_cond_signal(&BlockFreed);
    pthread_mutex_unlock(&Lock);
  }
}

// Where a block of `size` bytes that starts at a piece is cut: after its
// last LF, which ends a piece; without an LF, after its last whole piece of
// PieceLimit characters that has a byte behind it (an LF there could pair
// with a CR). 0 when neither can be had.
size_t CutPoint(const char *text, size_t size) {
  const void *newline = memrchr(text, '\n', size);
  if (newline) return static_cast<const char *>(newline) - text + 1;
  if (size <= PieceLimit) return 0;
  return (size - 1) / PieceLimit * PieceLimit;
}

// Input is waiting to be read at once; when it is not, the reader hands
// over what it has, so that the output of each line comes before tickdec
// waits for the next.
bool InputWaiting(int file) {
  struct pollfd input = {file, POLLIN, 0};
  return poll(&input, 1, 0) != 0;
}

// Ends the threads that wait for blocks when none will come.
void EndInput() {
  pthread_mutex_lock(&Lock);
  InputEnded = true;
  pthread_cond_broadcast(&BlockFilled);
  pthread_cond_signal(&BlockConverted);
  pthread_mutex_unlock(&Lock);
}

void HandOver(Block &block, bool last) {
  pthread_mutex_lock(&Lock);
  block.state = Filled;
  ++FilledCount;
  pthread_cond_signal(&BlockFilled);
  pthread_mutex_unlock(&Lock);
  if (last) EndInput();
}

// Reads the input into the ring until its end; returns the error that ended
// it, or 0.
int ReadBlocks(int file, size_t blockSize, size_t capacity,
               const char *carried, size_t carriedLength) {
  bool ended = false;
  int error = 0;
  for (uint64_t number = 0;; ++number) {
    Block &block = BlockNumber(number);
    pthread_mutex_lock(&Lock);
    while (block.state != Free) pthread_cond_wait(&BlockFreed, &Lock);
    pthread_mutex_unlock(&Lock);

    // The rest of the previous block lies in another block of the ring, or
    // in the caller's buffer; nobody else reads it.
    memcpy(block.text, carried, carriedLength);
    size_t size = carriedLength;
    size_t cut;
    for (;;) {
      if (ended) {
        // After a read error only whole pieces are converted, as on one
        // thread.
        cut = error ? CutPoint(block.text, size) : size;
        break;
      }
      if (size >= blockSize || size == capacity) {
        cut = CutPoint(block.text, size);
        if (cut > 0) break;
      }
      if (size > 0 && !InputWaiting(file)) {
        cut = CutPoint(block.text, size);
        if (cut > 0) break;
      }
      size_t room = capacity - size;
      size_t wanted = size < blockSize ? blockSize - size : blockSize;
      ssize_t got = ReadInput(file, block.text + size,
                              wanted < room ? wanted : room, &ended);
      if (got < 0) {
        error = errno;
        ended = true;
      } else {
        size += got;
      }
    }
    block.length = cut;
    carried = block.text + cut;
    carriedLength = size - cut;
    HandOver(block, ended);
    if (ended) return error;
  }
}

bool MakeRing(size_t blocks, size_t capacity) {
  RingSize = blocks;
  Ring = static_cast<Block *>(calloc(RingSize, sizeof(Block)));
  if (!Ring) return false;
  for (size_t i = 0; i < RingSize; ++i) {
    Ring[i].text = static_cast<char *>(malloc(capacity));
    if (!Ring[i].text) return false;
    Ring[i].output = new OutputBuffer(
        OutputRoomPerInput * capacity + OutputBuffer::PieceRoom, true);
  }
  return true;
}

void FreeRing() {
  for (size_t i = 0; Ring && i < RingSize; ++i) {
    free(Ring[i].text);
    delete Ring[i].output;
  }
  free(Ring);
  Ring = nullptr;
}

}  // namespace

bool ConvertOnThreads(int inputFile, int workers, size_t blockSize,
                      const char *carried, size_t carriedLength) {
  size_t capacity =
      blockSize > LeastBlockCapacity ? blockSize : LeastBlockCapacity;
  pthread_t writer;
  pthread_t *threads =
      static_cast<pthread_t *>(calloc(workers, sizeof(pthread_t)));
  if (!threads || !MakeRing(workers + SpareBlocks, capacity) ||
      pthread_create(&writer, nullptr, WriteBlocks, nullptr) != 0) {
    free(threads);
    FreeRing();
    return false;
  }
  int started = 0;
  while (started < workers &&
         pthread_create(&threads[started], nullptr, ConvertBlocks, nullptr) ==
             0)
    ++started;

  int error = 0;
  if (started > 0)
    error = ReadBlocks(inputFile, blockSize, capacity, carried, carriedLength);
  else
    EndInput();
  for (int i = 0; i < started; ++i) pthread_join(threads[i], nullptr);
  pthread_join(writer, nullptr);
  free(threads);
  FreeRing();
  if (error) FailReading(error);
  return started > 0;
}
