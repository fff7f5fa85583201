// tickdec on several threads. Lines convert independently, so the input is
// cut into blocks of whole pieces. Each worker reads its own block, in turn
// with the others, converts it through the line loop into one of its own
// output buffers and, when the block is the next to be written, writes it
// and the converted blocks that follow it, in input order. A worker's input
// and output stay in the caches of the core that converts them, no thread
// is woken only to write, and the fixed buffers bound the memory, whatever
// the size of the input.
#include "tickdec.h"

#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

// Room enough that a block without an LF holds a whole piece and a byte
// behind it, so that it can be cut.
const size_t LEAST_BLOCK_CAPACITY = 2 * PIECE_BYTES_LIMIT;
// Output buffers of each worker: it converts into one while the others
// wait to be written, so that a block slower than its neighbours holds back
// the workers behind it only after they have converted two blocks more.
// With the block, a worker holds 1 + 3 * 1.5 blocks of 256 KB: 1.4 MB.
const int OUTPUTS_PER_WORKER = 3;

// The output of one block, from the time its worker takes it to convert a
// block into until it has been written. Its room is a block and a half: the
// prices of a listing widen it by a fifth, and quotations alone by at most
// 3.3 times. A block widened past its room writes what it has as soon as
// the blocks before it are written, and goes on; the blocks read after it
// are made smaller, so that theirs fits.
class BlockOutput : public OutputBuffer {
 public:
  explicit BlockOutput(size_t blockCapacity)
      : OutputBuffer(RoomFor(blockCapacity) + RUN_ROOM) {}
  static size_t RoomFor(size_t blockCapacity) {
    return blockCapacity + blockCapacity / 2;
  }
  uint64_t number = 0;  // the block's place in the input
  bool inUse = false;
  size_t writtenEarly = 0;  // bytes written before the block was handed in

 protected:
  void MakeRoom() override;
};

struct Worker {
  char *input;  // the block being converted, and what follows its cut
  BlockOutput *outputs[OUTPUTS_PER_WORKER];
  pthread_t thread;
};

// The reading, one worker at a time: the input file, and the bytes read
// beyond the last block's cut, which start the next block. They lie in the
// caller's buffer or behind the cut in the last reader's block, which its
// worker leaves alone until it reads again.
pthread_mutex_t ReadLock = PTHREAD_MUTEX_INITIALIZER;
int InputFile;
bool InputIsRegularFile;
size_t BlockSize;
size_t BlockCapacity;
// What a block is read up to: BlockSize, or less while the blocks widen
// past their output's room. Set by the worker of the last block converted.
std::atomic<size_t> ReadSize;
const char *Carried;
size_t CarriedLength;
uint64_t BlocksRead;
bool ReadingEnded;
int ReadError;

// The writing of converted blocks in input order; guarded by Lock.
pthread_mutex_t Lock = PTHREAD_MUTEX_INITIALIZER;
// Workers wait for a free output buffer, or for their block's turn to write.
pthread_cond_t BlockWritten = PTHREAD_COND_INITIALIZER;
// Converted blocks not yet written, by block number modulo PendingSize: no
// more blocks lie between the next to be written and the last read than
// there are output buffers.
BlockOutput **Pending;
size_t PendingSize;
uint64_t NextToWrite;
bool Writing;  // a worker is writing NextToWrite and the blocks after it

Worker *Workers;

// Where a block of `size` bytes that starts at a piece is cut: after its
// last LF, which ends a piece; without an LF, after its last whole piece of
// LINE_LIMIT characters that has a byte behind it (an LF there could pair
// with a CR). 0 when neither can be had.
size_t CutPoint(const char *text, size_t size) {
  const void *newline = memrchr(text, '\n', size);
  if (newline) return static_cast<const char *>(newline) - text + 1;
  if (size <= LINE_LIMIT) return 0;
  return (size - 1) / LINE_LIMIT * LINE_LIMIT;
}

// Input is waiting to be read at once; when it is not, the reader hands
// over what it has, so that the output of each line comes before tickdec
// waits for the next. A regular file always has its rest waiting.
bool InputWaiting() {
  if (InputIsRegularFile) return true;
  struct pollfd input = {InputFile, POLLIN, 0};
  return poll(&input, 1, 0) != 0;
}

// Reads the next block into `text`, behind the bytes carried over from the
// last; returns the length of its whole pieces. Under ReadLock.
size_t ReadBlock(char *text) {
  memmove(text, Carried, CarriedLength);
  size_t size = CarriedLength;
  size_t cut;
  for (;;) {
    if (ReadingEnded) {
      // After a read error only whole pieces are converted, as on one
      // thread.
      cut = ReadError ? CutPoint(text, size) : size;
      break;
    }
    size_t readSize = ReadSize.load(std::memory_order_relaxed);
    if (size >= readSize || size == BlockCapacity) {
      cut = CutPoint(text, size);
      if (cut > 0) break;
    }
    if (size > 0 && !InputWaiting()) {
      cut = CutPoint(text, size);
      if (cut > 0) break;
    }
    size_t room = BlockCapacity - size;
    size_t wanted = size < readSize ? readSize - size : readSize;
    ssize_t got =
        ReadInput(InputFile, text + size, wanted < room ? wanted : room,
                  &ReadingEnded);
    if (got < 0) {
      ReadError = errno;
      ReadingEnded = true;
    } else {
      size += got;
    }
  }
  Carried = text + cut;
  CarriedLength = size - cut;
  return cut;
}

