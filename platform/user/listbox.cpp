// The list box (class "listbox") and the drop-down list (class "combobox")
// of the common dialogs. Both hold a list of strings with at most one
// selected item and answer the same LB_ messages; the list box shows as
// many items as fit, the drop-down list only the selected one, which the
// arrow keys or the wheel change, and opens its whole list on a click,
// Alt+Down or F4.
#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "controls.h"
#include "layer.h"

namespace {

constexpr WPARAM NoItem = 0xFFFF;  // -1 in a 16-bit wParam

struct ListState {
  std::vector<std::string> items;
  long selected = -1;
  size_t firstVisible = 0;
  bool focused = false;
  bool dropDown = false;
};

ListState *StateOf(HWND window) {
  return static_cast<ListState *>(GetWindowState(window));
}

bool HasStyle(HWND window, DWORD style) {
  return (GetWindowStyle(window) & style) != 0;
}

// A drop-down list always tells its parent; a list box when it asks to.
void NotifyParent(HWND window, const ListState &state, WORD code) {
  HWND parent = GetParent(window);
  if (parent && (state.dropDown || HasStyle(window, LBS_NOTIFY)))
    SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(window)),
                MAKELPARAM(window, code));
}

// The rows that show items: the client area (the layer draws the border).
int VisibleRows(HWND window) {
  RECT rect;
  GetClientRect(window, &rect);
  return std::max(rect.bottom - rect.top, 1);
}

void ShowScrollState(HWND window, ListState &state) {
  if (HasStyle(window, WS_VSCROLL))
    SetScrollBar(window, SB_VERT, static_cast<int>(state.firstVisible),
                 std::max(0, static_cast<int>(state.items.size()) - VisibleRows(window)));
  InvalidateScreen();
}

// The view starts at `first`, as far as the items reach.
void ScrollTo(HWND window, ListState &state, long first) {
  long lastFirst = std::max(0L, static_cast<long>(state.items.size()) - VisibleRows(window));
  state.firstVisible = static_cast<size_t>(std::clamp(first, 0L, lastFirst));
  ShowScrollState(window, state);
}

void KeepSelectionVisible(HWND window, ListState &state) {
  if (state.selected < 0)
    return;
  size_t rows = static_cast<size_t>(VisibleRows(window));
  size_t selected = static_cast<size_t>(state.selected);
  if (selected < state.firstVisible)
    state.firstVisible = selected;
  if (selected >= state.firstVisible + rows)
    state.firstVisible = selected - rows + 1;
}

void Select(HWND window, ListState &state, long index, bool notify) {
  long count = static_cast<long>(state.items.size());
  long wanted = count == 0 ? -1 : std::max(0L, std::min(index, count - 1));
  bool changed = wanted != state.selected;
  state.selected = wanted;
  KeepSelectionVisible(window, state);
  ShowScrollState(window, state);
  if (changed && notify)
    NotifyParent(window, state, LBN_SELCHANGE);
}

LRESULT OnCreate(HWND window, bool dropDown) {
  ListState *state = new ListState;
  state->dropDown = dropDown;
  SetWindowState(window, state);
  return 0;
}

LRESULT OnDestroy(HWND window, ListState &state) {
  SetWindowState(window, nullptr);
  delete &state;
  return 0;
}

// A sorted list keeps its items in order without regard to case.
LRESULT OnAddString(HWND window, ListState &state, LPCSTR text) {
  std::string item = text ? text : "";
  auto at = state.items.end();
  if (HasStyle(window, LBS_SORT))
    at = std::upper_bound(state.items.begin(), state.items.end(), item,
                          [](const std::string &a, const std::string &b) {
                            return strcasecmp(a.c_str(), b.c_str()) < 0;
                          });
  long index = static_cast<long>(at - state.items.begin());
  state.items.insert(at, item);
  if (state.selected >= index)
    ++state.selected;
  ShowScrollState(window, state);
  return static_cast<LRESULT>(index);
}

LRESULT OnResetContent(HWND window, ListState &state) {
  state.items.clear();
  state.selected = -1;
  state.firstVisible = 0;
  ShowScrollState(window, state);
  return 0;
}

