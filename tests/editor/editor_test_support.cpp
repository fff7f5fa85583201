/*
 * Drives the editor as a user does, through menus, keys and clicks, and reads the result back from
 * the screen, the selection and the message boxes. SetUp makes a fresh folder that the path and
 * file helpers build on, StartWith writes a document there and starts the program on it, and
 * TearDown removes the folder. Failures are reported through gtest; a failed ASSERT leaves only
 * the helper it stands in, so the calling test runs on unless it checks for itself.
 */
#include "editor_test_support.h"

#include "commdlg.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

const char PRODUCT[] = "Decimon";
// Compared whole with the box's text, so the blank before the line break counts.
const char OUT_OF_MEMORY_TEXT[] = "Out of memory; quit Decimon \nand restart with smaller file.";

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteWholeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool PathExists(const std::string &path) {
  return std::filesystem::exists(path);
}

bool MountExt2Image(const std::string &image, const std::string &folder, std::string *why) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    *why = "no /dev/fuse here";
    return false;
  }
  std::string make = "mke2fs -q -F -t ext2 -m 0 " + image + " 1024 >/dev/null 2>&1";
  std::string mount =
      "fuse2fs " + image + " " + folder + " -o allow_other,hard_remove >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0 || std::system(mount.c_str()) != 0) {
    *why = "fuse2fs cannot mount an ext2 image here (needs root, fuse2fs and e2fsprogs)";
    return false;
  }
  // Done after mounting, so the mode lands on the root of the new file system and not on the
  // folder underneath it.
  chmod(folder.c_str(), 0755);
  // mke2fs puts lost+found into every new file system; the folder counts as ready only once that
  // is gone.
  return rmdir((folder + "/lost+found").c_str()) == 0;
}

void EditorTest::SetUp() {
  // A writable array, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/decimon-editor-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder_ = pattern;
  // The program's state folder is the test's own, made only when the
  // program makes it: what other runs left in the user's is never seen.
  ASSERT_EQ(setenv("XDG_STATE_HOME", PathOf("state").c_str(), 1), 0);
}

void EditorTest::TearDown() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string EditorTest::PathOf(const std::string &name) const {
  return folder_ + "/" + name;
}

std::string EditorTest::MakeFile(const std::string &name, const std::string &bytes) const {
  std::string path = PathOf(name);
  WriteWholeFile(path, bytes);
  return path;
}

void EditorTest::Start(const std::string &commandLine) {
  ASSERT_TRUE(StartProgram(commandLine)) << "the editor could not be started";
  ASSERT_FALSE(ProgramExited());
}

std::string EditorTest::StartWith(const std::string &bytes, const std::string &name) {
  std::string path = MakeFile(name, bytes);
  Start(path);
  return path;
}

// SetUp only names this folder; here it is made. mkdir fails on an existing folder, so call this
// once, before the program has made it.
std::string EditorTest::UseOwnStateDirectory() const {
  std::string state = PathOf("state");
  EXPECT_EQ(mkdir(state.c_str(), 0700), 0);
  EXPECT_EQ(setenv("XDG_STATE_HOME", state.c_str(), 1), 0);
  return state + "/decimon";
}

// Changes only the effective set of the calling thread. The permitted set stays, which is what
// lets a later call with true raise the bits again; a thread without them permitted gains nothing.
void OverridePermissions(bool allowed) {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) {
    return;
  }
  for (unsigned capability : {unsigned(CAP_DAC_OVERRIDE), unsigned(CAP_DAC_READ_SEARCH)}) {
    // Version 3 spreads the capabilities over two 32-bit words: number 2 is bit 2 of word 0,
    // number 33 would be bit 1 of word 1.
    __u32 bit = 1u << (capability % 32);
    __user_cap_data_struct &word = data[capability / 32];
    word.effective = allowed ? (word.effective | (bit & word.permitted)) : (word.effective & ~bit);
  }
  EXPECT_EQ(syscall(SYS_capset, &header, data), 0);
}

// Take MessageBoxes().size() before a step and pass it here: with 2 boxes before and 3 now, the
// result is the third alone.
std::vector<BoxRecord> BoxesSince(size_t from) {
  std::vector<BoxRecord> all = MessageBoxes();
  if (from >= all.size()) {
    return {};
  }
  return std::vector<BoxRecord>(all.begin() + long(from), all.end());
}

