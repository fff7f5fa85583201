// Scroll bars on a window's frame: where the thumb stands, which part of a
// bar a press hits, and the button followed until it is released. The
// window scrolls itself on WM_VSCROLL / WM_HSCROLL and tells the layer where
// it stands now (SetScrollBar); the layer draws the bar from that.
//
// There are no timers: while an arrow or the track is held, the front end
// reports the button still held (WM_LAYER_MOUSEHELD) every moment, and each
// such report repeats the press while the pointer stays on the part pressed.
#include <algorithm>

#include "layer.h"

namespace {

// The parts of a bar, from its top (left) end to its bottom (right) end.
enum class ScrollPart { None, LineBack, PageBack, Thumb, PageOn, LineOn };

// A bar of a window as the screen shows it.
struct BarPlace {
  int bar = SB_VERT;
  int first = 0;   // screen row (column) of its first cell
  int across = 0;  // screen column (row) it stands in
  int length = 0;  // its cells
};

BarPlace VerticalBar(const RECT &client) {
  return BarPlace{SB_VERT, client.top, client.right, client.bottom - client.top};
}

BarPlace HorizontalBar(const RECT &client) {
  return BarPlace{SB_HORZ, client.left, client.bottom, client.right - client.left};
}

// The cell of the bar under a screen cell, or -1 when it lies off the bar.
int CellOfBar(const BarPlace &place, int x, int y) {
  int along = place.bar == SB_VERT ? y : x, across = place.bar == SB_VERT ? x : y;
  if (across != place.across || along < place.first || along >= place.first + place.length)
    return -1;
  return along - place.first;
}

bool FindBarAt(HWND window, int x, int y, BarPlace *place) {
  DWORD style = GetWindowStyle(window);
  RECT client = ClientScreenRect(window);
  if ((style & WS_VSCROLL) && CellOfBar(VerticalBar(client), x, y) >= 0) {
    *place = VerticalBar(client);
    return true;
  }
  if ((style & WS_HSCROLL) && CellOfBar(HorizontalBar(client), x, y) >= 0) {
    *place = HorizontalBar(client);
    return true;
  }
  return false;
}

ScrollPart PartAtCell(HWND window, const BarPlace &place, int cell) {
  if (cell < 0 || place.length < 2)
    return ScrollPart::None;
  if (cell == 0)
    return ScrollPart::LineBack;
  if (cell == place.length - 1)
    return ScrollPart::LineOn;
  int position = 0, range = 0;
  GetScrollBar(window, place.bar, &position, &range);
  int thumb = ScrollThumbCell(place.length, position, range);
  return cell < thumb   ? ScrollPart::PageBack
         : cell > thumb ? ScrollPart::PageOn
                        : ScrollPart::Thumb;
}

// Cells of the track beyond its first: how far the thumb can move.
int ThumbSteps(int length) {
  return length - 3;
}

// The position for the thumb dragged to `cell`: the first one whose thumb
// is drawn there, or the next one drawn beyond it where the positions are
// fewer than the cells.
int PositionAtCell(int length, int cell, int range) {
  int steps = ThumbSteps(length);
  if (steps <= 0 || range <= 0)
    return 0;
  long step = std::clamp(cell - 1, 0, steps);
  return static_cast<int>((step * range + steps - 1) / steps);
}

WPARAM CodeOfPart(ScrollPart part) {
  switch (part) {
    case ScrollPart::LineBack:
      return SB_LINEUP;
    case ScrollPart::PageBack:
      return SB_PAGEUP;
    case ScrollPart::PageOn:
      return SB_PAGEDOWN;
    default:
      return SB_LINEDOWN;
  }
}

// Follows the button from a press on a bar to its release: an arrow or the
// track scrolls at once and again for every moment it stays held with the
// pointer on it; the thumb follows the pointer along the bar.
class ScrollBarTracking : public ModalFilter {
 public:
  ScrollBarTracking(HWND window, const BarPlace &place, ScrollPart part, int pressedCell)
      : window_(window), place_(place), part_(part), pressedCell_(pressedCell) {
    GetScrollBar(window_, place_.bar, &position_, &range_);
    startPosition_ = position_;
  }

