// tickdec on several threads. Lines convert independently, so the input is
// cut into blocks of whole pieces. Each worker takes the next block, reads
// it, converts it through the line loop into a free output buffer and
// hands it to the writer, which writes the blocks in input order.
// From a regular file each worker reads its block at its own place in the
// file and finds where the block starts and ends by itself, from the bytes
// there, so that no worker waits for another to cut; a stream is read and
// cut one block at a time. Whoever hands in the next block to be written
// writes it and the converted blocks that follow it. A worker's input stays
// in the caches of the core that converts it, no thread is woken only to
// write, and the fixed buffers bound the memory, whatever the size of the
// input. Records are numbered from their block's start and given the lines
// of the blocks before when they are written, which is in input order.
// No more workers convert at once than the process has CPUs: a worker
// needs one of as many slots to convert and gives it up whenever it waits
// (for the disk, for the stream, or for the blocks before its own to be
// written), so that our own threads never take a CPU from one another in
// the middle of a block, where the next block to be written could be held
// up behind the others. The workers beyond the CPUs take the slots of
// those that wait.
#include "tickdec.h"

#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Room enough that a block without an LF holds a whole piece and a byte
// behind it, so that it can be cut.
const size_t LEAST_BLOCK_CAPACITY = 2 * PIECE_BYTES_LIMIT;
// Output buffers for each slot, shared by all: a worker converts into one
// while the others wait to be written, so that a block slower than its
// neighbours (or whose worker waits for a CPU) holds back the others only
// after they have converted two blocks more each. With its block, each
// slot brings 1 + 3 * 1.5 blocks of 256 KB: 1.4 MB; a worker that never
// has a slot never touches its input.
const int OUTPUTS_PER_SLOT = 3;
// Room in front of what a worker reads for the bytes that come before it:
// those the single-thread loop had read (less than a piece), or what is
// left of a long line after its whole pieces (at most LINE_LIMIT).
const size_t FRONT_ROOM = LEAST_BLOCK_CAPACITY;
// A block of a regular file ends at the first line start at or behind the
// place where the next block is read from; it is read this far past that
// place, so that the line end is most often found in the same read.
const size_t END_SEARCH = 4096;

class Writer;

// The output of one block, from the time its worker takes it to convert a
// block into until it has been written. Its room is a block and a half: the
// prices of a listing widen it by a fifth, and quotations alone by at most
// 3.3 times. A block widened past its room writes what it has as soon as
// the blocks before it are written, and goes on; the blocks read after it
// are made smaller, so that theirs fits.
class BlockOutput : public OutputBuffer {
 public:
  // With records, the room holds a record whole, so that each write out
  // holds whole records, whose numbers can be settled one by one.
  BlockOutput(size_t blockCapacity, Writer &writer, const RecordSettings *records)
      : OutputBuffer(Capacity(blockCapacity, records)), writer_(writer), records_(records) {}
  static size_t RoomFor(size_t blockCapacity) { return blockCapacity + blockCapacity / 2; }
  uint64_t number = 0;      // the block's place in the input
  size_t writtenEarly = 0;  // bytes written before the block was handed in
  uint64_t lines = 0;       // the block's line ends, once it is converted

  // Writes what the block holds, its records' numbers settled: the input
  // lines before the block, `linesBefore`, added.
  void WriteOutAfter(uint64_t linesBefore);

 protected:
  void MakeRoom() override;

 private:
  static size_t Capacity(size_t blockCapacity, const RecordSettings *records) {
    size_t capacity = RoomFor(blockCapacity) + RUN_ROOM;
    return records && capacity < ROW_ROOM + RUN_ROOM ? ROW_ROOM + RUN_ROOM : capacity;
  }

  Writer &writer_;
  const RecordSettings *records_;
};

struct Worker {
  // What the worker reads, behind FRONT_ROOM bytes.
  char *input = nullptr;
  pthread_t thread;
  // While it waits at a block's start: woken with a slot and the output
  // to convert into, or with none once the input has ended.
  std::condition_variable woken;
  bool wakened = false;
  BlockOutput *handed = nullptr;
};

