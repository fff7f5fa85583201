// tickdec on several threads. Lines convert independently, so the input is
// cut into blocks of whole pieces. Each worker reads its own block, in turn
// with the others (from a regular file it reads its place of the file at
// the same time as they do, and only cuts the block in turn), converts it
// through the line loop into one of its own output buffers and, when the
// block is the next to be written, writes it and the converted blocks that
// follow it, in input order. A worker's input and output stay in the caches
// of the core that converts them, no thread is woken only to write, and the
// fixed buffers bound the memory, whatever the size of the input.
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

// Room in front of a block read from a regular file for the bytes that the
// cut of the block before it left over: less than a piece at the start, and
// no more than LINE_LIMIT after any cut.
const size_t CARRIED_ROOM = LEAST_BLOCK_CAPACITY;

struct Worker {
  // The block being converted, and what follows its cut; from a regular
  // file, read behind CARRIED_ROOM bytes.
  char *input;
  BlockOutput *outputs[OUTPUTS_PER_WORKER];
  pthread_t thread;
};

// The reading, one worker at a time: the input file, and the bytes read
// beyond the last block's cut, which start the next block. They lie in the
// caller's buffer, behind the cut in the last reader's block, which its
// worker leaves alone until it reads again, or in CarriedAside.
pthread_mutex_t ReadLock = PTHREAD_MUTEX_INITIALIZER;
int InputFile;
bool InputIsRegularFile;  // and its position could be had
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
// A regular file is read at places taken in turn: where the next block
// starts, and the end of what the last block read. Its blocks are cut in
// the order of their places once read; the bytes a cut leaves over are
// copied aside, since the worker that cut may read its next block before
// the next block is cut.
off_t NextPlace;
off_t PlaceReadTo;
uint64_t BlocksCut;
pthread_cond_t BlockCut = PTHREAD_COND_INITIALIZER;
char CarriedAside[CARRIED_ROOM];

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

// Records instead of text, when set; the input line each block starts,
// counted in turn as the blocks are taken. Guarded by ReadLock.
const RecordSettings *Records;
uint64_t LinesTaken;

uint64_t LinesIn(const char *text, size_t length) {
  uint64_t lines = 0;
  const char *end = text + length;
  while (const void *newline = memchr(text, '\n', static_cast<size_t>(end - text))) {
    ++lines;
    text = static_cast<const char *>(newline) + 1;
  }
  return lines;
}

// Where a block of `size` bytes that starts at a piece is cut: behind its
// last LF, which ends a piece, and behind the last whole piece of LINE_LIMIT
// characters after it that has a byte behind it (an LF there could pair
// with a CR). 0 when there is neither. What is left over is never more
// than LINE_LIMIT bytes.
size_t CutPoint(const char *text, size_t size) {
  const void *newline = memrchr(text, '\n', size);
  size_t lineStart = 0;
  if (newline)
    lineStart = static_cast<size_t>(static_cast<const char *>(newline) -
                                    text) + 1;
  size_t rest = size - lineStart;
  if (rest <= LINE_LIMIT) return lineStart;
  return lineStart + (rest - 1) / LINE_LIMIT * LINE_LIMIT;
}

// Input is waiting to be read at once; when it is not, the reader hands
// over what it has, so that the output of each line comes before tickdec
// waits for the next.
bool InputWaiting() {
  struct pollfd input = {InputFile, POLLIN, 0};
  return poll(&input, 1, 0) != 0;
}

// Reads the next block of a stream that is not a regular file into `text`,
// behind the bytes carried over from the last; returns the length of its
// whole pieces. Under ReadLock.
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

// What a worker read of a regular file at its place.
struct PlaceRead {
  size_t size;
  bool ended;  // at the end of the file, a Ctrl+Z or a read error
  int error;
};

