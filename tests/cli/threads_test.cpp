// tickdec on several threads writes exactly what it writes on one. Each
// test runs both and compares. The blocks the input is cut into are made
// tiny (TICKDEC_TEST_BLOCK_SIZE, which only the tests' build of tickdec
// reads) so that every kind of piece end, CR LF pair and Ctrl+Z meets a
// block's end in a small file. Quotation lines, which tickdec converts
// where they lie when enough input follows them, are also compared with
// their known conversions at every kind of block end and pipe write.
#include <gtest/gtest.h>

#include <sched.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "process.h"

namespace {

const std::string SingleThread = "TICKDEC_THREADS=1";

std::string Threads(int count) {
  return "TICKDEC_THREADS=" + std::to_string(count);
}

std::string BlockSize(size_t bytes) {
  return "TICKDEC_TEST_BLOCK_SIZE=" + std::to_string(bytes);
}

Outcome RunWith(const std::string &input, const std::vector<std::string> &environment,
                const std::vector<std::string> &args = {}) {
  Launch launch;
  launch.args = args;
  launch.input = input;
  launch.environment = environment;
  return RunTickdec(launch);
}

// Runs `input` on one thread and with `environment`, with `args`; both must
// succeed with the same output.
void ExpectSameAsOneThread(const std::string &input, const std::vector<std::string> &environment,
                           const std::vector<std::string> &args = {}) {
  Outcome alone = RunWith(input, {SingleThread}, args);
  Outcome threaded = RunWith(input, environment, args);
  ASSERT_EQ(alone.exitStatus, 0);
  EXPECT_EQ(threaded.exitStatus, 0);
  EXPECT_EQ(threaded.err, "");
  ASSERT_EQ(threaded.out.size(), alone.out.size());
  EXPECT_TRUE(threaded.out == alone.out) << "output differs";
}

// Lines of every kind the line loop tells apart, in a fixed random order:
// quotations and prose with LF and CR LF, trailing blanks, lone CRs, NULs,
// lines of 510 to 3000 characters, blank lines; no newline at the end.
std::string HostileText() {
  const std::string quote = "5/12/93  12,300  52 1/4  51 3/4  52";
  const std::vector<std::string> lines = {
      quote + "\n",
      quote + "\r\n",
      "ACME " + quote + "   \r\n",
      "Up 1/4 on 12,000 shares  \n",
      "Closing prices   \r\n",
      "   \n",
      "\r\n",
      "\n",
      "a\rb  \r\r\n",
      "lone CR\r",
      std::string("NUL\0 in ", 8) + quote + "\n",
      std::string(510, '-') + "\r\n",
      std::string(510, 'w') + "\n",
      std::string(511, '=') + "\r\n",
      std::string(509, '=') + "  " + std::string(50, '=') + "\n",
      std::string(600, ' ') + quote + "\r\n",
      std::string(1022, 'x') + " " + quote + "\n",
      std::string(3000, 'y') + "\r\r\n",
      "5/12/93 52 51 50 49\n",
  };
  std::mt19937 random(11);
  std::string text;
  while (text.size() < 40000)
    text += lines[random() % lines.size()];
  return text + "5/12/93 1,300 1 2 3";
}

// The same text, or its first `length` bytes, end up in blocks cut at every
// offset of its lines as the block size goes through these.
const size_t TinyBlockSizes[] = {1,   2,   3,    5,    17,   64,   510, 511,
                                 512, 513, 1000, 1023, 1024, 1025, 4096};

TEST(TickdecThreads, HostileTextInBlocksOfEverySize) {
  const std::string text = HostileText();
  int threads = 2;
  for (size_t size : TinyBlockSizes) {
    SCOPED_TRACE(size);
    ExpectSameAsOneThread(text, {Threads(threads), BlockSize(size)});
    threads = threads % 4 + 2;
  }
  ExpectSameAsOneThread(text, {Threads(3)});
}

// A piece of 510 characters and a CR LF pair is 512 bytes: a block that
// ends at its CR must not take the CR for a whole piece's last character
// (the blanks before it would then be kept).
TEST(TickdecThreads, CrLfAfterAFullPieceAtABlockEnd) {
  for (size_t length : {510u, 1021u}) {
    std::string lines;
    for (int i = 0; i < 8; ++i)
      lines += std::string(length - 2, '-') + "  \r\n";
    for (size_t lead : {0u, 1u}) {
      for (size_t size : {length - 1, length, length + 1, length + 2}) {
        SCOPED_TRACE(std::to_string(length) + " " + std::to_string(lead) + " " +
                     std::to_string(size));
        ExpectSameAsOneThread(std::string(lead, 'x') + lines, {Threads(2), BlockSize(size)});
      }
    }
  }
}

TEST(TickdecThreads, CtrlZInEveryPlaceAroundBlockEnds) {
  const std::string head = "Closing  \r\n5/12/93 1,000 1 2 3\r\nUp 1/4\n\r\n";
  const std::string text =
      head + std::string(520, '-') + "\r\n5/12/93  12,300  52 1/4  51 3/4  52\n";
  const size_t sizes[] = {7, 40, 512};
  for (size_t at = 0; at <= text.size(); ++at) {
    // Inside the long line only the places near its piece's end differ.
    if (at > head.size() + 4 && at < head.size() + 505)
      continue;
    SCOPED_TRACE(at);
    std::string input = text;
    input.insert(at,
                 "\x1a"
                 "5/12/93 1,000 1 2 3\n");
    ExpectSameAsOneThread(input, {Threads(2), BlockSize(sizes[at % 3])});
  }
}

TEST(TickdecThreads, PipeInputInUnevenWrites) {
  const std::string text = HostileText() + "\r\n\x1a" + HostileText();
  Launch alone;
  alone.input = text;
  alone.environment = {SingleThread};
  Outcome expected = RunTickdec(alone);
  ASSERT_EQ(expected.exitStatus, 0);

  // Writes that end between the CR and the LF of a pair.
  Launch piped;
  size_t start = 0;
  for (size_t from : {1000u, 5000u, 20000u, 30000u}) {
    size_t split = text.find("\r\n", from) + 1;
    piped.inputChunks.push_back(text.substr(start, split - start));
    start = split;
  }
  piped.inputChunks.push_back(text.substr(start));
  for (size_t size : {size_t(3), size_t(1) << 18}) {
    SCOPED_TRACE(size);
    piped.environment = {Threads(3), BlockSize(size)};
    Outcome threaded = RunTickdec(piped);
    EXPECT_EQ(threaded.exitStatus, 0);
    EXPECT_TRUE(threaded.out == expected.out) << "output differs";
  }
}

// Standard input that an earlier reader of the same open file has partly
// read is converted from where that reader stopped, and is left at its end
// for the next one.
TEST(TickdecThreads, SharedInputIsReadFromItsPositionToItsEnd) {
  const std::string text = HostileText();
  const size_t skipped = 1234;
  const std::string expected = RunWith(text.substr(skipped), {SingleThread}).out + "END\n";
  ScratchFolder folder;
  const std::string input = folder.Path("input.txt");
  const std::string output = folder.Path("output.txt");
  WriteWholeFile(input, text);
  for (const std::string &threads : {SingleThread, Threads(3)}) {
    for (size_t size : {17u, 1000u}) {
      SCOPED_TRACE(threads + " " + BlockSize(size));
      std::string command = "{ dd bs=" + std::to_string(skipped) +
                            " count=1 of=/dev/null 2>/dev/null; env " + threads + " " +
                            BlockSize(size) + " " + TICKDEC_PATH + "; echo END; cat; } < " + input +
                            " > " + output;
      ASSERT_EQ(system(command.c_str()), 0);
      EXPECT_TRUE(ReadWholeFile(output) == expected) << "output differs";
    }
  }
}

// After a Ctrl+Z the next reader of the same open file goes on just behind
// it, on one thread as on several, wherever the Ctrl+Z falls in a block.
TEST(TickdecThreads, SharedInputIsLeftJustBehindACtrlZ) {
  const std::string before = HostileText() + "\n";
  std::string behind = "5/12/93 1,300 1 2 3\n";
  while (behind.size() < 300000)
    behind += "Closing prices  \n";
  const std::string expected = RunWith(before, {SingleThread}).out + "END\n" + behind;
  ScratchFolder folder;
  const std::string input = folder.Path("input.txt");
  const std::string output = folder.Path("output.txt");
  WriteWholeFile(input, before + "\x1a" + behind);
  for (const std::string &threads : {SingleThread, Threads(4)}) {
    for (size_t size : {17u, 1000u, 300000u}) {
      SCOPED_TRACE(threads + " " + BlockSize(size));
      std::string command = "{ env " + threads + " " + BlockSize(size) + " " + TICKDEC_PATH +
                            "; echo END; cat; } < " + input + " > " + output;
      ASSERT_EQ(system(command.c_str()), 0);
      EXPECT_TRUE(ReadWholeFile(output) == expected) << "output differs";
    }
  }
}

// The listings of the benchmark, made small.
std::string Listing(const char *kind, int megabytes) {
  ScratchFolder folder;
  std::string path = folder.Path("listing.txt");
  std::string command =
      std::string(MAKE_LISTING_PATH) + " " + kind + " " + std::to_string(megabytes) + " " + path;
  EXPECT_EQ(system(command.c_str()), 0);
  return ReadWholeFile(path);
}

TEST(TickdecThreads, BenchmarkListings) {
  for (const char *kind : {"realistic", "quotes"}) {
    SCOPED_TRACE(kind);
    const std::string listing = Listing(kind, 2);
    ExpectSameAsOneThread(listing, {Threads(4)});
    ExpectSameAsOneThread(listing, {Threads(3), BlockSize(10000)});
  }
}

// Records carry the number of their input line, which a block learns from
// the blocks before it: the same rows at every block end, on the hostile
// text (long lines in pieces, CR LF, NULs) and the listings.
TEST(TickdecThreads, RecordsAsOnOneThread) {
  // A label of bytes that are no UTF-8 makes a JSON record of some 3000
  // bytes, more than a small block's output holds.
  const std::string text =
      HostileText() + "\n" + std::string(480, '\xe9') + " 5/12/93 1,000 1 2 3\n";
  for (const char *format : {"--csv", "--jsonl"}) {
    SCOPED_TRACE(format);
    int threads = 2;
    for (size_t size : TinyBlockSizes) {
      SCOPED_TRACE(size);
      ExpectSameAsOneThread(text, {Threads(threads), BlockSize(size)}, {format});
      threads = threads % 4 + 2;
    }
    // From a pipe, whose blocks are cut in turn.
    Outcome alone = RunWith(text, {SingleThread}, {format});
    for (size_t size : {size_t{1}, size_t{2000}}) {
      SCOPED_TRACE(size);
      Launch piped;
      piped.args = {format};
      piped.inputChunks = {text.substr(0, text.size() / 2), text.substr(text.size() / 2)};
      piped.environment = {Threads(3), BlockSize(size)};
      Outcome outcome = RunTickdec(piped);
      EXPECT_EQ(outcome.exitStatus, 0);
      EXPECT_TRUE(outcome.out == alone.out) << "output differs";
    }
  }
  for (const char *kind : {"realistic", "quotes"}) {
    SCOPED_TRACE(kind);
    const std::string listing = Listing(kind, 2);
    ExpectSameAsOneThread(listing, {Threads(4)}, {"--csv"});
    ExpectSameAsOneThread(listing, {Threads(3), BlockSize(10000)}, {"--jsonl", "--decimals", "2"});
  }
}

// Unset, the number of threads follows the machine; a pipe goes on to
// threads once it has brought a few megabytes.
// Records too: their line numbers go on from the lines converted on one
// thread before the threads start.
TEST(TickdecThreads, LargePipeInputByDefault) {
  const std::string listing = Listing("realistic", 6);
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, std::vector<std::string>{"--csv"}}) {
    SCOPED_TRACE(args.empty() ? "text" : args[0]);
    Launch alone;
    alone.args = args;
    alone.input = listing;
    alone.environment = {SingleThread};
    Outcome expected = RunTickdec(alone);
    Launch piped;
    piped.args = args;
    piped.inputChunks = {listing};
    Outcome outcome = RunTickdec(piped);
    EXPECT_EQ(outcome.exitStatus, 0);
    ASSERT_EQ(outcome.out.size(), expected.out.size());
    EXPECT_TRUE(outcome.out == expected.out) << "output differs";
  }
}

