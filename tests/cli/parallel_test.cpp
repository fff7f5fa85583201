// tickdec-parallel, as the build makes it, run with local jobs and small
// blocks, so that every input is cut into many chunks: its output must be
// one tickdec run's, byte for byte.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "version.h"

// Starts the script as a child process on awkward inputs and compares what it leaves in the
// destination with what a single tickdec run writes. RunCommand builds the child's environment,
// forks, and hands back the exit status and standard error; RunScript puts the shell and the
// script in front of the arguments. Decoded text never passes through these helpers: standard
// output is discarded and the tests read the destination file. The temporary folder each run gets
// is kept apart from the other files where a test checks that it ends up empty. The ssh test first
// needs LoopbackHosts::Start to succeed, and skips itself with the reason when it does not.
extern char **environ;

namespace {

const std::string Script = TICKDEC_PARALLEL_SCRIPT;
// Joined to other text with + rather than written inside a longer literal, since a hex escape
// takes in every hex digit after it: "\x1aa" would be one oversized character.
const std::string CtrlZ = "\x1a";

// exitStatus stays -1 when the child was ended by a signal, so such a run matches no status a test
// expects. 127 is also what the child returns when chdir or execve fails.
struct ScriptOutcome {
  int exitStatus = -1;
  std::string err;
};

// Runs `words` (a program and its arguments) in `directory`, or here,
// with tickdec's folder first on the PATH (or `path` as the whole PATH)
// and TMPDIR set to `temporary`; with `fileSizeLimit` > 0, files it writes
// stop at that size (a write past it fails, as on a full disk).
ScriptOutcome RunCommand(std::vector<std::string> words, const std::string &temporary,
                         const std::string &path = "", const std::string &directory = "",
                         long fileSizeLimit = 0) {
  ScratchFolder streams;
  std::string errorPath = streams.Path("stderr");
  std::string tickdecFolder = std::filesystem::path(TICKDEC_PATH).parent_path().string();
  const char *inherited = getenv("PATH");
  std::vector<std::string> environment = {
      "PATH=" + (path.empty() ? tickdecFolder + ":" + (inherited ? inherited : "") : path),
      "TMPDIR=" + temporary,
  };
  for (char **variable = environ; *variable; ++variable) {
    std::string entry = *variable;
    if (entry.rfind("PATH=", 0) != 0 && entry.rfind("TMPDIR=", 0) != 0)
      environment.push_back(entry);
  }

  pid_t child = fork();
  if (child == 0) {
    dup2(open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
    dup2(open("/dev/null", O_RDWR), STDIN_FILENO);
    dup2(open("/dev/null", O_RDWR), STDOUT_FILENO);
    if (!directory.empty() && chdir(directory.c_str()) != 0)
      _exit(127);
    if (fileSizeLimit > 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {static_cast<rlim_t>(fileSizeLimit),
                             static_cast<rlim_t>(fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(127);
    }
    std::vector<char *> argv;
    for (std::string &word : words)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &entry : environment)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ScriptOutcome outcome;
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status))
    outcome.exitStatus = WEXITSTATUS(status);
  outcome.err = ReadWholeFile(errorPath);
  return outcome;
}

// Runs the script with `args`, as RunCommand does.
ScriptOutcome RunScript(const std::vector<std::string> &args, const std::string &temporary,
                        const std::string &path = "", long fileSizeLimit = 0) {
  std::vector<std::string> words = {"/bin/sh", Script};
  words.insert(words.end(), args.begin(), args.end());
  return RunCommand(words, temporary, path, "", fileSizeLimit);
}

// Looks on this process's own PATH. RunCommand's default PATH ends with that same PATH, so a
// parallel found here can be found by the script as well.
bool ParallelAvailable() {
  return system("command -v parallel >/dev/null 2>&1") == 0;
}

// Throws when the folder does not exist, so a run that removed its temporary folder altogether
// fails the test too.
bool FolderIsEmpty(const std::string &path) {
  return std::filesystem::is_empty(path);
}

// The names in a folder, to see that nothing was left beside the
// destination.
std::vector<std::string> FolderNames(const std::string &path) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Standard error holds only the messages of the script, of parallel and of
// the failed jobs, never a trace of parallel's helpers.
void ExpectNoPerlTraces(const std::string &err) {
  EXPECT_EQ(err.find("Died at"), std::string::npos) << err;
  EXPECT_EQ(err.find(" line "), std::string::npos) << err;
}

// `count` lines of quotations, prose and headings, each ending in `newline`.
std::string Lines(int count, const std::string &newline) {
  // The kinds repeat every five lines, 138 characters without their newlines. Lines(400, "\r\n")
  // is thus 80 rounds of 148 bytes, 11,840 in all, or nearly six blocks of 2k. Changing the kinds
  // moves the places where the inputs below are cut.
  const char *const kinds[] = {
      "5/12/93  12,300  52 1/4  51 3/4  52",
      "Acme Castings gained 1 5/8 on the week   ",
      "NORTHERN RAIL & TOOL",
      "5/13/93   9,750  52 5/8  51 7/8  52 3/8   ",
      "",
  };
  std::string text;
  for (int line = 0; line < count; ++line)
    text += kinds[line % 5] + newline;
  return text;
}

std::string Repeated(const std::string &text, int count) {
  std::string repeated;
  for (int time = 0; time < count; ++time)
    repeated += text;
  return repeated;
}

// One row of the table: `name` becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores. `options` go to the script ahead of the source and destination.
struct HostileInput {
  const char *name;
  std::string text;
  std::vector<std::string> options;
};

std::vector<HostileInput> HostileInputs() {
  const std::vector<std::string> local = {"-j", "4", "--block", "2k"};
  std::string longWords(10000, 'w');
  for (size_t at = 37; at < longWords.size(); at += 41)
    longWords[at] = ' ';
  return {
      {"CrLfAndLfLinesAcrossBlocks", Lines(400, "\r\n") + Lines(300, "\n") + Lines(300, "\r\n"),
       local},
      {"CtrlZInTheMiddleEndsTheInput",
       Lines(500, "\r\n") + "5/12/93  1,000  1 1/2" + CtrlZ + " 2 3\r\n" + Lines(500, "\n"), local},
      {"CtrlZAfterACarriageReturn",
       Lines(400, "\r\n") + "5/12/93  1,000  1 2 3\r" + CtrlZ + "\n" + Lines(400, "\n"), local},
      {"CtrlZFirstGivesNothing", CtrlZ + Lines(300, "\n"), local},
      {"ManyCtrlZsOnOneLine",
       Lines(300, "\n") + Repeated("a" + CtrlZ, 5000) + "\n" + Lines(300, "\n"), local},
      {"CtrlZThroughRemoteStyleHosts",
       Lines(600, "\n") + CtrlZ + Lines(600, "\n"),
       {"-S", "2/:", "--block", "2k"}},
      {"NulBytes",
       Lines(300, "\n") + std::string("5/12/93  1,000  1\0 2 3\n", 23) +
           std::string("\0\0\0\n", 4) + Lines(300, "\r\n"),
       local},
      {"NoFinalNewline", Lines(501, "\r\n") + "5/12/93  1,000  1 1/2  2  3", local},
      {"LinesLongerThan511AndThanABlock",
       Lines(200, "\n") + std::string(511, 'x') + "\n" + longWords + "\r\n" +
           std::string(600, ' ') + "5/12/93  1,000  1 2 3\n" + std::string(5000, ' ') + "\n" +
           Lines(200, "\r\n"),
       local},
      {"EmptyFile", "", local},
      {"SeveralOptionsTogether",
       Lines(800, "\r\n"),
       {"--jobs=3", "--block-size=2k", "--retries", "1", "-M", "--env", "LANG", "-S",
        "2/:", "--sshdelay=0", "--nice", "1"}},
  };
}

void PrintTo(const HostileInput &input, std::ostream *out) {
  *out << input.name;
}

class TickdecParallel : public testing::TestWithParam<HostileInput> {};

TEST_P(TickdecParallel, WritesWhatOneTickdecRunWrites) {
  if (!ParallelAvailable())
    GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
  const HostileInput &input = GetParam();
  ScratchFolder folder;
  // Names that only survive careful quoting, and the words cmp reports in.
  const std::string source = folder.Path("it's a $HOME \"listing\" differ: char 1, -- x.txt");
  const std::string dest = folder.Path("-out `date` 'x'.txt");
  const std::string reference = folder.Path("reference.txt");
  const std::string temporary = folder.Path("tmp");
  std::filesystem::create_directory(temporary);
  WriteWholeFile(source, input.text);
  WriteWholeFile(dest, "old contents, to be replaced\n");

  Launch once;
  once.args = {source, reference};
  ASSERT_EQ(RunTickdec(once).exitStatus, 0);

  std::vector<std::string> args = input.options;
  args.push_back(source);
  args.push_back(dest);
  ScriptOutcome outcome = RunScript(args, temporary);
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  std::string expected = ReadWholeFile(reference);
  std::string written = ReadWholeFile(dest);
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);
  EXPECT_EQ(ReadWholeFile(source), input.text);
  EXPECT_TRUE(FolderIsEmpty(temporary)) << "temporary files left behind";
  EXPECT_EQ(FolderNames(folder.Path("")).size(), 4u) << "files left beside the destination";
}

INSTANTIATE_TEST_SUITE_P(HostileInputs, TickdecParallel, testing::ValuesIn(HostileInputs()),
                         [](const testing::TestParamInfo<HostileInput> &row) {
                           return std::string(row.param.name);
                         });

// Every option taken, in each of its forms: the value as the next argument
// and after "=" (or joined to a short option). Each run writes what one
// tickdec run writes.
TEST(TickdecParallelOptions, EachTakenOptionWorksInEachOfItsForms) {
  if (!ParallelAvailable())
    GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
  ScratchFolder folder;
  const std::string source = folder.Path("in.txt");
  const std::string dest = folder.Path("out.txt");
  const std::string temporary = folder.Path("tmp");
  const std::string hosts = folder.Path("hosts");
  const std::string here = folder.Path("");
  std::filesystem::create_directory(temporary);
  WriteWholeFile(source, Lines(400, "\r\n"));
  WriteWholeFile(hosts, ":\n");
  Launch once;
  once.args = {source, folder.Path("reference.txt")};
  ASSERT_EQ(RunTickdec(once).exitStatus, 0);
  const std::string expected = ReadWholeFile(folder.Path("reference.txt"));

  const std::vector<std::vector<std::string>> forms = {
      // clang-format off
      {"-S", ":"},           {"-S:"},
      {"--sshlogin", ":"},   {"--sshlogin=:"},
      {"--sshloginfile", hosts}, {"--sshloginfile=" + hosts},
      {"--slf", hosts},      {"--slf=" + hosts},
      {"-j", "2"},           {"-j2"},
      {"--jobs", "2"},       {"--jobs=2"},
      {"--block", "2k"},     {"--block=2k"},
      {"--block-size", "2k"}, {"--block-size=2k"},
      {"--ssh", "ssh"},      {"--ssh=ssh"},
      {"--env", "LANG"},     {"--env=LANG"},
      {"--workdir", here},   {"--workdir=" + here},
      {"--wd", here},        {"--wd=" + here},
      {"--retries", "1"},    {"--retries=1"},
      // parallel waits this long between most of its steps, not only ssh's.
      {"--sshdelay", "0.01"}, {"--sshdelay=0.01"},
      {"--nice", "1"},       {"--nice=1"},
      {"-M"},                {"--controlmaster"},
      // clang-format on
  };
  for (const std::vector<std::string> &options : forms) {
    std::string form;
    for (const std::string &word : options)
      form += word + " ";
    SCOPED_TRACE(form);
    WriteWholeFile(dest, "old contents\n");
    std::vector<std::string> args = options;
    args.push_back(source);
    args.push_back(dest);
    ScriptOutcome outcome = RunScript(args, temporary);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(ReadWholeFile(dest) == expected) << "output differs";
  }
}

// Alone on the command line, --help and --version answer on standard
// output with status 0, as tickdec's do.
TEST(TickdecParallelOptions, HelpAndVersionAnswer) {
  ScratchFolder folder;
  const std::string out = folder.Path("out");
  struct Case {
    const char *option;
    std::string start;
  };
  const Case cases[] = {
      {"--help", "Usage:  tickdec-parallel [parallel options...] source dest\n"},
      {"--version", std::string("tickdec-parallel ") + DecimonVersion + "\n"},
  };
  for (const Case &asked : cases) {
    SCOPED_TRACE(asked.option);
    ScriptOutcome outcome =
        RunCommand({"/bin/sh", "-c", "exec \"$0\" \"$1\" >\"$2\"", Script, asked.option, out},
                   folder.Path(""));
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.err, "");
    const std::string answer = ReadWholeFile(out);
    EXPECT_EQ(answer.rfind(asked.start, 0), 0u) << answer;
    if (std::string(asked.option) == "--help") {
      for (const char *option : {"--sshlogin", "--block", "--sshdelay", "--controlmaster"})
        EXPECT_NE(answer.find(option), std::string::npos) << option;
    } else {
      EXPECT_EQ(answer, asked.start);
    }
  }
}

