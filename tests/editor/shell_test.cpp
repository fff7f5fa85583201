// The application shell: the resource script, the module definition, the
// icon file, the accelerators and the exit code.
#include "editor_test_support.h"

#include <cstring>

namespace {

// A separator's id is never compared, so rows for separators carry 0 as filler.
struct ExpectedItem {
  const char *text;  // nullptr: a separator
  WORD id;
};

// The sizes are asserted first because the loop reads both lists by the same index. A mismatch
// returns from this helper only, so the test goes on to its next popup. Texts are compared
// exactly, with the '&' of the mnemonic and the tab before the key name, so a changed key label
// fails as well.
void ExpectItems(const std::string &popup, const std::vector<ExpectedItem> &expected) {
  std::vector<MenuItemState> items = MenuItems(popup);
  ASSERT_EQ(items.size(), expected.size()) << popup;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i].text == nullptr) {
      EXPECT_TRUE(items[i].separator) << popup << " item " << i;
      continue;
    }
    EXPECT_FALSE(items[i].separator) << popup << " item " << i;
    EXPECT_EQ(items[i].text, expected[i].text) << popup << " item " << i;
    EXPECT_EQ(items[i].id, expected[i].id) << popup << " item " << i;
    EXPECT_FALSE(items[i].grayed) << popup << " item " << i << " is grayed in the resource";
  }
}

// Googletest's fatal assertions need a function returning void, so a wrong count is recorded here
// as a non-fatal failure and the caller still gets the first menu.
const MenuResource &DecimonMenuResource() {
  EXPECT_EQ(ProgramResources.menuCount, 1u);
  return ProgramResources.menus[0];
}

}  // namespace

// The popup titles are read from the resource tables and need no running program; their items are
// read through the started program, which is why Start() stands between the two halves.
TEST_F(EditorTest, MenuHasItsFourPopupsWithTheirItemsInOrder) {
  const MenuResource &menu = DecimonMenuResource();
  EXPECT_STRCASEEQ(menu.name, "Decimon");
  std::vector<std::string> popups;
  for (size_t i = 0; i < menu.count; ++i) {
    // Entries of other kinds are passed over, so only the popup titles and their order count.
    if (menu.entries[i].kind == MenuEntryKind::Popup) {
      popups.push_back(menu.entries[i].text);
    }
  }
  EXPECT_EQ(popups, (std::vector<std::string>{"&File", "&Edit", "&Search", "&Help"}));

  Start();
  // clang-format off
  ExpectItems("File", {{"&New", IDM_NEW},
                       {"&Open...", IDM_OPEN},
                       {"&Save\tCtrl+S", IDM_SAVE},
                       {"Save &As...", IDM_SAVEAS},
                       {nullptr, 0},
                       {"E&xit", IDM_EXIT}});
  // Separators hold positions too: Edit has ten rows for seven commands, and moving a separator
  // fails the test just as moving a command does.
  ExpectItems("Edit", {{"&Undo\tCtrl+Z", IDM_UNDO},
                       {nullptr, 0},
                       {"Cu&t\tCtrl+X", IDM_CUT},
                       {"&Copy\tCtrl+C", IDM_COPY},
                       {"&Paste\tCtrl+V", IDM_PASTE},
                       {"De&lete\tDel", IDM_DELETE},
                       {nullptr, 0},
                       {"&Select All", IDM_SELECTALL},
                       {nullptr, 0},
                       {"Convert All &Quotes", IDM_CONVERTALL}});
  ExpectItems("Search", {{"&Find...", IDM_FIND},
                         {"Find &Next\tF3", IDM_FINDNEXT},
                         {"&Replace...", IDM_REPLACE}});
  // clang-format on
  ExpectItems("Help", {{"&About Decimon...", IDM_ABOUT}});
}