// Reads `size` bytes of the input at `place` into `into`, or those up to
// where the input ends. Outside ReadLock.
PlaceRead ReadPlace(char *into, size_t size, off_t place) {
  PlaceRead read = {0, false, 0};
  while (read.size < size && !read.ended) {
    ssize_t got =
        ReadInputAt(InputFile, into + read.size, size - read.size,
                    place + static_cast<off_t>(read.size), &read.ended);
    if (got < 0) {
      read.error = errno;
      read.ended = true;
    } else {
      read.size += static_cast<size_t>(got);
    }
  }
  return read;
}

// Puts the bytes left over by the last cut in front of the block that was
// read at `*text` from `place`, moving *text back to them, and cuts the
// block as ReadBlock does. Under ReadLock, in the block's turn.
size_t CutPlace(char **text, const PlaceRead &read, off_t place) {
  *text -= CarriedLength;
  memcpy(*text, Carried, CarriedLength);
  size_t size = CarriedLength + read.size;
  if (read.ended) {
    ReadingEnded = true;
    ReadError = read.error;
    PlaceReadTo = place + static_cast<off_t>(read.size);
  }
  size_t cut = ReadingEnded && !ReadError ? size : CutPoint(*text, size);
  CarriedLength = size - cut;
  memcpy(CarriedAside, *text + cut, CarriedLength);
  Carried = CarriedAside;
  return cut;
}

// Takes the next block: reads and cuts it, in turn with the other workers.
// Sets `text` and returns the length of its whole pieces; 0 once the input
// has ended before it. Called and returning under ReadLock.
size_t TakeBlock(Worker &worker, uint64_t number, char **text) {
  if (!InputIsRegularFile) {
    *text = worker.input;
    return ReadBlock(worker.input);
  }
  off_t place = NextPlace;
  size_t size = ReadSize.load(std::memory_order_relaxed);
  NextPlace += static_cast<off_t>(size);
  pthread_mutex_unlock(&ReadLock);
  *text = worker.input + CARRIED_ROOM;
  PlaceRead read = ReadPlace(*text, size, place);
  pthread_mutex_lock(&ReadLock);
  while (BlocksCut != number) pthread_cond_wait(&BlockCut, &ReadLock);
  size_t length = ReadingEnded ? 0 : CutPlace(text, read, place);
  ++BlocksCut;
  pthread_cond_broadcast(&BlockCut);
  return length;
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
  LineRecords records(Records ? *Records : RecordSettings());
  RecordRun run = {&records, 0};
  for (;;) {
    BlockOutput &output = FreeOutput(worker);

    pthread_mutex_lock(&ReadLock);
    if (ReadingEnded) {
      pthread_mutex_unlock(&ReadLock);
      return nullptr;
    }
    uint64_t number = BlocksRead++;
    char *text;
    size_t length = TakeBlock(worker, number, &text);
    bool last = ReadingEnded;
    if (Records) {
      run.nextLine = LinesTaken;
      LinesTaken += LinesIn(text, length);
    }
    pthread_mutex_unlock(&ReadLock);

    output.number = number;
    output.writtenEarly = 0;
    output.Clear();
    ConvertPieces(text, length, true, output, Records ? &run : nullptr);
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
    Workers[i].input =
        static_cast<char *>(malloc(CARRIED_ROOM + BlockCapacity));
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
                      const char *carried, size_t carriedLength,
                      const RecordSettings *records, uint64_t firstLine) {
  InputFile = inputFile;
  // Every run starts afresh: a program may convert more than one input.
  BlocksRead = 0;
  BlocksCut = 0;
  NextToWrite = 0;
  ReadingEnded = false;
  ReadError = 0;
  Records = records;
  LinesTaken = firstLine;
  struct stat input;
  NextPlace = lseek(inputFile, 0, SEEK_CUR);
  InputIsRegularFile = fstat(inputFile, &input) == 0 &&
                       S_ISREG(input.st_mode) && NextPlace >= 0;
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
  // The file is left where reading it stopped, as on one thread.
  if (InputIsRegularFile && ReadingEnded)
    lseek(inputFile, PlaceReadTo, SEEK_SET);
  if (ReadError) FailReading(ReadError);
  return started > 0;
}