// The writing of converted blocks in input order, the output buffers, and
// the slots to convert in. The buffers are shared: while the worker of the
// next block to be written waits for a CPU, the others go on converting
// into the buffers the waiting workers do not use.
class Writer {
 public:
  Writer(size_t slots, size_t blockCapacity, const RecordSettings *records, uint64_t linesBefore)
      : pending_(slots * OUTPUTS_PER_SLOT, nullptr),
        linesBefore_(linesBefore),
        slots_(slots),
        slotsTaken_(slots) {
    for (size_t i = 0; i < pending_.size(); ++i) {
      outputs_.emplace_back(new BlockOutput(blockCapacity, *this, records));
      free_.push_back(outputs_.back().get());
    }
  }

  // At a block's start: a slot and a free output buffer, the one written
  // last, whose pages are the likeliest to be in a cache; null once the
  // input has ended. A worker that holds a slot keeps it unless one that
  // waited in the middle of a block wants it back.
  BlockOutput *StartBlock(Worker &worker, bool holdsSlot) {
    std::unique_lock<std::mutex> hold(lock_);
    if (holdsSlot && !Ended() && resuming_ == 0 && !free_.empty())
      return TakeFree();
    if (holdsSlot)
      PassSlot();
    if (Ended())
      return nullptr;
    if (slotsTaken_ < slots_ && resuming_ == 0 && !free_.empty()) {
      ++slotsTaken_;
      return TakeFree();
    }
    worker.wakened = false;
    waiting_.push_back(&worker);
    worker.woken.wait(hold, [&] { return worker.wakened; });
    return worker.handed;
  }

  // Hands out the slots, held back until every worker has started: a
  // thread started while the others convert may wait behind one of them
  // for the CPU it was started on, and hold up those that wait for the
  // memory map after it.
  void Open() {
    std::lock_guard<std::mutex> hold(lock_);
    slotsTaken_ = 0;
    StartWaiting();
  }

  // Gives up the slot while the worker waits for something but a CPU.
  void GiveUpSlot() {
    std::lock_guard<std::mutex> hold(lock_);
    PassSlot();
  }

  // Takes a slot again after a wait, before the workers at a block's start.
  void ResumeSlot() {
    std::unique_lock<std::mutex> hold(lock_);
    Resume(hold);
  }

  // Waits until the blocks before `number` are written; false when the
  // input ended before it, so that it is never written. Sets *linesBefore
  // to the input lines before the block.
  bool AwaitTurn(uint64_t number, uint64_t *linesBefore) {
    std::unique_lock<std::mutex> hold(lock_);
    auto turnCame = [&] { return nextToWrite_ == number || number > lastBlock_; };
    if (!turnCame()) {
      PassSlot();
      turnCame_.wait(hold, turnCame);
      Resume(hold);
    }
    *linesBefore = linesBefore_;
    return number <= lastBlock_;
  }

  // The input ended in block `number`: no block behind it is written, and
  // those handed in already are given back.
  void EndWith(uint64_t number) {
    std::lock_guard<std::mutex> hold(lock_);
    if (number >= lastBlock_)
      return;
    lastBlock_ = number;
    for (BlockOutput *&slot : pending_) {
      if (slot && slot->number > lastBlock_) {
        free_.push_back(slot);
        slot = nullptr;
      }
    }
    turnCame_.notify_all();
    for (Worker *waiting : waiting_)
      Wake(*waiting, nullptr);
    waiting_.clear();
  }

  // An output buffer that nothing was converted into, and the worker's slot
  // if it holds one: the input has ended.
  void Leave(BlockOutput &output, bool holdsSlot) {
    std::lock_guard<std::mutex> hold(lock_);
    free_.push_back(&output);
    if (holdsSlot)
      PassSlot();
  }

