// The parts of tickdec shared by its files and reached by its tests.
#pragma once

#include "engine.h"
#include "quotation_records.h"

#include <sys/types.h>

#include <cstddef>
#include <cstring>

// A piece of a line handed to the engine has at most LINE_LIMIT characters,
// its newline included; in the input it takes at most one byte more, its
// newline being a CR LF pair.
const size_t PIECE_BYTES_LIMIT = LINE_LIMIT + 1;

// Converted text on its way to the output. Before each piece room for its
// output is made; when the room runs short the text so far is written to
// the output. The buffer never grows, so that the memory stays bounded
// however much the prices widen the text.
class OutputBuffer {
 public:
  // What one piece's output can take: 511 characters, a CR put back before
  // the newline, and the NUL that the engine ends its result with.
  static const size_t PIECE_ROOM = LINE_LIMIT + 2;
  // What is made before a run of quotation lines: the run stops while a
  // piece's room is still left behind what it wrote, so that the piece that
  // ends it fits too.
  static const size_t RUN_ROOM = 2 * PIECE_ROOM;
  // AppendShort copies this many bytes, within a piece's room.
  static const size_t SHORT_COPY = 128;
  static_assert(SHORT_COPY <= PIECE_ROOM, "a short copy fits in a piece's room");

  explicit OutputBuffer(size_t capacity);
  virtual ~OutputBuffer();
  OutputBuffer(const OutputBuffer &) = delete;
  OutputBuffer &operator=(const OutputBuffer &) = delete;

  void MakeRoomForRun() {
    if (capacity_ - length_ < RUN_ROOM)
      MakeRoom();
  }
  char *End() { return data_ + length_; }
  size_t Room() const { return capacity_ - length_; }
  void Advance(size_t bytes) { length_ += bytes; }
  void Append(const char *text, size_t bytes) {
    memcpy(data_ + length_, text, bytes);
    length_ += bytes;
  }
  // Append for at most SHORT_COPY bytes, SHORT_COPY of which may be read at
  // `text` and have room: a copy of one fixed size has no branches on the
  // length. What lands behind the bytes is written over by what comes next.
  void AppendShort(const char *text, size_t bytes) {
    memcpy(data_ + length_, text, SHORT_COPY);
    length_ += bytes;
  }
  // Makes room for `bytes`, at most what the buffer holds in all.
  void MakeRoomFor(size_t bytes) {
    if (Room() < bytes)
      MakeRoom();
  }
  // Append for any number of bytes: what the buffer holds goes to the
  // output whenever its room runs short.
  void AppendAll(const char *text, size_t bytes) {
    while (bytes > Room()) {
      size_t part = Room();
      Append(text, part);
      text += part;
      bytes -= part;
      MakeRoom();
    }
    Append(text, bytes);
  }
  const char *Data() const { return data_; }
  size_t Length() const { return length_; }
  void Clear() { length_ = 0; }
  // Writes the text to the output and empties the buffer.
  void WriteOut();

 protected:
  // Called when the room runs short: writes the text out. A worker's block
  // waits first until the blocks before it are written.
  virtual void MakeRoom();

 private:
  char *data_;
  size_t length_ = 0;
  size_t capacity_;
};

// Where records of quotations are written instead of the converted text:
// the records of a line, and the number of the input line the next piece
// starts (the first is 1).
struct RecordRun {
  LineRecords *records;
  uint64_t nextLine;
  // When set, the records are put here as fields instead of written.
  std::vector<LineRecords::Record> *taken = nullptr;
};

// The line loop: converts the pieces at the start of `size` bytes of input
// and appends what is written for them to `output`, or their quotations'
// records when `records` is given. Returns the bytes
// consumed. With `wholeText` false more input may follow, and a piece that
// the following bytes could still change (no newline yet, or a CR that may
// pair with an LF) is left for it. With `wholeText` true the text ends at
// the end of a piece: the input ends there, or the reader cut it there. The
// text may be changed and restored while a piece is converted.
size_t ConvertPieces(char *text, size_t size, bool wholeText, OutputBuffer &output,
                     RecordRun *records);

// The program's streams. A failed write ends the program with its message
// and status 1; so does FailReading.
void WriteAll(const char *text, size_t length);
[[noreturn]] void FailReading(int error);
// Reads once from `file`, at most `room` bytes. Sets *ended at the end of
// the file or at a Ctrl+Z, which is cut off with everything behind it, and
// returns the bytes kept; -1 with errno set when the read fails. A file
// that can be sought is left just behind the Ctrl+Z.
ssize_t ReadInput(int file, char *into, size_t room, bool *ended);
// ReadInput at `offset` of a file that can be read anywhere, leaving its
// position alone; sets *ctrlZ too when a Ctrl+Z ended the input.
ssize_t ReadInputAt(int file, char *into, size_t room, off_t offset, bool *ended, bool *ctrlZ);
// ReadInputAt of what needs no wait for a disk: -1 with errno EAGAIN when
// none of the bytes is in memory yet, EOPNOTSUPP where the file system
// cannot tell; what is in memory may come short.
ssize_t ReadInputAtOnce(int file, char *into, size_t room, off_t offset, bool *ended, bool *ctrlZ);

// A positive whole number up to `most` written in decimal digits alone, or
// 0: how tickdec reads its settings.
long SettingValue(const char *text, long most);

// What the threads read and convert at a time: large enough that handing
// blocks over costs little, small enough that the blocks in flight stay
// within a few megabytes.
const size_t DEFAULT_BLOCK_SIZE = 256 << 10;
// The block size of this build of tickdec, DEFAULT_BLOCK_SIZE; the tests
// build one that takes others, so that small files reach every kind of
// block end. Read once, with the settings, before anything is opened.
size_t ThreadBlockSize();

// Converts the rest of the input on `workers` threads, the first
// `carriedLength` bytes of it being already read into `carried` (they start
// at a piece, input line `firstLine`). With `records`, the quotations'
// records are written instead of the text. The input is read and converted in blocks of about
// `blockSize` bytes. Returns false, having read nothing, when the threads
// could not be started.
bool ConvertOnThreads(int inputFile, int workers, size_t blockSize, const char *carried,
                      size_t carriedLength, const RecordSettings *records, uint64_t firstLine);

// The CPUs this process may use: its affinity mask, within the CPU time
// its control groups allow (at least one).
int UsableCpus();
// The CPUs that the control groups listed in `groupsFile` (as
// /proc/self/cgroup lists them) allow, their folders lying under
// `groupsRoot`; 0 when none sets a limit.
int QuotaCpus(const char *groupsFile, const char *groupsRoot);
