// The composed screen: every visible window drawn into one grid of cells,
// bottom window first, with frames, captions, menu bars and scroll bars
// drawn by the layer and client areas by the windows themselves
// (WM_PAINTCELLS). The front end gets the grid only when it changed.
#include <algorithm>
#include <cstring>

#include "gdi.h"
#include "layer.h"

namespace {

// Code page 437 bytes of the frames.
constexpr BYTE SingleTopLeft = 0xDA, SingleTopRight = 0xBF, SingleBottomLeft = 0xC0,
               SingleBottomRight = 0xD9;
constexpr BYTE SingleHorizontal = 0xC4, SingleVertical = 0xB3;
constexpr BYTE DoubleTopLeft = 0xC9, DoubleTopRight = 0xBB, DoubleBottomLeft = 0xC8,
               DoubleBottomRight = 0xBC;
constexpr BYTE DoubleHorizontal = 0xCD, DoubleVertical = 0xBA;
constexpr BYTE ScrollTrack = 0xB0, ScrollThumb = 0xDB;
constexpr BYTE ArrowUp = 0x18, ArrowDown = 0x19, ArrowRight = 0x1A, ArrowLeft = 0x1B;
constexpr BYTE SystemMenuGlyph = 0xF0;

bool Dirty = true;
// Row by row, Width cells to a row: cell (x, y) is at y * Width + x. Compose rebuilds it, and
// Presented keeps the copy last handed to the front end.
std::vector<ScreenCell> Cells;
std::vector<ScreenCell> Presented;
int Width = 0, Height = 0;
// No real screen is -1 wide, so PresentScreen can tell that nothing has been handed over yet.
int PresentedWidth = -1, PresentedHeight = -1;
// The caret is in screen cells, not client cells. Canvas::ShowCaret sets it while the windows
// paint.
bool CaretVisible = false, PresentedCaretVisible = false;
int CaretX = 0, CaretY = 0, PresentedCaretX = -1, PresentedCaretY = -1;
CursorShape PresentedCursor = CursorShape::Arrow;

RECT Intersect(RECT a, RECT b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Rectangles that don't meet become empty rather than inverted: 0..10 and 20..30 give left 20
  // and right 10, and right is then raised to 20. The half-open tests in PutCell and CellAt accept
  // nothing in such a clip.
  if (r.right < r.left)
    r.right = r.left;
  if (r.bottom < r.top)
    r.bottom = r.top;
  return r;
}

// 0x00BBGGRR as the front ends' 0xRRGGBB.
uint32_t CellColor(int index) {
  COLORREF color = GetSysColor(index);
  // Pure red, 0x000000FF as a COLORREF, comes out as 0xFF0000.
  return static_cast<uint32_t>(GetRValue(color)) << 16 |
         static_cast<uint32_t>(GetGValue(color)) << 8 | GetBValue(color);
}

void PutCell(int x, int y, BYTE byte, BYTE charSet, BYTE attributes, Paint paint,
             const RECT &clip) {
  if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)
    return;
  // The clip says what may be drawn; this test keeps the index inside Cells whatever clip was
  // passed.
  if (x < 0 || y < 0 || x >= Width || y >= Height)
    return;
  Cells[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)] =
      MakeCell(byte, charSet, attributes, paint);
}

// Right and bottom are exclusive, so the far edges are drawn at right - 1 and bottom - 1. The two
// loops leave out the corners, which get their own bytes afterwards.
void DrawBox(const RECT &r, bool doubleLine, const RECT &clip) {
  BYTE horizontal = doubleLine ? DoubleHorizontal : SingleHorizontal;
  BYTE vertical = doubleLine ? DoubleVertical : SingleVertical;
  for (int x = r.left + 1; x < r.right - 1; ++x) {
    PutCell(x, r.top, horizontal, CellOem, 0, Paint::Frame, clip);
    PutCell(x, r.bottom - 1, horizontal, CellOem, 0, Paint::Frame, clip);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    PutCell(r.left, y, vertical, CellOem, 0, Paint::Frame, clip);
    PutCell(r.right - 1, y, vertical, CellOem, 0, Paint::Frame, clip);
  }
  PutCell(r.left, r.top, doubleLine ? DoubleTopLeft : SingleTopLeft, CellOem, 0, Paint::Frame,
          clip);
  PutCell(r.right - 1, r.top, doubleLine ? DoubleTopRight : SingleTopRight, CellOem, 0,
          Paint::Frame, clip);
  PutCell(r.left, r.bottom - 1, doubleLine ? DoubleBottomLeft : SingleBottomLeft, CellOem, 0,
          Paint::Frame, clip);
  PutCell(r.right - 1, r.bottom - 1, doubleLine ? DoubleBottomRight : SingleBottomRight, CellOem, 0,
          Paint::Frame, clip);
}

