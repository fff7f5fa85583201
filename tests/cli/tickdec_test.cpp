// tickdec run as a process: its argument forms, messages, exit status and the
// text it writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "../real_table_lines.h"
#include "process.h"
#include "version.h"

namespace {

// This one line is the whole of standard error for a wrong argument count, and it is also the
// first line of the --help answer, so a change to it here alters what both checks expect.
const std::string Usage = "Usage:  tickdec {source  dest | < src > dst}\n";
// The volume is 12,300 and the prices are 52 1/4, 51 3/4 and a bare 52, so one line covers a
// fraction and a whole number. It is 35 characters long, and sizes worked out in later tests rest
// on that.
const std::string Quote = "5/12/93  12,300  52 1/4  51 3/4  52";
// The first price ends 13 columns after the volume and the other two end 12 columns after the one
// before. 52.25 therefore gets eight blanks before it and 51.75 gets seven; a four-character price
// such as 1.00 gets nine and then eight.
const std::string Converted = "5/12/93  12,300        52.25       51.75       52.00";

// With no arguments set, tickdec copies standard input to standard output. The caller gets the
// whole Outcome and has to check the exit status itself.
Outcome Filter(const std::string &input) {
  Launch launch;
  launch.input = input;
  return RunTickdec(launch);
}

// Expected texts spell out their column gaps with this, since long runs of blanks in a literal are
// hard to count.
std::string Spaces(size_t count) {
  return std::string(count, ' ');
}

// Words and blanks, `length` characters, ending in a letter.
std::string Words(size_t length) {
  // The length must be at least 1, because back() on an empty string is undefined.
  std::string text;
  while (text.size() < length)
    text += "Prices ";
  // The loop can overshoot by up to six characters, and this cuts the excess. Words(508) ends in
  // "Pric", while Words(511), exactly 73 times the seven characters of "Prices ", would end in a
  // blank.
  text.resize(length);
  // A blank at the end would be dropped from an accepted line, and the expected text would then
  // differ from the input for a reason the test did not intend.
  if (text.back() == ' ')
    text.back() = 'x';
  return text;
}

// Runs tickdec and expects status 1 with exactly `message` on standard error.
void ExpectFailure(const Launch &launch, const std::string &message) {
  // Both checks are EXPECT, so a wrong status does not hide a wrong message. Standard output is
  // not looked at; a test that cares about it has to run tickdec itself.
  Outcome outcome = RunTickdec(launch);
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.err, message);
}

TEST(TickdecArguments, OtherCountsWriteOnlyTheUsageLine) {
  ScratchFolder folder;
  // The source exists and holds a quotation, so a failure comes from the number of arguments and
  // not from a missing file.
  WriteWholeFile(folder.Path("a"), Quote + "\n");
  // One, three and four arguments. None and two are the valid forms and have their own tests.
  const std::vector<std::vector<std::string>> argumentLists = {
      {folder.Path("a")},
      {folder.Path("a"), folder.Path("b"), folder.Path("c")},
      {folder.Path("a"), folder.Path("b"), folder.Path("c"), folder.Path("d")},
  };
  for (const auto &args : argumentLists) {
    SCOPED_TRACE(args.size());
    Launch launch;
    launch.args = args;
    // If tickdec wrongly fell back to filtering, this quotation would show up on standard output,
    // which has to stay empty.
    launch.input = Quote + "\n";
    Outcome outcome = RunTickdec(launch);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.err, Usage);
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(FileExists(folder.Path("b")));
    EXPECT_FALSE(FileExists(folder.Path("c")));
  }
}

TEST(TickdecArguments, HelpOrVersionAloneAnswersOnStandardOutput) {
  const std::string help =
      Usage +
      "        tickdec {--csv | --jsonl} [--decimals N] [--century CC] [source [dest]]\n"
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
  const std::string version = std::string("tickdec ") + DecimonVersion + "\n";
  // Both pairs must deduce to the same type for the braced list to compile. The literals decay to
  // const char * although their lengths differ, and both answers are std::string.
  for (const auto &[argument, answer] :
       {std::pair{"--help", help}, std::pair{"--version", version}}) {
    SCOPED_TRACE(argument);
    Launch launch;
    launch.args = {argument};
    launch.input = Quote + "\n";  // standard input is left alone
    Outcome outcome = RunTickdec(launch);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, answer);

    // The same question is asked again with an output that refuses every write: a lost answer has
    // to give status 1, not the 0 expected above.
    launch.outputPath = "/dev/full";
    ExpectFailure(launch, "Error writing standard output: No space left on device\n");
  }
}