  // Takes a converted block; when it is the next to be written and nobody
  // is writing, writes it and the blocks after it that are ready.
  void HandIn(BlockOutput &output) {
    std::unique_lock<std::mutex> hold(lock_);
    if (output.number > lastBlock_) {
      free_.push_back(&output);
      return;
    }
    pending_[output.number % pending_.size()] = &output;
    if (output.number != nextToWrite_ || writing_)
      return;
    writing_ = true;
    for (;;) {
      BlockOutput **slot = &pending_[nextToWrite_ % pending_.size()];
      if (!*slot || (*slot)->number != nextToWrite_)
        break;
      BlockOutput &ready = **slot;
      *slot = nullptr;
      uint64_t linesBefore = linesBefore_;
      hold.unlock();
      ready.WriteOutAfter(linesBefore);
      hold.lock();
      free_.push_back(&ready);
      ++nextToWrite_;
      linesBefore_ += ready.lines;
      StartWaiting();
      turnCame_.notify_all();
    }
    writing_ = false;
  }

 private:
  bool Ended() const { return lastBlock_ != UINT64_MAX; }

  BlockOutput *TakeFree() {
    BlockOutput *output = free_.back();
    free_.pop_back();
    return output;
  }

  void Wake(Worker &worker, BlockOutput *output) {
    worker.handed = output;
    worker.wakened = true;
    worker.woken.notify_one();
  }

  // Hands free slots on: to the workers that want theirs back, or else,
  // with a free buffer each, to those waiting at a block's start, the one
  // that waited last first: its pages are the likeliest to be in a cache,
  // and the others sleep on.
  void StartWaiting() {
    if (resuming_ > 0) {
      if (slotsTaken_ < slots_)
        slotFreed_.notify_all();
      return;
    }
    while (slotsTaken_ < slots_ && !waiting_.empty() && !free_.empty()) {
      ++slotsTaken_;
      Worker &next = *waiting_.back();
      waiting_.pop_back();
      Wake(next, TakeFree());
    }
  }

  void PassSlot() {
    --slotsTaken_;
    StartWaiting();
  }

  void Resume(std::unique_lock<std::mutex> &hold) {
    ++resuming_;
    slotFreed_.wait(hold, [&] { return slotsTaken_ < slots_; });
    --resuming_;
    ++slotsTaken_;
    StartWaiting();
  }

  std::mutex lock_;
  // A block that widened past its room waits for its turn to write.
  std::condition_variable turnCame_;
  // A worker that waited in the middle of a block waits for a slot.
  std::condition_variable slotFreed_;
  std::vector<std::unique_ptr<BlockOutput>> outputs_;
  std::vector<BlockOutput *> free_;
  // Converted blocks not yet written, by block number modulo their count:
  // no more blocks lie between the next to be written and the last taken
  // than there are output buffers.
  std::vector<BlockOutput *> pending_;
  uint64_t nextToWrite_ = 0;
  // The input lines before nextToWrite_, the single-thread loop's among
  // them.
  uint64_t linesBefore_;
  uint64_t lastBlock_ = UINT64_MAX;  // the block the input ended in
  bool writing_ = false;             // a worker is writing nextToWrite_ and after
  const size_t slots_;               // the workers that may convert at once
  size_t slotsTaken_;                // all of them until Open
  size_t resuming_ = 0;              // workers waiting for theirs back
  // Workers waiting at a block's start, the last to come at the back.
  std::vector<Worker *> waiting_;
};

// Once the blocks before this one are written, nobody writes but its
// worker until the block is handed in whole. A block behind the end of the
// input is never written.
void BlockOutput::MakeRoom() {
  uint64_t linesBefore;
  if (writer_.AwaitTurn(number, &linesBefore)) {
    writtenEarly += Length();
    WriteOutAfter(linesBefore);
  } else {
    Clear();
  }
}

