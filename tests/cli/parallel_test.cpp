// scripts/tickdec-parallel run with local jobs and small blocks, so that
// every input is cut into many chunks: its output must be one tickdec run's,
// byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "process.h"

extern char **environ;

namespace {

const std::string Script = TICKDEC_PARALLEL_SCRIPT;
const std::string CtrlZ = "\x1a";

struct ScriptOutcome {
  int exitStatus = -1;
  std::string err;
};

// Runs the script with `args`, tickdec's folder first on the PATH (or
// `path` as the whole PATH) and TMPDIR set to `temporary`.
ScriptOutcome RunScript(const std::vector<std::string> &args,
                        const std::string &temporary,
                        const std::string &path = "") {
  ScratchFolder streams;
  std::string errorPath = streams.Path("stderr");
  std::string tickdecFolder =
      std::filesystem::path(TICKDEC_PATH).parent_path().string();
  const char *inherited = getenv("PATH");
  std::vector<std::string> environment = {
      "PATH=" + (path.empty() ? tickdecFolder + ":" + (inherited ? inherited : "")
                              : path),
      "TMPDIR=" + temporary,
  };
  for (char **variable = environ; *variable; ++variable) {
    std::string entry = *variable;
    if (entry.rfind("PATH=", 0) != 0 && entry.rfind("TMPDIR=", 0) != 0)
      environment.push_back(entry);
  }

  pid_t child = fork();
  if (child == 0) {
    dup2(open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
         STDERR_FILENO);
    dup2(open("/dev/null", O_RDWR), STDIN_FILENO);
    dup2(open("/dev/null", O_RDWR), STDOUT_FILENO);
    std::vector<std::string> words = {"/bin/sh", Script};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    execve("/bin/sh", argv.data(), envp.data());
    _exit(127);
  }
  ScriptOutcome outcome;
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  outcome.err = ReadWholeFile(errorPath);
  return outcome;
}

bool ParallelAvailable() {
  return system("command -v parallel >/dev/null 2>&1") == 0;
}

bool FolderIsEmpty(const std::string &path) {
  return std::filesystem::is_empty(path);
}

// `count` lines of quotations, prose and headings, each ending in `newline`.
std::string Lines(int count, const std::string &newline) {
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
  for (int time = 0; time < count; ++time) repeated += text;
  return repeated;
}

struct HostileInput {
  const char *name;
  std::string text;
  std::vector<std::string> options;
};

std::vector<HostileInput> HostileInputs() {
  const std::vector<std::string> local = {"-j", "4", "--block", "2k"};
  std::string longWords(10000, 'w');
  for (size_t at = 37; at < longWords.size(); at += 41) longWords[at] = ' ';
  return {
      {"CrLfAndLfLinesAcrossBlocks",
       Lines(400, "\r\n") + Lines(300, "\n") + Lines(300, "\r\n"), local},
      {"CtrlZInTheMiddleEndsTheInput",
       Lines(500, "\r\n") + "5/12/93  1,000  1 1/2" + CtrlZ + " 2 3\r\n" +
           Lines(500, "\n"),
       local},
      {"CtrlZAfterACarriageReturn",
       Lines(400, "\r\n") + "5/12/93  1,000  1 2 3\r" + CtrlZ + "\n" +
           Lines(400, "\n"),
       local},
      {"CtrlZFirstGivesNothing", CtrlZ + Lines(300, "\n"), local},
      {"ManyCtrlZsOnOneLine",
       Lines(300, "\n") + Repeated("a" + CtrlZ, 5000) + "\n" + Lines(300, "\n"),
       local},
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
           std::string(600, ' ') + "5/12/93  1,000  1 2 3\n" +
           std::string(5000, ' ') + "\n" + Lines(200, "\r\n"),
       local},
      {"EmptyFile", "", local},
      {"EveryOptionTakenAndItsValueForms",
       Lines(800, "\r\n"),
       {"--jobs=3", "--block-size=2k", "--retries", "1", "-M", "--env", "LANG",
        "-S", "2/:", "--sshdelay=0", "--nice", "1"}},
  };
}

void PrintTo(const HostileInput &input, std::ostream *out) { *out << input.name; }

class TickdecParallel : public testing::TestWithParam<HostileInput> {};

TEST_P(TickdecParallel, WritesWhatOneTickdecRunWrites) {
  if (!ParallelAvailable())
    GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
  const HostileInput &input = GetParam();
  ScratchFolder folder;
  // Names that only survive careful quoting, and the words cmp reports in.
  const std::string source =
      folder.Path("it's a $HOME \"listing\" differ: char 1, -- x.txt");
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
}

INSTANTIATE_TEST_SUITE_P(HostileInputs, TickdecParallel,
                         testing::ValuesIn(HostileInputs()),
                         [](const testing::TestParamInfo<HostileInput> &row) {
                           return std::string(row.param.name);
                         });