void DrawCentred(const std::string &text, int left, int right, int y, BYTE attributes, Paint paint,
                 const RECT &clip) {
  int length = static_cast<int>(text.size());
  // Text of 4 cells between 1 and 11 starts at 1 + (10 - 4) / 2 = 4. Text wider than the space
  // starts at `left` and loses its end at `right`.
  int x = left + std::max(0, (right - left - length) / 2);
  for (int i = 0; i < length && x + i < right; ++i)
    PutCell(x + i, y, static_cast<BYTE>(text[static_cast<size_t>(i)]), CellAnsi, attributes, paint,
            clip);
}

// The caption row from `left` to `right` in the caption's colours: the
// frame's cells keep their bytes.
void PaintCaptionRow(int left, int right, int y, Paint paint, const RECT &clip) {
  // Must run after the frame and the caption text are drawn, since it reads each cell back and
  // only recolours it. It indexes Cells directly and so repeats both of PutCell's tests.
  for (int x = left; x < right; ++x) {
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)
      continue;
    if (x < 0 || y < 0 || x >= Width || y >= Height)
      continue;
    ScreenCell &cell =
        Cells[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
    cell = MakeCell(cell.byte, cell.charSet, cell.attributes, paint);
  }
}

// One scroll bar: `length` cells from (x, y) along its direction, an arrow
// at each end and the thumb where `position` stands within 0..`range`.
void DrawScrollBar(int x, int y, int length, bool vertical, int position, int range,
                   const RECT &clip) {
  int dx = vertical ? 0 : 1, dy = vertical ? 1 : 0;
  for (int i = 0; i < length; ++i)
    PutCell(x + i * dx, y + i * dy, ScrollTrack, CellOem, 0, Paint::ScrollTrack, clip);
  // A bar of one cell has no room for two arrows and stays plain track.
  if (length >= 2) {
    PutCell(x, y, vertical ? ArrowUp : ArrowLeft, CellOem, 0, Paint::Face, clip);
    PutCell(x + (length - 1) * dx, y + (length - 1) * dy, vertical ? ArrowDown : ArrowRight,
            CellOem, 0, Paint::Face, clip);
  }
  // Drawn last so that it covers the track. A negative cell means there is no thumb to show.
  int thumb = ScrollThumbCell(length, position, range);
  if (thumb < 0)
    return;
  PutCell(x + thumb * dx, y + thumb * dy, ScrollThumb, CellOem, 0, Paint::Face, clip);
}

// The bars lie just outside the client area, in column client.right and row client.bottom, so they
// are clipped to the window and not to the client. With both present, neither touches the corner
// cell where they would meet.
void DrawScrollBars(HWND window, const RECT &client, const RECT &clip) {
  DWORD style = GetWindowStyle(window);
  int position = 0, range = 0;
  if (style & WS_VSCROLL) {
    GetScrollBar(window, SB_VERT, &position, &range);
    DrawScrollBar(client.right, client.top, client.bottom - client.top, true, position, range,
                  clip);
  }
  if (style & WS_HSCROLL) {
    GetScrollBar(window, SB_HORZ, &position, &range);
    DrawScrollBar(client.left, client.bottom, client.right - client.left, false, position, range,
                  clip);
  }
}

// A window counts as active when the focus is in it or in a window below it. Without a focus, no
// caption is drawn active.
bool IsActive(HWND topLevel) {
  HWND focus = GetFocus();
  return focus && GetTopLevel(focus) == topLevel;
}