// --help and --version are questions only alone: with a second argument
// they are a source or a destination, and other options are not known.
TEST(TickdecArguments, HelpAndVersionBesideAnotherArgumentAreFileNames) {
  ScratchFolder folder;
  // This file ends its line with LF and "in" with CR LF, so the expected line end shows which of
  // the two was read as the source.
  WriteWholeFile(folder.Path("--help"), Quote + "\n");
  WriteWholeFile(folder.Path("in"), Quote + "\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string written;  // the file the run writes
    std::string expected;
  };
  // The order matters. The last case overwrites the file --help, which the first case reads as its
  // source; run the other way round, the first case would find a CR LF line and fail.
  const std::vector<Case> cases = {
      {{"--help", "out"}, "out", Converted + "\n"},
      {{"in", "--version"}, "--version", Converted + "\r\n"},
      {{"in", "--help"}, "--help", Converted + "\r\n"},
  };
  for (const Case &conversion : cases) {
    SCOPED_TRACE(conversion.args[0] + " " + conversion.args[1]);
    Launch launch;
    launch.args = conversion.args;
    // The arguments have to be the bare words --help and --version, not paths, so the run starts
    // inside the scratch folder for them to name files there.
    launch.workingDirectory = folder.Path("");
    Outcome outcome = RunTickdec(launch);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(ReadWholeFile(folder.Path(conversion.written)), conversion.expected);
  }
  // Near misses of the two questions, each alone. One argument is no valid count, so each gets the
  // usage line, even though a file called --help exists in the folder by now.
  for (const char *option : {"-h", "-V", "--HELP", "--help=all", "--ver", "--"}) {
    SCOPED_TRACE(option);
    Launch launch;
    launch.args = {option};
    launch.workingDirectory = folder.Path("");
    ExpectFailure(launch, Usage);
  }
}

TEST(TickdecArguments, NoArgumentsFilterStandardInputToStandardOutput) {
  Outcome outcome = Filter("Closing prices\n" + Quote + "\n");
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, "Closing prices\n" + Converted + "\n");
}

TEST(TickdecArguments, TwoArgumentsConvertSourceIntoEmptiedDestination) {
  ScratchFolder folder;
  WriteWholeFile(folder.Path("in.txt"), Quote + "\r\nNo quote here  \r\n");
  // Far longer than the converted text, so a destination that was overwritten without first being
  // emptied would still end in a run of z.
  WriteWholeFile(folder.Path("out.txt"), std::string(5000, 'z'));
  Launch launch;
  launch.args = {folder.Path("in.txt"), folder.Path("out.txt")};
  launch.input = "5/12/93 1,000 1 2 3\n";  // standard input is left alone
  Outcome outcome = RunTickdec(launch);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(ReadWholeFile(folder.Path("out.txt")), Converted + "\r\nNo quote here\r\n");
}

TEST(TickdecArguments, NewDestinationIsReadableByNoMorePeopleThanTheSource) {
  ScratchFolder folder;
  WriteWholeFile(folder.Path("in.txt"), Quote + "\n");
  ASSERT_EQ(chmod(folder.Path("in.txt").c_str(), 0600), 0);
  Launch launch;
  launch.args = {folder.Path("in.txt"), folder.Path("out.txt")};
  // With umask 022 a file created with the common mode 0666 would come out as 0644, so 0600 below
  // can come only from the source's mode. The umask belongs to the whole test process, which is
  // why it is put back right after the run.
  mode_t previous = umask(022);
  Outcome outcome = RunTickdec(launch);
  umask(previous);
  EXPECT_EQ(outcome.exitStatus, 0);
  struct stat status;
  ASSERT_EQ(stat(folder.Path("out.txt").c_str(), &status), 0);
  // The mask removes the file type bits that st_mode also carries.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(TickdecArguments, EmptySourceGivesEmptyDestination) {
  ScratchFolder folder;
  WriteWholeFile(folder.Path("in.txt"), "");
  Launch launch;
  launch.args = {folder.Path("in.txt"), folder.Path("out.txt")};
  Outcome outcome = RunTickdec(launch);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.err, "");
  // Checked apart from the contents: the destination must be created even though there is nothing
  // to write into it.
  EXPECT_TRUE(FileExists(folder.Path("out.txt")));
  EXPECT_EQ(ReadWholeFile(folder.Path("out.txt")), "");
}