TEST(TickdecThreads, EachLineIsWrittenBeforeTheNextIsAwaited) {
  Launch launch;
  launch.inputChunks = {"5/12/93 1,000 1 2 3\r\nClos", "ing\r\n", std::string(700, '-')};
  launch.awaitOutputBetweenChunks = true;
  launch.environment = {Threads(3)};
  const std::string converted =
      "5/12/93 1,000         1.00        2.00"
      "        3.00\r\n";
  Outcome outcome = RunTickdec(launch);
  ASSERT_EQ(outcome.outBeforeChunk.size(), 2u);
  EXPECT_EQ(outcome.outBeforeChunk[0], converted);
  EXPECT_EQ(outcome.outBeforeChunk[1], converted + "Closing\r\n");
  EXPECT_EQ(outcome.out, converted + "Closing\r\n" + std::string(700, '-'));
}

TEST(TickdecThreads, ErrorsAreReportedAsOnOneThread) {
  ScratchFolder folder;
  for (const std::string &threads : {SingleThread, Threads(3)}) {
    SCOPED_TRACE(threads);
    Launch full;
    full.args = {"/dev/zero", "/dev/full"};
    full.environment = {threads, BlockSize(5000)};
    Outcome outcome = RunTickdec(full);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.err, "Error writing output file /dev/full: No space left on device\n");

    Launch closed;
    closed.outputClosed = true;
    closed.input = "Closing\n";
    closed.environment = {threads};
    outcome = RunTickdec(closed);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.err, "Error writing standard output: Bad file descriptor\n");

    Launch unreadable;
    unreadable.inputPath = "/";
    unreadable.environment = {threads};
    outcome = RunTickdec(unreadable);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.err, "Error reading standard input: Is a directory\n");

    // The whole lines before a read error are written, the rest is not.
    Launch reset;
    reset.input = "Closing  \n5/12/93 1,300 1 2 3";
    reset.inputConnectionReset = true;
    reset.environment = {threads};
    outcome = RunTickdec(reset);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out, "Closing\n");
    EXPECT_EQ(outcome.err, "Error reading standard input: Connection reset by peer\n");

    Launch goneReader;
    for (int i = 0; i < 40000; ++i)
      goneReader.input += "Closing prices\n";
    goneReader.outputPipeClosed = true;
    goneReader.environment = {threads};
    outcome = RunTickdec(goneReader);
    EXPECT_EQ(outcome.signal, SIGPIPE);
    EXPECT_EQ(outcome.err, "");
  }
}

