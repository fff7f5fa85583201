// The scroll bars of the edit control and the list box under the mouse:
// a press on each part of each bar, held or dragged, and where the view
// stands afterwards. The caret and the selection never move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charsets.h"
#include "headless.h"
#include "layer.h"
#include "run_in_program.h"
#include "test_program.h"

namespace {

constexpr int ScrolledEditId = 200;
constexpr int ScrolledListId = 201;

// Which bar of which control a row presses.
enum class Bar { EditVertical, EditHorizontal, ListVertical };

class ScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartProgram(""));
    InProgram([this] {
      edit_ = CreateWindow(
          "edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE,
          10, 2, 30, 12, Program.mainWindow, ScrolledEditId, 1, nullptr);
      list_ = CreateWindow("listbox", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 45, 2, 20,
                           10, Program.mainWindow, ScrolledListId, 1, nullptr);
      // 100 lines, line 50 of 200 columns.
      std::string text;
      for (int line = 0; line < 100; ++line)
        text += (line == 50 ? std::string(200, 'w') : "line " + std::to_string(line)) + "\r\n";
      text.resize(text.size() - 2);
      SetWindowText(edit_, text.c_str());
      SendMessage(edit_, EM_SETSEL, 0, MAKELPARAM(3, 3));
      for (int item = 0; item < 40; ++item)
        SendMessage(list_, LB_ADDSTRING, 0, LPARAM(("item " + std::to_string(item)).c_str()));
      SendMessage(list_, LB_SETCURSEL, 0, 0);
    });
  }

  HWND Window(Bar bar) const { return bar == Bar::ListVertical ? list_ : edit_; }

  // Puts the view at `position` as the program would, through the bar's
  // own message.
  void ScrollTo(Bar bar, int position) {
    InProgram([&] {
      SendMessage(Window(bar), bar == Bar::EditHorizontal ? WM_HSCROLL : WM_VSCROLL,
                  SB_THUMBPOSITION, MAKELPARAM(WORD(position), 0));
    });
  }

  // The first line, column or item shown.
  int ViewStart(Bar bar) {
    if (bar == Bar::ListVertical) {
      int position = 0, range = 0;
      GetScrollBar(list_, SB_VERT, &position, &range);
      return position;
    }
    LRESULT result = 0;
    InProgram([&] {
      result = SendMessage(
          edit_, bar == Bar::EditVertical ? EM_GETFIRSTVISIBLELINE : EM_GETFIRSTVISIBLECOLUMN, 0,
          0);
    });
    return int(result);
  }

  // The screen cell of the bar's `cell`th cell; negative counts from the
  // far end (-1 is the last arrow).
  POINT CellOf(Bar bar, int cell) const {
    RECT client = ClientScreenRect(Window(bar));
    bool vertical = bar != Bar::EditHorizontal;
    int length = vertical ? client.bottom - client.top : client.right - client.left;
    int along = cell < 0 ? length + cell : cell;
    return vertical ? POINT{client.right, int16_t(client.top + along)}
                    : POINT{int16_t(client.left + along), client.bottom};
  }

  // Client rows (columns) of the bar's window: a page.
  int Page(Bar bar) const {
    RECT client = ClientScreenRect(Window(bar));
    return bar == Bar::EditHorizontal ? client.right - client.left : client.bottom - client.top;
  }

  HWND edit_ = 0;
  HWND list_ = 0;
};

enum class Gesture { Click, Hold, DragTo };

struct BarCase {
  const char *name;
  Bar bar;
  int start;  // where the view stands before
  Gesture gesture;
  int cell;      // pressed cell of the bar, negative from its far end
  int argument;  // moments held, or the cell dragged to
  int expected;  // where the view stands after, `pages` pages on from here
  int pages;
};

// The edit control's vertical bar has 9 cells (100 lines in pages of 9: the
// last page starts at line 91, the range), its
// horizontal bar 27 (200 columns), the list's bar 8 (40 items in 8 rows:
// range 32). From the starts below the thumb stands in cell 3, 7 and 2.
const BarCase BarCases[] = {
    {"edit: the up arrow", Bar::EditVertical, 40, Gesture::Click, 0, 0, 39, 0},
    {"edit: the down arrow", Bar::EditVertical, 40, Gesture::Click, -1, 0, 41, 0},
    {"edit: the track above the thumb", Bar::EditVertical, 40, Gesture::Click, 1, 0, 40, -1},
    {"edit: the track below the thumb", Bar::EditVertical, 40, Gesture::Click, -2, 0, 40, 1},
    // From line 5 the thumb stands in cell 1, and stands for lines 0 to 16.
    {"edit: a press on the thumb that does not move", Bar::EditVertical, 5, Gesture::Click, 1, 0, 5,
     0},
    {"edit: the thumb dragged to the end", Bar::EditVertical, 40, Gesture::DragTo, 3, -2, 91, 0},
    {"edit: the thumb dragged to the start", Bar::EditVertical, 40, Gesture::DragTo, 3, 0, 0, 0},
    {"edit: the thumb dragged half way", Bar::EditVertical, 40, Gesture::DragTo, 3, 4, 46, 0},
    {"edit: the down arrow held three moments", Bar::EditVertical, 40, Gesture::Hold, -1, 3, 44, 0},
    {"edit: the up arrow held past the start", Bar::EditVertical, 2, Gesture::Hold, 0, 5, 0, 0},
    {"edit: the track held until the thumb reaches the pointer", Bar::EditVertical, 40,
     Gesture::Hold, 5, 10, 67, 0},
    {"edit: the left arrow", Bar::EditHorizontal, 50, Gesture::Click, 0, 0, 49, 0},
    {"edit: the right arrow", Bar::EditHorizontal, 50, Gesture::Click, -1, 0, 51, 0},
    {"edit: the track left of the thumb", Bar::EditHorizontal, 50, Gesture::Click, 1, 0, 50, -1},
    {"edit: the track right of the thumb", Bar::EditHorizontal, 50, Gesture::Click, -2, 0, 50, 1},
    {"edit: the horizontal thumb dragged to the end", Bar::EditHorizontal, 50, Gesture::DragTo, 7,
     -2, 200, 0},
    {"edit: the right arrow held two moments", Bar::EditHorizontal, 50, Gesture::Hold, -1, 2, 53,
     0},
    {"list: the up arrow", Bar::ListVertical, 10, Gesture::Click, 0, 0, 9, 0},
    {"list: the down arrow", Bar::ListVertical, 10, Gesture::Click, -1, 0, 11, 0},
    {"list: the track above the thumb", Bar::ListVertical, 10, Gesture::Click, 1, 0, 10, -1},
    {"list: the track below the thumb", Bar::ListVertical, 10, Gesture::Click, -2, 0, 10, 1},
    {"list: the track below, past the last page", Bar::ListVertical, 30, Gesture::Click, -2, 0, 32,
     0},
    {"list: the thumb dragged to the end", Bar::ListVertical, 10, Gesture::DragTo, 2, -2, 32, 0},
    {"list: a press on the thumb that does not move", Bar::ListVertical, 10, Gesture::Click, 2, 0,
     10, 0},
    {"list: the down arrow held four moments", Bar::ListVertical, 10, Gesture::Hold, -1, 4, 15, 0},
};

