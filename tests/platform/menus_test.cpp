// Menus and accelerators as the user meets them: popups opened by the
// keyboard and the mouse, WM_INITMENUPOPUP before a popup shows, grayed
// items, and accelerators against grayed items and a modeless dialog.
#include <gtest/gtest.h>

#include "headless.h"
#include "test_program.h"

namespace {

class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartProgram("")); }
};

TEST_F(MenusTest, OpeningAPopupSendsInitMenuPopupWithItsPosition) {
  struct Case {
    const char *popup;
    WORD position;
  } cases[] = {{"File", 0}, {"Edit", 1}, {"Search", 2}, {"Help", 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.popup);
    size_t before = MainMessages(WM_INITMENUPOPUP).size();
    OpenMenu(c.popup);
    EXPECT_TRUE(MenuOpen());
    std::vector<LoggedMessage> sent = MainMessages(WM_INITMENUPOPUP);
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(LOWORD(sent.back().lParam), c.position);
    EXPECT_EQ(HIWORD(sent.back().lParam), 0);
    EXPECT_EQ(sent.back().wParam, GetSubMenu(GetMenu(MainWindow()), c.position));
    CloseMenus();
    EXPECT_FALSE(MenuOpen());
  }
}

TEST_F(MenusTest, ChoosingAnItemSendsItsCommandAndAGrayedItemSendsNothing) {
  Program.grayed = {CMD_CUT};
  TypeText("abc");  // Cut stays grayed even with a selection
  MenuChoice choice = ChooseMenuItem("Edit", "Select All");
  EXPECT_TRUE(choice.found);
  EXPECT_FALSE(choice.grayed);
  int start, end;
  EditSelection(&start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 3);

  size_t commands = CommandsReceived().size();
  choice = ChooseMenuItem("Edit", "Cut");
  EXPECT_TRUE(choice.found);
  EXPECT_TRUE(choice.grayed);
  EXPECT_FALSE(MenuOpen());
  EXPECT_EQ(CommandsReceived().size(), commands);
  EXPECT_EQ(EditText(), "abc");

  EXPECT_FALSE(ChooseMenuItem("Edit", "No Such Item").found);
  EXPECT_FALSE(ChooseMenuItem("Nothing", "Cut").found);
}

TEST_F(MenusTest, ItemLettersArrowsAndTheMouseChoose) {
  TypeText("xyz");
  // Alt+E, then the item's letter: Select All.
  PressKey('E', ModAlt);
  PressKey('S');
  EXPECT_FALSE(MenuOpen());
  int start, end;
  EditSelection(&start, &end);
  EXPECT_EQ(end - start, 3);

  // F10 selects the bar; Right moves to Edit, Down opens it, Up wraps to
  // its last item (Select All); Enter chooses.
  PressKey(KeyRight);  // the caret: no selection
  EditSelection(&start, &end);
  EXPECT_EQ(start, end);
  PressKey(KeyF10);
  EXPECT_TRUE(MenuOpen());
  PressKey(KeyRight);
  PressKey(KeyDown);
  PressKey(KeyUp);
  PressKey(KeyEnter);
  EXPECT_FALSE(MenuOpen());
  EditSelection(&start, &end);
  EXPECT_EQ(end - start, 3);

  // A click on "Edit" in the menu bar (row 1) opens it; a click on its
  // first item (Undo) chooses it.
  std::vector<std::string> screen = ScreenLines();
  size_t at = screen[1].find("Edit");
  ASSERT_NE(at, std::string::npos);
  size_t before = MainMessages(WM_INITMENUPOPUP).size();
  ClickAt(int(at), 1);
  EXPECT_TRUE(MenuOpen());
  EXPECT_EQ(MainMessages(WM_INITMENUPOPUP).size(), before + 1);
  ClickAt(int(at) + 1, 3);
  EXPECT_FALSE(MenuOpen());
  std::vector<WORD> commands = CommandsReceived();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), CMD_UNDO);
}