// The block size the tests set in their own build of tickdec means nothing
// to the program itself; the number of threads may have leading zeros.
TEST(TickdecSettings, OnlyTheNumberOfThreadsIsRead) {
  Launch launch;
  launch.input = Quote + "\n";
  launch.environment = {"TICKDEC_TEST_BLOCK_SIZE=abc", "TICKDEC_THREADS=04"};
  Outcome outcome = RunTickdec(launch);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, Converted + "\n");
}

// The message names the file and says why it cannot be opened.
TEST(TickdecOpening, SourceThatCannotBeOpenedIsReportedBeforeDestination) {
  ScratchFolder folder;
  WriteWholeFile(folder.Path("locked.txt"), Quote + "\n");
  // Mode 0 takes read permission from the owner too, which gives the "Permission denied" case
  // below when the tests do not run as root.
  ASSERT_EQ(chmod(folder.Path("locked.txt").c_str(), 0), 0);
  struct Case {
    std::string source;
    std::string reason;
  };
  // A folder can be opened for reading on POSIX systems and fails only when it is read. As a named
  // source it is still expected as an opening error, while ReadErrorIsReported expects a folder on
  // standard input to be a reading error.
  std::vector<Case> cases = {
      {folder.Path("missing.txt"), "No such file or directory"},
      {folder.Path(""), "Is a directory"},
      {folder.Path("missing/in.txt"), "No such file or directory"},
  };
  // Root reads any file.
  if (geteuid() != 0)
    cases.push_back({folder.Path("locked.txt"), "Permission denied"});
  for (const Case &unopened : cases) {
    SCOPED_TRACE(unopened.source);
    // The second destination could not be opened either. That the message still names the source
    // shows that the source is tried first.
    for (const std::string &destination :
         {folder.Path("out.txt"), folder.Path("nowhere/out.txt")}) {
      Launch launch;
      launch.args = {unopened.source, destination};
      ExpectFailure(launch,
                    "Error opening input file " + unopened.source + ": " + unopened.reason + "\n");
      // A run that fails on its source must not leave a new, empty destination behind.
      EXPECT_FALSE(FileExists(folder.Path("out.txt")));
    }
  }
}

TEST(TickdecOpening, DestinationThatCannotBeOpenedIsReported) {
  ScratchFolder folder;
  WriteWholeFile(folder.Path("in.txt"), Quote + "\n");
  // Mode 0500 lets the owner list and enter the folder but not create a file in it, so opening
  // locked/out.txt fails with "Permission denied".
  ASSERT_EQ(mkdir(folder.Path("locked").c_str(), 0500), 0);
  struct Case {
    std::string destination;
    std::string reason;
  };
  std::vector<Case> cases = {
      {folder.Path("nowhere/out.txt"), "No such file or directory"},
      {folder.Path(""), "Is a directory"},
  };
  // Root writes into any folder.
  if (geteuid() != 0)
    cases.push_back({folder.Path("locked/out.txt"), "Permission denied"});
  for (const Case &unopened : cases) {
    SCOPED_TRACE(unopened.destination);
    Launch launch;
    launch.args = {folder.Path("in.txt"), unopened.destination};
    ExpectFailure(launch, "Error opening output file " + unopened.destination + ": " +
                              unopened.reason + "\n");
  }
}

TEST(TickdecSameFile, NamesOfOneFileAreRefusedAndTheFileLeftUntouched) {
  ScratchFolder folder;
  const std::string file = folder.Path("prices.txt");
  const std::string text = Quote + "\r\n";
  WriteWholeFile(file, text);
  // A hard link is a second name for the same file and a symbolic link leads to it, so comparing
  // the two arguments as text would miss both, and "./prices.txt" as well.
  ASSERT_EQ(link(file.c_str(), folder.Path("hard.txt").c_str()), 0);
  ASSERT_EQ(symlink(file.c_str(), folder.Path("soft.txt").c_str()), 0);
  for (const std::string &destination :
       {file, folder.Path("hard.txt"), folder.Path("soft.txt"), folder.Path("./prices.txt")}) {
    SCOPED_TRACE(destination);
    Launch launch;
    launch.args = {file, destination};
    ExpectFailure(launch, "Error: " + file + " and " + destination + " are the same file\n");
    // The refusal has to come before the destination is emptied; a check made after that would
    // print the right message and still lose the prices.
    EXPECT_EQ(ReadWholeFile(file), text);
  }
}