BoxRecord OnlyBoxSince(size_t from) {
  std::vector<BoxRecord> boxes = BoxesSince(from);
  EXPECT_EQ(boxes.size(), 1u);
  return boxes.empty() ? BoxRecord{} : boxes.back();
}

void PlaceCaret(int offset) {
  PressKey(KeyHome, ModControl);
  for (int i = 0; i < offset; ++i) {
    PressKey(KeyRight);
  }
}

// For 2 to 5, two plain Right presses place the caret and three with Shift extend the selection.
// An end at or before the start selects nothing.
void SelectRange(int start, int end) {
  PlaceCaret(start);
  for (int i = start; i < end; ++i) {
    PressKey(KeyRight, ModShift);
  }
}

void ExpectSelection(int start, int end) {
  int selectionStart = -1;
  int selectionEnd = -1;
  EditSelection(&selectionStart, &selectionEnd);
  EXPECT_EQ(selectionStart, start);
  EXPECT_EQ(selectionEnd, end);
}

void ExpectOpenBox(const std::string &text, UINT flags, HWND owner) {
  BoxRecord box;
  ASSERT_TRUE(OpenMessageBox(&box)) << "no box \"" << text << "\"";
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.caption, PRODUCT);
  EXPECT_EQ(box.flags, flags);
  EXPECT_EQ(box.owner, owner);
}

void AnswerOpenBox(int button) {
  BoxRecord box;
  ASSERT_TRUE(OpenMessageBox(&box)) << "no message box is open";
  ASSERT_TRUE(PressButton(button)) << "the box \"" << box.text << "\" has no such button";
}

void ChooseFileInDialog(const std::string &path) {
  ASSERT_TRUE(TypeIntoControl(FileNameField, path)) << "no file dialog is open";
  ASSERT_TRUE(PressButton(IDOK));
}

void CancelFileDialog() {
  ASSERT_TRUE(PressButton(IDCANCEL)) << "no file dialog is open";
}

bool ExitAsksToSave() {
  size_t boxes = MessageBoxes().size();
  ChooseMenuItem("File", "Exit");
  BoxRecord box;
  bool asked = OpenMessageBox(&box);
  if (asked) {
    // rfind from position 0 matches only at the start, which leaves the file name free.
    EXPECT_EQ(box.text.rfind("Save current changes in ", 0), 0u) << box.text;
    PressButton(IDNO);
  }
  EXPECT_TRUE(ProgramExited());
  // A second box, whatever it says, fails the test here.
  EXPECT_EQ(MessageBoxes().size(), boxes + (asked ? 1 : 0));
  return asked;
}

bool PopupState::Grayed(WORD id) const {
  for (const MenuItemState &item : items) {
    if (!item.separator && item.id == id) {
      return item.grayed;
    }
  }
  ADD_FAILURE() << "no menu item " << id;
  return false;
}

PopupState OpenedPopup(const std::string &popup) {
  PopupState state;
  state.items = OpenMenu(popup);
  CloseMenus();
  return state;
}

// Searches row by row from the top, so text wrapping over two rows is not found. x and y stay
// untouched on failure.
bool FindOnScreen(const std::string &text, int *x, int *y) {
  std::vector<std::string> lines = ScreenLines();
  for (size_t row = 0; row < lines.size(); ++row) {
    size_t at = lines[row].find(text);
    if (at == std::string::npos) {
      continue;
    }
    *x = CellOfByte(lines[row], at);
    *y = int(row);
    return true;
  }
  return false;
}

int CellOfByte(const std::string &row, size_t at) {
  // Count the cells in front of the byte, not the bytes: a cell's character
  // may take several.
  int cell = 0;
  for (size_t i = 0; i < at; ++i) {
    // UTF-8 continuation bytes look like 10xxxxxx and are skipped. With a two-byte character in
    // front, byte 2 is cell 1.
    cell += (static_cast<unsigned char>(row[i]) & 0xC0) != 0x80;
  }
  return cell;
}

PopupState ClickedPopup(const std::string &popup) {
  PopupState state;
  int x = 0;
  int y = 0;
  EXPECT_TRUE(FindOnScreen(popup, &x, &y)) << popup << " is not on the menu bar";
  ClickAt(x, y);
  EXPECT_TRUE(MenuOpen());
  // The click has already opened the popup, so its items are read without opening it again.
  state.items = MenuItems(popup);
  CloseMenus();
  return state;
}