TEST_F(MenusTest, ThePopupIsDrawnWithGrayedItemsDim) {
  Program.grayed = {CMD_COPY};
  OpenMenu("Edit");
  std::vector<std::string> screen = ScreenLines();
  int copyRow = -1;
  for (size_t y = 0; y < screen.size(); ++y)
    if (screen[y].find("Copy") != std::string::npos)
      copyRow = int(y);
  ASSERT_GE(copyRow, 0);
  EXPECT_NE(screen[size_t(copyRow)].find("Ctrl+C"), std::string::npos);
  // Screen lines are UTF-8, so look along the whole row.
  bool dim = false;
  for (int x = 0; x < 80; ++x)
    dim = dim || (CellAttributesAt(x, copyRow) & CellDim);
  EXPECT_TRUE(dim);
  CloseMenus();
}

// The cell where `text` stands on the screen reversed, as the selected
// item of a popup shows; false when it is nowhere so.
bool ShownSelected(const std::string &text, int *x, int *y) {
  std::vector<std::string> screen = ScreenLines();
  for (size_t row = 0; row < screen.size(); ++row) {
    size_t at = screen[row].find(text);
    if (at == std::string::npos)
      continue;
    int cell = 0;
    for (size_t i = 0; i < at; ++i)
      cell += (static_cast<unsigned char>(screen[row][i]) & 0xC0) != 0x80;
    if (CellAttributesAt(cell, int(row)) & CellReverse) {
      *x = cell;
      *y = int(row);
      return true;
    }
  }
  return false;
}

struct SmallScreenCase {
  const char *name;
  int height;
  std::vector<uint16_t> keys;  // after Alt+E opened Edit (eight rows of items)
  const char *selected;        // the item shown selected afterwards
};

TEST_F(MenusTest, APopupFitsAnyScreenAndAlwaysShowsItsSelectedItem) {
  const SmallScreenCase cases[] = {
      // clang-format off
        {"opened at its first item", 6, {}, "Undo"},
        {"Up wraps to the last item, scrolled into view", 6, {KeyUp}, "Select All"},
        {"Down from the last item back to the first", 6, {KeyUp, KeyDown}, "Undo"},
        {"Down past the items shown scrolls on", 6, {KeyDown, KeyDown, KeyDown, KeyDown}, "Delete"},
        {"a screen of one item's room", 3, {KeyDown, KeyDown}, "Copy"},
        {"a popup that fits moves up above the bottom", 11, {KeyUp}, "Select All"},
      // clang-format on
  };
  for (const SmallScreenCase &row : cases) {
    SCOPED_TRACE(row.name);
    Resize(30, row.height);
    PressKey('E', ModAlt);
    ASSERT_TRUE(MenuOpen());
    for (uint16_t key : row.keys)
      PressKey(key);
    int x = 0, y = 0;
    EXPECT_TRUE(ShownSelected(row.selected, &x, &y));
    EXPECT_EQ(ScreenLines().size(), size_t(row.height));
    CloseMenus();
  }
  // A click on an item of the scrolled popup chooses that item, also where
  // the popup covers the menu bar.
  Resize(30, 6);
  PressKey('E', ModAlt);
  PressKey(KeyUp);
  int x = 0, y = 0;
  ASSERT_TRUE(ShownSelected("Select All", &x, &y));
  // Three rows up: Paste, over the menu bar that the popup moved up across.
  ClickAt(x, y - 3);
  EXPECT_FALSE(MenuOpen());
  ASSERT_FALSE(CommandsReceived().empty());
  EXPECT_EQ(CommandsReceived().back(), CMD_PASTE);
}

TEST_F(MenusTest, SystemMenuCloseEndsTheProgram) {
  ChooseSystemMenuClose();
  EXPECT_TRUE(ProgramExited());
  EXPECT_EQ(ExitCode(), 0);
  std::vector<LoggedMessage> system = MainMessages(WM_SYSCOMMAND);
  bool close = false;
  for (const LoggedMessage &m : system)
    close = close || m.wParam == SC_CLOSE;
  EXPECT_TRUE(close);
  EXPECT_FALSE(MainMessages(WM_CLOSE).empty());
  // The system menu's WM_INITMENUPOPUP says so in its high word.
  std::vector<LoggedMessage> popups = MainMessages(WM_INITMENUPOPUP);
  ASSERT_FALSE(popups.empty());
  EXPECT_NE(HIWORD(popups.back().lParam), 0);
}

}  // namespace
