// Accelerators: every kind of entry of the table, exact modifiers, the
// popup's WM_INITMENUPOPUP before the command, a grayed item letting the key
// through, and a modeless dialog keeping its keys from the table.
#include <gtest/gtest.h>

#include "headless.h"
#include "test_program.h"

namespace {

class AcceleratorsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartProgram("")); }
};

TEST_F(AcceleratorsTest, EachEntryGivesItsCommandAfterItsPopupIsPrepared) {
  struct Case {
    const char *name;
    uint16_t key;
    unsigned modifiers;
    WORD command;
    int popup;  // position of the popup that holds it, -1 for none
  } cases[] = {
      // clang-format off
        {"Ctrl+Z", 'Z', ModControl, CMD_UNDO, 1},      {"Alt+Backspace", KeyBackspace, ModAlt, CMD_UNDO, 1},
        {"Ctrl+X", 'X', ModControl, CMD_CUT, 1},       {"Shift+Del", KeyDelete, ModShift, CMD_CUT, 1},
        {"Ctrl+C", 'C', ModControl, CMD_COPY, 1},      {"Ctrl+Ins", KeyInsert, ModControl, CMD_COPY, 1},
        {"Ctrl+V", 'V', ModControl, CMD_PASTE, 1},     {"Shift+Ins", KeyInsert, ModShift, CMD_PASTE, 1},
        {"Del", KeyDelete, 0, CMD_DELETE, 1},          {"F3", KeyF3, 0, CMD_FINDNEXT, 2},
        {"F1", KeyF1, 0, CMD_HELP, -1},
      // clang-format on
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TypeText("abc");
    ChooseMenuItem("Edit", "Select All");  // so that Cut, Copy and Delete are enabled
    size_t commands = CommandsReceived().size();
    size_t popups = MainMessages(WM_INITMENUPOPUP).size();
    PressKey(c.key, c.modifiers);
    std::vector<WORD> received = CommandsReceived();
    ASSERT_EQ(received.size(), commands + 1);
    EXPECT_EQ(received.back(), c.command);
    std::vector<LoggedMessage> prepared = MainMessages(WM_INITMENUPOPUP);
    if (c.popup < 0) {
      EXPECT_EQ(prepared.size(), popups);
    } else {
      ASSERT_EQ(prepared.size(), popups + 1);
      EXPECT_EQ(prepared.back().lParam, MAKELPARAM(WORD(c.popup), 0));
    }
    EXPECT_FALSE(MenuOpen());
  }
}

TEST_F(AcceleratorsTest, ModifiersMustMatchExactly) {
  TypeText("abc");
  ChooseMenuItem("Edit", "Select All");
  struct Case {
    const char *name;
    uint16_t key;
    unsigned modifiers;
  } cases[] = {
      // clang-format off
        {"Ctrl+Shift+Del", KeyDelete, ModControl | ModShift},
        {"Alt+Del", KeyDelete, ModAlt},
        {"Ctrl+Shift+Ins", KeyInsert, ModControl | ModShift},
        {"Shift+F3", KeyF3, ModShift},
        {"Ctrl+Alt+Z", 'Z', ModControl | ModAlt},
        {"Ins", KeyInsert, 0},
      // clang-format on
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    size_t commands = CommandsReceived().size();
    PressKey(c.key, c.modifiers);
    EXPECT_EQ(CommandsReceived().size(), commands);
  }
}

TEST_F(AcceleratorsTest, ControlLettersTypeTheirCodesForTheTable) {
  // Ctrl+Z reaches the table as the character 26 (a character entry).
  PressKey('Z', ModControl);
  ASSERT_FALSE(CommandsReceived().empty());
  EXPECT_EQ(CommandsReceived().back(), CMD_UNDO);
  // Ctrl+A has no entry: no control byte gets into the text either way.
  TypeText("ab");
  PressKey('A', ModControl);
  EXPECT_EQ(EditText(), "ab");
}

TEST_F(AcceleratorsTest, AGrayedItemLetsItsKeyGoOnAsAnOrdinaryKey) {
  Program.grayed = {CMD_UNDO};
  TypeText("abc");
  PressKey(KeyHome);
  size_t commands = CommandsReceived().size();
  size_t popups = MainMessages(WM_INITMENUPOPUP).size();
  PressKey(KeyDelete);
  EXPECT_EQ(CommandsReceived().size(), commands);
  EXPECT_EQ(MainMessages(WM_INITMENUPOPUP).size(), popups + 1);  // asked as if opening
  EXPECT_EQ(EditText(), "bc");                                   // Del deleted the next character
  PressKey('Z', ModControl);
  EXPECT_EQ(CommandsReceived().size(), commands);
  EXPECT_EQ(EditText(), "bc");  // and Ctrl+Z put no control byte into the text
}

TEST_F(AcceleratorsTest, AModelessDialogWithTheFocusKeepsItsKeysFromTheTable) {
  ASSERT_TRUE(ChooseMenuItem("Search", "Find...").found);
  HWND dialog = Program.modelessDialog;
  ASSERT_NE(dialog, 0);
  EXPECT_EQ(FocusWindow(), DialogItem(dialog, IDC_NAME));
  EXPECT_TRUE(WindowEnabled(MainWindow()));  // modeless: the owner stays enabled

  size_t commands = CommandsReceived().size();
  TypeText("hi");
  PressKey(KeyF3);
  PressKey(KeyDelete);
  PressKey(KeyBackspace);
  PressKey('Z', ModControl);
  PressKey(KeyInsert, ModShift);
  EXPECT_EQ(CommandsReceived().size(), commands);
  EXPECT_EQ(WindowText(DialogItem(dialog, IDC_NAME)), "h");
  EXPECT_EQ(EditText(), "");

  // F6 goes to the owner, where F3 is Find Next again; F6 comes back.
  PressKey(KeyF6);
  EXPECT_EQ(FocusWindow(), Program.editWindow);
  PressKey(KeyF3);
  ASSERT_EQ(CommandsReceived().size(), commands + 1);
  EXPECT_EQ(CommandsReceived().back(), CMD_FINDNEXT);
  PressKey(KeyF6, ModAlt);
  EXPECT_EQ(FocusWindow(), DialogItem(dialog, IDC_NAME));

  // Tab moves on, Enter presses the default button: the dialog closes and
  // the focus goes back to its owner.
  PressKey(KeyTab);
  EXPECT_EQ(FocusWindow(), DialogItem(dialog, IDC_CHECK));
  PressKey(KeyEnter);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(Program.modelessDialog, 0);
  EXPECT_EQ(FocusWindow(), Program.editWindow);
}

}  // namespace
