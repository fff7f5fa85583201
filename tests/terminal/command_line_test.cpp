// DECM_W's --help and --version, run on a terminal of its own (a
// pseudo-terminal): they answer on standard output and end at once, and the
// screen is never taken; every other command line is a document's name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "version.h"

namespace {

const char Program[] = DECM_W_PROGRAM;
const char Escape = '\x1b';

struct TerminalRun {
  int exitStatus = -1;  // -1 when ended by a signal
  std::string shown;    // what the program wrote to the terminal, CR LF as LF
};

// Starts the program with `args` on a new pseudo-terminal and collects
// what it writes. The program is left alone until it ends, or, with
// `hangUpWhenShown`, until that text has appeared, when the terminal hangs
// up. Ten seconds without an end is a hang: the program is killed.
TerminalRun RunOnTerminal(const std::vector<std::string> &args, const std::string &folder = "",
                          const std::string &hangUpWhenShown = "") {
  int controller = posix_openpt(O_RDWR | O_NOCTTY);
  if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return {};
  }
  std::string terminalName = ptsname(controller);
  pid_t child = fork();
  if (child == 0) {
    setsid();
    int terminal = open(terminalName.c_str(), O_RDWR);
    dup2(terminal, STDIN_FILENO);
    dup2(terminal, STDOUT_FILENO);
    dup2(terminal, STDERR_FILENO);
    close(terminal);
    close(controller);
    setenv("TERM", "xterm", 1);
    if (!folder.empty() && chdir(folder.c_str()) != 0)
      _exit(127);
    std::vector<std::string> words = {Program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &word : words)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(Program, argv.data());
    _exit(127);
  }

  TerminalRun run;
  std::string raw;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool hungUp = false;
  auto readWaiting = [&](int milliseconds) {
    pollfd ready = {controller, POLLIN, 0};
    if (poll(&ready, 1, milliseconds) <= 0)
      return false;
    char buffer[4096];
    ssize_t got = read(controller, buffer, sizeof buffer);
    if (got > 0)
      raw.append(buffer, size_t(got));
    return got > 0;
  };
  while (std::chrono::steady_clock::now() < deadline) {
    readWaiting(100);
    if (!hangUpWhenShown.empty() && !hungUp && raw.find(hangUpWhenShown) != std::string::npos) {
      kill(child, SIGHUP);
      hungUp = true;
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      if (WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
      while (readWaiting(0)) {
      }
      child = 0;
      break;
    }
  }
  if (child != 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ADD_FAILURE() << "the program did not end";
  }
  close(controller);
  for (char c : raw)
    if (c != '\r')
      run.shown += c;
  return run;
}

TEST(CommandLine, HelpAndVersionAnswerWithoutTakingTheScreen) {
  const std::string version = std::string("decm_w ") + DecimonVersion + "\n";
  TerminalRun versionRun = RunOnTerminal({"--version"});
  EXPECT_EQ(versionRun.exitStatus, 0);
  EXPECT_EQ(versionRun.shown, version);

  TerminalRun helpRun = RunOnTerminal({"--help"});
  EXPECT_EQ(helpRun.exitStatus, 0);
  EXPECT_EQ(helpRun.shown.rfind("Usage:  decm_w [file]\n", 0), 0u) << helpRun.shown;
  EXPECT_NE(helpRun.shown.find("Convert All Quotes"), std::string::npos);
  EXPECT_EQ(helpRun.shown.find(Escape), std::string::npos) << "the screen was taken";
}

// With a second word the words are the name of a document, as always: the
// editor starts on the screen with "--help x" as its document.
TEST(CommandLine, HelpBesideAnotherWordIsADocumentName) {
  char folder[] = "/tmp/decm_w-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string document = std::string(folder) + "/--help x";
  FILE *file = fopen(document.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fputs("5/12/93  12,300  52 1/4  51 3/4  52\n", file);
  fclose(file);
  TerminalRun run = RunOnTerminal({"--help", "x"}, folder, "52 1/4");
  remove(document.c_str());
  rmdir(folder);
  EXPECT_NE(run.shown.find(Escape), std::string::npos);
  EXPECT_NE(run.shown.find("Decimon - --help x"), std::string::npos) << run.shown;
}

}  // namespace
