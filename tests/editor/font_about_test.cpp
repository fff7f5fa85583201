// The edit control's font and the font command; the About box.
#include "editor_test_support.h"

#include "about.h"
#include "commdlg_script.h"
#include "gdi.h"

#include <cstring>

namespace {

// No menu item or key sends the font command; it comes from outside. The
// dialog is answered by the answer queued before.
void RunFontCommand() {
  // The count is taken before the command goes out, so the check below proves that this very
  // command opened one dialog, not an earlier one.
  size_t seen = FontDialogsSeen().size();
  PostFromOutside(MainWindow(), WM_COMMAND, IDM_FONT, 0);
  // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
  ASSERT_EQ(FontDialogsSeen().size(), seen + 1) << "no font dialog";
  EXPECT_EQ(ActiveWindow(), MainWindow());
}

// Returns a copy of the description, not the handle, so the caller has nothing to delete. The
// checks are EXPECTs because ASSERT needs a function returning void; when GetObject fails, the
// zeroed struct comes back.
LOGFONT EditControlFont() {
  LOGFONT font = {};
  HFONT handle = HFONT(SendMessage(EditControl(), WM_GETFONT, 0, 0));
  // WM_GETFONT answers null while a control uses the system font, so a handle here means that a
  // font was set.
  EXPECT_NE(handle, 0);
  EXPECT_EQ(GetObject(handle, sizeof font, &font), int(sizeof font));
  return font;
}

LOGFONT OemFixedFont() {
  LOGFONT font = {};
  EXPECT_EQ(GetObject(GetStockObject(OEM_FIXED_FONT), sizeof font, &font), int(sizeof font));
  return font;
}

// Sets only face, style and size; underline, strikeout and colour keep FontChoice's defaults
// unless the test sets them afterwards.
FontChoice Choice(const std::string &face, int points) {
  FontChoice choice;
  choice.face = face;
  choice.style = "Regular";
  choice.points = points;
  return choice;
}

}  // namespace

TEST_F(EditorTest, EditControlStartsInACopyOfTheOemFixedFont) {
  Start();
  HFONT handle = HFONT(SendMessage(EditControl(), WM_GETFONT, 0, 0));
  EXPECT_NE(handle, GetStockObject(OEM_FIXED_FONT)) << "a font of the program's own";
  LOGFONT font = EditControlFont();
  LOGFONT oem = OemFixedFont();
  // Together with the differing handle this proves a copy. The whole struct is compared, including
  // the bytes of lfFaceName after its terminator.
  EXPECT_EQ(std::memcmp(&font, &oem, sizeof font), 0);
}

TEST_F(EditorTest, FontDialogStartsOnTheOemFixedFont) {
  Start();
  // The answer must be queued before the command is sent, as the dialog takes it when it opens.
  CancelNextFontDialog();
  RunFontCommand();
  FontDialogView view = FontDialogsSeen().back();
  EXPECT_STRCASEEQ(view.face.c_str(), OemFixedFont().lfFaceName);
  EXPECT_TRUE(view.effectsShown);
  EXPECT_FALSE(view.underline);
  EXPECT_FALSE(view.strikeOut);
  EXPECT_FALSE(view.size.empty());
  // Cancel changes nothing.
  LOGFONT font = EditControlFont();
  LOGFONT oem = OemFixedFont();
  EXPECT_EQ(std::memcmp(&font, &oem, sizeof font), 0);
}

TEST_F(EditorTest, ChosenFontIsAppliedAndShownNextTime) {
  Start();
  TypeText("sample");
  // Taken after Start, so the font made at the start is counted. An equal count after the change
  // means that the replaced font was deleted.
  int fontsBefore = LiveFonts();
  FontChoice choice = Choice("Courier", 12);
  choice.strikeOut = true;
  choice.underline = true;
  choice.color = "Red";
  AnswerNextFontDialog(choice);
  RunFontCommand();
  LOGFONT font = EditControlFont();
  EXPECT_STREQ(font.lfFaceName, "Courier");
  EXPECT_EQ(font.lfStrikeOut, 1);
  EXPECT_EQ(font.lfUnderline, 1);
  // 12 points at 96 pixels per inch: 12 * 96 / 72 = 16. The sign matters too: GDI reads a positive
  // height as that of the cell, a negative one as that of the character.
  EXPECT_EQ(font.lfHeight, 16);
  EXPECT_EQ(LiveFonts(), fontsBefore);
  // The text shows the effect.
  int x = 0;
  int y = 0;
  ASSERT_TRUE(FindOnScreen("sample", &x, &y));
  EXPECT_NE(CellAttributesAt(x, y) & CellStrikeOut, 0u);
  EXPECT_NE(CellAttributesAt(x, y) & CellUnderline, 0u);

  // Cancelling lets the second dialog be inspected for what it opens with, while the font chosen
  // before must stay in use.
  CancelNextFontDialog();
  RunFontCommand();
  FontDialogView view = FontDialogsSeen().back();
  EXPECT_EQ(view.face, "Courier");
  EXPECT_EQ(view.size, "12");
  EXPECT_TRUE(view.strikeOut);
  EXPECT_TRUE(view.underline);
  EXPECT_STREQ(EditControlFont().lfFaceName, "Courier");
  EXPECT_EQ(LiveFonts(), fontsBefore);
}