  void Start() {
    if (part_ != ScrollPart::Thumb)
      Scroll(CodeOfPart(part_), 0);
  }

  bool Running() override { return !ended_ && IsWindow(window_); }

  bool Filter(MSG &message) override {
    switch (message.message) {
      case WM_MOUSEMOVE:
        Follow(message.pt);
        return true;
      case WM_LAYER_MOUSEHELD:
        if (part_ != ScrollPart::Thumb &&
            PartAtCell(window_, place_, CellOfBar(place_, message.pt.x, message.pt.y)) == part_)
          Scroll(CodeOfPart(part_), 0);
        return true;
      case WM_LBUTTONUP:
        Follow(message.pt);
        End();
        return true;
      // A key or another press while the release never came: the
      // tracking ends and the new input is taken as it stands.
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_NCLBUTTONDOWN:
        End();
        return false;
      default:
        return false;
    }
  }

 private:
  void Follow(POINT pointer) {
    if (part_ != ScrollPart::Thumb || ThumbSteps(place_.length) <= 0)
      return;
    int cell = (place_.bar == SB_VERT ? pointer.y : pointer.x) - place_.first;
    // Back on the cell pressed, the view is where it was: a press on the
    // thumb that never moves scrolls nothing.
    int position =
        cell == pressedCell_ ? startPosition_ : PositionAtCell(place_.length, cell, range_);
    if (position == position_)
      return;
    position_ = position;
    dragged_ = true;
    Scroll(SB_THUMBTRACK, position);
  }

  void End() {
    ended_ = true;
    if (dragged_)
      Scroll(SB_THUMBPOSITION, position_);
    Scroll(SB_ENDSCROLL, 0);
  }

  void Scroll(WPARAM code, int position) {
    if (!IsWindow(window_))
      return;
    SendMessage(window_, place_.bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, code,
                MAKELPARAM(static_cast<WORD>(position), 0));
  }

  HWND window_;
  BarPlace place_;
  ScrollPart part_;
  int pressedCell_;
  int startPosition_ = 0;
  int position_ = 0;
  int range_ = 0;
  bool dragged_ = false;
  bool ended_ = false;
};

}  // namespace

int ScrollThumbCell(int length, int position, int range) {
  if (length < 3)
    return -1;
  int steps = ThumbSteps(length);
  // A view scrolled past the end of the range (all of the text fits, yet
  // the last line is on top) shows its thumb at the end.
  if (position >= range && position > 0)
    return 1 + steps;
  return 1 + (range > 0 ? static_cast<int>(static_cast<long>(std::max(position, 0)) * steps / range)
                        : 0);
}

bool TrackScrollBarPress(HWND window, int x, int y) {
  BarPlace place;
  if (!FindBarAt(window, x, y, &place))
    return false;
  int cell = CellOfBar(place, x, y);
  ScrollPart part = PartAtCell(window, place, cell);
  if (part == ScrollPart::None)
    return true;
  ScrollBarTracking tracking(window, place, part, cell);
  tracking.Start();
  RunModalLoop(tracking);
  return true;
}

bool ScrolledStart(WPARAM code, LPARAM position, long first, long page, long *wanted) {
  switch (code) {
    case SB_LINEUP:
      *wanted = first - 1;
      return true;
    case SB_LINEDOWN:
      *wanted = first + 1;
      return true;
    case SB_PAGEUP:
      *wanted = first - page;
      return true;
    case SB_PAGEDOWN:
      *wanted = first + page;
      return true;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      *wanted = static_cast<long>(LOWORD(position));
      return true;
    default:
      return false;
  }
}