TEST(TickdecSameFile, StandardStreamsOnOneFileAreRefused) {
  ScratchFolder folder;
  const std::string file = folder.Path("prices.txt");
  const std::string text = Quote + "\n";
  WriteWholeFile(file, text);
  Launch launch;
  launch.inputPath = file;
  launch.outputPath = file;
  // Opening for appending does not empty the file. A truncating redirection would do so before
  // tickdec could refuse, and the comparison below would then fail whatever tickdec did.
  launch.appendOutput = true;
  ExpectFailure(launch, "Error: standard input and standard output are the same file\n");
  EXPECT_EQ(ReadWholeFile(file), text);
}

// The counterpart of the two refusals above: both names lead to one device, but there is no stored
// text that writing could destroy, so the run has to succeed.
TEST(TickdecSameFile, OneDeviceAsBothStreamsIsAllowed) {
  Launch named;
  named.args = {"/dev/null", "/dev/null"};
  EXPECT_EQ(RunTickdec(named).exitStatus, 0);
  Launch redirected;
  redirected.inputPath = "/dev/null";
  redirected.outputPath = "/dev/null";
  EXPECT_EQ(RunTickdec(redirected).exitStatus, 0);
}

TEST(TickdecFailures, FullDiskIsReported) {
  Launch named;
  named.args = {"/dev/zero", "/dev/full"};  // reading never ends by itself
  ExpectFailure(named, "Error writing output file /dev/full: No space left on device\n");

  Launch redirected;
  redirected.input = Quote + "\n";
  // A single short line is enough: the error must be noticed even when the text is written out
  // only at the end of the run.
  redirected.outputPath = "/dev/full";
  ExpectFailure(redirected, "Error writing standard output: No space left on device\n");

  // Nothing to write is no failure.
  redirected.input = "";
  Outcome outcome = RunTickdec(redirected);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.err, "");
}

TEST(TickdecFailures, ClosedStandardOutputIsReported) {
  Launch launch;
  launch.outputClosed = true;
  launch.input = Quote + "\n";
  // With a line to write, the write itself is the first call to fail on the missing descriptor.
  ExpectFailure(launch, "Error writing standard output: Bad file descriptor\n");
  launch.input = "";
  // With empty input nothing is written, so the failure shows up at the close. On /dev/full the
  // same empty input succeeds, since closing that device is no error.
  ExpectFailure(launch, "Error closing standard output: Bad file descriptor\n");
}

TEST(TickdecFailures, ReadErrorIsReported) {
  Launch folderAsInput;
  folderAsInput.inputPath = "/";
  ExpectFailure(folderAsInput, "Error reading standard input: Is a directory\n");

  // A process's own memory cannot be read at address 0.
  ScratchFolder folder;
  Launch unreadable;
  unreadable.args = {"/proc/self/mem", folder.Path("out.txt")};
  ExpectFailure(unreadable, "Error reading input file /proc/self/mem: Input/output error\n");
}

TEST(TickdecFailures, ReaderThatGoesAwayEndsTheFilterQuietly) {
  Launch launch;
  // Each line is 36 bytes, so this is about 1.4 MB of input and over 2 MB once converted. That is
  // far more than a pipe usually buffers, so the run cannot end normally by leaving its output in
  // the pipe.
  for (int i = 0; i < 40000; ++i)
    launch.input += Quote + "\n";
  launch.outputPipeClosed = true;
  Outcome outcome = RunTickdec(launch);
  // The process is expected to die of the signal, as filters do by default, so the signal is
  // compared here and not an exit status.
  EXPECT_EQ(outcome.signal, SIGPIPE);
  EXPECT_EQ(outcome.err, "");
}

// The texts are std::string because some hold NUL characters, which would end a C string early.
// The first field only labels a failure.
struct TextCase {
  const char *what;
  std::string input;
  std::string output;
};

