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
#include "engine.h"
#include "tickdec.h"
#include "version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// tickdec copies a rejected line through as it was read; there is nothing to
// report.
void ReportParseError(const char *) {}

namespace {

// Longest piece of a line handed to the engine, its newline included.
const int PieceLimit = 511;
const char CtrlZ = 26;

int InputFile = STDIN_FILENO;
int OutputFile = STDOUT_FILENO;
const char *InputName;  // null for standard input
const char *OutputName; // null for standard output

// The input is read in large blocks; ReadLine takes its pieces from here.
// Reading stops for good at end of file or at a Ctrl+Z, which is cut off
// with everything behind it.
char InputBlock[1 << 17];
size_t BlockPos;
size_t BlockEnd;
bool InputExhausted;
bool PieceEndsInCrLf;  // the newline of the last piece read was a CR LF pair

char OutputBlock[1 << 17];
size_t OutputLength;

void Fail(const char *what, const char *name, const char *stream, int error) {
  if (name)
    fprintf(stderr, "Error %s %s file %s: %s\n", what, stream, name,
            strerror(error));
  else
    fprintf(stderr, "Error %s standard %s: %s\n", what, stream,
            strerror(error));
  exit(1);
}

void FlushOutput();

// Moves the unread bytes to the front of the block and reads more behind
// them. Returns false when nothing more will come. What was converted so far
// goes out first, so that a reader at the other end of a pipe or terminal
// sees each line before tickdec waits for the next.
bool FillInput() {
  if (InputExhausted) return false;
  FlushOutput();
  size_t unread = BlockEnd - BlockPos;
  memmove(InputBlock, InputBlock + BlockPos, unread);
  BlockPos = 0;
  BlockEnd = unread;
  ssize_t got;
  do {
    got = read(InputFile, InputBlock + BlockEnd, sizeof InputBlock - BlockEnd);
  } while (got < 0 && errno == EINTR);
  if (got < 0) Fail("reading", InputName, "input", errno);
  if (got == 0) {
    InputExhausted = true;
  } else {
    const void *stop = memchr(InputBlock + BlockEnd, CtrlZ, got);
    if (stop) {
      got = static_cast<const char *>(stop) - (InputBlock + BlockEnd);
      InputExhausted = true;
    }
    BlockEnd += got;
  }
  return got > 0;
}

// Reads up to `limit` characters of the input into `line`, stopping after a
// newline, and ends them with a NUL. A CR LF pair counts as one newline
// character (PieceEndsInCrLf tells); a lone CR is an ordinary character.
// Returns the number of characters stored, 0 at the end of the input.
int ReadLine(char *line, int limit) {
  int stored = 0;
  PieceEndsInCrLf = false;
  while (stored < limit) {
    if (BlockPos == BlockEnd && !FillInput()) break;
    // Up to the next LF every byte is one character. One byte more than
    // the room is looked at: a CR LF there is a single character.
    size_t room = limit - stored;
    size_t window = BlockEnd - BlockPos;
    if (window > room + 1) window = room + 1;
    const char *start = InputBlock + BlockPos;
    const char *newline = static_cast<const char *>(memchr(start, '\n', window));
    if (newline) {
      size_t before = newline - start;
      bool pair = before > 0 && newline[-1] == '\r';
      size_t characters = pair ? before : before + 1;
      if (characters <= room) {
        memcpy(line + stored, start, characters - 1);
        stored += characters;
        line[stored - 1] = '\n';
        BlockPos += before + 1;
        PieceEndsInCrLf = pair;
        break;
      }
    }
    if (window > room) {
      memcpy(line + stored, start, room);
      stored += room;
      BlockPos += room;
      break;
    }
    // The block ends within the piece. A CR at its end may pair with an LF
    // still unread, so it waits for the next block.
    size_t taken = window;
    bool heldBack = start[taken - 1] == '\r' && !InputExhausted;
    if (heldBack) --taken;
    memcpy(line + stored, start, taken);
    stored += taken;
    BlockPos += taken;
    if (heldBack) FillInput();
  }
  line[stored] = '\0';
  return stored;
}

void FlushOutput() {
  const char *next = OutputBlock;
  while (OutputLength > 0) {
    ssize_t put = write(OutputFile, next, OutputLength);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) Fail("writing", OutputName, "output", errno);
    next += put;
    OutputLength -= put;
  }
}

void WriteText(const char *text, size_t length) {
  if (length > sizeof OutputBlock - OutputLength) FlushOutput();
  memcpy(OutputBlock + OutputLength, text, length);
  OutputLength += length;
}

// Writes a piece or its conversion; a newline that was read as CR LF goes out
// as CR LF again.
void WriteLine(const char *text, size_t length) {
  if (PieceEndsInCrLf && length > 0 && text[length - 1] == '\n') {
    WriteText(text, length - 1);
    WriteText("\r\n", 2);
  } else {
    WriteText(text, length);
  }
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
  if (InputFile < 0 || fstat(InputFile, &input) != 0 ||
      S_ISDIR(input.st_mode)) {
    fprintf(stderr, "Error opening input file %s\n", source);
    exit(1);
  }
  struct stat output;
  if (stat(destination, &output) == 0 && SameRegularFile(input, output)) {
    fprintf(stderr, "Error: %s and %s are the same file\n", source,
            destination);
    exit(1);
  }
  OutputFile = open(destination, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (OutputFile < 0) {
    fprintf(stderr, "Error opening output file %s\n", destination);
    exit(1);
  }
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
  char line[PieceLimit + 1];
  char result[512];
  int length;
  while ((length = ReadLine(line, PieceLimit)) > 0) {
    size_t kept;
    switch (ScreenPiece(line, length, &kept)) {
      case WrittenAsRead:
        WriteLine(line, length);
        continue;
      case Tidied:
        line[kept] = '\n';
        WriteLine(line, kept + 1);
        continue;
      case WrittenAsNothing:
        continue;
      case NeedsParser:
        break;
    }
    if (ConvertLine(line, result) >= 0)
      WriteLine(result, strlen(result));
    else
      WriteLine(line, length);
  }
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
  if (argc == 3)
    OpenNamedStreams(argv[1], argv[2]);
  else
    CheckStandardStreams();

  ConvertInput();
  FlushOutput();
  close(InputFile);
  if (close(OutputFile) != 0) Fail("closing", OutputName, "output", errno);
  return 0;
}