// One of the worker's output buffers that has been written.
BlockOutput &FreeOutput(Worker &worker) {
  pthread_mutex_lock(&Lock);
  for (;;) {
    for (BlockOutput *output : worker.outputs) {
      if (!output->inUse) {
        output->inUse = true;
        pthread_mutex_unlock(&Lock);
        return *output;
      }
    }
    pthread_cond_wait(&BlockWritten, &Lock);
  }
}

// Once the blocks before this one are written, nobody writes but its
// worker until the block is handed in whole.
void BlockOutput::MakeRoom() {
  pthread_mutex_lock(&Lock);
  while (NextToWrite != number) pthread_cond_wait(&BlockWritten, &Lock);
  pthread_mutex_unlock(&Lock);
  writtenEarly += Length();
  WriteOut();
}

// The input to read for a block that widens as one of `inputLength` bytes
// widened into `outputLength`: three quarters of what would fill its
// output's room, within BlockSize.
size_t FittingReadSize(size_t inputLength, size_t outputLength) {
  if (outputLength == 0) return BlockSize;
  size_t fitting =
      BlockOutput::RoomFor(BlockCapacity) / 4 * 3 * inputLength / outputLength;
  if (fitting < LEAST_BLOCK_CAPACITY) fitting = LEAST_BLOCK_CAPACITY;
  return fitting < BlockSize ? fitting : BlockSize;
}

// Writes the converted blocks from NextToWrite on, until one that is not
// converted yet; its worker writes it when done. Under Lock, which is let
// go while the text is written.
void WritePending() {
  Writing = true;
  for (;;) {
    BlockOutput **slot = &Pending[NextToWrite % PendingSize];
    if (!*slot || (*slot)->number != NextToWrite) break;
    BlockOutput &output = **slot;
    *slot = nullptr;
    pthread_mutex_unlock(&Lock);
    output.WriteOut();
    pthread_mutex_lock(&Lock);
    output.inUse = false;
    ++NextToWrite;
    pthread_cond_broadcast(&BlockWritten);
  }
  Writing = false;
}

void *ConvertBlocks(void *argument) {
  Worker &worker = *static_cast<Worker *>(argument);
  for (;;) {
    BlockOutput &output = FreeOutput(worker);

    pthread_mutex_lock(&ReadLock);
    if (ReadingEnded) {
      pthread_mutex_unlock(&ReadLock);
      return nullptr;
    }
    size_t length = ReadBlock(worker.input);
    uint64_t number = BlocksRead++;
    bool last = ReadingEnded;
    pthread_mutex_unlock(&ReadLock);

    output.number = number;
    output.writtenEarly = 0;
    output.Clear();
    ConvertPieces(worker.input, length, true, output);
    ReadSize.store(FittingReadSize(length, output.writtenEarly + output.Length()),
                   std::memory_order_relaxed);

    pthread_mutex_lock(&Lock);
    Pending[number % PendingSize] = &output;
    if (number == NextToWrite && !Writing) WritePending();
    pthread_mutex_unlock(&Lock);
    if (last) return nullptr;
  }
}

bool MakeWorkers(int count) {
  Workers = static_cast<Worker *>(calloc(count, sizeof(Worker)));
  PendingSize = static_cast<size_t>(count) * OUTPUTS_PER_WORKER;
  Pending = static_cast<BlockOutput **>(
      calloc(PendingSize, sizeof(BlockOutput *)));
  if (!Workers || !Pending) return false;
  for (int i = 0; i < count; ++i) {
    Workers[i].input = static_cast<char *>(malloc(BlockCapacity));
    if (!Workers[i].input) return false;
    for (BlockOutput *&output : Workers[i].outputs)
      output = new BlockOutput(BlockCapacity);
  }
  return true;
}

void FreeWorkers(int count) {
  for (int i = 0; Workers && i < count; ++i) {
    free(Workers[i].input);
    for (BlockOutput *output : Workers[i].outputs) delete output;
  }
  free(Workers);
  free(Pending);
  Workers = nullptr;
  Pending = nullptr;
}

}  // namespace

bool ConvertOnThreads(int inputFile, int workers, size_t blockSize,
                      const char *carried, size_t carriedLength) {
  InputFile = inputFile;
  struct stat input;
  InputIsRegularFile = fstat(inputFile, &input) == 0 && S_ISREG(input.st_mode);
  BlockSize = blockSize;
  ReadSize.store(blockSize, std::memory_order_relaxed);
  BlockCapacity =
      blockSize > LEAST_BLOCK_CAPACITY ? blockSize : LEAST_BLOCK_CAPACITY;
  Carried = carried;
  CarriedLength = carriedLength;
  if (!MakeWorkers(workers)) {
    FreeWorkers(workers);
    return false;
  }
  int started = 0;
  while (started < workers &&
         pthread_create(&Workers[started].thread, nullptr, ConvertBlocks,
                        &Workers[started]) == 0)
    ++started;
  for (int i = 0; i < started; ++i) pthread_join(Workers[i].thread, nullptr);
  FreeWorkers(workers);
  if (ReadError) FailReading(ReadError);
  return started > 0;
}
