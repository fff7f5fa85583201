// The fault matrix of a save. For each kind of document, the system calls
// of one save are recorded under strace; then each call in turn is made to
// fail with EIO or ENOSPC, or to kill the program, and what is left is held
// to the promise that nothing is lost:
//  - the document holds its old text or its new one, whole; where the
//    program died writing it in place, a kept copy holding the old text is
//    named at the next load;
//  - every other file of ours that is left is complete and named to the user
//    (at once or at the next load), a named copy of the old text holding it,
//    or is a working file of no value that the next save removes;
//  - no file that the editor did not write is changed, removed or named;
//  - owner, group, mode (setuid, setgid and sticky bits too), links, ACL,
//    extended attributes and capability of the document are as before;
//  - every file is flushed before it takes a name, and the folder after;
//  - a failure is told, the document stays modified, and the next Save
//    writes it without asking whether another program changed it.
// Each run is save_under_strace in a process of its own, as the user the
// kind needs.
#include "editor_test_support.h"

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string OLD_TEXT = "OLD TEXT\n";
// What save_under_strace puts in front of the old text.
const std::string NEW_TEXT = "NEW-" + std::string(5996, 'N') + OLD_TEXT;

// The ordinary user who saves where a kind needs one (the test running as
// root), and the group shared with the file's owner.
constexpr uid_t SAVER_UID = 65534;
constexpr gid_t SAVER_GID = 65534;
constexpr gid_t SHARED_GID = 4242;

// Calls of the program's thread that are no part of the save: the harness
// handing the turn over, memory, and the pipe through which the sanitizers
// of the test build probe memory (the editor makes no pipe; calls on its
// ends are passed over too).
const std::set<std::string> NOT_THE_SAVE = {"futex",   "mmap", "munmap",    "mprotect",
                                            "madvise", "brk",  "getrandom", "pipe2"};

// The faults made at one call.
const char *const FAULTS[] = {"error=EIO", "error=ENOSPC", "signal=KILL"};

// The file's extended attributes (its ACL among them), name by name.
std::map<std::string, std::string> AttributesOf(const std::string &path) {
  std::map<std::string, std::string> attributes;
  std::string names(4096, '\0');
  ssize_t size = listxattr(path.c_str(), &names[0], names.size());
  for (size_t at = 0; size > 0 && at < size_t(size); at = names.find('\0', at) + 1) {
    std::string value(4096, '\0');
    ssize_t length = getxattr(path.c_str(), names.c_str() + at, &value[0], value.size());
    attributes[names.c_str() + at] = value.substr(0, size_t(length > 0 ? length : 0));
  }
  return attributes;
}