// strace is there and may trace a program here (a container may forbid it).
bool StraceRuns() {
  return system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

// A regular file is read with preadv2 by each worker, with pread64 where
// the bytes are not in memory or the file system cannot tell. The Nth read
// of the input (-P: not the loader's reads of the libraries) by each worker
// fails in turn (strace counts each thread's calls) until N passes the
// reads any worker makes: what was written before the error must be the
// start of the right output, up to a line's end, never the cut end of a
// block converted on its own.
TEST(TickdecThreads, OutputBeforeAReadErrorEndsAtALineEnd) {
  if (!StraceRuns())
    GTEST_SKIP() << "strace cannot run here";
  struct ReadFaultCase {
    std::string text;
    int threads;
    size_t blockSize;
  };
  const ReadFaultCase cases[] = {
      {Listing("realistic", 1), 2, 40000},
      {Listing("quotes", 1), 4, 20000},
  };
  // The leak check at exit cannot run where strace has been attached.
  const char *sanitizer = getenv("ASAN_OPTIONS");
  const std::string noLeakCheck = "ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") +
                                  (sanitizer && *sanitizer ? ":" : "") + "detect_leaks=0";
  ScratchFolder folder;
  const std::string input = folder.Path("input.txt");
  for (const ReadFaultCase &fault : cases) {
    WriteWholeFile(input, fault.text);
    const std::string whole = RunWith(fault.text, {SingleThread}).out;
    for (int call = 1;; ++call) {
      SCOPED_TRACE(std::to_string(fault.threads) + " threads, blocks of " +
                   std::to_string(fault.blockSize) + ", read " + std::to_string(call));
      Launch launch;
      launch.inputPath = input;
      launch.environment = {Threads(fault.threads), BlockSize(fault.blockSize), noLeakCheck};
      launch.runUnder = {"strace",
                         "-f",
                         "-qq",
                         "-o",
                         "/dev/null",
                         "-P",
                         input,
                         "-e",
                         "trace=pread64,preadv2",
                         "-e",
                         "inject=pread64,preadv2:error=EIO:when=" + std::to_string(call)};
      Outcome outcome = RunTickdec(launch);
      if (outcome.exitStatus == 0) {
        EXPECT_TRUE(outcome.out == whole) << "output differs";
        EXPECT_GT(call, 1);
        break;
      }
      EXPECT_EQ(outcome.exitStatus, 1);
      EXPECT_EQ(outcome.err, "Error reading standard input: Input/output error\n");
      EXPECT_TRUE(whole.compare(0, outcome.out.size(), outcome.out) == 0) << "not a prefix";
      if (!outcome.out.empty()) {
        EXPECT_EQ(outcome.out.back(), '\n');
      }
      ASSERT_LT(call, 200) << "the reads never ran out";
    }
  }
}