void DrawFrame(HWND window, const RECT &rect, const RECT &clip) {
  DWORD style = GetWindowStyle(window);
  bool topLevel = !(style & WS_CHILD);
  RECT client = ClientScreenRect(window);
  // Rows above the client but no column to its left mark the window that has no box around it.
  if (topLevel && client.top > rect.top && client.left == rect.left) {
    // A screen-wide window: caption row and menu bar row.
    int y = rect.top;
    if (style & WS_CAPTION) {
      bool active = IsActive(window);
      BYTE attributes = active ? CellReverse : 0;
      Paint paint = active ? Paint::Caption : Paint::InactiveCaption;
      for (int x = rect.left; x < rect.right; ++x)
        PutCell(x, y, ' ', CellAnsi, attributes, paint, clip);
      if (style & WS_SYSMENU)
        PutCell(rect.left + 1, y, SystemMenuGlyph, CellOem, attributes, paint, clip);
      // The offset of 3 keeps the text clear of the system menu glyph in the second cell and
      // leaves a blank after it.
      DrawCentred(WindowTextOf(window), rect.left + 3, rect.right, y, attributes, paint, clip);
      // Only a caption moves the row on, so without one the menu bar takes the window's top row.
      ++y;
    }
    if (GetMenu(window))
      DrawMenuBar(window, Cells.data(), Width, Height, y);
  } else if (topLevel &&
             (style & (WS_DLGFRAME | DS_MODALFRAME | WS_CAPTION | WS_BORDER | WS_THICKFRAME))) {
    bool doubleLine = (style & (WS_DLGFRAME | DS_MODALFRAME | WS_THICKFRAME)) != 0;
    DrawBox(rect, doubleLine, clip);
    bool active = IsActive(window);
    Paint paint = active ? Paint::Caption : Paint::InactiveCaption;
    if (style & WS_SYSMENU)
      PutCell(rect.left + 1, rect.top, SystemMenuGlyph, CellOem, 0, Paint::Frame, clip);
    std::string caption = WindowTextOf(window);
    // WS_CAPTION is made of two style bits, WS_BORDER and WS_DLGFRAME, so the comparison asks for
    // both; a window with just a border gets a box and no caption.
    if ((style & WS_CAPTION) == WS_CAPTION) {
      if (!caption.empty())
        DrawCentred(" " + caption + " ", rect.left + 1, rect.right - 1, rect.top,
                    active ? CellReverse : 0, paint, clip);
      // Runs for an empty caption too, so the bar spans the top edge between the corners. It also
      // gives the system menu glyph, drawn above in the frame's colours, those of the caption.
      PaintCaptionRow(rect.left + 1, rect.right - 1, rect.top, paint, clip);
    }
  } else if (!topLevel && (style & WS_BORDER) && rect.right - rect.left >= 3 &&
             rect.bottom - rect.top >= 3) {
    // A box needs 3 by 3 cells to leave one inside; a smaller bordered child goes without a frame.
    DrawBox(rect, false, clip);
  }
  DrawScrollBars(window, client, clip);
}

// Draws the frame, then the client area, then the children over it, each child in the same way. A
// hidden window returns at once, which hides everything below it as well.
void DrawWindow(HWND window, const RECT &parentClip) {
  if (!IsWindowVisible(window))
    return;
  RECT rect = WindowScreenRect(window);
  RECT clip = Intersect(rect, parentClip);
  DrawFrame(window, rect, clip);
  RECT client = ClientScreenRect(window);
  RECT clientClip = Intersect(client, clip);
  // A static text reaches to its dialog's frame, however narrow its own
  // rectangle is.
  if (std::strcmp(WindowClassName(window), "static") == 0)
    clientClip =
        Intersect(RECT{parentClip.left, client.top, parentClip.right, client.bottom}, parentClip);
  // The canvas lives on the stack and its address travels in LPARAM. SendMessage returns only when
  // the window has handled the message, so the pointer is good for that call and must not be kept.
  Canvas canvas(window, Cells.data(), Width, Height, client, clientClip);
  SendMessage(window, WM_PAINTCELLS, 0, reinterpret_cast<LPARAM>(&canvas));
  // Children are held to this window's own client area; the wider clip of a static text is not
  // passed on.
  for (HWND child : ChildWindows(window))
    DrawWindow(child, Intersect(client, clip));
}

