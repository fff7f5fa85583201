/*
 * Starts tickdec as a child process the way a Launch describes, and gathers how it ended and what
 * it wrote. RunTickdec prepares the input as a file, pipe or socket and forks; StartChild then
 * wires the descriptors in the child and calls exec. Captured output goes to files, not pipes, so
 * the parent can feed input and wait without having to drain anything. The scratch files vanish
 * when RunTickdec returns, so their text is copied into the Outcome first.
 */
#include "process.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

ScratchFolder::ScratchFolder() {
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tickdec-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` holds the real folder name afterwards.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string ScratchFolder::Path(const std::string &name) const {
  return root_ + "/" + name;
}

// A file that cannot be opened reads as empty, so output the child has not yet created counts as
// zero bytes.
std::string ReadWholeFile(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteWholeFile(const std::string &path, const std::string &text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

bool FileExists(const std::string &path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

namespace {

void WriteAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put <= 0)
      return;
    done += static_cast<size_t>(put);
  }
}

bool HasExited(pid_t child) {
  // WNOWAIT leaves the child to be reaped by the waitpid in RunTickdec, which needs its status.
  // With WNOHANG, a child still running also gives 0, but leaves si_pid at zero.
  siginfo_t info = {};
  return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child;
}

// Waits until tickdec has read every byte written to the pipe, so that the
// next write starts a read of its own, and, when `awaitOutput` says so,
// until its output has grown past `seen` bytes. A loaded machine may take a
// while; ten seconds is a hang.
void AwaitReading(int pipeEnd, pid_t child, const std::string &outputPath, bool awaitOutput,
                  size_t seen) {
  for (int wait = 0; wait < 10000 && !HasExited(child); ++wait) {
    int unread = 0;
    bool pipeEmptied = ioctl(pipeEnd, FIONREAD, &unread) == 0 && unread == 0;
    if (pipeEmptied && (!awaitOutput || ReadWholeFile(outputPath).size() > seen))
      return;
    usleep(1000);
  }
}

[[noreturn]] void StartChild(const Launch &launch, const std::string &inputPath,
                             const std::string &outputPath, const std::string &errorPath, int feed,
                             int drain) {
  dup2(open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), STDERR_FILENO);
  int input = feed >= 0 ? feed : open(inputPath.c_str(), O_RDONLY);
  dup2(input, STDIN_FILENO);
  if (launch.outputClosed) {
    close(STDOUT_FILENO);
  } else if (drain >= 0) {
    dup2(drain, STDOUT_FILENO);
    // Even a parent that ignores SIGPIPE must not change how tickdec ends.
    signal(SIGPIPE, SIG_IGN);
  } else {
    int flags = O_WRONLY | O_CREAT | (launch.appendOutput ? O_APPEND : O_TRUNC);
    dup2(open(outputPath.c_str(), flags, 0666), STDOUT_FILENO);
  }
  // Inherited pipe ends must go: a child still holding the write end of its own input would never
  // see end of file.
  for (int fd = 3; fd < 64; ++fd)
    close(fd);
  // Changed only after the opens above, so relative stream paths resolve against the parent's
  // directory.
  if (!launch.workingDirectory.empty() && chdir(launch.workingDirectory.c_str()) != 0)
    _exit(127);
  for (const std::string &setting : launch.environment)
    putenv(strdup(setting.c_str()));
  if (launch.outputSizeLimit > 0) {
    // Writes past the limit then fail with EFBIG instead of a signal.
    struct rlimit limit = {static_cast<rlim_t>(launch.outputSizeLimit),
                           static_cast<rlim_t>(launch.outputSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_IGN);
  }

  // With runUnder {"nice"} and args {"-x"}, the command is nice, TICKDEC_PATH, -x.
  std::vector<std::string> words = launch.runUnder;
  words.push_back(TICKDEC_PATH);
  words.insert(words.end(), launch.args.begin(), launch.args.end());
  // Points into `words`, which must not grow from here on.
  std::vector<char *> argv;
  for (std::string &word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

}  // namespace

Outcome RunTickdec(const Launch &launch) {
  ScratchFolder streams;
  bool fed = !launch.inputChunks.empty();
  std::string inputPath = launch.inputPath;
  if (inputPath.empty() && !fed && !launch.inputConnectionReset) {
    inputPath = streams.Path("stdin");
    WriteWholeFile(inputPath, launch.input);
  }
  std::string outputPath = launch.outputPath.empty() ? streams.Path("stdout") : launch.outputPath;
  std::string errorPath = streams.Path("stderr");

  int feed[2] = {-1, -1};
  int drain[2] = {-1, -1};
  if (fed && pipe(feed) != 0)
    throw std::runtime_error("pipe failed");
  if (launch.inputConnectionReset) {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, feed) != 0)
      throw std::runtime_error("socketpair failed");
    // These bytes stay unread at feed[1]. On Linux, closing a socket with unread data makes its
    // peer read the input first and then fail with ECONNRESET. Nobody reads yet, so the input must
    // fit the socket's buffer.
    WriteAll(feed[0], "never read");
    WriteAll(feed[1], launch.input);
    close(feed[1]);
  }
  if (launch.outputPipeClosed && pipe(drain) != 0)
    throw std::runtime_error("pipe failed");

  pid_t child = fork();
  if (child < 0)
    throw std::runtime_error("fork failed");
  if (child == 0)
    StartChild(launch, inputPath, outputPath, errorPath, feed[0], drain[1]);

  if (launch.inputConnectionReset)
    close(feed[0]);
  // With no read end left open, the child's writes to this pipe fail.
  if (drain[0] >= 0) {
    close(drain[0]);
    close(drain[1]);
  }
  Outcome outcome;
  if (fed) {
    close(feed[0]);
    for (size_t i = 0; i < launch.inputChunks.size(); ++i) {
      if (i > 0) {
        // The size before the previous chunk: 0 for the second chunk, outBeforeChunk[0].size() for
        // the third.
        size_t seen = i > 1 ? outcome.outBeforeChunk.back().size() : 0;
        AwaitReading(feed[1], child, outputPath, launch.awaitOutputBetweenChunks, seen);
        outcome.outBeforeChunk.push_back(ReadWholeFile(outputPath));
      }
      WriteAll(feed[1], launch.inputChunks[i]);
    }
    // Gives the child end of file; waiting first could block both processes forever.
    close(feed[1]);
  }

  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status))
    outcome.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    outcome.signal = WTERMSIG(status);
  if (launch.outputPath.empty() && !launch.outputClosed && !launch.outputPipeClosed)
    outcome.out = ReadWholeFile(outputPath);
  outcome.err = ReadWholeFile(errorPath);
  return outcome;
}