TEST_F(EditorTest, ManyFontChangesLeaveOneFontOfTheProgram) {
  Start();
  int fontsBefore = LiveFonts();
  const FontChoice choices[] = {Choice("Courier", 10), Choice("Fixedsys", 9), Choice("System", 12),
                                Choice("Terminal", 14)};
  // Twelve changes go through the four choices three times (change 4 is Courier again, after
  // Terminal), so each one differs from the font before it.
  for (int change = 0; change < 12; ++change) {
    const FontChoice &choice = choices[change % 4];
    AnswerNextFontDialog(choice);
    RunFontCommand();
    EXPECT_STRCASEEQ(EditControlFont().lfFaceName, choice.face.c_str());
    // Checked in every round, so a font left behind is reported at the change that left it.
    EXPECT_EQ(LiveFonts(), fontsBefore) << "after change " << change;
  }
  // The window's end deletes the last one.
  ChooseMenuItem("File", "Exit");
  EXPECT_TRUE(ProgramExited());
  // One fewer than the baseline, not zero: the baseline included the program's own font, and each
  // change only swapped it for another.
  EXPECT_EQ(LiveFonts(), fontsBefore - 1);
}

// ------------------------------------------------------------ About box

namespace {

void OpenAbout() {
  MenuChoice choice = ChooseMenuItem("Help", "About Decimon...");
  ASSERT_TRUE(choice.found);
  ASSERT_NE(ActiveWindow(), MainWindow()) << "no About box";
}

// Looks within single screen lines, so a text that is cut off or wrapped onto a second line is not
// found.
bool ScreenShows(const std::string &text) {
  for (const std::string &line : ScreenLines()) {
    if (line.find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

TEST_F(EditorTest, AboutBoxShowsItsTexts) {
  Start();
  OpenAbout();
  // The box is modal: its owner stays disabled until OK is pressed, and is checked to be enabled
  // again at the end.
  EXPECT_FALSE(WindowEnabled(MainWindow()));
  EXPECT_EQ(ControlText(IDD_REQUEST), "Your financial and editorial contributions");
  EXPECT_EQ(ControlText(IDD_REQUESTED), " are requested.");
  EXPECT_EQ(ControlText(IDD_FINANCIAL), "Financial:  Send $5 to");
  EXPECT_EQ(ControlText(IDD_EDITORIAL), "Editorial:  Send comments and suggestions to");
  for (int id : {IDD_RECIPIENT, IDD_ADDRESS_LINE1, IDD_ADDRESS_LINE2, IDD_ACCOUNT}) {
    std::string text = ControlText(id);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("  ", 0), 0u) << "indented by two blanks: " << text;
    EXPECT_GT(text.size(), 2u);
  }
  EXPECT_EQ(ControlText(IDOK), "OK");
  // The three centred title lines, and the longest line shown whole.
  EXPECT_TRUE(ScreenShows("Decimon"));
  EXPECT_TRUE(ScreenShows("Valorin for Windows 3.1"));
  EXPECT_TRUE(ScreenShows("Copyright the Decimon developers"));
  EXPECT_TRUE(ScreenShows("Editorial:  Send comments and suggestions to"));
  ASSERT_TRUE(PressButton(IDOK));
  EXPECT_EQ(ActiveWindow(), MainWindow());
  EXPECT_TRUE(WindowEnabled(MainWindow()));
}

// The box sends the user to a section of the README that is there.
TEST_F(EditorTest, AboutBoxPointsToTheReadmeSectionOnReportingProblems) {
  Start();
  OpenAbout();
  // Both controls hold one sentence between them. The second one's indent of two blanks ends up in
  // the middle, hence the double blank before the quoted title.
  std::string pointer = ControlText(IDD_ADDRESS_LINE1) + ControlText(IDD_ADDRESS_LINE2);
  EXPECT_EQ(pointer, "  README.md, section  \"Reporting problems\"");
  EXPECT_EQ(ControlText(IDD_ACCOUNT), "  README.md, \"Reporting problems\"");
  std::string readme = ReadWholeFile(DECIMON_README);
  // The newlines on both sides demand a whole line: a deeper heading or a longer title does not
  // match.
  EXPECT_NE(readme.find("\n## Reporting problems\n"), std::string::npos) << DECIMON_README;
  ASSERT_TRUE(PressButton(IDOK));
}

TEST_F(EditorTest, AboutBoxTemplateHasItsTwelveControls) {
  // Reads the resource table directly, without Start. ASSERT, because dialogs[0] is used next.
  ASSERT_EQ(ProgramResources.dialogCount, 1u);
  const DialogResource &box = ProgramResources.dialogs[0];
  EXPECT_STRCASEEQ(box.name, "AboutBox");
  // Compared for equality, so an added caption or system menu would fail here.
  EXPECT_EQ(box.style, WS_POPUP | WS_DLGFRAME);
  EXPECT_EQ(box.x, 20);
  EXPECT_EQ(box.y, 3);
  EXPECT_EQ(box.width, 160);
  EXPECT_EQ(box.height, 137);
  struct Row {
    const char *className;
    int id;
    int16_t x, y, width, height;
    // Only the bits beyond the common ones; SS_LEFT is 0, so the left-aligned rows expect the
    // common style alone.
    DWORD ownStyle;
  };
  const DWORD common = WS_CHILD | WS_VISIBLE | WS_GROUP;
  // Rows are matched by position, so the order of the controls is part of the check; the title
  // texts below also rely on it.
  const Row expected[] = {
      {"static", -1, 0, 3, 160, 8, SS_CENTER},
      {"static", -1, 0, 14, 160, 8, SS_CENTER},
      {"static", -1, 0, 25, 160, 8, SS_CENTER},
      {"button", IDOK, 64, 120, 32, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"static", 102, 7, 55, 153, 8, SS_LEFT},
      {"static", 103, 7, 64, 153, 8, SS_LEFT},
      {"static", 101, 7, 36, 153, 8, SS_LEFT},
      {"static", 104, 7, 44, 153, 8, SS_LEFT},
      {"static", 105, 7, 72, 153, 8, SS_LEFT},
      {"static", 106, 7, 80, 153, 8, SS_LEFT},
      {"static", 107, 6, 93, 153, 8, SS_LEFT},
      {"static", 108, 6, 101, 153, 8, SS_LEFT},
  };
  // Must stop the test on a mismatch: the loop runs to box.count and would otherwise index past
  // the expected rows.
  ASSERT_EQ(box.count, sizeof expected / sizeof expected[0]);
  for (size_t i = 0; i < box.count; ++i) {
    const DialogControl &control = box.controls[i];
    EXPECT_STREQ(control.className, expected[i].className) << i;
    EXPECT_EQ(control.id, expected[i].id) << i;
    EXPECT_EQ(control.x, expected[i].x) << i;
    EXPECT_EQ(control.y, expected[i].y) << i;
    EXPECT_EQ(control.width, expected[i].width) << i;
    EXPECT_EQ(control.height, expected[i].height) << i;
    EXPECT_EQ(control.style, common | expected[i].ownStyle) << i;
  }
  EXPECT_STREQ(box.controls[0].text, "Decimon");
  EXPECT_STREQ(box.controls[1].text, "Valorin for Windows 3.1");
}

TEST_F(EditorTest, AboutBoxClosesOnOkButNotOnEsc) {
  Start();
  OpenAbout();
  // Keeping the handle shows that the same box survives Esc, not just that some other window is
  // active.
  HWND about = ActiveWindow();
  PressKey(KeyEscape);
  EXPECT_EQ(ActiveWindow(), about) << "Esc must leave the box open";
  // Enter presses the default button, which the template makes OK.
  PressKey(KeyEnter);
  EXPECT_EQ(ActiveWindow(), MainWindow());

  OpenAbout();
  // Space presses the button that has the focus; OK is the only control with WS_TABSTOP.
  PressKey(KeySpace);
  EXPECT_EQ(ActiveWindow(), MainWindow());
  EXPECT_FALSE(ProgramExited());
  EXPECT_TRUE(MessageBoxes().empty());
}
