// tickdec on several threads. Lines convert independently, so the input is
// cut into blocks of whole pieces. Each worker reads its own block, in turn
// with the others, converts it through the line loop into one of its own
// output buffers, and a writer thread writes the blocks' output in input
// order. A worker's input and output stay in the caches of the core that
// converts them, and its fixed buffers bound the memory, whatever the size
// of the input.
#include "tickdec.h"

#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

// Room enough that a block without an LF holds a whole piece and a byte
// behind it, so that it can be cut.
const size_t LeastBlockCapacity = 2 * PieceBytesLimit;
// Output buffers of each worker: it converts into one while the writer
// writes the others, so that a block slower than its neighbours holds back
// the workers behind it only after they have converted two blocks more.
const int OutputsPerWorker = 3;
// Room for a block's output at the start; it grows when the prices of a
// block of quotations widen it further.
const size_t OutputRoomPerInput = 2;

// The output of one block, from the time its worker takes it to convert a
// block into until the writer has written it.
struct Output {
  OutputBuffer *text;
  uint64_t number;  // the block's place in the input
  bool inUse;
};

struct Worker {
  char *input;  // the block being converted, and what follows its cut
  Output outputs[OutputsPerWorker];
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
const char *Carried;
size_t CarriedLength;
uint64_t BlocksRead;
bool ReadingEnded;
int ReadError;

// The hand-over of converted blocks to the writer; guarded by Lock.
pthread_mutex_t Lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t BlockConverted = PTHREAD_COND_INITIALIZER;  // the writer waits
pthread_cond_t OutputFreed = PTHREAD_COND_INITIALIZER;     // workers wait
// Converted blocks not yet written, by block number modulo PendingSize: no
// more blocks are between the writer and the last reader than there are
// output buffers.
Output **Pending;
size_t PendingSize;
bool InputEnded;      // BlockCount is known
uint64_t BlockCount;  // blocks in the whole input

Worker *Workers;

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
// waits for the next. A regular file always has its rest waiting.
bool InputWaiting() {
  if (InputIsRegularFile) return true;
  struct pollfd input = {InputFile, POLLIN, 0};
  return poll(&input, 1, 0) != 0;
}

// No more blocks come after `count` of them.
void EndInput(uint64_t count) {
  pthread_mutex_lock(&Lock);
  InputEnded = true;
  BlockCount = count;
  pthread_cond_signal(&BlockConverted);
  pthread_mutex_unlock(&Lock);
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
    if (size >= BlockSize || size == BlockCapacity) {
      cut = CutPoint(text, size);
      if (cut > 0) break;
    }
    if (size > 0 && !InputWaiting()) {
      cut = CutPoint(text, size);
      if (cut > 0) break;
    }
    size_t room = BlockCapacity - size;
    size_t wanted = size < BlockSize ? BlockSize - size : BlockSize;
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

// One of the worker's output buffers that the writer is done with.
Output &FreeOutput(Worker &worker) {
  pthread_mutex_lock(&Lock);
  for (;;) {
    for (Output &output : worker.outputs) {
      if (!output.inUse) {
        output.inUse = true;
        pthread_mutex_unlock(&Lock);
        return output;
      }
    }
    pthread_cond_wait(&OutputFreed, &Lock);
  }
}

void *ConvertBlocks(void *argument) {
  Worker &worker = *static_cast<Worker *>(argument);
  for (;;) {
    Output &output = FreeOutput(worker);

    pthread_mutex_lock(&ReadLock);
    if (ReadingEnded) {
      pthread_mutex_unlock(&ReadLock);
      return nullptr;
    }
    size_t length = ReadBlock(worker.input);
    uint64_t number = BlocksRead++;
    bool last = ReadingEnded;
    pthread_mutex_unlock(&ReadLock);

    output.text->Clear();
    ConvertPieces(worker.input, length, true, *output.text);

    pthread_mutex_lock(&Lock);
    output.number = number;
    Pending[number % PendingSize] = &output;
    pthread_cond_signal(&BlockConverted);
    pthread_mutex_unlock(&Lock);
    if (last) {
      EndInput(number + 1);
      return nullptr;
    }
  }
}

void *WriteBlocks(void *) {
  for (uint64_t next = 0;; ++next) {
    Output **slot = &Pending[next % PendingSize];
    pthread_mutex_lock(&Lock);
    while (!(*slot && (*slot)->number == next) &&
           !(InputEnded && next == BlockCount))
      pthread_cond_wait(&BlockConverted, &Lock);
    if (InputEnded && next == BlockCount) {
      pthread_mutex_unlock(&Lock);
      return nullptr;
    }
    Output &output = **slot;
    *slot = nullptr;
    pthread_mutex_unlock(&Lock);

    WriteAll(output.text->Data(), output.text->Length());

    pthread_mutex_lock(&Lock);
    output.inUse = false;
    pthread_cond_broadcast(&OutputFreed);
    pthread_mutex_unlock(&Lock);
  }
}

bool MakeWorkers(int count) {
  Workers = static_cast<Worker *>(calloc(count, sizeof(Worker)));
  PendingSize = static_cast<size_t>(count) * OutputsPerWorker;
  Pending = static_cast<Output **>(calloc(PendingSize, sizeof(Output *)));
  if (!Workers || !Pending) return false;
  for (int i = 0; i < count; ++i) {
    Workers[i].input = static_cast<char *>(malloc(BlockCapacity));
    if (!Workers[i].input) return false;
    for (Output &output : Workers[i].outputs)
      output.text = new OutputBuffer(
          OutputRoomPerInput * BlockCapacity + OutputBuffer::PieceRoom, true);
  }
  return true;
}

void FreeWorkers(int count) {
  for (int i = 0; Workers && i < count; ++i) {
    free(Workers[i].input);
    for (Output &output : Workers[i].outputs) delete output.text;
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
  BlockCapacity =
      blockSize > LeastBlockCapacity ? blockSize : LeastBlockCapacity;
  Carried = carried;
  CarriedLength = carriedLength;
  pthread_t writer;
  if (!MakeWorkers(workers) ||
      pthread_create(&writer, nullptr, WriteBlocks, nullptr) != 0) {
    FreeWorkers(workers);
    return false;
  }
  int started = 0;
  while (started < workers &&
         pthread_create(&Workers[started].thread, nullptr, ConvertBlocks,
                        &Workers[started]) == 0)
    ++started;
  if (started == 0) EndInput(0);
  for (int i = 0; i < started; ++i) pthread_join(Workers[i].thread, nullptr);
  pthread_join(writer, nullptr);
  FreeWorkers(workers);
  if (ReadError) FailReading(ReadError);
  return started > 0;
}