TEST(TickdecText, EachPieceIsWrittenConvertedOrAsRead) {
  // Built by count and character: a std::string made from the literal "\0" would be empty.
  const std::string nul(1, '\0');
  // Prose loses its trailing blanks, whereas a line with a fraction that is no full quotation,
  // such as "Up 1/4 today", keeps them. A NUL leaves just its own piece unconverted; the lines
  // around it are handled as usual. When adding a Ctrl+Z case, split the literal after \x1a if a
  // letter from a to f or a digit follows, because the escape would take it in.
  const std::vector<TextCase> cases = {
      // clang-format off
      {"empty input", "", ""},
      {"quotation, LF", Quote + "\n", Converted + "\n"},
      {"quotation, CR LF", Quote + "\r\n", Converted + "\r\n"},
      {"line ends kept line by line",
       "Heading\r\n" + Quote + "\n" + Quote + "\r\nUp 1/4\n\r\n\n",
       "Heading\r\n" + Converted + "\n" + Converted + "\r\nUp 1/4\n\r\n\n"},
      {"accepted line loses trailing blanks", "Closing prices   \r\n",
       "Closing prices\r\n"},
      {"rejected line keeps them", "Up 1/4 today   \r\n", "Up 1/4 today   \r\n"},
      {"blank line", "   \r\n", "   \r\n"},
      {"last line without newline holding a word", "Heading\nClosing",
       "Heading\nClosing"},
      {"lone CR is an ordinary character", "a\rb  \nx\r\r\n  \r",
       "a\rb\nx\r\r\n  \r"},
      {"CR at the very end", "word\r", "word\r"},
      {"Ctrl+Z ends the input", Quote + "\r\n\x1a" + Quote + "\r\n",
       // clang-format on
       Converted + "\r\n"},
      {"Ctrl+Z inside a line", "Closing\x1aprices\n", "Closing"},
      {"Ctrl+Z after a CR", "ab  \r\x1a\n", "ab  \r"},
      {"piece with a NUL", Quote + nul + "  tail  \r\n" + Quote + "\n",
       Quote + nul + "  tail  \r\n" + Converted + "\n"},
      {"NUL alone", nul, nul},
      {"NULs in pieces apart and side by side",
       "Closing  \n" + nul + nul + "a  \n" + Quote + "\n" + nul + "\nUp  \n" + Quote + nul + "\n",
       "Closing\n" + nul + nul + "a  \n" + Converted + "\n" + nul + "\nUp\n" + Quote + nul + "\n"},
      {"percent after a quotation", "5/12/93  12,300  52 1/4  51 3/4  52 1/2  up 2%\n",
       "5/12/93  12,300        52.25       51.75       52.50  up 2%\n"},
      // The parser reads past the last bare price before it writes the
      // prices, so the percent sign and the blanks before it come first.
      // clang-format off
      {"percent before the prices", Quote + " %\n",
       "5/12/93  12,300" + Spaces(9) + "%" + Spaces(8) + "52.25" + Spaces(7) +
           "51.75" + Spaces(7) + "52.00\n"},
      {"conversion texts in prose", "Yield 5% %s %n %d  \n",
       "Yield 5% %s %n %d\n"},
      // clang-format on
  };
  for (const TextCase &test : cases) {
    SCOPED_TRACE(test.what);
    Outcome outcome = Filter(test.input);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, test.output);
  }
}

// Each line of real tables with LF and with CR LF: left as it was where a
// price could be misread, converted otherwise.
TEST(TickdecText, LinesOfRealTables) {
  for (const RealTableLine &row : RealTableLines()) {
    SCOPED_TRACE(row.shape);
    // An empty converted field marks a line that must come out unchanged.
    const std::string &written = row.converted.empty() ? row.input : row.converted;
    Outcome outcome = Filter(row.input + "\n" + row.input + "\r\n");
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, written + "\n" + written + "\r\n");
  }
}

