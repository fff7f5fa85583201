// tickdec: a filter that rewrites the fractional prices of quotation lines as
// decimals and copies every other line through.
//
//   tickdec               standard input to standard output
//   tickdec source dest   file to file
//   tickdec --help        the usage line and what tickdec does
//   tickdec --version     its version
//   tickdec --csv | --jsonl [--decimals N] [--century CC] [source [dest]]
//                         the quotations as records instead of the text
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
#include <string>

// tickdec copies a rejected line through as it was read; there is nothing to
// report.
void ReportParseError(const char *) {}

namespace {

int InputFile = STDIN_FILENO;
int OutputFile = STDOUT_FILENO;
const char *InputName;   // null for standard input
const char *OutputName;  // null for standard output

// Ends the program at once, whatever other threads are doing: the output
// goes out through write() alone, so nothing is left in a buffer, and what
// was written is a prefix of the right output.
[[noreturn]] void Fail(const char *what, const char *name, const char *stream, int error) {
  if (name)
    fprintf(stderr, "Error %s %s file %s: %s\n", what, stream, name, strerror(error));
  else
    fprintf(stderr, "Error %s standard %s: %s\n", what, stream, strerror(error));
  _exit(1);
}

}  // namespace

void WriteAll(const char *text, size_t length) {
  while (length > 0) {
    ssize_t put = write(OutputFile, text, length);
    if (put < 0 && errno == EINTR)
      continue;
    if (put < 0)
      Fail("writing", OutputName, "output", errno);
    text += put;
    length -= static_cast<size_t>(put);
  }
}

void FailReading(int error) {
  Fail("reading", InputName, "input", error);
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
      fprintf(stderr, "Error: TICKDEC_THREADS=%s is not a number from 1 to %d\n", threads,
              MOST_THREADS);
      exit(1);
    }
    WorkersGiven = true;
  } else {
    Workers = UsableCpus();
    if (Workers > DEFAULT_MOST_THREADS)
      Workers = DEFAULT_MOST_THREADS;
  }
  BlockSize = ThreadBlockSize();
}

// Bytes of input after which the conversion moves to threads; never, on
// one thread. A regular file shows its size at once; a pipe proves large
// by what has come through.
uint64_t ThreadsAfter() {
  const uint64_t never = UINT64_MAX;
  if (Workers <= 1)
    return never;
  if (WorkersGiven)
    return 0;
  struct stat input;
  if (fstat(InputFile, &input) != 0 || !S_ISREG(input.st_mode))
    return LARGE_INPUT;
  off_t position = lseek(InputFile, 0, SEEK_CUR);
  if (position < 0)
    position = 0;
  return input.st_size - position >= static_cast<off_t>(LARGE_INPUT) ? 0 : never;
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
  ssize_t got =
      ReadInput(InputFile, InputBlock + BlockEnd, sizeof InputBlock - BlockEnd, &InputExhausted);
  if (got < 0)
    FailReading(errno);
  BlockEnd += static_cast<size_t>(got);
  InputRead += static_cast<uint64_t>(got);
}