// Output cut short by a write error is the start of the right output.
TEST(TickdecThreads, OutputBeforeAWriteErrorIsAPrefix) {
  ScratchFolder folder;
  const std::string listing = Listing("realistic", 2);
  Outcome whole = RunWith(listing, {SingleThread});
  ASSERT_EQ(whole.exitStatus, 0);
  const long limit = 1000003;
  for (const std::string &threads : {SingleThread, Threads(3)}) {
    SCOPED_TRACE(threads);
    Launch launch;
    launch.input = listing;
    launch.outputPath = folder.Path("out.txt");
    launch.outputSizeLimit = limit;
    launch.environment = {threads, BlockSize(100000)};
    Outcome outcome = RunTickdec(launch);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.err, "Error writing standard output: File too large\n");
    std::string written = ReadWholeFile(folder.Path("out.txt"));
    EXPECT_EQ(written.size(), static_cast<size_t>(limit));
    EXPECT_TRUE(whole.out.compare(0, written.size(), written) == 0) << "not a prefix";
  }
}

// Quotation lines of the shapes converted in one step where they lie, with
// and without a ticker, up to 63 characters, and lines beside them that go
// to the parser; each with its conversion.
struct QuotationCase {
  std::string input;
  std::string output;
};

std::string Blanks(size_t count) {
  return std::string(count, ' ');
}