// Starts from blank cells at the current screen size, so nothing of the previous picture survives.
// Later windows paint over earlier ones, and the open menu comes last to lie on top of them all.
void Compose() {
  ScreenSizeNow(&Width, &Height);
  Cells.assign(static_cast<size_t>(Width) * static_cast<size_t>(Height),
               MakeCell(' ', CellAnsi, 0, Paint::Window));
  // ShowCaret can only turn the caret on, so it has to be cleared before the windows paint.
  CaretVisible = false;
  RECT screen{0, 0, static_cast<int16_t>(Width), static_cast<int16_t>(Height)};
  for (HWND window : TopLevelWindows())
    DrawWindow(window, screen);
  DrawOpenMenu(Cells.data(), Width, Height);
  // The keys go to the menu, not to the text the caret stands in.
  if (MenuIsOpen())
    CaretVisible = false;
}

}  // namespace

// Keeps the caller's cell pointer, which goes stale once Cells is reallocated. The client
// rectangle is passed whole beside the clip, so (0, 0) remains the client's corner even when that
// corner is covered.
Canvas::Canvas(HWND window, ScreenCell *cells, int screenWidth, int screenHeight, RECT client,
               RECT clip)
    : window_(window),
      cells_(cells),
      screenWidth_(screenWidth),
      screenHeight_(screenHeight),
      client_(client),
      clip_(clip) {}

// Turns client cells into screen cells: with the client at (5, 3), cell (2, 1) is screen cell (7,
// 4), index 327 on a screen 80 wide. Callers must expect null for a cell outside the clip or the
// screen.
ScreenCell *Canvas::CellAt(int x, int y) {
  int sx = client_.left + x, sy = client_.top + y;
  if (sx < clip_.left || sx >= clip_.right || sy < clip_.top || sy >= clip_.bottom)
    return nullptr;
  if (sx < 0 || sy < 0 || sx >= screenWidth_ || sy >= screenHeight_)
    return nullptr;
  return &cells_[static_cast<size_t>(sy) * static_cast<size_t>(screenWidth_) +
                 static_cast<size_t>(sx)];
}

// The colours come from paint_ as it stands now; changing the paint later leaves cells already
// written alone.
void Canvas::Put(int x, int y, BYTE byte, BYTE charSet, BYTE attributes) {
  if (ScreenCell *cell = CellAt(x, y))
    *cell = MakeCell(byte, charSet, attributes, paint_);
}

void Canvas::PutCharacter(int x, int y, char32_t character, int width, BYTE attributes) {
  // Put replaces the whole cell, so it has to come before the character is stored. The byte is 0
  // because the cell's content is in `character`.
  Put(x, y, 0, CellUnicode, attributes);
  ScreenCell *cell = CellAt(x, y);
  if (cell)
    cell->character = character;
  // A character two cells wide claims its right neighbour as a tail, overwriting what stood there.
  if (width == 2)
    Put(x + 1, y, 0, CellWideTail, attributes);
}

// The mark joins a character already in the cell, so PutCharacter must come first. A cell holds
// one mark, and a second call replaces it.
void Canvas::AddMark(int x, int y, char32_t mark) {
  ScreenCell *cell = CellAt(x, y);
  if (cell && cell->charSet == CellUnicode)
    cell->mark = mark;
}

int Canvas::Text(int x, int y, const char *text, int length, BYTE charSet, BYTE attributes) {
  if (!text)
    return x;
  // A negative length reads up to the terminating zero; otherwise exactly `length` bytes are
  // drawn, zeros included. The returned column counts clipped cells too: "Open" drawn at 4 gives
  // 8, where the next piece can start.
  for (int i = 0; length < 0 ? text[i] != 0 : i < length; ++i)
    Put(x++, y, static_cast<BYTE>(text[i]), charSet, attributes);
  return x;
}

void Canvas::Fill(int x, int y, int width, int height, BYTE byte, BYTE charSet, BYTE attributes) {
  for (int row = y; row < y + height; ++row)
    for (int column = x; column < x + width; ++column)
      Put(column, row, byte, charSet, attributes);
}

// Takes effect only for the window with the focus and a position inside the clip. Otherwise the
// caret stays as Compose left it, so several windows may call this in one pass.
void Canvas::ShowCaret(int x, int y) {
  if (window_ != GetFocus())
    return;
  int sx = client_.left + x, sy = client_.top + y;
  if (sx < clip_.left || sx >= clip_.right || sy < clip_.top || sy >= clip_.bottom)
    return;
  CaretVisible = true;
  CaretX = sx;
  CaretY = sy;
}