TEST(TickdecParallelFiles, NewDestinationIsReadableByNoMorePeopleThanTheSource) {
  if (!ParallelAvailable())
    GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
  ScratchFolder folder;
  const std::string source = folder.Path("private.txt");
  const std::string dest = folder.Path("private.dec");
  const std::string temporary = folder.Path("tmp");
  std::filesystem::create_directory(temporary);
  WriteWholeFile(source, "5/12/93  12,300  52 1/4  51 3/4  52\n");
  ASSERT_EQ(chmod(source.c_str(), 0600), 0);
  mode_t previous = umask(022);
  ScriptOutcome outcome = RunScript({source, dest}, temporary);
  umask(previous);
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
  struct stat status;
  ASSERT_EQ(stat(dest.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(TickdecParallelFailures, WithoutParallelTheScriptSaysSoAndWritesNothing) {
  ScratchFolder folder;
  WriteWholeFile(folder.Path("in.txt"), Lines(10, "\n"));
  ScriptOutcome outcome =
      RunScript({folder.Path("in.txt"), folder.Path("out.txt")}, folder.Path(""),
                "/nonexistent");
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
  const std::vector<Case> cases = {
      {{folder.Path("in.txt")},
       "Usage:  tickdec-parallel [parallel options...] source dest\n"},
      {{folder.Path("missing.txt"), folder.Path("out.txt")},
       "tickdec-parallel: cannot read the regular file " +
           folder.Path("missing.txt") + "\n"},
      {{folder.Path(""), folder.Path("out.txt")},
       "tickdec-parallel: cannot read the regular file " + folder.Path("") + "\n"},
      {{folder.Path("in.txt"), folder.Path("./in.txt")},
       "tickdec-parallel: " + folder.Path("in.txt") + " and " +
           folder.Path("./in.txt") + " are the same file\n"},
      {{folder.Path("in.txt"), folder.Path("nowhere/out.txt")},
       "tickdec-parallel: cannot write the file " + folder.Path("nowhere/out.txt") +
           "\n"},
  };
  for (const Case &failure : cases) {
    SCOPED_TRACE(failure.message);
    ScriptOutcome outcome = RunScript(failure.args, folder.Path(""));
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.err, failure.message);
    EXPECT_FALSE(FileExists(folder.Path("out.txt")));
    EXPECT_EQ(ReadWholeFile(folder.Path("in.txt")), text);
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
  const std::vector<Case> cases = {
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
  };
  for (const Case &refused : cases) {
    SCOPED_TRACE(refused.message);
    WriteWholeFile(folder.Path("out.txt"), "old contents\n");
    std::vector<std::string> args = refused.options;
    args.push_back(folder.Path("in.txt"));
    args.push_back(folder.Path("out.txt"));
    ScriptOutcome outcome = RunScript(args, temporary);
    EXPECT_EQ(outcome.exitStatus, refused.exitStatus);
    EXPECT_EQ(outcome.err.rfind(refused.message, 0), 0u) << outcome.err;
    EXPECT_EQ(ReadWholeFile(folder.Path("out.txt")), "old contents\n");
    EXPECT_TRUE(FolderIsEmpty(temporary)) << "temporary files left behind";
  }
}

// A failed job ends the run with a failing status, its own message on
// standard error whichever block it had, and the destination empty: the
// blocks around a failed one may be missing. The first block is slow where
// a later one fails, so that the later one fails first; before they were
// waited for, the first was killed and the failed job's message went with
// it.
TEST(TickdecParallelFailures, AFailedJobOrWriteEndsWithAFailingStatus) {
  if (!ParallelAvailable())
    GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
  ScratchFolder folder;
  const std::string temporary = folder.Path("tmp");
  std::filesystem::create_directory(temporary);
  WriteWholeFile(folder.Path("in.txt"), Lines(2000, "\n"));

  ScriptOutcome full =
      RunScript({"--block", "2k", folder.Path("in.txt"), "/dev/full"}, temporary);
  EXPECT_EQ(full.exitStatus, 1);
  EXPECT_NE(full.err.find("tickdec-parallel: cannot write the file /dev/full\n"),
            std::string::npos)
      << full.err;

  // tickdecs found first on the PATH.
  struct Fake {
    const char *name;
    std::string script;
  };
  const Fake fakes[] = {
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
  const std::string text =
      "SLOW\n" + Lines(100, "\n") + "FAIL\n" + Lines(1000, "\n");
  WriteWholeFile(folder.Path("in.txt"), text);
  for (const Fake &fake : fakes) {
    SCOPED_TRACE(fake.name);
    const std::string bin = folder.Path(fake.name);
    std::filesystem::create_directory(bin);
    WriteWholeFile(bin + "/tickdec", fake.script);
    std::filesystem::permissions(bin + "/tickdec", std::filesystem::perms::owner_all);
    WriteWholeFile(folder.Path("out.txt"), "old contents\n");
    ScriptOutcome failed =
        RunScript({"-j", "4", "--block", "2k", folder.Path("in.txt"),
                   folder.Path("out.txt")},
                  temporary, bin + ":" + getenv("PATH"));
    EXPECT_NE(failed.exitStatus, 0);
    EXPECT_NE(failed.err.find("Error reading standard input: broken\n"),
              std::string::npos)
        << failed.err;
    EXPECT_EQ(ReadWholeFile(folder.Path("out.txt")), "");
    EXPECT_TRUE(FolderIsEmpty(temporary)) << "temporary files left behind";
  }
}

}  // namespace