void BlockOutput::WriteOutAfter(uint64_t linesBefore) {
  if (!records_) {
    WriteOut();
    return;
  }
  // The records go out through a buffer of their own, renumbered.
  const size_t RENUMBERED = 64 << 10;
  char renumbered[RENUMBERED + ROW_ROOM];
  char *at = renumbered;
  const char *row = Data();
  const char *end = row + Length();
  while (row < end) {
    const char *rowEnd =
        static_cast<const char *>(memchr(row, '\n', static_cast<size_t>(end - row))) + 1;
    at = RenumberRecord(at, row, rowEnd, linesBefore, *records_);
    row = rowEnd;
    if (at - renumbered >= static_cast<ptrdiff_t>(RENUMBERED)) {
      WriteAll(renumbered, static_cast<size_t>(at - renumbered));
      at = renumbered;
    }
  }
  WriteAll(renumbered, static_cast<size_t>(at - renumbered));
  Clear();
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
    lineStart = static_cast<size_t>(static_cast<const char *>(newline) - text) + 1;
  size_t rest = size - lineStart;
  if (rest <= LINE_LIMIT)
    return lineStart;
  return lineStart + (rest - 1) / LINE_LIMIT * LINE_LIMIT;
}

// The offset of the first LF in `size` bytes at `text`, or `size`.
size_t FirstNewline(const char *text, size_t size) {
  const void *newline = memchr(text, '\n', size);
  return newline ? static_cast<size_t>(static_cast<const char *>(newline) - text) : size;
}

// One block as its worker reads it, in parts of whole pieces: one, unless
// a line longer than what is read at a time runs past the block's end.
struct Block {
  uint64_t number = 0;
  off_t place = 0;      // where it is read from (a regular file)
  off_t end = 0;        // where the next block is read from
  off_t readTo = 0;     // what has been read up to
  size_t leftover = 0;  // bytes of the last part behind its whole pieces
  const char *leftoverAt = nullptr;
  bool started = false;    // its start has been found
  bool done = false;       // no part is left
  bool ended = false;      // the input ended in it
  bool ctrlZ = false;      // at a Ctrl+Z
  int error = 0;           // at a read error
  size_t inputLength = 0;  // bytes converted
  // Of a stream, the one part, read and cut when the block was taken.
  char *text = nullptr;
  size_t length = 0;
};

// The reading of the input.
class Reader {
 public:
  Reader(int file, size_t blockSize, const char *carried, size_t carriedLength)
      : file_(file),
        blockSize_(blockSize),
        blockCapacity_(blockSize > LEAST_BLOCK_CAPACITY ? blockSize : LEAST_BLOCK_CAPACITY),
        readSize_(blockSize),
        carried_(carried),
        carriedLength_(carriedLength) {
    struct stat input;
    nextPlace_ = lseek(file, 0, SEEK_CUR);
    regularFile_ = fstat(file, &input) == 0 && S_ISREG(input.st_mode) && nextPlace_ >= 0;
  }

  size_t InputCapacity() const { return FRONT_ROOM + 1 + blockCapacity_ + END_SEARCH; }
  bool ReadsStream() const { return !regularFile_; }

  // Takes the next block; false once the input has ended before it. A
  // stream's block is read and cut here, in turn with the other workers.
  bool Take(Worker &worker, Block *block) {
    std::lock_guard<std::mutex> hold(lock_);
    if (ended_)
      return false;
    block->number = blocksTaken_++;
    if (!regularFile_) {
      block->text = worker.input + FRONT_ROOM;
      block->length = ReadBlock(block->text);
      block->ended = ended_;
      block->error = error_;
      return true;
    }
    block->place = nextPlace_;
    nextPlace_ += static_cast<off_t>(readSize_.load(std::memory_order_relaxed));
    block->end = nextPlace_;
    return true;
  }

  // The next part of the block: sets `text` and `length` to whole pieces
  // to convert; false when none is left. Outside the lock: a regular file's
  // block is read at its place while the others read theirs.
  bool NextPart(Worker &worker, Writer &writer, Block &block, char **text, size_t *length) {
    if (block.done)
      return false;
    if (!regularFile_) {
      block.done = true;
      *text = block.text;
      *length = block.length;
    } else {
      ReadPart(worker, writer, block, text, length);
      if (block.ended)
        MarkEnded(block);
    }
    block.inputLength += *length;
    return true;
  }