bool SameRegularFile(const struct stat &a, const struct stat &b) {
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void OpenNamedStreams(const char *source, const char *destination) {
  InputName = source;
  OutputName = destination;
  InputFile = open(source, O_RDONLY);
  struct stat input;
  if (InputFile < 0 || fstat(InputFile, &input) != 0)
    Fail("opening", source, "input", errno);
  if (S_ISDIR(input.st_mode))
    Fail("opening", source, "input", EISDIR);
  // A source alone (records only) goes to standard output.
  if (!destination)
    return;
  struct stat output;
  if (stat(destination, &output) == 0 && SameRegularFile(input, output)) {
    fprintf(stderr, "Error: %s and %s are the same file\n", source, destination);
    exit(1);
  }
  // A new destination is readable by no more people than the source.
  mode_t permissions = S_ISREG(input.st_mode) ? (input.st_mode & 0666) : 0666;
  OutputFile = open(destination, O_WRONLY | O_CREAT | O_TRUNC, permissions);
  if (OutputFile < 0)
    Fail("opening", destination, "output", errno);
}

void CheckStandardStreams() {
  struct stat input, output;
  if (fstat(InputFile, &input) == 0 && fstat(OutputFile, &output) == 0 &&
      SameRegularFile(input, output)) {
    fputs("Error: standard input and standard output are the same file\n", stderr);
    exit(1);
  }
}

// Records of the quotations instead of the text, when --csv or --jsonl
// asks for them.
bool RecordsWanted;
RecordSettings Records;

void ConvertInput() {
  OutputBuffer output(sizeof InputBlock);
  LineRecords records(Records);
  RecordRun run = {&records, 1};
  RecordRun *recordRun = RecordsWanted ? &run : nullptr;
  if (RecordsWanted) {
    std::string header = LineRecords::Header(Records);
    output.AppendAll(header.data(), header.size());
  }
  uint64_t threadsAfter = ThreadsAfter();
  for (;;) {
    BlockPos += ConvertPieces(InputBlock + BlockPos, BlockEnd - BlockPos, InputExhausted, output,
                              recordRun);
    if (InputExhausted)
      break;
    // What was converted so far goes out before tickdec waits for more
    // input, so that a reader at the other end of a pipe or terminal sees
    // each line before tickdec waits for the next.
    output.WriteOut();
    if (InputRead >= threadsAfter) {
      if (ConvertOnThreads(InputFile, Workers, BlockSize, InputBlock + BlockPos,
                           BlockEnd - BlockPos, RecordsWanted ? &Records : nullptr, run.nextLine))
        return;
      threadsAfter = UINT64_MAX;  // no threads to be had: go on alone
    }
    FillInput();
  }
  output.WriteOut();
}

// The records' form, after "Usage:  " or under the usage line.
const char RecordsUsage[] =
    "tickdec {--csv | --jsonl} [--decimals N] [--century CC] [source [dest]]\n";

// A command line tickdec cannot follow: the message and the records' usage
// on standard error, status 2, before anything is opened or written.
[[noreturn]] void FailOptions(const char *message, const char *value) {
  fprintf(stderr, "tickdec: %s%s\nUsage:  %s", message, value, RecordsUsage);
  exit(2);
}

// The value of an option that takes a number from `least` to `most`.
int OptionNumber(const char *option, const char *value, int least, int most, const char *message) {
  if (!value)
    FailOptions(option, " needs a value");
  // SettingValue reads 0 for anything but digits, and for 0 itself.
  long number = SettingValue(value, most);
  bool zero = strcmp(value, "0") == 0;
  if ((number == 0 && !zero) || number < least)
    FailOptions(message, value);
  return static_cast<int>(number);
}

// Takes the records' options out of the arguments, leaving the file names
// in `names` (the first three) and returning their count. Without --csv or
// --jsonl every other argument is a file name, as it always was; with them
// a name that starts with "--" is an unknown option (./--name names such a
// file).
int TakeRecordOptions(int argc, char **argv, const char **names) {
  int count = 0;
  bool decimalsGiven = false, centuryGiven = false;
  for (int i = 1; i < argc; ++i) {
    const char *argument = argv[i];
    if (strncmp(argument, "--", 2) != 0) {
      if (count < 3)
        names[count] = argument;
      ++count;
    } else if (strcmp(argument, "--csv") == 0 || strcmp(argument, "--jsonl") == 0) {
      RecordFormat format = argument[2] == 'c' ? RECORDS_CSV : RECORDS_JSONL;
      if (RecordsWanted && format != Records.format)
        FailOptions("--csv and --jsonl exclude each other", "");
      RecordsWanted = true;
      Records.format = format;
    } else if (strcmp(argument, "--decimals") == 0) {
      Records.decimals = OptionNumber(argument, argv[i + 1], 0, RecordSettings::MOST_DECIMALS,
                                      "--decimals takes a number of places from 0 to 30, not ");
      decimalsGiven = true;
      ++i;
    } else if (strcmp(argument, "--century") == 0) {
      Records.century = OptionNumber(argument, argv[i + 1], 1, RecordSettings::MOST_CENTURY,
                                     "--century takes the hundreds of a year from 1 to 99, "
                                     "not ");
      centuryGiven = true;
      ++i;
    } else {
      if (count < 3)
        names[count] = argument;
      ++count;
    }
  }
  if (!RecordsWanted && (decimalsGiven || centuryGiven))
    FailOptions("--decimals and --century go with --csv or --jsonl", "");
  if (RecordsWanted) {
    for (int i = 0; i < count && i < 3; ++i)
      if (strncmp(names[i], "--", 2) == 0)
        FailOptions("unknown option ", names[i]);
    if (count > 2)
      FailOptions("too many file names", "");
  }
  return count;
}

}  // namespace

int main(int argc, char **argv) {
  // A reader that goes away ends the filter quietly, as with any filter.
  signal(SIGPIPE, SIG_DFL);
  const char usage[] = "Usage:  tickdec {source  dest | < src > dst}\n";
  const char description[] =
      "Rewrites the fractional prices of securities quotations as decimals\n"
      "(52 1/4 becomes 52.25) and copies every other line through: the file\n"
      "source into dest, or standard input to standard output.\n"
      "\n"
      "  --csv          write one CSV row for each quotation converted instead\n"
      "                 of the text: line,label,date,iso_date,volume,high,low,\n"
      "                 close, after a header row; source alone is written\n"
      "                 to standard output\n"
      "  --jsonl        the same rows as JSON objects, one a line\n"
      "  --decimals N   round the prices to N places (0 to 30), halves away\n"
      "                 from zero; without it each price is exact (52 1/16 is\n"
      "                 52.0625), or 6 places for a fraction that never ends\n"
      "  --century CC   a date's two-digit year yy is the year CCyy; CC is 19\n"
      "                 unless given (5/12/93 is 1993-05-12)\n"
      "\n"
      "See tickdec(1).\n";
  // Alone on the command line, --help and --version answer on standard
  // output; beside another argument they are file names like any other.
  bool help = argc == 2 && strcmp(argv[1], "--help") == 0;
  bool version = argc == 2 && strcmp(argv[1], "--version") == 0;
  if (help || version) {
    int written = help ? printf("%s        %s%s", usage, RecordsUsage, description)
                       : printf("tickdec %s\n", DecimonVersion);
    if (written < 0 || fflush(stdout) != 0)
      Fail("writing", nullptr, "output", errno);
    return 0;
  }
  const char *names[3];
  int count = TakeRecordOptions(argc, argv, names);
  if (!RecordsWanted && count != 0 && count != 2) {
    fputs(usage, stderr);
    return 1;
  }
  ReadSettings();
  if (count > 0)
    OpenNamedStreams(names[0], count == 2 ? names[1] : nullptr);
  if (count < 2)
    CheckStandardStreams();

  ConvertInput();
  close(InputFile);
  if (close(OutputFile) != 0)
    Fail("closing", OutputName, "output", errno);
  return 0;
}