// strace is there and may trace a program here (a container may forbid it).
bool StraceRuns() {
  return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

// One call of the save: its name, its number among the calls of that name
// (as strace's "when" counts them), and strace's line of it.
struct Call {
  std::string name;
  int number;
  std::string line;
};

// What save_under_strace ends with when strace could not attach to it.
constexpr int STRACE_NOT_ATTACHED = 3;

// One case's folders: the document's, the state directory of the user who
// saves, and one for strace's record.
struct Layout {
  std::string base;
  std::string docs;
  std::string document;              // the name the editor is started with
  std::string text;                  // the file that holds its text (a link's target)
  std::vector<std::string> folders;  // where files of ours may be left
  std::set<std::string> fixtures;    // what the kind itself put there: the user's files
  std::string state;
  std::string record;
  bool asSaver = false;  // run as SAVER_UID (root gives its rights up)
  std::string groups;    // the saver's groups besides its own
  bool mounted = false;
};

void PlaceDocument(Layout &layout) {
  layout.document = layout.docs + "/doc.txt";
  layout.text = layout.document;
  WriteWholeFile(layout.document, OLD_TEXT);
  chmod(layout.document.c_str(), 0644);
}

// The document on a file system without nameless files.
bool PlaceOnExt2Image(Layout &layout, std::string *why) {
  if (!MountExt2Image(layout.base + "/ext2.img", layout.docs, why)) {
    return false;
  }
  layout.mounted = true;
  PlaceDocument(layout);
  return true;
}

struct DocumentKind {
  const char *name;
  // Lays the document out; false (the reason in `why`) where this system
  // does not allow it.
  std::function<bool(Layout &, std::string *why)> make;
};

std::ostream &operator<<(std::ostream &out, const DocumentKind &kind) {
  return out << kind.name;
}

// One row a kind of document that takes its own way through the save: a
// new file renamed over it; in place for a second hard link, a folder the
// user cannot write and a file whose owner the user cannot give a new file;
// a link's target; a file with an ACL and an extended attribute, which the
// new file must carry; one of another group with its special mode bits; the
// user's files and another user's draft beside it under names like ours; a
// folder whose default ACL the new file must not take; a file with a
// capability, which the kernel clears at a write; a file system without
// nameless files (an ext2 image under fuse2fs), plain and hard-linked; a
// disk with room for little more than the new text.
const DocumentKind KINDS[] = {
    {"Plain",
     [](Layout &l, std::string *) {
       PlaceDocument(l);
       return true;
     }},
    {"HardLink",
     [](Layout &l, std::string *) {
       PlaceDocument(l);
       std::string other = l.docs + "/other-name.txt";
       l.fixtures.insert(other);
       return link(l.document.c_str(), other.c_str()) == 0;
     }},
    {"ReadOnlyFolder",
     [](Layout &l, std::string *) {
       PlaceDocument(l);
       l.asSaver = geteuid() == 0;
       if (l.asSaver && chown(l.document.c_str(), SAVER_UID, SAVER_GID) != 0) {
         return false;
       }
       return chmod(l.docs.c_str(), 0555) == 0;
     }},
    {"Symlink",
     [](Layout &l, std::string *) {
       std::string target = l.base + "/target";
       mkdir(target.c_str(), 0755);
       l.folders.push_back(target);
       l.text = target + "/doc.txt";
       WriteWholeFile(l.text, OLD_TEXT);
       l.document = l.docs + "/doc.txt";
       return symlink(l.text.c_str(), l.document.c_str()) == 0;
     }},
    {"SharedGroupFile",
     [](Layout &l, std::string *why) {
       if (geteuid() != 0) {
         *why = "only root can make a root:GROUP 0660 file for another user to save";
         return false;
       }
       PlaceDocument(l);
       l.asSaver = true;
       l.groups = std::to_string(SHARED_GID);
       return chown(l.document.c_str(), 0, SHARED_GID) == 0 &&
              chmod(l.document.c_str(), 0660) == 0 && chmod(l.docs.c_str(), 0777) == 0;
     }},
    {"AclAndAttribute",
     [](Layout &l, std::string *why) {
       PlaceDocument(l);
       if (std::system(
               ("setfacl -m u:" + std::to_string(SAVER_UID) + ":r " + l.document + " 2>/dev/null")
                   .c_str()) != 0) {
         *why = "setfacl cannot give the file an ACL here (the test dependencies bring it)";
         return false;
       }
       if (setxattr(l.document.c_str(), "user.decimon", "kept", 4, 0) != 0) {
         *why = std::string("no extended attributes here: ") + std::strerror(errno);
         return false;
       }
       return true;
     }},
    {"OtherGroupAndSpecialBits",
     [](Layout &l, std::string *why) {
       if (geteuid() != 0) {
         *why = "only root can give a file to another group with its setuid bit";
         return false;
       }
       PlaceDocument(l);
       return chown(l.document.c_str(), 0, SHARED_GID) == 0 &&
              chmod(l.document.c_str(), 07664) == 0;
     }},
    {"UsersFilesBeside",
     [](Layout &l, std::string *why) {
       PlaceDocument(l);
       // Names like a draft's: the user's own, and another user's draft.
       for (const char *name : {".doc.txt.backup", ".doc.txt.Ab12Cd",
                                ".doc.txt.decimon-draft-Ab12Cd-15", "doc.txt.before-save.old"}) {
         std::string path = l.docs + "/" + name;
         WriteWholeFile(path, OLD_TEXT);
         l.fixtures.insert(path);
       }
       if (geteuid() != 0) {
         *why = "only root can leave another user's draft";
         return false;
       }
       std::string foreign = l.docs + "/.doc.txt.decimon-draft-Fo12Cd-9";
       WriteWholeFile(foreign, OLD_TEXT);
       l.fixtures.insert(foreign);
       return chown(foreign.c_str(), SAVER_UID, SAVER_GID) == 0;
     }},
    {"FolderWithDefaultAcl",
     [](Layout &l, std::string *why) {
       PlaceDocument(l);
       chmod(l.document.c_str(), 0640);
       std::string command =
           "setfacl -d -m u:" + std::to_string(SAVER_UID) + ":rwx " + l.docs + " 2>/dev/null";
       if (std::system(command.c_str()) != 0) {
         *why =
             "setfacl cannot give the folder a default ACL here (the test dependencies bring it)";
         return false;
       }
       return true;
     }},
    {"Capability",
     [](Layout &l, std::string *why) {
       PlaceDocument(l);
       // cap_net_raw, effective and permitted (revision 2 of the format).
       const unsigned char capability[20] = {0x01, 0x00, 0x00, 0x02, 0x00, 0x20};
       if (setxattr(l.document.c_str(), "security.capability", capability, sizeof capability, 0) !=
           0) {
         *why = std::string("no capability can be set here (needs root): ") + std::strerror(errno);
         return false;
       }
       return true;
     }},
    {"NoNamelessFiles", PlaceOnExt2Image},
    {"NoNamelessFilesHardLink",
     [](Layout &l, std::string *why) {
       if (!PlaceOnExt2Image(l, why)) {
         return false;
       }
       std::string other = l.docs + "/other-name.txt";
       l.fixtures.insert(other);
       return link(l.document.c_str(), other.c_str()) == 0;
     }},
    {"NearlyFullTmpfs",
     [](Layout &l, std::string *why) {
       if (mount("tmpfs", l.docs.c_str(), "tmpfs", 0, "size=65536,mode=0755") != 0) {
         *why = std::string("no tmpfs can be mounted here (needs root): ") + std::strerror(errno);
         return false;
       }
       l.mounted = true;
       PlaceDocument(l);
       // Three pages stay free: room for the new text's two, not for more.
       std::string filler = l.docs + "/filler";
       l.fixtures.insert(filler);
       WriteWholeFile(filler, std::string(12 * 4096, 'f'));
       return true;
     }},
};

// A working file: of no value, never named, removed by the next save.
bool IsWorkingFile(const std::string &path) {
  return path.find(".decimon-partial-") != std::string::npos;
}

// What one run of save_under_strace printed, and how it ended.
struct ProgramRun {
  int status = 0;
  std::vector<std::string> boxes;       // every box of the run
  std::vector<std::string> saveBoxes;   // the boxes of the save under strace
  std::vector<std::string> againBoxes;  // those of the save after it
  std::vector<std::string> loadBoxes;   // those of a load after the run
  std::string document;                 // what the file held after the first save
  std::vector<int> modified;            // after the first save, and after the second
  bool Killed() const { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
};

// True when the box names `path` after `what`.
bool Names(const std::string &box, const std::string &what, const std::string &path) {
  return box.find(what + path) != std::string::npos;
}

// The box of a failed save: "Could not write file PATH: REASON".
std::string CouldNotWrite(const std::string &path, const std::string &reason) {
  return "Could not write file " + path + ": " + reason;
}

// What follows the reason when the old text could not be put back.
const char DAMAGED_TOLD[] = ". The file is damaged; its old contents are kept in ";

class SaveFaultsTest : public ::testing::TestWithParam<DocumentKind> {
 protected:
  void TearDown() override {
    if (layout_.base.empty()) {
      return;
    }
    chmod(layout_.docs.c_str(), 0755);
    if (layout_.mounted) {
      umount2(layout_.docs.c_str(), MNT_DETACH);
    }
    std::error_code ignored;
    std::filesystem::remove_all(layout_.base, ignored);
  }

  // A fresh layout of the kind; false (the test skipped) where it cannot be
  // made here.
  bool Prepare(const DocumentKind &kind, std::string *why) {
    TearDown();
    layout_ = Layout{};
    fixtureBytes_.clear();
    char pattern[] = "/tmp/decimon-faults-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      *why = std::strerror(errno);
      return false;
    }
    layout_.base = pattern;
    chmod(layout_.base.c_str(), 0755);
    layout_.docs = layout_.base + "/docs";
    layout_.state = layout_.base + "/state";
    layout_.record = layout_.base + "/record";
    for (const std::string &folder : {layout_.docs, layout_.state, layout_.record}) {
      mkdir(folder.c_str(), 0755);
    }
    layout_.folders = {layout_.docs, layout_.state + "/decimon"};
    if (!kind.make(layout_, why)) {
      if (why->empty()) {
        *why = std::strerror(errno);
      }
      return false;
    }
    for (const std::string &fixture : layout_.fixtures) {
      fixtureBytes_[fixture] = ReadWholeFile(fixture);
    }
    if (layout_.asSaver) {
      for (const std::string &folder : {layout_.state, layout_.record}) {
        EXPECT_EQ(chown(folder.c_str(), SAVER_UID, SAVER_GID), 0);
      }
    }
    return true;
  }

  // Starts save_under_strace with `arguments` as the kind's user; its
  // standard output is read from `*output`, its input, where `input` is
  // given, written to `*input`.
  pid_t Launch(const std::vector<std::string> &arguments, int *output, int *input = nullptr) const {
    std::vector<std::string> words;
    if (layout_.asSaver) {
      words = {"setpriv", "--reuid=" + std::to_string(SAVER_UID),
               "--regid=" + std::to_string(SAVER_GID)};
      words.push_back(layout_.groups.empty() ? "--clear-groups" : "--groups=" + layout_.groups);
      words.push_back("--");
    }
    words.push_back(SAVE_UNDER_STRACE);
    words.insert(words.end(), arguments.begin(), arguments.end());
    int out[2];
    int in[2] = {-1, -1};
    EXPECT_EQ(pipe(out), 0);
    if (input != nullptr) {
      EXPECT_EQ(pipe(in), 0);
    }
    pid_t child = fork();
    if (child == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      if (input != nullptr) {
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
      }
      setenv("XDG_STATE_HOME", layout_.state.c_str(), 1);
      setenv("HOME", layout_.state.c_str(), 1);
      // The leak check at exit cannot run where strace has been attached.
      std::string sanitizer = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
      setenv("ASAN_OPTIONS",
             (sanitizer + (sanitizer.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
      std::vector<char *> argv;
      for (std::string &word : words) {
        argv.push_back(&word[0]);
      }
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    *output = out[0];
    if (input != nullptr) {
      close(in[0]);
      *input = in[1];
    }
    return child;
  }

  // Reads what the program prints to its end and waits for it.
  static ProgramRun Finish(pid_t child, int output, const std::string &printedBefore = "") {
    std::string printed = printedBefore;
    char block[4096];
    for (ssize_t got; (got = read(output, block, sizeof block)) > 0;) {
      printed.append(block, size_t(got));
    }
    close(output);
    ProgramRun run;
    waitpid(child, &run.status, 0);
    std::istringstream lines(printed);
    bool again = false;
    for (std::string line; std::getline(lines, line);) {
      if (line == "again") {
        again = true;
      } else if (line.rfind("box: ", 0) == 0) {
        run.boxes.push_back(line.substr(5));
        (again ? run.againBoxes : run.saveBoxes).push_back(line.substr(5));
      } else if (line.rfind("document: ", 0) == 0) {
        run.document = line.substr(10);
      } else if (line.rfind("modified: ", 0) == 0) {
        run.modified.push_back(std::atoi(line.c_str() + 10));
      }
    }
    return run;
  }

  // Runs save_under_strace with `arguments` as the kind's user.
  ProgramRun RunProgram(const std::vector<std::string> &arguments) const {
    int output = -1;
    pid_t child = Launch(arguments, &output);
    return Finish(child, output);
  }

  // The save's calls from strace's record, each as strace's "when" counts
  // it: the name and its number among the calls of that name. False when
  // strace cannot attach to the program here.
  bool RecordCalls(std::vector<Call> *calls) const {
    std::string record = layout_.record + "/save";
    ProgramRun run = RunProgram({"save", layout_.document, "-o", record});
    if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == STRACE_NOT_ATTACHED) {
      return false;
    }
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
        << "the recorded save did not run";
    std::map<std::string, int> counts;
    std::set<int> pipeEnds;
    std::istringstream lines(ReadWholeFile(record));
    for (std::string line; std::getline(lines, line);) {
      size_t open = line.find('(');
      if (line.empty() || !std::islower(static_cast<unsigned char>(line[0])) ||
          open == std::string::npos) {
        continue;
      }
      std::string name = line.substr(0, open);
      int number = ++counts[name];
      int descriptor = std::atoi(line.c_str() + open + 1);
      if (name == "pipe2") {
        int ends[2] = {-1, -1};
        std::sscanf(line.c_str() + open + 1, "[%d, %d]", &ends[0], &ends[1]);
        pipeEnds.insert(ends, ends + 2);
      } else if (pipeEnds.count(descriptor) != 0) {
        if (name == "close") {
          pipeEnds.erase(descriptor);
        }
        continue;
      }
      if (NOT_THE_SAVE.count(name) == 0) {
        calls->push_back(Call{name, number, line});
      }
    }
    return true;
  }

  // The files of ours left in the folders where they may be.
  std::vector<std::string> LeftFiles() const {
    std::vector<std::string> left;
    for (const std::string &folder : layout_.folders) {
      DIR *listing = opendir(folder.c_str());
      while (const dirent *entry = listing != nullptr ? readdir(listing) : nullptr) {
        std::string path = folder + "/" + entry->d_name;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 &&
            path != layout_.document && path != layout_.text && layout_.fixtures.count(path) == 0) {
          left.push_back(path);
        }
      }
      if (listing != nullptr) {
        closedir(listing);
      }
    }
    return left;
  }

  // Holds the case's outcome to the promise; `before` is the document's
  // status before the save.
  void ExpectNothingLost(const ProgramRun &run, const std::map<std::string, std::string> &left,
                         const struct stat &before,
                         const std::map<std::string, std::string> &attributes) const {
    std::vector<std::string> told = run.boxes;
    told.insert(told.end(), run.loadBoxes.begin(), run.loadBoxes.end());
    const std::string oldKept = "old contents are kept in ";
    const std::string newKept = "new contents are kept in ";
    struct stat text {};
    EXPECT_EQ(stat(layout_.text.c_str(), &text), 0);
    for (const auto &[fixture, bytes] : fixtureBytes_) {
      struct stat status {};
      if (stat(fixture.c_str(), &status) == 0 && status.st_ino == text.st_ino) {
        continue;  // another name of the document itself
      }
      EXPECT_EQ(ReadWholeFile(fixture), bytes)
          << fixture << ", a file the editor did not write, changed";
      for (const std::string &box : told) {
        EXPECT_EQ(box.find(fixture), std::string::npos)
            << "a file the editor did not write is named: " << box;
      }
    }
    for (const auto &[path, bytes] : left) {
      if (IsWorkingFile(path)) {
        EXPECT_FALSE(PathExists(path))
            << path << ", a working file, is not removed by the next save";
        continue;
      }
      EXPECT_FALSE(bytes.empty()) << path << " is empty";
      bool namedOld = false;
      bool namedNew = false;
      for (const std::string &box : told) {
        namedOld = namedOld || Names(box, oldKept, path);
        namedNew = namedNew || Names(box, newKept, path);
      }
      EXPECT_TRUE(namedOld || namedNew) << path << " is left and never told of";
      EXPECT_TRUE(!namedNew || bytes == NEW_TEXT)
          << path << " is named as the new text but holds other bytes";
      EXPECT_TRUE(!namedOld || bytes == OLD_TEXT)
          << path << " is named as the old text but holds other bytes";
    }
    struct stat after {};
    EXPECT_EQ(stat(layout_.text.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(AttributesOf(layout_.text), attributes)
        << "the extended attributes or the ACL are lost";
    struct stat name {};
    EXPECT_EQ(lstat(layout_.document.c_str(), &name), 0);
    EXPECT_EQ(S_ISLNK(name.st_mode), layout_.text != layout_.document) << "a link stays a link";
  }

  // Saves with strace making the `injections` and holds what is left to
  // the promise; the run, with the boxes of a load after it where one was
  // needed to tell what is left.
  ProgramRun SaveHeldToThePromise(const std::vector<std::string> &injections) const {
    struct stat before {};
    EXPECT_EQ(stat(layout_.text.c_str(), &before), 0);
    std::map<std::string, std::string> attributes = AttributesOf(layout_.text);
    std::vector<std::string> arguments{"save", layout_.document, "-o", "/dev/null"};
    for (const std::string &injection : injections) {
      arguments.push_back("-e");
      arguments.push_back("inject=" + injection);
    }
    ProgramRun run = RunProgram(arguments);
    std::string now = ReadWholeFile(layout_.text);
    bool whole = now == OLD_TEXT || now == NEW_TEXT;
    std::map<std::string, std::string> left;
    for (const std::string &path : LeftFiles()) {
      left[path] = ReadWholeFile(path);
    }
    // What is left is told at the next load, and the save after it leaves
    // no working file.
    if (run.Killed() || !left.empty()) {
      run.loadBoxes = RunProgram({"reload", layout_.document}).boxes;
    }
    ExpectNothingLost(run, left, before, attributes);
    if (run.Killed()) {
      // Only a death while the text is written in place cuts or mixes it;
      // its old text is then in a kept copy the load names.
      bool keptNamed = false;
      for (const std::string &box : run.loadBoxes) {
        keptNamed = keptNamed || box.find("Its old contents are kept in ") != std::string::npos;
      }
      EXPECT_TRUE(whole || keptNamed)
          << "the document is damaged and no copy of its old text is named";
      return run;
    }
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "the program did not run";
    if (run.modified.empty()) {
      ADD_FAILURE() << "the program did not tell whether the document is modified";
      return run;
    }
    if (run.saveBoxes.empty()) {
      EXPECT_EQ(run.document, "new") << "a save that said nothing did not write the text";
      EXPECT_EQ(run.modified[0], 0);
      return run;
    }
    // A failure is told at once, with where the old text is when the
    // document was left damaged; the next Save writes it without a question.
    // The box names the document and gives the system's reason.
    const std::string &box = run.saveBoxes[0];
    std::string failed = CouldNotWrite(layout_.document, "");
    EXPECT_TRUE(box.rfind(failed, 0) == 0 && box.size() > failed.size()) << box;
    bool damageTold = box.find(DAMAGED_TOLD) != std::string::npos;
    EXPECT_TRUE(run.document != "other" || damageTold) << "the document was damaged without a word";
    EXPECT_EQ(run.modified[0], 1) << "the document is no longer marked modified after a failure";
    EXPECT_TRUE(run.againBoxes.empty()) << "the next Save said: " << run.againBoxes[0];
    EXPECT_TRUE(ReadWholeFile(layout_.text) == NEW_TEXT) << "the next Save did not write the text";
    EXPECT_EQ(run.modified.size(), 2u);
    EXPECT_EQ(run.modified.back(), 0);
    return run;
  }

  Layout layout_;
  std::map<std::string, std::string> fixtureBytes_;
};

// Every file is flushed after its last write before it takes a name (a
// link or a rename), and the folder is flushed after the last name given.
void ExpectFlushedBeforeNamed(const std::vector<Call> &calls) {
  const std::set<std::string> writes = {"write", "pwrite64", "ftruncate"};
  const std::set<std::string> names = {"rename", "renameat", "renameat2", "link", "linkat"};
  bool written = false;
  bool named = false;
  for (const Call &call : calls) {
    if (writes.count(call.name) != 0) {
      written = true;
    } else if (call.name == "fsync") {
      written = false;
      named = false;
    } else if (names.count(call.name) != 0 && call.line.find(" = 0") != std::string::npos) {
      EXPECT_FALSE(written) << "named before it was flushed: " << call.line;
      named = true;
    }
  }
  EXPECT_FALSE(written) << "the last write is never flushed";
  EXPECT_FALSE(named) << "the folder is not flushed after the last name was given";
}

// The flush of the folder after the new file took the document's name;
// empty where the save gives it none (in place).
const Call *FolderFlushAfterRename(const std::vector<Call> &calls, const std::string &text) {
  bool renamed = false;
  for (const Call &call : calls) {
    renamed = renamed ||
              (call.name == "rename" && call.line.find(", \"" + text + "\")") != std::string::npos);
    if (renamed && call.name == "fsync") {
      return &call;
    }
  }
  return nullptr;
}

}  // namespace

TEST_P(SaveFaultsTest, NoFaultAtOneSystemCallOfTheSaveLosesTheDocument) {
  if (!StraceRuns()) {
    GTEST_SKIP()
        << "strace is not installed or may not trace here (the test dependencies bring it)";
  }
  std::string why;
  if (!Prepare(GetParam(), &why)) {
    GTEST_SKIP() << "cannot make this kind of document here: " << why;
  }
  std::vector<Call> calls;
  if (!RecordCalls(&calls)) {
    GTEST_SKIP() << "strace cannot attach to a running program here (ptrace is refused)";
  }
  ASSERT_FALSE(calls.empty()) << "strace recorded no call of the save";
  ExpectFlushedBeforeNamed(calls);
  const Call *folderFlush = FolderFlushAfterRename(calls, layout_.text);
  for (const Call &call : calls) {
    for (const char *fault : FAULTS) {
      std::string injection = call.name + ":" + fault + ":when=" + std::to_string(call.number);
      SCOPED_TRACE(injection);
      ASSERT_TRUE(Prepare(GetParam(), &why)) << why;
      ProgramRun run = SaveHeldToThePromise({injection});
      // The new name may not hold until the folder is flushed: a save whose
      // flush failed is no success.
      if (&call == folderFlush && std::strncmp(fault, "error=", 6) == 0) {
        EXPECT_FALSE(run.saveBoxes.empty()) << "a failed flush of the folder was not told";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SaveFaultsTest, ::testing::ValuesIn(KINDS),
                         [](const auto &row) { return std::string(row.param.name); });

// ------------------------------------------- faults at more than one call

namespace {

// A fault at the save's `nth` call of that name (and, with `andLater`, at
// every later one).
struct Fault {
  const char *call;
  int nth;
  const char *fault;
  bool andLater;
};

struct CombinedFaults {
  const char *name;
  const DocumentKind &kind;
  std::vector<Fault> faults;
  // The reason the user is told at once (none: the save is killed), and
  // whether the document is told damaged; its state after the save.
  std::string reason;
  bool damaged;
  std::string document;
};

class CombinedFaultsTest : public SaveFaultsTest {};

// The first open refused (an I/O error, or a lock held for a moment) sends
// the save through _lcreat, which must empty nothing before the new text is
// safe; in place, a write that fails and a putting back that fails too are
// told at once, with the copy of the old text; where no copy of the old
// text can be kept (its flushes beside the document and in the state
// folder fail), nothing is written in place (a death there would leave the old
// text nowhere).
const CombinedFaults COMBINED[] = {
    // clang-format off
    {"FirstOpenRefusedThenDiskFull", KINDS[0],
     {{"openat", 1, "error=EIO", false}, {"write", 1, "error=ENOSPC", false}}, "No space left on device", false,
     "old"},
    {"FirstOpenRefusedThenKilled", KINDS[0],
     {{"openat", 1, "error=EIO", false}, {"write", 1, "signal=KILL", false}}, "", false, ""},
    {"InPlaceWriteAndPuttingBackFail", KINDS[1], {{"pwrite64", 2, "error=EIO", true}}, "Input/output error", true,
     "other"},
    {"NoCopyOfTheOldTextThenKilledInPlace", KINDS[1],
     {{"fsync", 1, "error=EIO", true}, {"pwrite64", 2, "signal=KILL", false}}, "Input/output error", false, "old"},
    // clang-format on
};

// strace's injection of `fault`, numbered as strace counts the calls of
// the recorded save; empty when the save makes no such call.
std::string Injection(const Fault &fault, const std::vector<Call> &calls) {
  int seen = 0;
  for (const Call &call : calls) {
    if (call.name == fault.call && ++seen == fault.nth) {
      return call.name + ":" + fault.fault + ":when=" + std::to_string(call.number) +
             (fault.andLater ? "+" : "");
    }
  }
  return "";
}

}  // namespace

TEST_F(CombinedFaultsTest, FaultsAtSeveralCallsLoseNothingEither) {
  if (!StraceRuns()) {
    GTEST_SKIP()
        << "strace is not installed or may not trace here (the test dependencies bring it)";
  }
  for (const CombinedFaults &row : COMBINED) {
    SCOPED_TRACE(row.name);
    std::string why;
    std::vector<Call> calls;
    ASSERT_TRUE(Prepare(row.kind, &why)) << why;
    if (!RecordCalls(&calls)) {
      GTEST_SKIP() << "strace cannot attach to a running program here (ptrace is refused)";
    }
    std::vector<std::string> injections;
    for (const Fault &fault : row.faults) {
      injections.push_back(Injection(fault, calls));
      ASSERT_FALSE(injections.back().empty())
          << "the save makes no call " << fault.call << " " << fault.nth;
    }
    ASSERT_TRUE(Prepare(row.kind, &why)) << why;
    ProgramRun run = SaveHeldToThePromise(injections);
    if (row.reason.empty()) {
      EXPECT_TRUE(run.Killed());
      EXPECT_TRUE(ReadWholeFile(layout_.text) == OLD_TEXT) << "the document lost its old text";
      continue;
    }
    ASSERT_FALSE(run.saveBoxes.empty());
    std::string told = CouldNotWrite(layout_.document, row.reason);
    if (!row.damaged) {
      EXPECT_EQ(run.saveBoxes[0], told);
    } else {
      told += DAMAGED_TOLD;
      EXPECT_EQ(run.saveBoxes[0].substr(0, told.size()), told);
      std::string copy = run.saveBoxes[0].substr(std::min(told.size(), run.saveBoxes[0].size()));
      EXPECT_EQ(ReadWholeFile(copy), OLD_TEXT) << "the box names " << copy;
    }
    EXPECT_EQ(run.document, row.document);
  }
}

// ---------------------------------------------- two editors on one file

namespace {

class TwoEditorsTest : public SaveFaultsTest {};

// The kinds where the two editors' saves meet: by renaming, with and
// without nameless files.
const char *const TWO_EDITOR_KINDS[] = {"Plain", "NoNamelessFiles"};

const DocumentKind &KindNamed(const std::string &name) {
  for (const DocumentKind &kind : KINDS) {
    if (name == kind.name) {
      return kind;
    }
  }
  return KINDS[0];
}

}  // namespace

// Editor B has the file open when editor A saves it and is killed at one
// call of its save; then B saves. Whatever complete text A left is told by
// B's save and kept, never removed without a word; B's text is saved.
TEST_F(TwoEditorsTest, AKilledSaveLeavesItsTextToTheOtherEditorsSave) {
  if (!StraceRuns()) {
    GTEST_SKIP()
        << "strace is not installed or may not trace here (the test dependencies bring it)";
  }
  for (const char *kindName : TWO_EDITOR_KINDS) {
    SCOPED_TRACE(kindName);
    const DocumentKind &kind = KindNamed(kindName);
    std::string why;
    std::vector<Call> calls;
    if (!Prepare(kind, &why)) {
      std::printf("[  SKIPPED ] %s: %s\n", kindName, why.c_str());
      continue;
    }
    if (!RecordCalls(&calls)) {
      GTEST_SKIP() << "strace cannot attach to a running program here (ptrace is refused)";
    }
    for (const Call &call : calls) {
      std::string injection = call.name + ":signal=KILL:when=" + std::to_string(call.number);
      SCOPED_TRACE(injection);
      ASSERT_TRUE(Prepare(kind, &why)) << why;
      int output = -1;
      int input = -1;
      pid_t second = Launch({"second", layout_.document}, &output, &input);
      std::string printed;
      char letter;
      while (printed.find("ready\n") == std::string::npos && read(output, &letter, 1) == 1) {
        printed += letter;
      }
      RunProgram({"save", layout_.document, "-o", "/dev/null", "-e", "inject=" + injection});
      std::map<std::string, std::string> left;
      for (const std::string &path : LeftFiles()) {
        if (!IsWorkingFile(path)) {
          left[path] = ReadWholeFile(path);
        }
      }
      EXPECT_EQ(write(input, "\n", 1), 1);
      close(input);
      ProgramRun run = Finish(second, output, printed);
      EXPECT_EQ(ReadWholeFile(layout_.text), "B-" + OLD_TEXT)
          << "the second editor's save did not write its text";
      for (const auto &[path, bytes] : left) {
        bool told = false;
        for (const std::string &box : run.boxes) {
          told = told || Names(box, "new contents are kept in ", path);
        }
        EXPECT_TRUE(told) << path
                          << ", left by the killed save, is not told of by the other's save";
        EXPECT_EQ(ReadWholeFile(path), bytes)
            << path << " is removed or changed by the other's save";
        EXPECT_EQ(bytes, NEW_TEXT) << path << " is not the killed save's whole text";
      }
    }
  }
}
