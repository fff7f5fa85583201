// The edit control's font and the font command; the About box.
#include "editor_test_support.h"

#include "about.h"
#include "commdlg.h"
#include "gdi.h"

#include <cstring>

namespace {

void OpenFontDialog()
{
  // No menu item or key sends the font command; it comes from outside.
  PostFromOutside(MainWindow(), WM_COMMAND, IDM_FONT, 0);
  ASSERT_NE(ActiveWindow(), MainWindow()) << "no font dialog";
}

LOGFONT EditControlFont()
{
  LOGFONT font = {};
  HFONT handle = HFONT(SendMessage(EditControl(), WM_GETFONT, 0, 0));
  EXPECT_NE(handle, 0);
  EXPECT_EQ(GetObject(handle, sizeof font, &font), int(sizeof font));
  return font;
}

LOGFONT OemFixedFont()
{
  LOGFONT font = {};
  EXPECT_EQ(GetObject(GetStockObject(OEM_FIXED_FONT), sizeof font, &font), int(sizeof font));
  return font;
}

}  // namespace

TEST_F(EditorTest, EditControlStartsInACopyOfTheOemFixedFont)
{
  Start();
  HFONT handle = HFONT(SendMessage(EditControl(), WM_GETFONT, 0, 0));
  EXPECT_NE(handle, GetStockObject(OEM_FIXED_FONT)) << "a font of the program's own";
  LOGFONT font = EditControlFont();
  LOGFONT oem = OemFixedFont();
  EXPECT_EQ(std::memcmp(&font, &oem, sizeof font), 0);
}

TEST_F(EditorTest, FontDialogStartsOnTheCurrentFont)
{
  Start();
  OpenFontDialog();
  EXPECT_STRCASEEQ(ControlText(FontFaceList).c_str(), OemFixedFont().lfFaceName);
  ASSERT_TRUE(PressButton(IDCANCEL));
  EXPECT_EQ(ActiveWindow(), MainWindow());
}

TEST_F(EditorTest, ChosenFontIsAppliedAndShownNextTime)
{
  Start();
  int fontsBefore = LiveFonts();
  OpenFontDialog();
  ASSERT_TRUE(SelectListItem(FontFaceList, "Courier"));
  ASSERT_TRUE(PressButton(UnderlineBox));
  ASSERT_TRUE(PressButton(IDOK));
  LOGFONT font = EditControlFont();
  EXPECT_STREQ(font.lfFaceName, "Courier");
  EXPECT_EQ(font.lfUnderline, 1);
  EXPECT_EQ(LiveFonts(), fontsBefore);

  OpenFontDialog();
  EXPECT_EQ(ControlText(FontFaceList), "Courier");
  EXPECT_TRUE(ControlChecked(UnderlineBox));
  // Cancel changes nothing.
  ASSERT_TRUE(SelectListItem(FontFaceList, "System"));
  ASSERT_TRUE(PressButton(IDCANCEL));
  EXPECT_STREQ(EditControlFont().lfFaceName, "Courier");
  EXPECT_EQ(LiveFonts(), fontsBefore);
}

TEST_F(EditorTest, ManyFontChangesLeaveOneFontOfTheProgram)
{
  Start();
  int fontsBefore = LiveFonts();
  const char *faces[] = {"Courier", "Fixedsys", "System", "Terminal"};
  for (int change = 0; change < 12; ++change) {
    OpenFontDialog();
    ASSERT_TRUE(SelectListItem(FontFaceList, faces[change % 4]));
    ASSERT_TRUE(PressButton(IDOK));
    EXPECT_STRCASEEQ(EditControlFont().lfFaceName, faces[change % 4]);
    EXPECT_EQ(LiveFonts(), fontsBefore) << "after change " << change;
  }
  // The window's end deletes the last one.
  ChooseMenuItem("File", "Exit");
  EXPECT_TRUE(ProgramExited());
  EXPECT_EQ(LiveFonts(), fontsBefore - 1);
}

// ------------------------------------------------------------ About box

namespace {

void OpenAbout()
{
  MenuChoice choice = ChooseMenuItem("Help", "About Decimon...");
  ASSERT_TRUE(choice.found);
  ASSERT_NE(ActiveWindow(), MainWindow()) << "no About box";
}

bool ScreenShows(const std::string &text)
{
  for (const std::string &line : ScreenLines()) {
    if (line.find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

TEST_F(EditorTest, AboutBoxShowsItsTexts)
{
  Start();
  OpenAbout();
  EXPECT_FALSE(WindowEnabled(MainWindow()));
  EXPECT_EQ(ControlText(IDD_REQUEST), "Your financial and editorial contributions");
  EXPECT_EQ(ControlText(IDD_REQUESTED), " are requested.");
  EXPECT_EQ(ControlText(IDD_FINANCIAL), "Financial:  Send $5 to");
  EXPECT_EQ(ControlText(IDD_EDITORIAL), "Editorial:  Send comments and suggestions to");
  for (int id : {IDD_RECIPIENT, IDD_ADDRESS_LINE1, IDD_ADDRESS_LINE2, IDD_ACCOUNT}) {
    std::string text = ControlText(id);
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

TEST_F(EditorTest, AboutBoxTemplateHasItsTwelveControls)
{
  ASSERT_EQ(ProgramResources.dialogCount, 1u);
  const DialogResource &box = ProgramResources.dialogs[0];
  EXPECT_STRCASEEQ(box.name, "AboutBox");
  EXPECT_EQ(box.style, WS_POPUP | WS_DLGFRAME);
  EXPECT_EQ(box.x, 20);
  EXPECT_EQ(box.y, 3);
  EXPECT_EQ(box.width, 160);
  EXPECT_EQ(box.height, 137);
  struct Row {
    const char *className;
    int id;
    int16_t x, y, width, height;
    DWORD ownStyle;
  };
  const DWORD common = WS_CHILD | WS_VISIBLE | WS_GROUP;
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

TEST_F(EditorTest, AboutBoxClosesOnOkButNotOnEsc)
{
  Start();
  OpenAbout();
  HWND about = ActiveWindow();
  PressKey(KeyEscape);
  EXPECT_EQ(ActiveWindow(), about) << "Esc must leave the box open";
  PressKey(KeyEnter);
  EXPECT_EQ(ActiveWindow(), MainWindow());

  OpenAbout();
  PressKey(KeySpace);
  EXPECT_EQ(ActiveWindow(), MainWindow());
  EXPECT_FALSE(ProgramExited());
  EXPECT_TRUE(MessageBoxes().empty());
}