  // What a block is read up to, for a block that widened `inputLength`
  // bytes into `outputLength`: three quarters of what would fill its
  // output's room, within the block size.
  void FitReadSize(size_t inputLength, size_t outputLength) {
    size_t fitting = blockSize_;
    if (outputLength > 0) {
      fitting = BlockOutput::RoomFor(blockCapacity_) / 4 * 3 * inputLength / outputLength;
      if (fitting < LEAST_BLOCK_CAPACITY)
        fitting = LEAST_BLOCK_CAPACITY;
      if (fitting > blockSize_)
        fitting = blockSize_;
    }
    readSize_.store(fitting, std::memory_order_relaxed);
  }

  size_t BlockCapacity() const { return blockCapacity_; }

  // Once the workers are done: a regular file is left where the input
  // ended (just behind a Ctrl+Z), as on one thread; the read error that
  // ended the input, or 0.
  int Finish() {
    if (regularFile_ && ended_)
      lseek(file_, resumePlace_, SEEK_SET);
    return error_;
  }

 private:
  // Input is waiting to be read at once; when it is not, the reader hands
  // over what it has, so that the output of each line comes before tickdec
  // waits for the next.
  bool InputWaiting() {
    struct pollfd input = {file_, POLLIN, 0};
    return poll(&input, 1, 0) != 0;
  }

  // Reads the next block of a stream that is not a regular file into
  // `text`, behind the bytes carried over from the last; returns the length
  // of its whole pieces. The carried bytes lie behind the cut in the last
  // reader's block, which its worker leaves alone until it reads again, or
  // in the caller's buffer. Under the lock.
  size_t ReadBlock(char *text) {
    memmove(text, carried_, carriedLength_);
    size_t size = carriedLength_;
    size_t cut;
    for (;;) {
      if (ended_) {
        // After a read error only whole pieces are converted, as on one
        // thread.
        cut = error_ ? CutPoint(text, size) : size;
        break;
      }
      size_t readSize = readSize_.load(std::memory_order_relaxed);
      if (size >= readSize || size == blockCapacity_) {
        cut = CutPoint(text, size);
        if (cut > 0)
          break;
      }
      if (size > 0 && !InputWaiting()) {
        cut = CutPoint(text, size);
        if (cut > 0)
          break;
      }
      size_t room = blockCapacity_ - size;
      size_t wanted = size < readSize ? readSize - size : readSize;
      ssize_t got = ReadInput(file_, text + size, wanted < room ? wanted : room, &ended_);
      if (got < 0) {
        error_ = errno;
        ended_ = true;
      } else {
        size += static_cast<size_t>(got);
      }
    }
    carried_ = text + cut;
    carriedLength_ = size - cut;
    return cut;
  }

  // Reads `size` bytes of the file at `place` into `into`, or those up to
  // where the input ends, which the block then records.
  size_t ReadAt(Writer &writer, Block &block, char *into, size_t size, off_t place) {
    size_t read = 0;
    while (read < size && !block.ended) {
      ssize_t got =
          ReadFileAt(writer, block, into + read, size - read, place + static_cast<off_t>(read));
      if (got < 0) {
        block.error = errno;
        block.ended = true;
      } else {
        read += static_cast<size_t>(got);
      }
    }
    block.readTo = place + static_cast<off_t>(read);
    return read;
  }

  // One read of the file. What is in memory is read at once; for the rest
  // the worker gives up its slot while the disk brings it, so that with
  // more threads than CPUs the others convert on its CPU meanwhile, and a
  // slow disk has as many reads in flight as there are threads. Where the
  // file system cannot tell, the slot is kept.
  ssize_t ReadFileAt(Writer &writer, Block &block, char *into, size_t size, off_t place) {
    bool waits = false;
    if (knowsCached_.load(std::memory_order_relaxed)) {
      ssize_t got = ReadInputAtOnce(file_, into, size, place, &block.ended, &block.ctrlZ);
      if (got >= 0 || (errno != EAGAIN && errno != EOPNOTSUPP))
        return got;
      waits = errno == EAGAIN;
      if (!waits)
        knowsCached_.store(false, std::memory_order_relaxed);
    }
    if (waits)
      writer.GiveUpSlot();
    ssize_t got = ReadInputAt(file_, into, size, place, &block.ended, &block.ctrlZ);
    int error = errno;
    if (waits)
      writer.ResumeSlot();
    errno = error;
    return got;
  }