TEST(TickdecParallelFiles, NewDestinationIsReadableByNoMorePeopleThanTheSource) {
  if (!ParallelAvailable())
    GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
  ScratchFolder folder;
  const std::string source = folder.Path("private.txt");
  const std::string dest = folder.Path("private.dec");
  const std::string temporary = folder.Path("tmp");
  std::filesystem::create_directory(temporary);
  WriteWholeFile(source, "5/12/93  12,300  52 1/4  51 3/4  52\n");
  // Set explicitly, because the mode WriteWholeFile leaves is not what this test is about.
  ASSERT_EQ(chmod(source.c_str(), 0600), 0);
  // The child inherits this mask. An ordinary new file would get 0666 less 022, that is 0644, so
  // finding 0600 shows that the source's mode was taken into account. The mask belongs to the
  // whole process and is put back before any assertion can leave the test.
  mode_t previous = umask(022);
  ScriptOutcome outcome = RunScript({source, dest}, temporary);
  umask(previous);
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
  struct stat status;
  ASSERT_EQ(stat(dest.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// The destination is replaced by a new file, which keeps the permissions
// of the one it replaces; a link is followed and stays a link.
TEST(TickdecParallelFiles, ReplacedDestinationKeepsItsPermissionsAndLinks) {
  if (!ParallelAvailable())
    GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
  ScratchFolder folder;
  const std::string source = folder.Path("in.txt");
  const std::string dest = folder.Path("out.dec");
  const std::string link = folder.Path("link.dec");
  const std::string temporary = folder.Path("tmp");
  std::filesystem::create_directory(temporary);
  WriteWholeFile(source, "5/12/93  12,300  52 1/4  51 3/4  52\n");
  ASSERT_EQ(chmod(source.c_str(), 0644), 0);
  WriteWholeFile(dest, "old contents\n");
  ASSERT_EQ(chmod(dest.c_str(), 0640), 0);
  ASSERT_EQ(symlink("out.dec", link.c_str()), 0);
  const std::string converted = "5/12/93  12,300        52.25       51.75       52.00\n";

  for (const std::string &named : {dest, link}) {
    SCOPED_TRACE(named);
    WriteWholeFile(dest, "old contents\n");
    ScriptOutcome outcome = RunScript({source, named}, temporary);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(ReadWholeFile(dest), converted);
    struct stat status;
    ASSERT_EQ(stat(dest.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(FolderNames(folder.Path("")),
              (std::vector<std::string>{"in.txt", "link.dec", "out.dec", "tmp"}));
  }
}

TEST(TickdecParallelFailures, WithoutParallelTheScriptSaysSoAndWritesNothing) {
  ScratchFolder folder;
  WriteWholeFile(folder.Path("in.txt"), Lines(10, "\n"));
  ScriptOutcome outcome =
      RunScript({folder.Path("in.txt"), folder.Path("out.txt")}, folder.Path(""), "/nonexistent");
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.err,
            "tickdec-parallel: GNU parallel is not installed (Debian package "
            "parallel)\n");
  EXPECT_FALSE(FileExists(folder.Path("out.txt")));
}

// Errors found before anything runs: status 1, a message, and no file
// written or touched.
TEST(TickdecParallelFailures, BadArgumentsAreReportedBeforeTheDestinationIsTouched) {
  ScratchFolder folder;
  const std::string text = Lines(10, "\n");
  WriteWholeFile(folder.Path("in.txt"), text);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  std::vector<Case> cases = {
      {{folder.Path("in.txt")},
       "Usage:  tickdec-parallel [parallel options...] source dest\n"
       "        tickdec-parallel [parallel options...] --each file...\n"},
      {{folder.Path("missing.txt"), folder.Path("out.txt")},
       "tickdec-parallel: cannot read the regular file " + folder.Path("missing.txt") + "\n"},
      {{folder.Path(""), folder.Path("out.txt")},
       "tickdec-parallel: cannot read the regular file " + folder.Path("") + "\n"},
      {{folder.Path("in.txt"), folder.Path("./in.txt")},
       "tickdec-parallel: " + folder.Path("in.txt") + " and " + folder.Path("./in.txt") +
           " are the same file\n"},
      {{folder.Path("in.txt"), folder.Path("nowhere/out.txt")},
       "tickdec-parallel: cannot write the file " + folder.Path("nowhere/out.txt") + "\n"},
      {{folder.Path("in.txt"), folder.Path("")},
       "tickdec-parallel: cannot write the file " + folder.Path("") + "\n"},
  };
  // Streams, and the names of this process's descriptors, which every job
  // would open anew, are sent to tickdec itself.
  ASSERT_EQ(mkfifo(folder.Path("pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/stdin", folder.Path("link to stdin").c_str()), 0);
  for (const std::string &stream :
       {folder.Path("pipe"), std::string("/dev/stdin"), std::string("/dev/fd/0"),
        std::string("/proc/self/fd/0"), folder.Path("link to stdin"), std::string("/dev/null")})
    cases.push_back({{stream, folder.Path("out.txt")},
                     "tickdec-parallel: " + stream +
                         " cannot be cut into blocks (a stream, or a descriptor "
                         "of this process): convert streams with tickdec itself, "
                         "tickdec < source > dest\n"});
  for (const Case &failure : cases) {
    SCOPED_TRACE(failure.message);
    ScriptOutcome outcome = RunScript(failure.args, folder.Path(""));
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.err, failure.message);
    EXPECT_FALSE(FileExists(folder.Path("out.txt")));
    EXPECT_EQ(ReadWholeFile(folder.Path("in.txt")), text);
  }
}

// With --each, names the hosts could not take, and files that cannot be
// converted, are refused before anything is sent, and an older .dec stays
// as it was.
TEST(TickdecParallelFailures, EachRefusesBadFilesBeforeAnythingIsSent) {
  if (!ParallelAvailable())
    GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
  ScratchFolder folder;
  const std::string here = folder.Path("here");
  std::filesystem::create_directory(here);
  WriteWholeFile(here + "/in.txt", Lines(10, "\n"));
  WriteWholeFile(here + "/in.csv", Lines(10, "\n"));
  WriteWholeFile(here + "/in.dec", "stale\n");
  const std::string absolute = here + "/in.txt";
  struct Case {
    std::vector<std::string> args;
    int exitStatus;
    std::string message;
  };
  const std::string under =
      " by a name under this folder, without .. (the hosts get it "
      "under that name)\n";
  const std::vector<Case> cases = {
      {{"--each"},
       1,
       "Usage:  tickdec-parallel [parallel options...] source dest\n"
       "        tickdec-parallel [parallel options...] --each file...\n"},
      {{"--each", "in.txt", absolute}, 1, "tickdec-parallel: give the file " + absolute + under},
      {{"--each", "../here/in.txt"}, 1, "tickdec-parallel: give the file ../here/in.txt" + under},
      {{"--each", "-in.txt"}, 1, "tickdec-parallel: give the file -in.txt as ./-in.txt\n"},
      {{"--each", "in.txt", "missing.txt"},
       1,
       "tickdec-parallel: cannot read the regular file missing.txt\n"},
      {{"--each", "in.dec"}, 1, "tickdec-parallel: in.dec and in.dec are the same file\n"},
      {{"--each", "in.txt", "in.csv"},
       1,
       "tickdec-parallel: two of the files would both be converted into in.dec\n"},
      {{"--dry-run", "--each", "in.txt"},
       2,
       "tickdec-parallel: the option --dry-run is not taken\n"},
  };
  for (const Case &refused : cases) {
    SCOPED_TRACE(refused.message);
    std::vector<std::string> words = {"/bin/sh", Script};
    words.insert(words.end(), refused.args.begin(), refused.args.end());
    ScriptOutcome outcome = RunCommand(words, folder.Path(""), "", here);
    EXPECT_EQ(outcome.exitStatus, refused.exitStatus);
    EXPECT_EQ(outcome.err.rfind(refused.message, 0), 0u) << outcome.err;
    EXPECT_EQ(ReadWholeFile(here + "/in.dec"), "stale\n");
    EXPECT_EQ(FolderNames(here), (std::vector<std::string>{"in.csv", "in.dec", "in.txt"}));
  }
}

// Options that would put parallel's own text into the destination, or
// change what runs, are refused with status 2 before anything is touched;
// so is a value missing or a block size parallel cannot read. A value of
// a taken option that parallel itself refuses leaves the destination as it
// was too: parallel never started the jobs.
TEST(TickdecParallelFailures, OptionsNotTakenAreRefusedBeforeTheDestinationIsTouched) {
  if (!ParallelAvailable())
    GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
  ScratchFolder folder;
  WriteWholeFile(folder.Path("in.txt"), Lines(100, "\n"));
  const std::string temporary = folder.Path("tmp");
  std::filesystem::create_directory(temporary);
  struct Case {
    std::vector<std::string> options;
    int exitStatus;
    std::string message;
  };
  // The two file names are added after these options, so in the row ending in "-j" the script must
  // not take in.txt as the missing value. With "-k", "-j", "2" the message names the refused
  // option although a valid one follows. The last row is accepted by the script and refused by
  // parallel, hence parallel's own message and the status 255.
  const std::vector<Case> cases = {
      // clang-format off
      {{"--dry-run"}, 2, "tickdec-parallel: the option --dry-run is not taken\n"},
      {{"--tag"}, 2, "tickdec-parallel: the option --tag is not taken\n"},
      {{"-v"}, 2, "tickdec-parallel: the option -v is not taken\n"},
      {{"--bogus"}, 2, "tickdec-parallel: the option --bogus is not taken\n"},
      {{"-k", "-j", "2"}, 2, "tickdec-parallel: the option -k is not taken\n"},
      {{"--env", "LANG", "-j"}, 2, "tickdec-parallel: the option -j needs a value\n"},
      {{"--block", "10Q"}, 2,
       "tickdec-parallel: the block size 10Q is not a size such as 10M\n"},
      {{"--block=abc"}, 2,
       "tickdec-parallel: the block size abc is not a size such as 10M\n"},
      {{"-j", "abc"}, 255, "parallel: Error: Parsing of --jobs/-j/--max-procs/-P failed.\n"},
      // clang-format on
  };
  for (const Case &refused : cases) {
    SCOPED_TRACE(refused.message);
    // Written afresh for each row, so that damage done by one row is not blamed on the next.
    WriteWholeFile(folder.Path("out.txt"), "old contents\n");
    std::vector<std::string> args = refused.options;
    args.push_back(folder.Path("in.txt"));
    args.push_back(folder.Path("out.txt"));
    ScriptOutcome outcome = RunScript(args, temporary);
    EXPECT_EQ(outcome.exitStatus, refused.exitStatus);
    // Only the start has to match, which allows parallel to add further lines after its message.
    EXPECT_EQ(outcome.err.rfind(refused.message, 0), 0u) << outcome.err;
    EXPECT_EQ(ReadWholeFile(folder.Path("out.txt")), "old contents\n");
    EXPECT_TRUE(FolderIsEmpty(temporary)) << "temporary files left behind";
  }
}

// A failed job ends the run with a failing status, its own message on
// standard error whichever block it had, and the destination as it was, or
// absent if it was: the blocks around a failed one may be missing. The
// first block is slow where a later one fails, so that the later one fails
// first; before they were waited for, the first was killed and the failed
// job's message went with it.
TEST(TickdecParallelFailures, AFailedJobLeavesTheDestinationAsItWas) {
  if (!ParallelAvailable())
    GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
  ScratchFolder folder;
  const std::string temporary = folder.Path("tmp");
  std::filesystem::create_directory(temporary);
  const std::string text = "SLOW\n" + Lines(100, "\n") + "FAIL\n" + Lines(1000, "\n");
  WriteWholeFile(folder.Path("in.txt"), text);

  // tickdecs found first on the PATH.
  const std::vector<std::pair<std::string, std::string>> fakes = {
      {"EveryBlockFails",
       "#!/bin/sh\ncat >/dev/null\necho 'Error reading standard input: broken' >&2\n"
       "exit 1\n"},
      {"ALaterBlockFailsFirst",
       "#!/bin/sh\nblock=$(cat)\n"
       "case $block in *SLOW*) sleep 1 ;; esac\n"
       "case $block in *FAIL*) echo 'Error reading standard input: broken' >&2;"
       " exit 1 ;; esac\n"
       "printf '%s\\n' \"$block\"\n"},
  };
  struct Failure {
    std::string name;
    std::vector<std::string> options;
    std::string path;  // the whole PATH, if not tickdec's folder first
    std::string message;
  };
  std::vector<Failure> failures;
  for (const auto &fake : fakes) {
    const std::string bin = folder.Path(fake.first);
    std::filesystem::create_directory(bin);
    WriteWholeFile(bin + "/tickdec", fake.second);
    std::filesystem::permissions(bin + "/tickdec", std::filesystem::perms::owner_all);
    failures.push_back({fake.first,
                        {"-j", "4"},
                        bin + ":" + getenv("PATH"),
                        "Error reading standard input: broken\n"});
  }
  failures.push_back(
      {"NoTickdecOnThePath", {"-S", "2/:"}, "/usr/bin:/bin", "No such file or directory"});
  failures.push_back({"HostThatCannotBeReached",
                      {"--ssh", "ssh -o BatchMode=yes -p 1", "-S", ":,1/127.0.0.1"},
                      "",
                      "ssh: connect to host 127.0.0.1 port 1: Connection refused"});

  for (const Failure &failure : failures) {
    for (bool existing : {true, false}) {
      SCOPED_TRACE(failure.name + (existing ? ", existing destination" : ", new destination"));
      const std::string dest = folder.Path("out.txt");
      if (existing)
        WriteWholeFile(dest, "old contents\n");
      else
        std::filesystem::remove(dest);
      std::vector<std::string> args = failure.options;
      for (const std::string &word :
           {std::string("--block"), std::string("2k"), folder.Path("in.txt"), dest})
        args.push_back(word);
      ScriptOutcome failed = RunScript(args, temporary, failure.path);
      EXPECT_NE(failed.exitStatus, 0);
      EXPECT_NE(failed.err.find(failure.message), std::string::npos) << failed.err;
      ExpectNoPerlTraces(failed.err);
      if (existing)
        EXPECT_EQ(ReadWholeFile(dest), "old contents\n");
      else
        EXPECT_FALSE(FileExists(dest));
      EXPECT_TRUE(FolderIsEmpty(temporary)) << "temporary files left behind";
      std::vector<std::string> names = FolderNames(folder.Path(""));
      EXPECT_EQ(std::count_if(names.begin(), names.end(),
                              [](const std::string &name) { return name[0] == '.'; }),
                0)
          << "a file left beside the destination";
    }
  }
}

// A failed write of the destination (a full disk) ends with status 1 and
// the reason, and leaves a file as it was; a device gets nothing unless the
// whole output is known.
TEST(TickdecParallelFailures, AFailedWriteLeavesTheDestinationAsItWas) {
  if (!ParallelAvailable())
    GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
  ScratchFolder folder;
  const std::string temporary = folder.Path("tmp");
  std::filesystem::create_directory(temporary);
  WriteWholeFile(folder.Path("in.txt"), Lines(2000, "\n"));

  ScriptOutcome full = RunScript({"--block", "2k", folder.Path("in.txt"), "/dev/full"}, temporary);
  EXPECT_EQ(full.exitStatus, 1);
  EXPECT_EQ(full.err,
            "tickdec-parallel: cannot write the file /dev/full: No space left on device\n");
  EXPECT_TRUE(FolderIsEmpty(temporary)) << "temporary files left behind";

  // Each job's output fits under the limit; the whole output does not.
  const std::string dest = folder.Path("out.txt");
  WriteWholeFile(dest, "old contents\n");
  ScriptOutcome tooLarge =
      RunScript({"--block", "2k", folder.Path("in.txt"), dest}, temporary, "", 20000);
  EXPECT_EQ(tooLarge.exitStatus, 1);
  EXPECT_EQ(tooLarge.err, "tickdec-parallel: cannot write the file " + dest + ": File too large\n");
  EXPECT_EQ(ReadWholeFile(dest), "old contents\n");
  EXPECT_TRUE(FolderIsEmpty(temporary)) << "temporary files left behind";
  EXPECT_EQ(FolderNames(folder.Path("")), (std::vector<std::string>{"in.txt", "out.txt", "tmp"}));
}

// Two hosts over real ssh: an sshd of the test's own, listening on a free
// port of 127.0.0.1 with a host key and a user key made in the test's
// folder, and an ssh configuration that names it quotes1 and quotes2. The
// sessions find tickdec first on their PATH. The sshd is stopped with the
// object.
class LoopbackHosts {
 public:
  explicit LoopbackHosts(const ScratchFolder &folder) : folder_(folder) {}
  ~LoopbackHosts() {
    if (sshd_ <= 0)
      return;
    kill(sshd_, SIGTERM);
    waitpid(sshd_, nullptr, 0);
  }
  LoopbackHosts(const LoopbackHosts &) = delete;
  LoopbackHosts &operator=(const LoopbackHosts &) = delete;

  // Starts the sshd and waits until it lets ssh in; says why not when it
  // cannot, and is empty when it runs.
  std::string Start() {
    if (geteuid() != 0)
      return "sshd can only be started as root";
    if (access("/usr/sbin/sshd", X_OK) != 0)
      return "sshd is not installed (Debian package openssh-server)";
    if (system("command -v ssh ssh-keygen rsync >/dev/null 2>&1") != 0)
      return "ssh or rsync is not installed (Debian packages openssh-client, rsync)";
    const std::string keys = "ssh-keygen -q -t ed25519 -N '' -f ";
    if (system((keys + folder_.Path("host_key")).c_str()) != 0 ||
        system((keys + folder_.Path("user_key")).c_str()) != 0)
      return "ssh-keygen failed";
    WriteWholeFile(folder_.Path("authorized_keys"), ReadWholeFile(folder_.Path("user_key.pub")));
    const int port = FreePort();
    if (port <= 0)
      return "no free port on 127.0.0.1";
    const std::string tickdecFolder = std::filesystem::path(TICKDEC_PATH).parent_path().string();
    WriteWholeFile(folder_.Path("sshd_config"),
                   "ListenAddress 127.0.0.1\n"
                   "Port " +
                       std::to_string(port) +
                       "\n"
                       "HostKey " +
                       folder_.Path("host_key") +
                       "\n"
                       "PidFile " +
                       folder_.Path("sshd.pid") +
                       "\n"
                       "AuthorizedKeysFile " +
                       folder_.Path("authorized_keys") +
                       "\n"
                       "PermitRootLogin prohibit-password\n"
                       "PasswordAuthentication no\n"
                       "KbdInteractiveAuthentication no\n"
                       "UsePAM no\n"
                       "StrictModes no\n"
                       "MaxStartups 100\n"
                       "MaxSessions 100\n"
                       "SetEnv PATH=" +
                       tickdecFolder + ":/usr/bin:/bin\n");
    WriteWholeFile(folder_.Path("ssh_config"),
                   "Host quotes1 quotes2\n"
                   "  HostName 127.0.0.1\n"
                   "  Port " +
                       std::to_string(port) +
                       "\n"
                       "  IdentityFile " +
                       folder_.Path("user_key") +
                       "\n"
                       "  IdentitiesOnly yes\n"
                       "  UserKnownHostsFile " +
                       folder_.Path("known_hosts") +
                       "\n"
                       "  StrictHostKeyChecking yes\n"
                       "  BatchMode yes\n"
                       "  LogLevel ERROR\n");
    std::string hostKey = ReadWholeFile(folder_.Path("host_key.pub"));
    hostKey = hostKey.substr(0, hostKey.rfind(' '));
    WriteWholeFile(folder_.Path("known_hosts"),
                   "[127.0.0.1]:" + std::to_string(port) + " " + hostKey + "\n");
    // The folder sshd separates its privileges into, which a system that
    // never started sshd lacks.
    std::filesystem::create_directories("/run/sshd");

    sshd_ = fork();
    if (sshd_ == 0) {
      int log = open(folder_.Path("sshd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
      const std::string config = folder_.Path("sshd_config");
      execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", config.c_str(),
            static_cast<char *>(nullptr));
      _exit(127);
    }
    const std::string probe = Ssh() + " quotes1 true </dev/null 2>/dev/null";
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (waitpid(sshd_, nullptr, WNOHANG) == sshd_) {
        sshd_ = -1;
        return "sshd did not start: " + ReadWholeFile(folder_.Path("sshd.log"));
      }
      if (system(probe.c_str()) == 0)
        return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "sshd did not let ssh in: " + ReadWholeFile(folder_.Path("sshd.log"));
  }

  // The ssh command line for parallel's --ssh.
  std::string Ssh() const { return "ssh -F " + folder_.Path("ssh_config"); }

  // The sessions sshd has let in so far.
  int Sessions() const {
    // A running total since sshd started, taken from the wording of its log. To learn whether a
    // step connected, compare the totals before and after it.
    const std::string log = ReadWholeFile(folder_.Path("sshd.log"));
    int count = 0;
    for (size_t at = log.find("Accepted publickey"); at != std::string::npos;
         at = log.find("Accepted publickey", at + 1))
      ++count;
    return count;
  }

 private:
  // A port of 127.0.0.1 that nothing listens on now.
  static int FreePort() {
    // The zeroed address asks for port 0, which makes the system choose a free one; getsockname
    // then tells which. The socket is closed so that sshd can bind the port. The result is -1 when
    // either call fails, which Start reports.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (bind(probe, reinterpret_cast<struct sockaddr *>(&address), length) == 0 &&
        getsockname(probe, reinterpret_cast<struct sockaddr *>(&address), &length) == 0)
      port = ntohs(address.sin_port);
    close(probe);
    return port;
  }

  const ScratchFolder &folder_;
  // -1 while there is no sshd to stop.
  pid_t sshd_ = -1;
};

// The tests over ssh, each with hosts of its own, skipped where parallel
// or sshd cannot run.
class TickdecParallelOverSsh : public testing::Test {
 protected:
  void SetUp() override {
    if (!ParallelAvailable())
      GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
    const std::string why = hosts.Start();
    if (!why.empty())
      GTEST_SKIP() << why;
  }

  ScratchFolder folder;
  LoopbackHosts hosts{folder};
};

// The two ways past one machine that the manual gives, over real ssh, each
// against plain tickdec byte for byte, with file names that only survive
// careful quoting: one file cut into blocks on this machine and two hosts,
// and several files, one a job, sent to the hosts and their results
// brought back; a file whose tickdec fails there comes back as nothing.
TEST_F(TickdecParallelOverSsh, BothRecipesWriteWhatTickdecWrites) {
  const std::string temporary = folder.Path("tmp");
  std::filesystem::create_directory(temporary);

  // One large file on this machine and two hosts.
  const std::string source = folder.Path("day 3.txt");
  const std::string dest = folder.Path("o'neil.dec");
  WriteWholeFile(source, Lines(6000, "\r\n") + Lines(6000, "\n"));
  Launch once;
  once.args = {source, folder.Path("reference.txt")};
  ASSERT_EQ(RunTickdec(once).exitStatus, 0);
  ScriptOutcome split = RunScript(
      {"--ssh", hosts.Ssh(), "-S", "2/:,2/quotes1,2/quotes2", "--block", "20k", source, dest},
      temporary);
  EXPECT_EQ(split.exitStatus, 0) << split.err;
  EXPECT_TRUE(ReadWholeFile(dest) == ReadWholeFile(folder.Path("reference.txt")))
      << "output differs";
  const int sessionsForOneFile = hosts.Sessions();
  EXPECT_GT(sessionsForOneFile, 0) << "no block went to the hosts";

  // Several files, one a job, transferred and returned, as the manual
  // writes it; the hosts get this PATH, where a tickdec that fails on
  // files named bad* comes first.
  const std::string days = folder.Path("days");
  const std::string bin = folder.Path("bin");
  std::filesystem::create_directory(days);
  std::filesystem::create_directory(bin);
  WriteWholeFile(bin + "/tickdec",
                 "#!/bin/sh\ncase $1 in bad*) echo partial >\"$2\";"
                 " echo 'Error reading input file: broken' >&2; exit 1 ;; esac\n"
                 "exec " TICKDEC_PATH " \"$@\"\n");
  std::filesystem::permissions(bin + "/tickdec", std::filesystem::perms::owner_all);
  std::vector<std::string> words = {
      // clang-format off
      "/usr/bin/env", "RSYNC_OLD_ARGS=1", "PATH=" + bin + ":/usr/bin:/bin",
      "parallel", "--will-cite", "--ssh", hosts.Ssh(), "--env", "PATH",
      "-S", "2/quotes1,2/quotes2", "--workdir", "...", "--trc", "{.}.dec",
      // clang-format on
      "tickdec {} {.}.part && mv {.}.part {.}.dec", ":::"};
  const std::vector<std::string> names = {"day 3", "o'neil", "a $HOME `x` \"q\"",
                                          "day1",  "day2",   "day4"};
  for (size_t day = 0; day < names.size(); ++day) {
    WriteWholeFile(days + "/" + names[day] + ".txt",
                   Lines(300 * static_cast<int>(day + 1), day % 2 ? "\n" : "\r\n"));
    words.push_back(names[day] + ".txt");
  }
  WriteWholeFile(days + "/bad.txt", Lines(300, "\n"));
  words.push_back("bad.txt");
  ScriptOutcome perFile = RunCommand(words, temporary, "", days);
  EXPECT_NE(perFile.exitStatus, 0) << perFile.err;
  EXPECT_NE(perFile.err.find("Error reading input file: broken"), std::string::npos) << perFile.err;
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    const std::string base = days + "/" + name;
    Launch alone;
    alone.args = {base + ".txt", folder.Path("reference.txt")};
    ASSERT_EQ(RunTickdec(alone).exitStatus, 0);
    EXPECT_TRUE(FileExists(base + ".dec"));
    EXPECT_TRUE(ReadWholeFile(base + ".dec") == ReadWholeFile(folder.Path("reference.txt")))
        << "output differs";
  }
  EXPECT_FALSE(FileExists(days + "/bad.dec"));
  EXPECT_GT(hosts.Sessions(), sessionsForOneFile) << "no file went to the hosts";
}

// The many-files form, over real ssh: each file is sent to a host and its
// result brought back, checked whole, as NAME.dec. A file whose tickdec
// fails, whose result cannot come back (whole), or whose host cannot be
// reached is named in a message, its older .dec stays as it was (or none
// appears), and the status is not 0; the others are converted all the
// same.
TEST_F(TickdecParallelOverSsh, EachFileComesBackWholeOrNotAtAll) {
  const std::string tickdecFolder = std::filesystem::path(TICKDEC_PATH).parent_path().string();

  // Programs found first on the PATH here and on the hosts.
  const std::string failingTickdec =
      "#!/bin/sh\ncase $1 in bad*) echo partial >\"$2\";"
      " echo 'Error reading input file: broken' >&2; exit 1 ;; esac\n"
      "exec " TICKDEC_PATH " \"$@\"\n";
  // The return of o'neil's result fails, as on a full disk, or brings back
  // only its first 100 bytes.
  const std::string failingReturn =
      "#!/bin/sh\nfor word do case $word in *neil.txt.tickdec-parallel*)"
      " echo 'rsync: write failed: No space left on device (28)' >&2; exit 11 ;;"
      " esac; done\nexec /usr/bin/rsync \"$@\"\n";
  const std::string shortReturn =
      "#!/bin/sh\n/usr/bin/rsync \"$@\" || exit\n"
      "for word do case $word in *neil.txt.tickdec-parallel*)"
      " for result in \"o'neil.txt.tickdec-parallel\".*; do"
      " [ ! -f \"$result\" ] || truncate -s 100 \"$result\"; done ;; esac; done\n";
  const std::string ssh = hosts.Ssh();
  const std::vector<std::string> reachable = {"--ssh", ssh,  "--env",
                                              "PATH",  "-S", "2/quotes1,2/quotes2"};
  const std::vector<std::string> unreachable = {"--ssh", "ssh -o BatchMode=yes -p 1", "-S",
                                                "1/127.0.0.1"};
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> programs;
    std::vector<std::string> options;
    std::vector<std::string> failing;  // the files not converted
    std::string message;               // on standard error, if any
  };
  const std::vector<std::string> good = {"day 3", "o'neil", "a $HOME `x` \"q\"", "day1", "-dash"};
  // A name starting with "-" is given as ./-NAME, so that no program takes
  // it for an option.
  auto given = [](const std::string &name) { return (name[0] == '-' ? "./" : "") + name + ".txt"; };
  const std::vector<Case> cases = {
      {"AllConverted", {}, reachable, {}, ""},
      {"ATickdecFails",
       {{"tickdec", failingTickdec}},
       reachable,
       {"bad"},
       "Error reading input file: broken"},
      {"AReturnFails",
       {{"rsync", failingReturn}},
       reachable,
       {"o'neil"},
       "No space left on device"},
      {"AReturnIsShort", {{"rsync", shortReturn}}, reachable, {"o'neil"}, ""},
      {"NoHostCanBeReached",
       {},
       unreachable,
       {"day 3", "o'neil", "a $HOME `x` \"q\"", "day1", "-dash", "bad"},
       "Connection refused"},
  };

  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    const std::string here = folder.Path(row.name);
    const std::string days = here + "/days";
    const std::string bin = here + "/bin";
    const std::string temporary = here + "/tmp";
    std::filesystem::create_directories(days);
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(temporary);
    for (const auto &program : row.programs) {
      WriteWholeFile(bin + "/" + program.first, program.second);
      std::filesystem::permissions(bin + "/" + program.first, std::filesystem::perms::owner_all);
    }
    std::vector<std::string> names = good;
    if (row.name != "AllConverted")
      names.push_back("bad");
    std::vector<std::string> words = {"/bin/sh", Script};
    words.insert(words.end(), row.options.begin(), row.options.end());
    words.push_back("--each");
    for (size_t day = 0; day < names.size(); ++day) {
      WriteWholeFile(days + "/" + names[day] + ".txt",
                     Lines(300 * static_cast<int>(day + 1), day % 2 ? "\n" : "\r\n"));
      words.push_back(given(names[day]));
    }
    ASSERT_EQ(chmod((days + "/day1.txt").c_str(), 0600), 0);
    // Older results, which only a checked result of this run replaces.
    for (const char *stale : {"o'neil", "bad", "day 3"})
      WriteWholeFile(days + "/" + stale + ".dec", "stale\n");

    mode_t previous = umask(022);
    ScriptOutcome outcome =
        RunCommand(words, temporary, bin + ":" + tickdecFolder + ":/usr/bin:/bin", days);
    umask(previous);
    if (row.failing.empty()) {
      EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
      // Only the hosts' own start-up may say something here.
      EXPECT_EQ(outcome.err.find("tickdec-parallel:"), std::string::npos) << outcome.err;
      EXPECT_EQ(outcome.err.find("rsync"), std::string::npos) << outcome.err;
    } else {
      EXPECT_NE(outcome.exitStatus, 0) << outcome.err;
      EXPECT_NE(outcome.err.find(row.message), std::string::npos) << outcome.err;
    }
    ExpectNoPerlTraces(outcome.err);
    for (const std::string &name : names) {
      SCOPED_TRACE(name);
      const std::string base = days + "/" + name;
      const bool fails =
          std::find(row.failing.begin(), row.failing.end(), name) != row.failing.end();
      const bool stale = name == "o'neil" || name == "bad" || name == "day 3";
      if (fails) {
        EXPECT_NE(outcome.err.find("tickdec-parallel: " + given(name) + " was not converted"),
                  std::string::npos)
            << outcome.err;
        if (stale)
          EXPECT_EQ(ReadWholeFile(base + ".dec"), "stale\n");
        else
          EXPECT_FALSE(FileExists(base + ".dec"));
        continue;
      }
      Launch alone;
      alone.args = {base + ".txt", here + "/reference.txt"};
      ASSERT_EQ(RunTickdec(alone).exitStatus, 0);
      EXPECT_TRUE(ReadWholeFile(base + ".dec") == ReadWholeFile(here + "/reference.txt"))
          << "output differs";
      struct stat source, result;
      ASSERT_EQ(stat((base + ".txt").c_str(), &source), 0);
      ASSERT_EQ(stat((base + ".dec").c_str(), &result), 0);
      EXPECT_EQ(result.st_mode & 0777 & ~source.st_mode, 0u) << "readable by more people";
    }
    // Nothing of the run is left beside the files or in TMPDIR.
    for (const std::string &name : FolderNames(days))
      EXPECT_EQ(name.find("tickdec-parallel"), std::string::npos) << name;
    EXPECT_TRUE(FolderIsEmpty(temporary)) << "temporary files left behind";
  }
}

}  // namespace