LRESULT OnSetCurSel(HWND window, ListState &state, WPARAM index) {
  if (index == NoItem || index >= state.items.size()) {
    state.selected = -1;
    InvalidateScreen();
    return index == NoItem ? 0 : LB_ERR;
  }
  Select(window, state, static_cast<long>(index), false);
  return static_cast<LRESULT>(index);
}

LRESULT OnGetText(ListState &state, WPARAM index, LPSTR buffer) {
  if (index >= state.items.size() || !buffer)
    return LB_ERR;
  const std::string &item = state.items[index];
  std::memcpy(buffer, item.c_str(), item.size() + 1);
  return static_cast<LRESULT>(item.size());
}

LRESULT OnKeyDown(HWND window, ListState &state, WPARAM key, LPARAM keyData) {
  long page = state.dropDown ? 1 : std::max(1, VisibleRows(window) - 1);
  long last = static_cast<long>(state.items.size()) - 1;
  switch (key) {
    case VK_UP:
      Select(window, state, state.selected - 1, true);
      break;
    case VK_DOWN:
      Select(window, state, state.selected + 1, true);
      break;
    case VK_PRIOR:
      Select(window, state, state.selected - page, true);
      break;
    case VK_NEXT:
      Select(window, state, state.selected + page, true);
      break;
    case VK_HOME:
      Select(window, state, 0, true);
      break;
    case VK_END:
      Select(window, state, last, true);
      break;
    default:
      return DefWindowProc(window, WM_KEYDOWN, key, keyData);
  }
  return 0;
}

// A typed character selects the next item that begins with it.
LRESULT OnChar(HWND window, ListState &state, WPARAM code) {
  size_t count = state.items.size();
  if (code < 0x20 || count == 0)
    return 0;
  for (size_t step = 1; step <= count; ++step) {
    size_t index = (static_cast<size_t>(state.selected + 1) + step - 1) % count;
    const std::string &item = state.items[index];
    if (!item.empty() &&
        std::tolower(static_cast<unsigned char>(item[0])) == std::tolower(static_cast<int>(code))) {
      Select(window, state, static_cast<long>(index), true);
      break;
    }
  }
  return 0;
}

long ItemAtRow(ListState &state, LPARAM point) {
  return static_cast<long>(state.firstVisible) + static_cast<int16_t>(HIWORD(point));
}

// The open list of a drop-down: a list box of its own on the screen below
// the control (above it when the screen has no room below, and within the
// screen always), run as a loop
// of its own. Enter, Alt+Up, Alt+Down, F4 or a click on an item choose;
// Esc or a click elsewhere close it without a change.
class DropDownLoop : public ModalFilter {
 public:
  explicit DropDownLoop(HWND list) : list_(list) {}
  bool Running() override { return open_ && IsWindow(list_); }
  bool Filter(MSG &message) override {
    bool alt = message.lParam & KEYDATA_ALT;
    switch (message.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (message.wParam == VK_ESCAPE)
          open_ = false;
        else if (message.wParam == VK_RETURN || message.wParam == VK_F4 ||
                 message.wParam == VK_TAB ||
                 (alt && (message.wParam == VK_UP || message.wParam == VK_DOWN)))
          Choose();
        else if (!alt)
          SendMessage(list_, WM_KEYDOWN, message.wParam, message.lParam);
        return true;
      case WM_CHAR:
        SendMessage(list_, WM_CHAR, message.wParam, message.lParam);
        return true;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_NCLBUTTONDOWN:
        if (PickAt(message.pt))
          return true;
        open_ = false;
        return true;
      case WM_MOUSEMOVE:
        if (message.wParam & MK_LBUTTON)
          PickAt(message.pt);
        return true;
      case WM_LBUTTONUP:
        if (PickAt(message.pt))
          Choose();
        return true;
      case WM_MOUSEWHEEL:
        SendMessage(list_, WM_MOUSEWHEEL, message.wParam, message.lParam);
        return true;
      default:
        return IsInputMessage(message.message);
    }
  }
  long Chosen() const { return chosen_; }