  // A part of a regular file's block. The block starts at the first line
  // start at or behind its place (the first block where the input stands)
  // and ends at the first line start at or behind the next block's place,
  // or where the input ends: each block finds both in its own bytes. A line
  // that runs on past what was read goes in whole pieces, and what is left
  // of it starts the next part.
  void ReadPart(Worker &worker, Writer &writer, Block &block, char **text, size_t *length) {
    char *into = worker.input + FRONT_ROOM;
    char *start = into - block.leftover;
    off_t intoPlace;  // the place of `into` in the file
    size_t read;
    if (block.started) {
      memmove(start, block.leftoverAt, block.leftover);
      intoPlace = block.readTo;
      read = ReadAt(writer, block, into, blockCapacity_, intoPlace);
    } else if (block.number == 0) {
      block.started = true;
      start = into - carriedLength_;
      memcpy(start, carried_, carriedLength_);
      intoPlace = block.place;
      read = ReadAt(writer, block, into, static_cast<size_t>(block.end - block.place) + END_SEARCH,
                    intoPlace);
    } else {
      block.started = true;
      // From the byte before the place, which may end a line.
      intoPlace = block.place - 1;
      read = ReadAt(writer, block, into, static_cast<size_t>(block.end - intoPlace) + END_SEARCH,
                    intoPlace);
      size_t firstLine = FirstNewline(into, read) + 1;
      if (firstLine > read && block.error) {
        // Where it starts is not known: the input ends with the error
        // where the block before ends.
        block.done = true;
        *text = into;
        *length = 0;
        return;
      }
      if (firstLine > read || intoPlace + static_cast<off_t>(firstLine) >= block.end) {
        // It starts where the next block starts: the block before runs on
        // over it, and reads to where the input ends itself.
        block.done = true;
        block.ended = false;
        block.ctrlZ = false;
        block.error = 0;
        *text = into;
        *length = 0;
        return;
      }
      start = into + firstLine;
    }
    char *bytesEnd = into + read;
    // The first LF at the byte before the next block's place or behind it.
    char *searchFrom = start;
    if (block.end - 1 >= intoPlace) {
      char *endSearch = into + (block.end - 1 - intoPlace);
      if (endSearch > searchFrom)
        searchFrom = endSearch;
      if (searchFrom > bytesEnd)
        searchFrom = bytesEnd;
    }
    size_t newline = FirstNewline(searchFrom, static_cast<size_t>(bytesEnd - searchFrom));
    *text = start;
    if (searchFrom + newline < bytesEnd) {
      // What follows belongs to the next block, which reads it itself.
      *length = static_cast<size_t>(searchFrom + newline + 1 - start);
      block.done = true;
      block.ended = false;
      block.ctrlZ = false;
      block.error = 0;
      return;
    }
    size_t size = static_cast<size_t>(bytesEnd - start);
    if (block.ended) {
      // After a read error only whole pieces are converted, as on one
      // thread.
      *length = block.error ? CutPoint(start, size) : size;
      block.done = true;
      return;
    }
    *length = CutPoint(start, size);
    block.leftover = size - *length;
    block.leftoverAt = start + *length;
  }

  // The input ended in `block`: the first such block ends it.
  void MarkEnded(const Block &block) {
    std::lock_guard<std::mutex> hold(lock_);
    if (block.number >= endBlock_)
      return;
    endBlock_ = block.number;
    ended_ = true;
    error_ = block.error;
    resumePlace_ = block.readTo + (block.ctrlZ ? 1 : 0);
  }

