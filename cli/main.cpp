// tickdec: a filter that rewrites the fractional prices of quotation lines as
// decimals and copies every other line through.
//
//   tickdec               standard input to standard output
//   tickdec source dest   file to file
//   tickdec --help        the usage line and what tickdec does
//   tickdec --version     its version
//
// Both streams are text: CR LF is read as one newline and written back as
// CR LF, a Ctrl+Z ends the input. Exit status 0 means every byte was written.
// A large input is converted on several threads (TICKDEC_THREADS), with the
// same output.
#include "engine.h"
#include "tickdec.h"
#include "version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// tickdec copies a rejected line through as it was read; there is nothing to
// report.
void ReportParseError(const char *) {}

namespace {

const char CTRL_Z = 26;

int InputFile = STDIN_FILENO;
int OutputFile = STDOUT_FILENO;
const char *InputName;  // null for standard input
const char *OutputName; // null for standard output

// Ends the program at once, whatever other threads are doing: the output
// goes out through write() alone, so nothing is left in a buffer, and what
// was written is a prefix of the right output.
[[noreturn]] void Fail(const char *what, const char *name, const char *stream,
                       int error) {
  if (name)
    fprintf(stderr, "Error %s %s file %s: %s\n", what, stream, name,
            strerror(error));
  else
    fprintf(stderr, "Error %s standard %s: %s\n", what, stream,
            strerror(error));
  _exit(1);
}

}  // namespace

void WriteAll(const char *text, size_t length) {
  while (length > 0) {
    ssize_t put = write(OutputFile, text, length);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) Fail("writing", OutputName, "output", errno);
    text += put;
    length -= static_cast<size_t>(put);
  }
}

void FailReading(int error) { Fail("reading", InputName, "input", error); }

namespace {

// What a read that returned `got` bytes at `into` keeps: all of them, or
// those before a Ctrl+Z, which sets *ctrlZ.
ssize_t KeptOfRead(const char *into, ssize_t got, bool *ended, bool *ctrlZ) {
  if (got == 0) *ended = true;
  if (got <= 0) return got;
  const void *stop = memchr(into, CTRL_Z, static_cast<size_t>(got));
  if (stop) {
    *ended = true;
    *ctrlZ = true;
    return static_cast<const char *>(stop) - into;
  }
  return got;
}

}  // namespace

ssize_t ReadInput(int file, char *into, size_t room, bool *ended) {
  ssize_t got;
  do {
    got = read(file, into, room);
  } while (got < 0 && errno == EINTR);
  bool ctrlZ = false;
  ssize_t kept = KeptOfRead(into, got, ended, &ctrlZ);
  // A file that can be put back is left just behind the Ctrl+Z, for the
  // next reader of the same open file; a pipe or terminal cannot be.
  if (ctrlZ) lseek(file, kept + 1 - got, SEEK_CUR);
  return kept;
}

ssize_t ReadInputAt(int file, char *into, size_t room, off_t offset,
                    bool *ended, bool *ctrlZ) {
  ssize_t got;
  do {
    got = pread(file, into, room, offset);
  } while (got < 0 && errno == EINTR);
  return KeptOfRead(into, got, ended, ctrlZ);
}

long SettingValue(const char *text, long most) {
  long value = 0;
  for (const char *c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + (*c - '0');
    if (value > most) return 0;
  }
  return value;
}