 private:
  // Selects the item under a screen cell of the list; false off its items.
  bool PickAt(POINT point) {
    RECT client = ClientScreenRect(list_);
    if (point.x < client.left || point.x >= client.right || point.y < client.top ||
        point.y >= client.bottom)
      return false;
    ListState *state = StateOf(list_);
    long item =
        state ? ItemAtRow(*state, MAKELPARAM(0, static_cast<WORD>(point.y - client.top))) : -1;
    if (item < 0 || item >= static_cast<long>(state->items.size()))
      return false;
    Select(list_, *state, item, false);
    return true;
  }
  void Choose() {
    chosen_ = static_cast<long>(SendMessage(list_, LB_GETCURSEL, 0, 0));
    open_ = false;
  }

  HWND list_;
  bool open_ = true;
  long chosen_ = LB_ERR;
};

void OpenDropDown(HWND window) {
  ListState *state = StateOf(window);
  if (!state || state->items.empty())
    return;
  int screenWidth, screenHeight;
  ScreenSizeNow(&screenWidth, &screenHeight);
  RECT below = WindowScreenRect(window);
  int rows = std::min(static_cast<int>(state->items.size()), std::max(1, screenHeight - 2));
  int width = std::min(below.right - below.left, screenWidth), height = rows + 2;
  int y = below.bottom + height <= screenHeight ? below.bottom : below.top - height;
  // On the screen even when the control itself is off it (a dialog larger
  // than the terminal); its list scrolls to keep the selection shown.
  y = std::clamp(y, 0, std::max(0, screenHeight - height));
  int x = std::clamp(static_cast<int>(below.left), 0, std::max(0, screenWidth - width));
  DWORD scroll = rows < static_cast<int>(state->items.size()) ? WS_VSCROLL : 0;
  HWND list = CreateWindow("listbox", "", WS_POPUP | WS_VISIBLE | WS_BORDER | scroll, x, y, width,
                           height, GetParent(window), 0, 0, nullptr);
  if (!list)
    return;
  for (const std::string &item : state->items)
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(state->selected < 0 ? 0 : state->selected),
              0);
  DropDownLoop loop(list);
  RunModalLoop(loop);
  DestroyWindow(list);
  if (!IsWindow(window))
    return;
  SetFocus(window);
  if (ListState *after = StateOf(window); after && loop.Chosen() != LB_ERR)
    Select(window, *after, loop.Chosen(), true);
}

LRESULT OnLeftButtonDown(HWND window, ListState &state, LPARAM point) {
  if (GetFocus() != window)
    SetFocus(window);
  if (state.dropDown)
    OpenDropDown(window);
  else if (ItemAtRow(state, point) < static_cast<long>(state.items.size()))
    Select(window, state, ItemAtRow(state, point), true);
  return 0;
}

// Alt+Down, Alt+Up or F4 open a drop-down's list.
LRESULT OnDropDownKey(HWND window, ListState &state, UINT message, WPARAM key, LPARAM keyData) {
  bool alt = keyData & KEYDATA_ALT;
  if (state.dropDown && (key == VK_F4 ? !alt : alt && (key == VK_DOWN || key == VK_UP))) {
    OpenDropDown(window);
    return 0;
  }
  if (message == WM_SYSKEYDOWN)
    return DefWindowProc(window, message, key, keyData);
  return OnKeyDown(window, state, key, keyData);
}

LRESULT OnDoubleClick(HWND window, ListState &state, LPARAM point) {
  if (state.dropDown)
    return OnLeftButtonDown(window, state, point);
  if (ItemAtRow(state, point) >= static_cast<long>(state.items.size()))
    return 0;
  Select(window, state, ItemAtRow(state, point), true);
  NotifyParent(window, state, LBN_DBLCLK);
  return 0;
}

LRESULT OnMouseWheel(HWND window, ListState &state, WPARAM lines) {
  long step = static_cast<int16_t>(lines);
  if (state.dropDown) {
    Select(window, state, state.selected - step, true);
    return 0;
  }
  ScrollTo(window, state, static_cast<long>(state.firstVisible) - step);
  return 0;
}

// The scroll bar moves the view; the selection stays.
LRESULT OnVerticalScroll(HWND window, ListState &state, WPARAM code, LPARAM position) {
  long first;
  if (!state.dropDown && ScrolledStart(code, position, static_cast<long>(state.firstVisible),
                                       VisibleRows(window), &first))
    ScrollTo(window, state, first);
  return 0;
}