const QuotationCase QuotationCases[] = {
    {"5/12/93  12,300  52 1/4  51 3/4  52",
     "5/12/93  12,300" + Blanks(8) + "52.25" + Blanks(7) + "51.75" + Blanks(7) + "52.00"},
    {"5/12/93 1,300 1 2 3",
     "5/12/93 1,300" + Blanks(9) + "1.00" + Blanks(8) + "2.00" + Blanks(8) + "3.00"},
    {"ACM  5/12/93  1,300  104 1/2  103 7/8  104",
     "ACM  5/12/93  1,300" + Blanks(7) + "104.50" + Blanks(6) + "103.88" + Blanks(6) + "104.00"},
    {"5/12/93" + Blanks(25) + "12,300  52 1/4  51 3/4  52 1/8",
     "5/12/93" + Blanks(25) + "12,300" + Blanks(8) + "52.25" + Blanks(7) + "51.75" + Blanks(7) +
         "52.13"},
    {"   12/31/93 1,234,567 9999999 1 0   ",
     "   12/31/93 1,234,567   9999999.00" + Blanks(8) + "1.00" + Blanks(8) + "0.00"},
    {"5/12/93 52 51 50 49",
     "5/12/93 52" + Blanks(8) + "51.00" + Blanks(7) + "50.00" + Blanks(7) + "49.00"},
    {"Closing prices   ", "Closing prices"},
};