// tickdec's output, run through tickdec again, comes back byte for byte:
// on the example, the benchmark's two listings and the lines of real
// tables.
TEST(TickdecText, ASecondRunChangesNothing) {
  ScratchFolder folder;
  std::vector<std::string> inputs = {ReadWholeFile(QUOTES_EXAMPLE_PATH)};
  for (const char *kind : {"realistic", "quotes"}) {
    std::string listing = folder.Path(kind);
    // The command goes through the shell unquoted, so neither path may hold blanks or characters
    // the shell treats specially.
    std::string command = std::string(MAKE_LISTING_PATH) + " " + kind + " 3 " + listing;
    ASSERT_EQ(system(command.c_str()), 0) << command;
    inputs.push_back(ReadWholeFile(listing));
  }
  std::string table;
  for (const RealTableLine &row : RealTableLines()) {
    table += row.input + "\n";
  }
  inputs.push_back(table);
  for (const std::string &input : inputs) {
    Outcome first = Filter(input);
    ASSERT_EQ(first.exitStatus, 0);
    // Guards the test itself: if the first run changed nothing, the second comparison would hold
    // without proving anything.
    EXPECT_NE(first.out, input);
    Outcome second = Filter(first.out);
    EXPECT_EQ(second.exitStatus, 0);
    // EXPECT_TRUE is used instead of EXPECT_EQ so that a failure does not print whole listings.
    EXPECT_TRUE(second.out == first.out) << "the second run changed the output";
  }
}

TEST(TickdecText, LongLinesAreHandledInPiecesOf511Characters) {
  // One blank, the 35 characters of the quotation and three blanks make 39. The 600-character case
  // pads this to 88, which with the 511 words before it and the newline comes to 600.
  const std::string tail = " " + Quote + "   ";
  const std::string tailConverted = " " + Converted + "\n";
  // A line is cut after 511 characters, and each piece is judged alone. Words(508), two blanks and
  // CR LF fill one piece exactly: 508 + 2 + 1 = 511. Words(1100) with two blanks splits into 511,
  // 511 and 80, and the blanks are dropped because they are in the piece that has the newline.
  const std::vector<TextCase> cases = {
      {"511 characters and LF", Words(511) + "\n", Words(511) + "\n"},
      {"511 characters and CR LF", Words(511) + "\r\n", Words(511) + "\r\n"},
      // CR LF counts as one character: the blanks are in the first piece,
      // which carries the newline and is accepted.
      // clang-format off
      {"510 characters and CR LF", Words(508) + "  \r\n", Words(508) + "\r\n"},
      {"600 characters: the second piece converts on its own",
       Words(511) + tail + std::string(88 - tail.size(), ' ') + "\n",
       Words(511) + tailConverted},
      {"three pieces", Words(1100) + "  \n", Words(1100) + "\n"},
      {"511 dashes without newline", std::string(511, '-'),
       std::string(511, '-')},
      {"510 dashes without newline", std::string(510, '-'),
       std::string(510, '-')},
      {"511 dashes and a word", std::string(511, '-') + "word\n",
       std::string(511, '-') + "word\n"},
      // clang-format on
  };
  for (const TextCase &test : cases) {
    SCOPED_TRACE(test.what);
    Outcome outcome = Filter(test.input);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, test.output);
  }
}