  std::mutex lock_;  // guards what follows, and the file's reading
  const int file_;
  bool regularFile_;  // and its position could be had
  const size_t blockSize_;
  const size_t blockCapacity_;
  // Reads can be asked not to wait for the disk: false once the file
  // system has said it cannot.
  std::atomic<bool> knowsCached_{true};
  // What a block is read up to: the block size, or less while the blocks
  // widen past their output's room. Set by the worker of the last block
  // converted.
  std::atomic<size_t> readSize_;
  // The bytes read before the first block's place, or beyond the last
  // stream block's cut; they start the next block.
  const char *carried_;
  size_t carriedLength_;
  off_t nextPlace_ = 0;  // where the next block of a regular file is read
  uint64_t blocksTaken_ = 0;
  // The input has ended: in the block `endBlock_` (a regular file's
  // blocks may find their ends out of turn).
  bool ended_ = false;
  uint64_t endBlock_ = UINT64_MAX;
  off_t resumePlace_ = 0;  // where the file is left
  int error_ = 0;
};

// A worker's loop. Its one call into the line loop converts each part of a
// block.
void *ConvertBlocks(Worker &worker, Reader &reader, Writer &writer, const RecordSettings *records) {
  LineRecords lineRecords(records ? *records : RecordSettings());
  RecordRun run = {&lineRecords, 0};
  bool holdsSlot = false;
  for (;;) {
    BlockOutput *next = writer.StartBlock(worker, holdsSlot);
    if (!next)
      return nullptr;
    BlockOutput &output = *next;
    holdsSlot = true;
    Block block;
    // A stream is read when its block is taken, and may keep the worker
    // waiting.
    if (reader.ReadsStream()) {
      writer.GiveUpSlot();
      holdsSlot = false;
    }
    if (!reader.Take(worker, &block)) {
      writer.Leave(output, holdsSlot);
      return nullptr;
    }
    if (!holdsSlot) {
      writer.ResumeSlot();
      holdsSlot = true;
    }
    output.number = block.number;
    output.writtenEarly = 0;
    output.Clear();
    // Lines are numbered from the block's start; the writer adds those
    // before it.
    const uint64_t FIRST_LINE = 1;
    run.nextLine = FIRST_LINE;
    char *text;
    size_t length;
    while (reader.NextPart(worker, writer, block, &text, &length)) {
      if (block.ended)
        writer.EndWith(block.number);
      ConvertPieces(text, length, true, output, records ? &run : nullptr);
    }
    output.lines = run.nextLine - FIRST_LINE;
    reader.FitReadSize(block.inputLength, output.writtenEarly + output.Length());
    writer.HandIn(output);
  }
}

// What each thread is given.
struct Run {
  Worker *worker;
  Reader *reader;
  Writer *writer;
  const RecordSettings *records;
};

void *StartWorker(void *argument) {
  Run &run = *static_cast<Run *>(argument);
  return ConvertBlocks(*run.worker, *run.reader, *run.writer, run.records);
}

}  // namespace

bool ConvertOnThreads(int inputFile, int workers, size_t blockSize, const char *carried,
                      size_t carriedLength, const RecordSettings *records, uint64_t firstLine) {
  Reader reader(inputFile, blockSize, carried, carriedLength);
  int cpus = UsableCpus();
  Writer writer(static_cast<size_t>(workers < cpus ? workers : cpus), reader.BlockCapacity(),
                records, firstLine - 1);
  std::vector<Worker> crew(static_cast<size_t>(workers));
  std::vector<Run> runs;
  bool made = true;
  for (Worker &worker : crew) {
    worker.input = static_cast<char *>(malloc(reader.InputCapacity()));
    made = made && worker.input;
    runs.push_back({&worker, &reader, &writer, records});
  }
  size_t started = 0;
  while (made && started < crew.size() &&
         pthread_create(&crew[started].thread, nullptr, StartWorker, &runs[started]) == 0)
    ++started;
  writer.Open();
  for (size_t i = 0; i < started; ++i)
    pthread_join(crew[i].thread, nullptr);
  for (Worker &worker : crew)
    free(worker.input);
  int error = reader.Finish();
  if (error)
    FailReading(error);
  return started > 0;
}