// Fixes a cell's colours when it is written, from the system colours of that moment. Reverse and
// dim alter them only for the Window, Face and Menu paints; for the others the attributes are just
// stored.
ScreenCell MakeCell(BYTE byte, BYTE charSet, BYTE attributes, Paint paint) {
  // The paints' colours: text, background.
  struct Pair {
    int text, background;
  };
  Pair pair{COLOR_WINDOWTEXT, COLOR_WINDOW};
  bool follows = false;  // reverse and dim change it
  switch (paint) {
    case Paint::Window:
      follows = true;
      break;
    case Paint::Frame:
      pair = {COLOR_WINDOWFRAME, COLOR_WINDOW};
      break;
    case Paint::Face:
      pair = {COLOR_BTNTEXT, COLOR_BTNFACE}, follows = true;
      break;
    case Paint::Shadow:
      // Text and background are the same colour, so the cell is a solid block whatever its byte.
      pair = {COLOR_BTNSHADOW, COLOR_BTNSHADOW};
      break;
    case Paint::Caption:
      pair = {COLOR_CAPTIONTEXT, COLOR_ACTIVECAPTION};
      break;
    case Paint::InactiveCaption:
      pair = {COLOR_INACTIVECAPTIONTEXT, COLOR_INACTIVECAPTION};
      break;
    case Paint::Menu:
      pair = {COLOR_MENUTEXT, COLOR_MENU}, follows = true;
      break;
    case Paint::ScrollTrack:
      pair = {COLOR_BTNSHADOW, COLOR_SCROLLBAR};
      break;
    case Paint::Highlight:
      pair = {COLOR_HIGHLIGHTTEXT, COLOR_HIGHLIGHT};
      break;
    case Paint::QuietSelection:
      pair = {COLOR_WINDOWTEXT, COLOR_BTNFACE};
      break;
  }
  if (follows && (attributes & CellReverse))
    pair = {COLOR_HIGHLIGHTTEXT, COLOR_HIGHLIGHT};
  // Comes after reverse and changes the text alone, so a cell with both attributes shows grey text
  // on the highlight background.
  if (follows && (attributes & CellDim))
    pair.text = COLOR_GRAYTEXT;
  return ScreenCell{byte, charSet, attributes, CellColor(pair.text), CellColor(pair.background)};
}

BYTE CellCharSetOfFont(HFONT font) {
  return FontCharSet(font) == OEM_CHARSET ? CellOem : CellAnsi;
}

// Only sets a flag, so any number of calls before the next PresentScreen cost one composition.
void InvalidateScreen() {
  Dirty = true;
}

void PresentScreen() {
  // Until a first frame has reached a front end, PresentedWidth is negative and the screen is
  // composed even when not dirty.
  if (!Dirty && PresentedWidth >= 0)
    return;
  Compose();
  // Cleared after Compose, so a window that invalidates the screen while painting does not bring
  // on another round.
  Dirty = false;
  FrontEnd *frontEnd = CurrentFrontEnd();
  if (!frontEnd)
    return;
  CursorShape cursor = CurrentCursorShape();
  // The caret's position counts only while it is visible. The size test must stand before
  // std::equal, which reads as many cells from Cells as Presented holds. A new cursor shape is
  // noticed here only if something has also marked the screen dirty.
  bool same = Width == PresentedWidth && Height == PresentedHeight &&
              CaretVisible == PresentedCaretVisible &&
              (!CaretVisible || (CaretX == PresentedCaretX && CaretY == PresentedCaretY)) &&
              cursor == PresentedCursor && Presented.size() == Cells.size() &&
              std::equal(Presented.begin(), Presented.end(), Cells.begin(), SameCell);
  if (same)
    return;
  // The frame points into this copy and not into Cells, so composing again does not disturb it; it
  // changes when the next differing frame is handed over.
  Presented = Cells;
  PresentedWidth = Width;
  PresentedHeight = Height;
  PresentedCaretVisible = CaretVisible;
  PresentedCaretX = CaretX;
  PresentedCaretY = CaretY;
  PresentedCursor = cursor;
  ScreenFrame frame{Width, Height, Presented.data(), CaretVisible, CaretX, CaretY, cursor};
  frontEnd->Present(frame);
}
