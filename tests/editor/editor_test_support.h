// What the editor's tests share: a fixture that gives each test a folder of
// its own and starts DECM_W through the headless front end, and the few
// steps a user takes again and again (placing the caret, answering boxes).
#pragma once

#include "editor.h"
#include "headless.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The texts of the program's boxes, as the user sees them.
extern const char PRODUCT[];
extern const char OUT_OF_MEMORY_TEXT[];

constexpr UINT WARNING_FLAGS = MB_OK | MB_ICONEXCLAMATION;         // 0x30
constexpr UINT STOP_FLAGS = MB_OK | MB_ICONSTOP;                   // 0x10
constexpr UINT QUESTION_FLAGS = MB_YESNOCANCEL | MB_ICONQUESTION;  // 0x23

std::string ReadWholeFile(const std::string &path);
void WriteWholeFile(const std::string &path, const std::string &bytes);
bool PathExists(const std::string &path);
// Mounts a small ext2 image made at `image` on `folder` with fuse2fs, which
// has no nameless files (O_TMPFILE), leaving the folder empty; false, with
// the reason, where it cannot be had (no /dev/fuse, not root).
bool MountExt2Image(const std::string &image, const std::string &folder, std::string *why);

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  // A path inside the test's own folder.
  std::string PathOf(const std::string &name) const;
  // Writes `bytes` to the test folder and returns the file's path.
  std::string MakeFile(const std::string &name, const std::string &bytes) const;

  // Starts the editor with this command line; the test fails when it cannot.
  void Start(const std::string &commandLine = "");
  // Starts the editor on a new file holding `bytes` and returns its path.
  std::string StartWith(const std::string &bytes, const std::string &name = "doc.txt");
  // Points XDG_STATE_HOME at a folder of the test's own; returns where the
  // program keeps its files in it.
  std::string UseOwnStateDirectory() const;

  std::string folder_;
};

// Root may write into any folder. A test that needs a folder its program
// cannot write gives that right up (false) before it starts the program,
// whose thread keeps what the test's thread had then, and takes it back
// (true) before it cleans up.
void OverridePermissions(bool allowed);

// Boxes shown since `from` (an index into MessageBoxes()).
std::vector<BoxRecord> BoxesSince(size_t from);
// The one box shown since `from`; the test fails unless exactly one was.
BoxRecord OnlyBoxSince(size_t from);

// Caret and selection, placed with the keyboard as a user does.
void PlaceCaret(int offset);
void SelectRange(int start, int end);
void ExpectSelection(int start, int end);

// In the open file dialog: types the name and presses OK, or cancels.
void ChooseFileInDialog(const std::string &path);
void CancelFileDialog();

// Chooses File > Exit and says whether the program asked to save first (the
// question is answered No, so the program ends either way).
bool ExitAsksToSave();

// Checks the open message box: its text, the caption "Decimon", its flags
// and its owner.
void ExpectOpenBox(const std::string &text, UINT flags, HWND owner);

// Presses the button of the open message box; fails the test when none is
// open.
void AnswerOpenBox(int button);

// The Edit popup's items by identifier, read after opening it (as the
// program grays them when it opens) and closing it again.
struct PopupState {
  std::vector<MenuItemState> items;
  bool Grayed(WORD id) const;
};
PopupState OpenedPopup(const std::string &popup);
// The same, the popup opened by a click on the menu bar (while a modeless
// dialog has the keyboard).
PopupState ClickedPopup(const std::string &popup);

// The screen cell where `text` is shown first; false when it is not shown.
bool FindOnScreen(const std::string &text, int *x, int *y);
// The cell of a screen row (as ScreenLines gives it, UTF-8) where its byte
// `at` stands.
int CellOfByte(const std::string &row, size_t at);