// A piece without a newline is written as read, unless it is the input's
// last line, shorter than a whole piece, and a quotation on it converts.
TEST(TickdecText, PiecesWithoutNewlineAndTheLastLine) {
  // 509 characters and two blanks fill a piece of 511, so the cut falls right after the blanks.
  // That piece has no newline, so they have to stay.
  const std::string bar509(509, '='), bar50(50, '=');
  const std::string nul(1, '\0');
  // 19 characters, which become 50 once converted: 13 up to the volume, then 13, 12 and 12 for the
  // prices.
  const std::string quote = "5/12/93 1,300 1 2 3";
  const std::string converted =
      "5/12/93 1,300" + Spaces(9) + "1.00" + Spaces(8) + "2.00" + Spaces(8) + "3.00";
  // The last two cases sit on either side of the limit. 491 + 1 + 19 = 511 is a whole piece
  // without a newline, so it stays as read. 490 + 1 + 19 = 510 is shorter than a piece, but
  // converted it would take 490 + 1 + 50 = 541 characters, so it stays as read too.
  const std::vector<TextCase> cases = {
      // clang-format off
      {"cut piece of copied characters keeps its blanks",
       bar509 + "  " + bar50 + "\n", bar509 + "  " + bar50 + "\n"},
      {"the same with CR LF", bar509 + "  " + bar50 + "\r\n",
       bar509 + "  " + bar50 + "\r\n"},
      {"cut piece of blanks", Spaces(600) + "\n", Spaces(600) + "\n"},
      {"megabytes of blanks without newline", Spaces(10000000),
       Spaces(10000000)},
      {"last line quotation", quote, converted},
      {"last line quotation after CR LF lines", "Heading\r\n" + quote,
       "Heading\r\n" + converted},
      {"quotation ended by Ctrl+Z", quote + "\x1a" + "rest\r\n",
       // clang-format on
       converted},
      // The CR is no line end here but a character against the close, which
      // could belong to it: the line is written as read.
      // clang-format off
      {"quotation, CR and Ctrl+Z", "Heading\r\n" + quote + "\r\x1a\n",
       "Heading\r\n" + quote + "\r"},
      {"last piece of a long line", Words(511) + " " + quote,
       Words(511) + " " + converted},
      {"punctuation and a blank", "-- ", "-- "},
      {"blanks only", "   ", "   "},
      {"blanks after a line", "Heading\n   ", "Heading\n   "},
      {"a date and blanks after a line", "Heading\n5/12/93  ",
       "Heading\n5/12/93  "},
      {"accepted words keep their blanks", "Closing prices  ",
       "Closing prices  "},
      {"rejected line", "Up 1/4  ", "Up 1/4  "},
      {"words ended by Ctrl+Z", "Closing  \x1a" + quote + "\n", "Closing  "},
      {"quotation with a NUL", quote + nul, quote + nul},
      {"511 characters ending in a quotation",
       Words(511 - quote.size() - 1) + " " + quote,
       Words(511 - quote.size() - 1) + " " + quote},
      {"510 characters ending in a quotation, too long once converted",
       Words(510 - quote.size() - 1) + " " + quote,
       Words(510 - quote.size() - 1) + " " + quote},
      // clang-format on
  };
  for (const TextCase &test : cases) {
    SCOPED_TRACE(test.what);
    Outcome outcome = Filter(test.input);
    EXPECT_EQ(outcome.exitStatus, 0);
    // One case is ten million blanks long, so a failure shows just the first 200 characters.
    EXPECT_TRUE(outcome.out == test.output) << "got \"" << outcome.out.substr(0, 200) << "\"";
  }
}

// Runs of quotation lines of every length up to sixty, each ended by a line
// of 510 characters: the runs' output ends at every distance from the end
// of the output's buffer, and the long line still fits behind it (the
// sanitizer build catches a write past the buffer), on one thread and on
// several.
TEST(TickdecText, LongLineAfterARunOfQuotationsFitsInTheOutput) {
  // With its newline this is 511 characters, the longest line that still fits in one piece.
  const std::string longLine = Words(510) + "\n";
  std::string input, output;
  for (int unit = 0; unit < 600; ++unit) {
    // Gives unit % 61 + 1 quotations, so runs go from 1 line to 61 and then start again. A
    // converted line has 53 bytes, so each run length moves the long line to a different place in
    // the output.
    for (int line = 0; line <= unit % 61; ++line) {
      input += Quote + "\n";
      output += Converted + "\n";
    }
    input += longLine;
    output += longLine;
  }
  // Both settings are compared with the same expected text, so splitting the work among threads
  // may not change or reorder a byte. The input is close to 1 MB.
  for (const char *threads : {"TICKDEC_THREADS=1", "TICKDEC_THREADS=4"}) {
    SCOPED_TRACE(threads);
    Launch launch;
    launch.input = input;
    launch.environment = {threads};
    Outcome outcome = RunTickdec(launch);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_TRUE(outcome.out == output);
  }
}

// Every kind of line after every other, with LF and with CR LF: the loop
// takes a piece after prose to the screen first and one after a quotation
// to the quotation path first, and each must still come out as its own.
TEST(TickdecText, EachKindOfLineAfterEachOtherComesOutAsItsOwn) {
  struct Kind {
    std::string input, output;
  };
  // The kinds differ in the treatment they need: prose with a fraction, a quotation, one after a
  // label, one with a fraction that never ends (52 1/3 gives 52.33), a date without prices, a
  // quotation one price short, prose with trailing blanks, an empty line and a long line. A new
  // kind needs only an entry here.
  const std::vector<Kind> kinds = {
      {"Acme Castings gained 1 5/8 on the week.", "Acme Castings gained 1 5/8 on the week."},
      {Quote, Converted},
      {"ACME " + Quote, "ACME " + Converted},
      {"5/12/93 12,300 52 1/3 51 50", "5/12/93 12,300        52.33       51.00       50.00"},
      {"5/13/93  HALTED  -- news pending", "5/13/93  HALTED  -- news pending"},
      {"ACME 5/12/93  12,300  52 1/4  51 3/4", "ACME 5/12/93  12,300  52 1/4  51 3/4"},
      {"NORTHERN RAIL & TOOL   ", "NORTHERN RAIL & TOOL"},
      {"", ""},
      {Words(300), Words(300)},
  };
  for (const char *lineEnd : {"\n", "\r\n"}) {
    std::string input, output;
    for (const Kind &first : kinds) {
      for (const Kind &second : kinds) {
        // Nine kinds give 81 pairs in one run, so whatever tickdec carries over from one line
        // meets each possible next line.
        input += first.input + lineEnd + second.input + lineEnd;
        output += first.output + lineEnd + second.output + lineEnd;
      }
    }
    SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
    Outcome outcome = Filter(input);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, output);
  }
}