LRESULT OnFocus(ListState &state, bool focused) {
  state.focused = focused;
  InvalidateScreen();
  return 0;
}

// The list box shows its items from the first visible one, the selected
// one reversed; while the list has the focus the item the keys start from
// (the selected one, else the first) is underlined, since the caret is only
// ever in a text field. In colours the focus item of a focused list is in
// the highlight colours and the selection of a list without the focus in
// quieter ones, so that the colour is where the focus is. The drop-down
// list shows its selected item and an arrow.
LRESULT OnPaintCells(ListState &state, Canvas &canvas) {
  constexpr BYTE DownArrow = 0x19;
  canvas.Fill(0, 0, canvas.Width(), canvas.Height(), ' ', CellAnsi, 0);
  if (state.dropDown) {
    BYTE attributes = state.focused ? CellReverse : 0;
    canvas.Fill(0, 0, canvas.Width() - 1, 1, ' ', CellAnsi, attributes);
    if (state.selected >= 0)
      canvas.Text(0, 0, state.items[static_cast<size_t>(state.selected)].c_str(), -1, CellAnsi,
                  attributes);
    canvas.Put(canvas.Width() - 1, 0, DownArrow, CellOem, 0);
    return 0;
  }
  long focusItem = state.focused ? std::max(state.selected, 0L) : -1;
  for (int row = 0; row < canvas.Height(); ++row) {
    size_t index = state.firstVisible + static_cast<size_t>(row);
    if (index >= state.items.size())
      break;
    bool selected = static_cast<long>(index) == state.selected;
    BYTE attributes = static_cast<BYTE>(
        (selected ? CellReverse : 0) | (static_cast<long>(index) == focusItem ? CellUnderline : 0));
    canvas.SetPaint(static_cast<long>(index) == focusItem ? Paint::Highlight
                    : selected && !state.focused          ? Paint::QuietSelection
                                                          : Paint::Window);
    canvas.Fill(0, row, canvas.Width(), 1, ' ', CellAnsi, attributes);
    canvas.Text(0, row, state.items[index].c_str(), -1, CellAnsi, attributes);
  }
  return 0;
}

LRESULT ListProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool dropDown) {
  if (message == WM_CREATE)
    return OnCreate(window, dropDown);
  ListState *found = StateOf(window);
  if (!found)
    return DefWindowProc(window, message, wParam, lParam);
  ListState &state = *found;
  switch (message) {
    case WM_DESTROY:
      return OnDestroy(window, state);
    case LB_ADDSTRING:
      return OnAddString(window, state, reinterpret_cast<LPCSTR>(lParam));
    case LB_RESETCONTENT:
      return OnResetContent(window, state);
    case LB_SETCURSEL:
      return OnSetCurSel(window, state, wParam);
    case LB_GETCURSEL:
      return state.selected < 0 ? LB_ERR : static_cast<LRESULT>(state.selected);
    case LB_GETTEXT:
      return OnGetText(state, wParam, reinterpret_cast<LPSTR>(lParam));
    case LB_GETCOUNT:
      return static_cast<LRESULT>(state.items.size());
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      return OnDropDownKey(window, state, message, wParam, lParam);
    case WM_CHAR:
      return OnChar(window, state, wParam);
    case WM_LBUTTONDOWN:
      return OnLeftButtonDown(window, state, lParam);
    case WM_LBUTTONDBLCLK:
      return OnDoubleClick(window, state, lParam);
    case WM_MOUSEWHEEL:
      return OnMouseWheel(window, state, wParam);
    case WM_VSCROLL:
      return OnVerticalScroll(window, state, wParam, lParam);
    case WM_SETFOCUS:
      return OnFocus(state, true);
    case WM_KILLFOCUS:
      return OnFocus(state, false);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINTCELLS:
      return OnPaintCells(state, *reinterpret_cast<Canvas *>(lParam));
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

LRESULT ListBoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ListProcedure(window, message, wParam, lParam, false);
}

LRESULT ComboBoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ListProcedure(window, message, wParam, lParam, true);
}