// Rows are compared by position, so reordering the table fails even when every key still has its
// command.
TEST(EditorResources, AcceleratorTableHasTwelveEntriesInOrder) {
  ASSERT_EQ(ProgramResources.acceleratorCount, 1u);
  const AcceleratorResource &table = ProgramResources.accelerators[0];
  EXPECT_STRCASEEQ(table.name, "Decimon");
  struct Row {
    WORD key;
    BYTE flags;
    WORD command;
  };
  // Without FVIRTKEY the key is a character code, and Ctrl with a letter gives the letter's place
  // in the alphabet: S is 19, Z 26, X 24, C 3 and V 22. Ctrl is already part of such a code, so
  // the flags are 0; the virtual keys have to name their modifiers in the flags.
  const Row expected[] = {
      {19, 0, IDM_SAVE},
      {26, 0, IDM_UNDO},
      {VK_BACK, FVIRTKEY | FALT, IDM_UNDO},
      {24, 0, IDM_CUT},
      {VK_DELETE, FVIRTKEY | FSHIFT, IDM_CUT},
      {3, 0, IDM_COPY},
      {VK_INSERT, FVIRTKEY | FCONTROL, IDM_COPY},
      {22, 0, IDM_PASTE},
      {VK_INSERT, FVIRTKEY | FSHIFT, IDM_PASTE},
      {VK_DELETE, FVIRTKEY, IDM_DELETE},
      {VK_F3, FVIRTKEY, IDM_FINDNEXT},
      {VK_F1, FVIRTKEY, IDM_HELP},
  };
  // Asserted, because the loop runs to the table's count and indexes the expected rows with it.
  ASSERT_EQ(table.count, sizeof expected / sizeof expected[0]);
  for (size_t i = 0; i < table.count; ++i) {
    EXPECT_EQ(table.entries[i].key, expected[i].key) << "entry " << i;
    EXPECT_EQ(table.entries[i].flags, expected[i].flags) << "entry " << i;
    EXPECT_EQ(table.entries[i].command, expected[i].command) << "entry " << i;
  }
}

TEST(EditorResources, ModuleDefinitionNamesTheProgramAndItsExports) {
  EXPECT_STREQ(ProgramModule.name, "DECM_W");
  // Only the first 19 characters, the length of the literal, have to match; the description may go
  // on after them.
  EXPECT_EQ(std::strncmp(ProgramModule.description, "Valorin for MSW 3.1", 19), 0)
      << ProgramModule.description;
  EXPECT_EQ(ProgramModule.heapSize, 1024);
  EXPECT_EQ(ProgramModule.stackSize, 8192);
  EXPECT_TRUE(ProgramModule.protectedModeOnly);
  // Asserted because both entries are read next, by position.
  ASSERT_EQ(ProgramModule.exportCount, 2u);
  EXPECT_STREQ(ProgramModule.exports[0].name, "WNDPROC");
  EXPECT_STREQ(ProgramModule.exports[1].name, "ABOUTDLGPROC");
}

TEST(EditorResources, DialogIncludeNamesTheAboutHeader) {
  ASSERT_EQ(ProgramResources.dataCount, 1u);
  const RcDataResource &item = ProgramResources.data[0];
  EXPECT_STRCASEEQ(item.name, "DLGINCLUDE");
  // The size counts the terminating NUL. An empty item has to stop the test here, as size - 1
  // would wrap round to a huge index.
  ASSERT_GT(item.size, 0u);
  const char *text = static_cast<const char *>(item.data);
  EXPECT_EQ(text[item.size - 1], '\0');
  EXPECT_STREQ(text, "about.h");
}

// ------------------------------------------------------------------ icon

