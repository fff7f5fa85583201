// One run of DECM_W for the fault matrix (save_faults_test.cpp), on the
// headless front end in a process of its own, as the user the matrix
// chooses:
//
//   save_under_strace save DOC STRACE-ARGUMENT...
//       starts the editor on DOC, puts a new text in front of the old one
//       and chooses File > Save with strace attached to the program's
//       thread (so that strace counts the save's calls from the first), run
//       with the arguments given; then detaches it and tells whether the
//       document is still modified. When it is, saves once more without
//       strace and tells the boxes and the state after "again".
//   save_under_strace load DOC
//       starts the editor on DOC and answers the boxes of the load.
//   save_under_strace reload DOC
//       as load, then saves the document as it is, as the next save of a
//       user who was told what the load found.
//   save_under_strace second DOC
//       starts the editor on DOC, puts "B-" in front of its text, prints
//       "ready" and waits for a line on its standard input; then saves,
//       answering Yes to whatever is asked, and prints the boxes.
//
// Every box shown is printed as "box: TEXT" (line ends as "\n"), answered
// OK; after a save the process survived, "document: old", "new" or "other"
// for what the file holds, and "modified: 0" or "modified: 1".
#include "editor.h"
#include "headless.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// What the save puts in front of the document's text: the matrix tells
// the old text and the new one apart by it.
const char NEW_TEXT_HEAD[] = "NEW-";
constexpr size_t NEW_TEXT_LENGTH = 6000;

// The exit status when strace could not attach (ptrace refused here).
constexpr int STRACE_NOT_ATTACHED = 3;

// Prints the boxes shown since `seen`, the index of the first not printed.
void PrintNewBoxes(size_t *seen) {
  std::vector<BoxRecord> boxes = MessageBoxes();
  for (; *seen < boxes.size(); ++*seen) {
    std::string text = boxes[*seen].text;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
      text.replace(at, 1, "\\n");
    }
    std::printf("box: %s\n", text.c_str());
  }
}

void PrintBoxesAndAnswer(size_t *seen) {
  PrintNewBoxes(seen);
  BoxRecord open;
  while (OpenMessageBox(&open) && (PressButton(IDOK) || PressButton(IDYES))) {
    PrintNewBoxes(seen);
  }
  std::fflush(stdout);
}

// The thread the program runs on: the one of this process that is not the
// main thread; 0 unless there is exactly one.
pid_t ProgramThread() {
  pid_t found = 0;
  int others = 0;
  DIR *tasks = opendir("/proc/self/task");
  while (dirent *entry = tasks != nullptr ? readdir(tasks) : nullptr) {
    pid_t task = pid_t(std::atoi(entry->d_name));
    if (task > 0 && task != getpid()) {
      found = task;
      ++others;
    }
  }
  if (tasks != nullptr) {
    closedir(tasks);
  }
  return others == 1 ? found : 0;
}

// Starts strace on `thread` with `arguments` and returns once it is
// attached (it says so on its standard error); its process id, or 0.
pid_t AttachStrace(pid_t thread, const std::vector<std::string> &arguments) {
  int messages[2];
  if (pipe(messages) != 0) {
    return 0;
  }
  pid_t strace = fork();
  if (strace == 0) {
    dup2(messages[1], 2);
    close(messages[0]);
    close(messages[1]);
    std::vector<std::string> words{"strace", "-p", std::to_string(thread)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &word : words) {
      argv.push_back(&word[0]);
    }
    argv.push_back(nullptr);
    execvp("strace", argv.data());
    _exit(127);
  }
  close(messages[1]);
  std::string said;
  char letter;
  while (said.find("attached") == std::string::npos && read(messages[0], &letter, 1) == 1) {
    said += letter;
  }
  close(messages[0]);
  if (said.find("attached") == std::string::npos) {
    std::fprintf(stderr, "strace did not attach: %s\n", said.c_str());
    return 0;
  }
  return strace;
}

// Tells whether closing asks to save; the program stays either way. The
// question is not one of the boxes printed.
bool StillModified(size_t *seen) {
  ChooseMenuItem("File", "Exit");
  BoxRecord question;
  bool asked = OpenMessageBox(&question) && question.text.rfind("Save current changes in ", 0) == 0;
  if (asked) {
    PressButton(IDCANCEL);
  }
  *seen = MessageBoxes().size();
  std::printf("modified: %d\n", asked ? 1 : 0);
  std::fflush(stdout);
  return asked;
}

int Save(const char *document, const std::vector<std::string> &straceArguments) {
  size_t seen = 0;
  if (!StartProgram(document)) {
    return 2;
  }
  PrintBoxesAndAnswer(&seen);
  std::string old = EditText();
  std::string head = NEW_TEXT_HEAD + std::string(NEW_TEXT_LENGTH - std::strlen(NEW_TEXT_HEAD), 'N');
  Paste(head);
  pid_t thread = ProgramThread();
  // strace is this process's child, not its parent: it must be let in.
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  pid_t strace = thread != 0 ? AttachStrace(thread, straceArguments) : 0;
  if (strace == 0) {
    return STRACE_NOT_ATTACHED;
  }
  ChooseMenuItem("File", "Save");
  kill(strace, SIGTERM);
  waitpid(strace, nullptr, 0);
  std::ifstream file(document, std::ios::binary);
  std::string onDisk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::printf("document: %s\n", onDisk == old ? "old" : onDisk == head + old ? "new" : "other");
  PrintBoxesAndAnswer(&seen);
  if (!StillModified(&seen)) {
    return 0;
  }
  // Saved again with nothing in the way, the document is written, and asks
  // nothing: only this program wrote the file since it was loaded.
  std::printf("again\n");
  ChooseMenuItem("File", "Save");
  PrintBoxesAndAnswer(&seen);
  StillModified(&seen);
  return 0;
}

int Load(const char *document, bool saveAfter) {
  size_t seen = 0;
  if (!StartProgram(document)) {
    return 2;
  }
  PrintBoxesAndAnswer(&seen);
  if (saveAfter) {
    ChooseMenuItem("File", "Save");
    PrintBoxesAndAnswer(&seen);
  }
  return 0;
}

int SaveSecond(const char *document) {
  size_t seen = 0;
  if (!StartProgram(document)) {
    return 2;
  }
  PrintBoxesAndAnswer(&seen);
  Paste("B-");
  std::printf("ready\n");
  std::fflush(stdout);
  char line[16];
  if (std::fgets(line, sizeof line, stdin) == nullptr) {
    return 2;
  }
  ChooseMenuItem("File", "Save");
  PrintBoxesAndAnswer(&seen);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 3 && std::strcmp(argv[1], "save") == 0) {
    return Save(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  }
  if (argc == 3 && (std::strcmp(argv[1], "load") == 0 || std::strcmp(argv[1], "reload") == 0)) {
    return Load(argv[2], std::strcmp(argv[1], "reload") == 0);
  }
  if (argc == 3 && std::strcmp(argv[1], "second") == 0) {
    return SaveSecond(argv[2]);
  }
  std::fprintf(stderr,
               "usage: save_under_strace save DOC STRACE-ARGUMENT... | load DOC | reload DOC | "
               "second DOC\n");
  return 2;
}