// The cases in a fixed random order, each ending in LF or CR LF; the
// input ends in a newline.
QuotationCase QuotationText(size_t lines) {
  std::mt19937 random(5);
  QuotationCase text;
  for (size_t i = 0; i < lines; ++i) {
    const QuotationCase &line =
        QuotationCases[random() % (sizeof QuotationCases / sizeof QuotationCases[0])];
    const char *newline = random() % 2 == 0 ? "\n" : "\r\n";
    text.input += line.input + newline;
    text.output += line.output + newline;
  }
  return text;
}

// Blocks cut after each line, so that every line meets a block's end with
// each amount of input behind it in the block, on one thread and several.
TEST(TickdecThreads, QuotationLinesConvertAtEveryBlockEnd) {
  const QuotationCase text = QuotationText(200);
  ASSERT_EQ(RunWith(text.input, {SingleThread}).out, text.output);
  for (size_t size = 1; size <= 200; ++size) {
    SCOPED_TRACE(size);
    Outcome outcome =
        RunWith(text.input, {Threads(2 + static_cast<int>(size % 3)), BlockSize(size)});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_TRUE(outcome.out == text.output) << "output differs";
  }
}

// Pipe writes that end inside a quotation, between a CR and its LF and
// just after an LF. The first write leaves its bytes in the input buffer
// behind what the second brings: they would end the line there as
// "5/12/93 1,300 1 2 3", where the third write goes on " 4".
TEST(TickdecThreads, QuotationLinesSplitAcrossPipeWrites) {
  const QuotationCase &quote = QuotationCases[1];
  const QuotationCase &ticker = QuotationCases[2];
  std::string earlier;
  for (int i = 0; i < 10; ++i)
    earlier += quote.input + "\n";
  const QuotationCase after = QuotationText(100);
  const std::vector<std::string> chunks = {earlier, "5/12/93 1,300 1 2",
                                           " 4\r\n" + ticker.input + "\r", "\n" + after.input};
  std::string output;
  for (int i = 0; i < 10; ++i)
    output += quote.output + "\n";
  output += "5/12/93 1,300" + Blanks(9) + "1.00" + Blanks(8) + "2.00" + Blanks(8) + "4.00\r\n" +
            ticker.output + "\r\n" + after.output;
  for (const std::vector<std::string> &environment :
       {std::vector<std::string>{SingleThread},
        std::vector<std::string>{Threads(2), BlockSize(100)}}) {
    SCOPED_TRACE(environment.back());
    Launch piped;
    piped.inputChunks = chunks;
    piped.environment = environment;
    Outcome outcome = RunTickdec(piped);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_TRUE(outcome.out == output) << "output differs";
  }
}

// Quotations that the prices widen threefold fill a block's output room
// before the block is converted: what it has goes out as soon as the
// blocks before it are written, and the blocks read after it are smaller.
TEST(TickdecThreads, BlocksThatWidenPastTheirOutputRoom) {
  std::mt19937 random(3);
  std::string text;
  while (text.size() < 300000)
    text += random() % 8 ? "1/1/1 1 1 1 1\n" : "Closing prices  \r\n";
  for (size_t size : {1024u, 5000u, 65536u}) {
    SCOPED_TRACE(size);
    ExpectSameAsOneThread(text, {Threads(3), BlockSize(size)});
  }
}

// The first `count` CPUs this process may run on, as taskset takes them
// ("3,5"); empty when it may run on fewer.
std::string FirstCpus(int count) {
  cpu_set_t usable;
  if (sched_getaffinity(0, sizeof usable, &usable) != 0)
    return "";
  std::string list;
  for (int cpu = 0; cpu < CPU_SETSIZE && count > 0; ++cpu) {
    if (CPU_ISSET(cpu, &usable)) {
      list += (list.empty() ? "" : ",") + std::to_string(cpu);
      --count;
    }
  }
  return count == 0 ? list : "";
}