namespace {

const IconResource &DecimonIcon() {
  EXPECT_EQ(ProgramResources.iconCount, 1u);
  return ProgramResources.icons[0];
}

// 'B' black, 'W' white, 'F' a figure pixel, '?' anything else.
char PixelKind(const IconImage &image, int x, int y) {
  // A row is a string with one hexadecimal digit a pixel, so y picks the string and x the
  // character in it. The one-bit image has no colour of its own for the figures: they come out as
  // 'B' like the border, and the caller tells the two apart by position.
  char digit = image.rows[y][x];
  if (image.bitsPerPixel == 1) {
    return digit == '0' ? 'B' : digit == '1' ? 'W' : '?';
  }
  return digit == '0' ? 'B' : digit == 'F' ? 'W' : digit == 'C' ? 'F' : '?';
}

// Least significant byte first: 28 00 00 00 in hexadecimal gives 40. Each byte passes through
// uint8_t because char may be signed, and a byte of 80 or more would then widen with ones over the
// higher bits. The caller makes sure that four bytes follow the position.
uint32_t Read32(const std::string &bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
         uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

uint16_t Read16(const std::string &bytes, size_t at) {
  return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

}  // namespace

TEST(EditorResources, IconHasAMonochromeAndASixteenColourImageOfOnePicture) {
  const IconResource &icon = DecimonIcon();
  EXPECT_STRCASEEQ(icon.name, "Decimon");
  ASSERT_EQ(icon.count, 2u);
  const IconImage &mono = icon.images[0];
  const IconImage &colour = icon.images[1];
  EXPECT_EQ(mono.bitsPerPixel, 1);
  EXPECT_EQ(colour.bitsPerPixel, 4);
  int figurePixels = 0;
  for (int y = 0; y < 32; ++y) {
    // Row lengths are asserted before the inner loop reads columns 0 to 31 of both strings.
    ASSERT_EQ(std::strlen(mono.rows[y]), 32u);
    ASSERT_EQ(std::strlen(colour.rows[y]), 32u);
    for (int x = 0; x < 32; ++x) {
      char monoKind = PixelKind(mono, x, y);
      char colourKind = PixelKind(colour, x, y);
      bool border = x == 0 || y == 0 || x == 31 || y == 31;
      ASSERT_NE(monoKind, '?') << x << "," << y;
      ASSERT_NE(colourKind, '?') << "only black, white and pure blue: " << x << "," << y;
      // The border is black in both images and leaves the loop early, so a 'B' met further down in
      // the monochrome image can only be a figure pixel.
      if (border) {
        EXPECT_EQ(monoKind, 'B') << x << "," << y;
        EXPECT_EQ(colourKind, 'B') << x << "," << y;
        continue;
      }
      EXPECT_NE(colourKind, 'B') << "black only on the border: " << x << "," << y;
      // The same picture: a figure pixel is blue in one image, black in the other.
      EXPECT_EQ(monoKind == 'B', colourKind == 'F') << x << "," << y;
      figurePixels += colourKind == 'F';
    }
  }
  // Each third of the picture holds something: 1 7/8, the arrow, 1.88.
  auto figuresIn = [&](int top, int bottom) {
    // Bottom is exclusive and the border columns are left out, so the calls below cover rows 1 to
    // 10, 11 to 20 and 21 to 30.
    int count = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = 1; x < 31; ++x) {
        count += PixelKind(colour, x, y) == 'F';
      }
    }
    return count;
  };
  EXPECT_GT(figuresIn(1, 11), 0);
  EXPECT_GT(figuresIn(11, 21), 0);
  EXPECT_GT(figuresIn(21, 31), 0);
  EXPECT_EQ(figuresIn(1, 31), figurePixels);
}

