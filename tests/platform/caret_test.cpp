// Where the caret (the terminal's cursor) shows in the frames presented:
// only in a text field that has the focus, never while a menu is open.
#include <gtest/gtest.h>

#include "headless.h"
#include "layer.h"
#include "run_in_program.h"
#include "test_program.h"

namespace {

class CaretTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartProgram("")); }

  // Drops the position CaretShown reports, for the tests that ask just whether the caret is
  // visible.
  static bool Shown() {
    int x, y;
    return CaretShown(&x, &y);
  }
};

TEST_F(CaretTest, HiddenWhileAMenuIsOpen) {
  ASSERT_TRUE(Shown()) << "the focused edit control shows it";
  OpenMenu("Edit");
  EXPECT_TRUE(MenuOpen());
  EXPECT_FALSE(Shown()) << "a popup is open";
  PressKey(KeyRight);
  EXPECT_FALSE(Shown()) << "the next popup is open";
  CloseMenus();
  EXPECT_TRUE(Shown());
  PressKey(KeyF10);
  ASSERT_TRUE(MenuOpen());
  EXPECT_FALSE(Shown()) << "the menu bar is selected";
  // Pressed while the menu bar is still selected from F10, so this goes from one menu state to
  // another without closing in between.
  PressKey(KeySpace, ModAlt);
  EXPECT_FALSE(Shown()) << "the system menu is open";
  CloseMenus();
  EXPECT_TRUE(Shown());
}

TEST_F(CaretTest, OnlyATextFieldShowsIt) {
  ChooseMenuItem("Search", "Find...");
  HWND dialog = Program.modelessDialog;
  ASSERT_NE(dialog, HWND(0));
  ASSERT_EQ(FocusWindow(), DialogItem(dialog, IDC_NAME));
  int x, y;
  ASSERT_TRUE(CaretShown(&x, &y)) << "the dialog's edit field";
  RECT field = ClientScreenRect(DialogItem(dialog, IDC_NAME));
  // The row alone is compared; the column depends on what the field holds.
  EXPECT_EQ(y, field.top);
  PressKey(KeyTab);
  ASSERT_EQ(FocusWindow(), DialogItem(dialog, IDC_CHECK));
  EXPECT_FALSE(Shown()) << "a check box";
  PressKey(KeyTab);
  ASSERT_EQ(FocusWindow(), DialogItem(dialog, IDOK));
  EXPECT_FALSE(Shown()) << "a push button";

  HWND list = 0;
  // The window calls run inside the program. The handle comes back through the captured reference
  // and is used as soon as InProgram returns.
  InProgram([&] {
    // Below the dialog.
    list = CreateWindow("listbox", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 2, 14, 20, 6,
                        Program.mainWindow, 300, 1, nullptr);
    SendMessage(list, LB_ADDSTRING, 0, LPARAM("first"));
    SendMessage(list, LB_ADDSTRING, 0, LPARAM("second"));
    SendMessage(list, LB_SETCURSEL, 1, 0);
    SetFocus(list);
  });
  RECT items = ClientScreenRect(list);
  EXPECT_FALSE(Shown()) << "a list box";
  // The list's client area starts with item 0, so item 1, selected above, is one row further down.
  EXPECT_EQ(CellAttributesAt(items.left, items.top + 1), unsigned(CellReverse | CellUnderline))
      << "the focused list marks its selected item instead";
  // An index of -1 clears the selection, which leaves the focus mark without a selected item to
  // stand on.
  InProgram([&] { SendMessage(list, LB_SETCURSEL, WPARAM(-1), 0); });
  EXPECT_EQ(CellAttributesAt(items.left, items.top), unsigned(CellUnderline))
      << "without a selection, the first item, where the keys start";
  EXPECT_EQ(CellAttributesAt(items.left, items.top + 1), 0u);
  // Selected again before the focus leaves, so that the last check sees a selection that has lost
  // just its underline.
  InProgram([&] { SendMessage(list, LB_SETCURSEL, 1, 0); });
  InProgram([] { SetFocus(Program.editWindow); });
  EXPECT_TRUE(Shown());
  EXPECT_EQ(CellAttributesAt(items.left, items.top + 1), unsigned(CellReverse))
      << "the selection without the focus";
}

}  // namespace