namespace {

// How the input is converted, from the environment. TICKDEC_THREADS names
// the number of threads; 1 keeps the single-thread loop. Unset, tickdec
// takes the CPUs it may use, at most 8, once the input proves large
// enough to pay for them.
const int MOST_THREADS = 64;
const int DEFAULT_MOST_THREADS = 8;
// Input that tickdec converts on one thread before it starts others, when
// the number of threads was not given.
const uint64_t LARGE_INPUT = 4 << 20;

int Workers = 1;
bool WorkersGiven;
size_t BlockSize;

void ReadSettings() {
  const char *threads = getenv("TICKDEC_THREADS");
  if (threads && *threads) {
    Workers = static_cast<int>(SettingValue(threads, MOST_THREADS));
    if (Workers == 0) {
      fprintf(stderr,
              "Error: TICKDEC_THREADS=%s is not a number from 1 to %d\n",
              threads, MOST_THREADS);
      exit(1);
    }
    WorkersGiven = true;
  } else {
    Workers = UsableCpus();
    if (Workers > DEFAULT_MOST_THREADS) Workers = DEFAULT_MOST_THREADS;
  }
  BlockSize = ThreadBlockSize();
}

// Bytes of input after which the conversion moves to threads; never, on
// one thread. A regular file shows its size at once; a pipe proves large
// by what has come through.
uint64_t ThreadsAfter() {
  const uint64_t never = UINT64_MAX;
  if (Workers <= 1) return never;
  if (WorkersGiven) return 0;
  struct stat input;
  if (fstat(InputFile, &input) != 0 || !S_ISREG(input.st_mode))
    return LARGE_INPUT;
  off_t position = lseek(InputFile, 0, SEEK_CUR);
  if (position < 0) position = 0;
  return input.st_size - position >= static_cast<off_t>(LARGE_INPUT) ? 0
                                                                    : never;
}

// The single-thread loop reads the input in large blocks and converts the
// pieces in them where they lie. Reading stops for good at end of file or
// at a Ctrl+Z, which is cut off with everything behind it.
char InputBlock[1 << 17];
size_t BlockPos;
size_t BlockEnd;
bool InputExhausted;
uint64_t InputRead;

// Moves the unread bytes, less than a piece, to the front of the block and
// reads more behind them.
void FillInput() {
  size_t unread = BlockEnd - BlockPos;
  memmove(InputBlock, InputBlock + BlockPos, unread);
  BlockPos = 0;
  BlockEnd = unread;
  ssize_t got = ReadInput(InputFile, InputBlock + BlockEnd,
                          sizeof InputBlock - BlockEnd, &InputExhausted);
  if (got < 0) FailReading(errno);
  BlockEnd += static_cast<size_t>(got);
  InputRead += static_cast<uint64_t>(got);
}

bool SameRegularFile(const struct stat &a, const struct stat &b) {
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

void OpenNamedStreams(const char *source, const char *destination) {
  InputName = source;
  OutputName = destination;
  InputFile = open(source, O_RDONLY);
  struct stat input;
  if (InputFile < 0 || fstat(InputFile, &input) != 0)
    Fail("opening", source, "input", errno);
  if (S_ISDIR(input.st_mode)) Fail("opening", source, "input", EISDIR);
  struct stat output;
  if (stat(destination, &output) == 0 && SameRegularFile(input, output)) {
    fprintf(stderr, "Error: %s and %s are the same file\n", source,
            destination);
    exit(1);
  }
  // A new destination is readable by no more people than the source.
  mode_t permissions = S_ISREG(input.st_mode) ? (input.st_mode & 0666) : 0666;
  OutputFile = open(destination, O_WRONLY | O_CREAT | O_TRUNC, permissions);
  if (OutputFile < 0) Fail("opening", destination, "output", errno);
}

void CheckStandardStreams() {
  struct stat input, output;
  if (fstat(InputFile, &input) == 0 && fstat(OutputFile, &output) == 0 &&
      SameRegularFile(input, output)) {
    fputs("Error: standard input and standard output are the same file\n",
          stderr);
    exit(1);
  }
}

void ConvertInput() {
  OutputBuffer output(sizeof InputBlock);
  uint64_t threadsAfter = ThreadsAfter();
  for (;;) {
    BlockPos += ConvertPieces(InputBlock + BlockPos, BlockEnd - BlockPos,
                              InputExhausted, output);
    if (InputExhausted) break;
    // What was converted so far goes out before tickdec waits for more
    // input, so that a reader at the other end of a pipe or terminal sees
    // each line before tickdec waits for the next.
    output.WriteOut();
    if (InputRead >= threadsAfter) {
      if (ConvertOnThreads(InputFile, Workers, BlockSize,
                           InputBlock + BlockPos, BlockEnd - BlockPos))
        return;
      threadsAfter = UINT64_MAX;  // no threads to be had: go on alone
    }
    FillInput();
  }
  output.WriteOut();
}

}  // namespace

int main(int argc, char **argv) {
  // A reader that goes away ends the filter quietly, as with any filter.
  signal(SIGPIPE, SIG_DFL);
  const char usage[] = "Usage:  tickdec {source  dest | < src > dst}\n";
  const char description[] =
      "Rewrites the fractional prices of securities quotations as decimals\n"
      "(52 1/4 becomes 52.25) and copies every other line through: the file\n"
      "source into dest, or standard input to standard output. See tickdec(1).\n";
  // Alone on the command line, --help and --version answer on standard
  // output; beside another argument they are file names like any other.
  bool help = argc == 2 && strcmp(argv[1], "--help") == 0;
  bool version = argc == 2 && strcmp(argv[1], "--version") == 0;
  if (help || version) {
    int written = help ? printf("%s%s", usage, description)
                       : printf("tickdec %s\n", DecimonVersion);
    if (written < 0 || fflush(stdout) != 0)
      Fail("writing", nullptr, "output", errno);
    return 0;
  }
  if (argc != 1 && argc != 3) {
    fputs(usage, stderr);
    return 1;
  }
  ReadSettings();
  if (argc == 3)
    OpenNamedStreams(argv[1], argv[2]);
  else
    CheckStandardStreams();

  ConvertInput();
  close(InputFile);
  if (close(OutputFile) != 0) Fail("closing", OutputName, "output", errno);
  return 0;
}