// Follows the icon file's own offsets: a 6-byte header, 16-byte directory entries, then for each
// image a 40-byte bitmap header, the palette, the colour rows and the mask rows.
TEST(EditorResources, IconFileHoldsTheResourcePixels) {
  std::string file = ReadWholeFile(DECIMON_ICON_FILE);
  ASSERT_GE(file.size(), 6u + 2 * 16) << DECIMON_ICON_FILE;
  EXPECT_EQ(Read16(file, 0), 0);
  EXPECT_EQ(Read16(file, 2), 1);  // an icon, not a cursor
  ASSERT_EQ(Read16(file, 4), 2);
  const IconResource &icon = DecimonIcon();
  for (int image = 0; image < 2; ++image) {
    // The directory entries start at bytes 6 and 22.
    size_t entry = 6 + 16 * size_t(image);
    const IconImage &expected = icon.images[image];
    int bits = expected.bitsPerPixel;
    EXPECT_EQ(uint8_t(file[entry]), 32);
    EXPECT_EQ(uint8_t(file[entry + 1]), 32);
    EXPECT_EQ(Read16(file, entry + 6), bits);
    uint32_t size = Read32(file, entry + 8);
    uint32_t offset = Read32(file, entry + 12);
    // Widened before adding, so that with a 64-bit size_t a large offset cannot wrap the sum back
    // into range.
    ASSERT_LE(size_t(offset) + size, file.size());
    EXPECT_EQ(Read32(file, offset), 40u);
    EXPECT_EQ(Read32(file, offset + 8), 64u);  // colour bits and mask
    EXPECT_EQ(Read16(file, offset + 14), bits);
    size_t palette = offset + 40;
    // A palette entry takes four bytes: 2 entries make 8 bytes for the monochrome image, 16 make
    // 64 for the other, so the colour rows start 48 or 104 bytes after the bitmap header's start.
    size_t colourRows = palette + 4 * (size_t(1) << bits);
    // 4 or 16 bytes. Bitmap rows are padded to a multiple of four, which both already are.
    size_t rowBytes = size_t(32 * bits / 8);
    size_t maskRows = colourRows + rowBytes * 32;
    for (int y = 0; y < 32; ++y) {
      // Bitmap rows are stored bottom up: picture row 0 is the last one stored.
      size_t row = colourRows + rowBytes * size_t(31 - y);
      for (int x = 0; x < 32; ++x) {
        int bitOffset = x * bits;
        int byte = uint8_t(file[row + size_t(bitOffset / 8)]);
        // The leftmost pixel sits in the highest bits. With 4 bits, x = 1 has bit offset 4 and
        // shift 0, the low half of byte 0; with 1 bit, x = 10 lies in byte 1 with shift 5.
        int index = (byte >> (8 - bits - bitOffset % 8)) & ((1 << bits) - 1);
        char digit = expected.rows[y][x];
        int expectedIndex = digit <= '9' ? digit - '0' : digit - 'A' + 10;
        ASSERT_EQ(index, expectedIndex) << "image " << image << " at " << x << "," << y;
      }
      // A mask row is 32 bits, one a pixel, and a 0 bit lets the colour show. All have to be 0, so
      // the row order does not matter here.
      for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(file[maskRows + 4 * size_t(y) + i], 0) << "the icon is fully opaque";
      }
    }
    // Only this image has an entry 12; at four bytes an entry it starts at byte 48.
    if (bits == 4) {
      // Index 12 of the standard palette is pure blue (stored blue, green, red).
      EXPECT_EQ(uint8_t(file[palette + 48]), 255);
      EXPECT_EQ(uint8_t(file[palette + 49]), 0);
      EXPECT_EQ(uint8_t(file[palette + 50]), 0);
    }
  }
}

// ---------------------------------------------------------- accelerators

namespace {

struct AcceleratorCase {
  const char *name;
  uint16_t key;
  unsigned modifiers;
  // What the user does first, on the text "alpha beta" with nothing selected.
  void (*prepare)();
  std::string expectedText;
  WORD command;  // what reaches the window procedure
};

// Leaves "alpha betax", so that undo has one change to take back.
void TypeAnX() {
  PlaceCaret(10);
  TypeText("x");
}
void SelectBeta() {
  SelectRange(6, 10);
}
// The copy sends a command of its own, which the test leaves out by counting only after this step.
// Moving the caret also drops the selection, which the paste would otherwise replace.
void CopyAlphaAndPlaceCaretAtTheEnd() {
  SelectRange(0, 5);
  PressKey('C', ModControl);
  PlaceCaret(10);
}

// Googletest prints the row through this in its messages instead of dumping its bytes.
std::ostream &operator<<(std::ostream &out, const AcceleratorCase &c) {
  return out << c.name;
}

class AcceleratorTest : public EditorTest, public ::testing::WithParamInterface<AcceleratorCase> {};

}  // namespace