// More threads than CPUs take turns to convert: on one CPU and on two,
// eight threads write what one writes, from a file and from a pipe, with
// blocks that widen past their room (whose workers wait in the middle of
// a block), and each line read from a pipe comes out before the next is
// awaited.
TEST(TickdecThreads, MoreThreadsThanCpusTakeTurns) {
  std::mt19937 random(5);
  std::string widening;
  while (widening.size() < 200000)
    widening += random() % 8 ? "1/1/1 1 1 1 1\n" : "Closing prices  \r\n";
  const std::string hostile = HostileText();
  const std::string listing = Listing("realistic", 2);
  for (int cpus : {1, 2}) {
    const std::string list = FirstCpus(cpus);
    if (list.empty())
      continue;
    SCOPED_TRACE("CPUs " + list);
    const std::vector<std::string> onCpus = {"taskset", "-c", list};
    struct TurnCase {
      const std::string &text;
      size_t blockSize;
      std::vector<std::string> args;
    };
    const TurnCase cases[] = {
        {listing, 0, {}},     {listing, 10000, {"--csv"}},
        {hostile, 17, {}},    {hostile, 1000, {"--jsonl"}},
        {widening, 1024, {}}, {widening, 65536, {}},
    };
    for (const TurnCase &turn : cases) {
      SCOPED_TRACE(std::to_string(turn.blockSize) + " " + std::to_string(turn.text.size()));
      const std::string expected = RunWith(turn.text, {SingleThread}, turn.args).out;
      std::vector<std::string> environment = {Threads(8)};
      if (turn.blockSize)
        environment.push_back(BlockSize(turn.blockSize));
      Launch fromFile;
      fromFile.args = turn.args;
      fromFile.input = turn.text;
      fromFile.environment = environment;
      fromFile.runUnder = onCpus;
      Launch fromPipe = fromFile;
      fromPipe.input.clear();
      fromPipe.inputChunks = {turn.text.substr(0, turn.text.size() / 3),
                              turn.text.substr(turn.text.size() / 3)};
      for (const Launch &launch : {fromFile, fromPipe}) {
        Outcome outcome = RunTickdec(launch);
        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.err, "");
        EXPECT_TRUE(outcome.out == expected) << "output differs";
      }
    }
    Launch interactive;
    interactive.inputChunks = {"5/12/93 1,000 1 2 3\nClos", "ing\n", "Up 1/4\n"};
    interactive.awaitOutputBetweenChunks = true;
    interactive.environment = {Threads(8)};
    interactive.runUnder = onCpus;
    Outcome outcome = RunTickdec(interactive);
    const std::string converted = "5/12/93 1,000         1.00        2.00        3.00\n";
    ASSERT_EQ(outcome.outBeforeChunk.size(), 2u);
    EXPECT_EQ(outcome.outBeforeChunk[0], converted);
    EXPECT_EQ(outcome.outBeforeChunk[1], converted + "Closing\n");
    EXPECT_EQ(outcome.out, converted + "Closing\nUp 1/4\n");
  }
}

TEST(TickdecThreads, SettingsThatAreNoNumberAreRefused) {
  ScratchFolder folder;
  WriteWholeFile(folder.Path("in.txt"), "Closing\n");
  const std::string destination = folder.Path("out.txt");
  for (const std::string &setting :
       {std::string("TICKDEC_THREADS=0"), std::string("TICKDEC_THREADS=-2"),
        std::string("TICKDEC_THREADS=four"), std::string("TICKDEC_THREADS=2x"),
        std::string("TICKDEC_THREADS= 2"), std::string("TICKDEC_THREADS=65"),
        std::string("TICKDEC_THREADS=99999999999999999999"),
        std::string("TICKDEC_TEST_BLOCK_SIZE=0")}) {
    SCOPED_TRACE(setting);
    WriteWholeFile(destination, "old text\n");
    Launch launch;
    launch.args = {folder.Path("in.txt"), destination};
    launch.environment = {setting};
    Outcome outcome = RunTickdec(launch);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_NE(outcome.err.find(setting), std::string::npos) << outcome.err;
    EXPECT_EQ(ReadWholeFile(destination), "old text\n");
  }
  for (const std::string &setting :
       {std::string("TICKDEC_THREADS="), std::string("TICKDEC_THREADS=64"),
        std::string("TICKDEC_THREADS=1")}) {
    SCOPED_TRACE(setting);
    Outcome outcome = RunWith("Closing  \n", {setting});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "Closing\n");
  }
}

}  // namespace