TEST_F(ScrollBarTest, EachPartOfEachBarScrollsTheViewAndNothingElse) {
  for (const BarCase &row : BarCases) {
    SCOPED_TRACE(row.name);
    ScrollTo(row.bar, row.start);
    ASSERT_EQ(ViewStart(row.bar), row.start);
    POINT pressed = CellOf(row.bar, row.cell);
    switch (row.gesture) {
      case Gesture::Click:
        ClickAt(pressed.x, pressed.y);
        break;
      case Gesture::Hold:
        HoldMouse(pressed.x, pressed.y, row.argument);
        break;
      case Gesture::DragTo: {
        POINT to = CellOf(row.bar, row.argument);
        DragMouse(pressed.x, pressed.y, to.x, to.y);
        break;
      }
    }
    EXPECT_EQ(ViewStart(row.bar), row.expected + row.pages * Page(row.bar));
    int start = 0, end = 0;
    InProgram([&] {
      DWORD selection = DWORD(SendMessage(edit_, EM_GETSEL, 0, 0));
      start = LOWORD(selection), end = HIWORD(selection);
    });
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 3) << "the caret stays where it was";
    LRESULT selected = 0;
    InProgram([&] { selected = SendMessage(list_, LB_GETCURSEL, 0, 0); });
    EXPECT_EQ(selected, 0) << "the list's selection stays";
  }
}

// The characters of one screen row, a cell each.
std::u32string ScreenRow(int y) {
  std::string row = ScreenLines()[size_t(y)];
  std::u32string cells;
  for (const char *at = row.c_str(); *at;)
    cells += NextUtf8(&at);
  return cells;
}

TEST_F(ScrollBarTest, TheThumbShowsWhereTheViewStandsAndTheParentHearsOfTheScrolling) {
  ScrollTo(Bar::EditVertical, 40);
  Program.mainLog.clear();
  POINT below = CellOf(Bar::EditVertical, -2);
  ClickAt(below.x, below.y);
  int scrolled = 0;
  for (const LoggedMessage &logged : MainMessages(WM_COMMAND))
    if (logged.wParam == ScrolledEditId && HIWORD(logged.lParam) == EN_VSCROLL)
      ++scrolled;
  EXPECT_EQ(scrolled, 1) << "EN_VSCROLL for the one page";
  int position = 0, range = 0;
  ASSERT_TRUE(GetScrollBar(edit_, SB_VERT, &position, &range));
  EXPECT_EQ(position, 40 + Page(Bar::EditVertical));
  EXPECT_EQ(range, 91);
  RECT client = ClientScreenRect(edit_);
  int length = client.bottom - client.top;
  int thumb = ScrollThumbCell(length, position, range);
  EXPECT_EQ(thumb, 1 + position * (length - 3) / range);
  for (int cell = 1; cell < length - 1; ++cell)
    EXPECT_EQ(ScreenRow(client.top + cell)[size_t(client.right)],
              cell == thumb ? U'\u2588' : U'\u2591')
        << "cell " << cell;
}

TEST_F(ScrollBarTest, TheThumbStandsAtTheEndOfItsBarWhileTheLastLineShows) {
  RECT client = ClientScreenRect(edit_);
  int length = client.bottom - client.top;
  // 91: the last line at the bottom; 95: scrolled on by the arrow, 99:
  // the last line alone at the top.
  for (int first : {91, 95, 99}) {
    SCOPED_TRACE(first);
    ScrollTo(Bar::EditVertical, first);
    ASSERT_EQ(ViewStart(Bar::EditVertical), first);
    EXPECT_EQ(ScreenRow(client.top + length - 2)[size_t(client.right)], U'\u2588');
    EXPECT_EQ(ScreenRow(client.top + length - 3)[size_t(client.right)], U'\u2591');
  }
  ScrollTo(Bar::EditVertical, 90);
  EXPECT_EQ(ScreenRow(client.top + length - 2)[size_t(client.right)], U'\u2591')
      << "a line before the end";
}

}  // namespace