TEST_P(AcceleratorTest, KeyCarriesOutItsCommand) {
  const AcceleratorCase &c = GetParam();
  StartWith("alpha beta");
  c.prepare();
  size_t boxes = MessageBoxes().size();
  // Taken after the preparation, whose keys may send commands too.
  size_t commands = CommandsReceived().size();
  PressKey(c.key, c.modifiers);
  EXPECT_EQ(EditText(), c.expectedText);
  EXPECT_TRUE(BoxesSince(boxes).empty());
  // The edit control handles some of these keys itself: only the command
  // shows that the key went through the accelerator table.
  std::vector<WORD> received = CommandsReceived();
  // The list still holds the earlier commands, so only its new tail is compared; a missing command
  // fails, and so does one sent twice.
  EXPECT_EQ(std::vector<WORD>(received.begin() + ptrdiff_t(commands), received.end()),
            std::vector<WORD>{c.command});
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AcceleratorTest,
    ::testing::Values(
        AcceleratorCase{"CtrlZ", 'Z', ModControl, TypeAnX, "alpha beta", IDM_UNDO},
        AcceleratorCase{"AltBackspace", KeyBackspace, ModAlt, TypeAnX, "alpha beta", IDM_UNDO},
        AcceleratorCase{"CtrlX", 'X', ModControl, SelectBeta, "alpha ", IDM_CUT},
        AcceleratorCase{"ShiftDel", KeyDelete, ModShift, SelectBeta, "alpha ", IDM_CUT},
        AcceleratorCase{"CtrlV", 'V', ModControl, CopyAlphaAndPlaceCaretAtTheEnd, "alpha betaalpha",
                        IDM_PASTE},
        AcceleratorCase{"ShiftIns", KeyInsert, ModShift, CopyAlphaAndPlaceCaretAtTheEnd,
                        "alpha betaalpha", IDM_PASTE},
        AcceleratorCase{"Del", KeyDelete, 0, SelectBeta, "alpha ", IDM_DELETE}),
    [](const ::testing::TestParamInfo<AcceleratorCase> &row) {
      // Googletest accepts only letters, digits and underscores here, and each name has to be
      // unique.
      return std::string(row.param.name);
    });

TEST_F(EditorTest, CopyKeysPutTheSelectionOnTheClipboard) {
  // Ctrl+C and Ctrl+Ins copy; Ctrl+V then pastes what each copied.
  StartWith("alpha beta");
  SelectRange(0, 5);
  PressKey('C', ModControl);
  PlaceCaret(10);
  PressKey('V', ModControl);
  EXPECT_EQ(EditText(), "alpha betaalpha");
  // Another word is copied this time: if Ctrl+Ins did nothing, the last paste would give
  // "alphaalpha betaalpha".
  SelectRange(6, 10);
  PressKey(KeyInsert, ModControl);
  PlaceCaret(0);
  PressKey('V', ModControl);
  EXPECT_EQ(EditText(), "betaalpha betaalpha");
}

TEST_F(EditorTest, CutKeysLeaveTheCutTextOnTheClipboard) {
  StartWith("alpha beta");
  SelectRange(6, 10);
  PressKey(KeyDelete, ModShift);
  // Pasting at the start tells the result from the text before the cut; the space after "alpha"
  // stays behind.
  PlaceCaret(0);
  PressKey(KeyInsert, ModShift);
  EXPECT_EQ(EditText(), "betaalpha ");
}

TEST_F(EditorTest, DelWithoutSelectionDeletesTheNextCharacter) {
  // Delete is grayed then; the key reaches the edit control as an ordinary key.
  StartWith("alpha beta");
  PlaceCaret(0);
  PressKey(KeyDelete);
  EXPECT_EQ(EditText(), "lpha beta");
}

TEST_F(EditorTest, F1ShowsTheHelpMessage) {
  Start();
  size_t boxes = MessageBoxes().size();
  // The key press returns with the box still open, so the box can be checked before it is
  // answered.
  PressKey(KeyF1);
  ExpectOpenBox("Help not yet implemented!", WARNING_FLAGS, MainWindow());
  AnswerOpenBox(IDOK);
  EXPECT_EQ(BoxesSince(boxes).size(), 1u);
  EXPECT_FALSE(ProgramExited());
}

TEST_F(EditorTest, ExitFromTheFileMenuEndsWithCodeZero) {
  // Nothing is typed, so no save prompt comes between the choice and the end.
  Start();
  ChooseMenuItem("File", "Exit");
  EXPECT_TRUE(ProgramExited());
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(EditorTest, SystemMenuCloseEndsWithCodeZero) {
  Start();
  ChooseSystemMenuClose();
  EXPECT_TRUE(ProgramExited());
  EXPECT_EQ(ExitCode(), 0);
}