// Lines of several kinds, with a CR LF pair across every power-of-two offset
// that a read could end at.
TEST(TickdecText, LineEndsSplitAcrossReadsAreKept) {
  struct Kind {
    std::string input, output;
  };
  const Kind kinds[] = {
      {Quote + "\r\n", Converted + "\r\n"},
      {"Ticker   \n", "Ticker\n"},
      {"Up 1/4 on 12,000 shares  \r\n", "Up 1/4 on 12,000 shares  \r\n"},
      {"5/12/93 52 51 50 49\n",
       "5/12/93 52" + Spaces(8) + "51.00" + Spaces(7) + "50.00" + Spaces(7) + "49.00\n"},
  };
  std::string input, output;
  size_t boundary = 1 << 12;
  for (size_t i = 0; input.size() < (1u << 20) + 1000; ++i) {
    // The margin of 300 is well above the longest line added below, 37 characters, so the input
    // cannot step over a boundary, and the filler has some 260 characters or more.
    if (input.size() + 300 > boundary) {
      // Blanks before the CR show whether it was taken as a lone CR.
      std::string filler = Words(boundary - 3 - input.size());
      // The filler ends three characters before the boundary. Two blanks follow, then the CR is
      // the last character before the boundary and the LF the first after it. For 4096 the CR is
      // at offset 4095 and the LF at 4096, so a read of 4096 bytes ends between them.
      input += filler + "  \r\n";
      output += filler + "\r\n";
      boundary *= 2;
    }
    input += kinds[i % 4].input;
    output += kinds[i % 4].output;
  }
  // The second copy comes after a Ctrl+Z and must be ignored entirely, though it is over a
  // megabyte long and partly read already in large blocks.
  Outcome outcome = Filter(input + "\x1a" + input);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_TRUE(outcome.out == output) << "output differs";
}

TEST(TickdecText, LineEndSplitAcrossPipeWritesIsKept) {
  Launch launch;
  // Two chunks end between CR and LF after blanks, which are dropped only if the pair is put
  // together again. The third ends inside the quotation, between its first and second price, and
  // the last split parts the quotation's own CR from its LF.
  launch.inputChunks = {"Closing  \r", "\nprices  \r", "\n5/12/93 12,300 52 1/4 ", "51 3/4 52\r",
                        "\n"};
  Outcome outcome = RunTickdec(launch);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.out, "Closing\r\nprices\r\n5/12/93 12,300" + Spaces(8) + "52.25" + Spaces(7) +
                             "51.75" + Spaces(7) + "52.00\r\n");
}

TEST(TickdecText, EachLineIsWrittenBeforeTheNextIsAwaited) {
  Launch launch;
  launch.inputChunks = {"5/12/93 1,000 1 2 3\n", "Closing\n"};
  // The second line is held back until output for the first has arrived, so a filter that waited
  // for a full block or for the end of input would not pass.
  launch.awaitOutputBetweenChunks = true;
  Outcome outcome = RunTickdec(launch);
  // Two chunks have one gap between them, hence one entry. ASSERT stops the test here if it is
  // missing, because the next lines index it.
  ASSERT_EQ(outcome.outBeforeChunk.size(), 1u);
  EXPECT_EQ(outcome.outBeforeChunk[0],
            "5/12/93 1,000" + Spaces(9) + "1.00" + Spaces(8) + "2.00" + Spaces(8) + "3.00\n");
  EXPECT_EQ(outcome.out, outcome.outBeforeChunk[0] + "Closing\n");
}

}  // namespace
