// Menus and accelerators: menu bars built from the resource script, the
// system menu, the menu loop that the keyboard (F10, Alt+letter,
// Alt+Space) and the mouse open, and the accelerator tables.
#include <algorithm>
#include <cctype>
#include <map>

#include "layer.h"

namespace {

// One entry of a bar or popup: a separator, a title with a popup, or a command. The text is kept
// raw, with its '&' marks and the tab before the key name, so code that measures or draws it has
// to strip them. Popup entries and separators keep id 0.
struct MenuItem {
  std::string text;
  WORD id = 0;
  UINT state = 0;  // MF_GRAYED / MF_DISABLED
  HMENU popup = 0;
  bool separator = false;
};

struct Menu {
  std::vector<MenuItem> items;
};

// Never destroyed, like the window tables.
std::map<HMENU, Menu> &Menus = *new std::map<HMENU, Menu>;
// Counts up for each new menu; destroying a menu does not give its handle back. 0 stands for "no
// menu" throughout.
HMENU NextMenu = 0x2000;

// The one menu loop that can be open: on `window`'s bar (`barIndex` the
// popup's position, -1 the system menu), a popup open or only its title
// selected on the bar, `item` the selected item of the open popup.
struct Tracker {
  // MenuLoop runs only while this is set, so clearing it is what closes the menu.
  bool active = false;
  HWND window = 0;
  int barIndex = 0;
  bool popupOpen = false;
  // Counts from the popup's first item, not from the first one shown; -1 when nothing is selected.
  int item = -1;
  int firstShown = 0;  // the first item shown of a popup taller than the screen
  // Set by a press and cleared by the release; mouse moves change the selection only in between.
  bool buttonDown = false;
};
// Reset as a whole from a fresh Tracker, so the default member values must describe a closed menu.
Tracker Track;

// Frame characters of the OEM set: they have to be drawn with CellOem, as the same bytes are other
// characters in the ANSI set.
constexpr BYTE SeparatorLeft = 0xC3, SeparatorRight = 0xB4, Horizontal = 0xC4, Vertical = 0xB3;
constexpr BYTE TopLeft = 0xDA, TopRight = 0xBF, BottomLeft = 0xC0, BottomRight = 0xD9;
constexpr BYTE UpArrow = 0x18, DownArrow = 0x19;

// The pointer leads into the map and stays good while other menus are added or removed, but not
// after this menu is erased.
Menu *FindMenu(HMENU menu) {
  auto found = Menus.find(menu);
  return found == Menus.end() ? nullptr : &found->second;
}

HMENU NewMenu() {
  HMENU handle = NextMenu++;
  Menus[handle] = Menu{};
  return handle;
}

// The item of `menu` named by command (searched through its popups) or by
// position.
MenuItem *FindItem(HMENU menu, UINT item, UINT flags) {
  Menu *m = FindMenu(menu);
  if (!m)
    return nullptr;
  if (flags & MF_BYPOSITION)
    return item < m->items.size() ? &m->items[item] : nullptr;
  for (MenuItem &entry : m->items) {
    // Popup entries and separators are passed over because their id is 0 and would otherwise
    // answer a search for command 0.
    if (!entry.popup && !entry.separator && entry.id == item)
      return &entry;
    // Depth first: a popup's whole subtree is searched before the entry after it, and the first
    // match wins.
    if (entry.popup)
      if (MenuItem *inner = FindItem(entry.popup, item, flags))
        return inner;
  }
  return nullptr;
}

// Grayed items can be selected, so the keys can stop on them, but Choosable keeps them from being
// carried out.
bool Selectable(const MenuItem &item) {
  return !item.separator;
}
bool Choosable(const MenuItem &item) {
  return !item.separator && !(item.state & (MF_GRAYED | MF_DISABLED));
}

int BarRow(HWND window) {
  RECT rect = WindowScreenRect(window);
  return rect.top + ((GetWindowStyle(window) & WS_CAPTION) ? 1 : 0);
}

// Where each popup's title starts on the bar, and where it ends.
std::vector<std::pair<int, int>> BarTitles(HWND window) {
  // Columns are screen columns and the end is exclusive. Each title gets a blank on both sides:
  // with the window at column 0, "&File" and "&Edit" take 1 to 7 and 7 to 13. Drawing, hit testing
  // and popup placement all use these ranges, so they agree.
  std::vector<std::pair<int, int>> titles;
  Menu *bar = FindMenu(GetMenu(window));
  if (!bar)
    return titles;
  int x = WindowScreenRect(window).left + 1;
  for (const MenuItem &item : bar->items) {
    int width = static_cast<int>(WithoutMnemonics(item.text).size()) + 2;
    titles.emplace_back(x, x + width);
    x += width;
  }
  return titles;
}

// Looked up afresh at each call, since the window may change its menu while it handles a message.
// Gives 0 for a title without a popup and for a position past the end of the bar.
HMENU TrackedPopup() {
  if (Track.barIndex < 0)
    return GetSystemMenu(Track.window, FALSE);
  Menu *bar = FindMenu(GetMenu(Track.window));
  if (!bar || Track.barIndex >= static_cast<int>(bar->items.size()))
    return 0;
  return bar->items[static_cast<size_t>(Track.barIndex)].popup;
}

struct PopupLayout {
  // Includes the frame; right and bottom are exclusive.
  RECT box;
  int textWidth;
  int keyWidth;
  int firstShown;  // the items from here on fill the box's rows
  int shownCount;
};

// Computes the popup's place from Track, and also corrects Track.firstShown. Drawing and hit
// testing both come through here, so a row on the screen and the item under the mouse follow the
// same scroll position.
PopupLayout LayoutPopup() {
  PopupLayout layout{};
  Menu *popup = FindMenu(TrackedPopup());
  int textWidth = 0, keyWidth = 0;
  if (popup)
    for (const MenuItem &item : popup->items) {
      std::string text = WithoutMnemonics(item.text);
      size_t tab = text.find('\t');
      textWidth =
          std::max(textWidth, static_cast<int>(tab == std::string::npos ? text.size() : tab));
      if (tab != std::string::npos)
        keyWidth = std::max(keyWidth, static_cast<int>(text.size() - tab - 1));
    }
  layout.textWidth = textWidth;
  layout.keyWidth = keyWidth;
  // The 4 are two frame columns and a blank inside each; the 3 separate the text from the key
  // name. "&Open\tCtrl+O" gives 4 + (6 + 3) + 4 = 17.
  int width = textWidth + (keyWidth ? keyWidth + 3 : 0) + 4;
  int x = WindowScreenRect(Track.window).left, y = BarRow(Track.window) + 1;
  if (Track.barIndex >= 0) {
    auto titles = BarTitles(Track.window);
    if (Track.barIndex < static_cast<int>(titles.size()))
      x = titles[static_cast<size_t>(Track.barIndex)].first;
  } else {
    // The system menu has no title on the bar, so it opens right below the window's top row.
    y = WindowScreenRect(Track.window).top + 1;
  }
  int screenWidth, screenHeight;
  ScreenSizeNow(&screenWidth, &screenHeight);
  // A popup taller than the room below its title moves up; one taller
  // than the screen shows as many items as fit, scrolled so that the
  // selected item is among them.
  int count = popup ? static_cast<int>(popup->items.size()) : 0;
  int shown = std::min(count, std::max(1, screenHeight - 2));
  // Scrolls just far enough to show the selection. With 30 items on a 25-row screen 23 are shown;
  // selecting item 25 from the top gives 25 - 23 + 1 = 3 as the first one shown. With no selection
  // (-1) neither test applies.
  if (Track.item >= 0 && Track.item < Track.firstShown)
    Track.firstShown = Track.item;
  if (Track.item >= Track.firstShown + shown)
    Track.firstShown = Track.item - shown + 1;
  Track.firstShown = std::clamp(Track.firstShown, 0, count - shown);
  layout.firstShown = Track.firstShown;
  layout.shownCount = shown;
  int height = shown + 2;
  // The lower bound is applied last, so a popup wider or taller than the screen starts at 0 and
  // loses its far edge, not its beginning.
  x = std::max(0, std::min(x, screenWidth - width));
  y = std::max(0, std::min(y, screenHeight - height));
  layout.box = RECT{static_cast<int16_t>(x), static_cast<int16_t>(y),
                    static_cast<int16_t>(x + width), static_cast<int16_t>(y + height)};
  return layout;
}

int FirstSelectable(HMENU menu) {
  Menu *m = FindMenu(menu);
  if (!m)
    return -1;
  for (size_t i = 0; i < m->items.size(); ++i)
    if (Selectable(m->items[i]))
      return static_cast<int>(i);
  return -1;
}

// The positions that Left and Right walk run from `lowest` up to, but not including, the result. A
// system menu adds position -1: with three titles the range is -1 to 2.
int BarPositions(HWND window, int *lowest) {
  Menu *bar = FindMenu(GetMenu(window));
  *lowest = GetSystemMenu(window, FALSE) ? -1 : 0;
  return bar ? static_cast<int>(bar->items.size()) : 0;
}

void EndTracking() {
  Track = Tracker{};
  InvalidateScreen();
}

// Opens the popup at Track.barIndex with its first selectable item selected. A position without a
// popup is left as it is, so callers that switch titles clear popupOpen first.
void OpenTrackedPopup() {
  HMENU popup = TrackedPopup();
  if (!popup)
    return;
  bool system = Track.barIndex < 0;
  HWND window = Track.window;
  // Sent before the popup shows, so that the window can gray or enable items in time. The low word
  // is the position on the bar, the high word tells the system menu.
  SendMessage(window, WM_INITMENUPOPUP, popup,
              MAKELPARAM(static_cast<WORD>(system ? 0 : Track.barIndex), system ? 1 : 0));
  // The handler may have ended the tracking or destroyed the window; setting popupOpen then would
  // mark a popup open in a closed menu.
  if (!Track.active || !IsWindow(window))
    return;
  Track.popupOpen = true;
  Track.item = FirstSelectable(popup);
  Track.firstShown = 0;
  InvalidateScreen();
}

void MoveOnBar(int step) {
  int lowest, count = BarPositions(Track.window, &lowest);
  if (count - lowest <= 0)
    return;
  int span = count - lowest;
  // Wraps at both ends. The second remainder is needed because a negative left operand gives a
  // negative one: from -1 with lowest -1 and span 4, a step of -1 gives (-1 % 4 + 4) % 4 = 3,
  // which is position 2, the last title.
  Track.barIndex = lowest + ((Track.barIndex - lowest + step) % span + span) % span;
  // An open popup is replaced by the neighbour's; if only the title was selected, only the title
  // moves.
  bool reopen = Track.popupOpen;
  Track.popupOpen = false;
  Track.item = -1;
  if (reopen)
    OpenTrackedPopup();
  InvalidateScreen();
}

void MoveInPopup(int step) {
  Menu *popup = FindMenu(TrackedPopup());
  if (!popup || popup->items.empty())
    return;
  int count = static_cast<int>(popup->items.size());
  // Without a selection the walk starts just outside the list, so that the first step down lands
  // on item 0 and the first step up on the last one.
  int at = Track.item < 0 ? (step > 0 ? -1 : count) : Track.item;
  // At most one round, so a popup of nothing but separators leaves the selection alone instead of
  // looping forever.
  for (int tries = 0; tries < count; ++tries) {
    at = ((at + step) % count + count) % count;
    if (Selectable(popup->items[static_cast<size_t>(at)])) {
      Track.item = at;
      break;
    }
  }
  InvalidateScreen();
}

// Chooses the selected item when it can be chosen: the menu closes and the
// command is posted, so the screen shows the menu closed while it runs.
void ChooseSelected() {
  Menu *popup = FindMenu(TrackedPopup());
  if (!popup || Track.item < 0 || Track.item >= static_cast<int>(popup->items.size()))
    return;
  // The item, window and system flag are copied before EndTracking, which resets Track; read
  // afterwards, barIndex would be 0 and a system command would go out as WM_COMMAND.
  MenuItem item = popup->items[static_cast<size_t>(Track.item)];
  // A grayed item leaves the menu open.
  if (!Choosable(item))
    return;
  HWND window = Track.window;
  bool system = Track.barIndex < 0;
  EndTracking();
  PostMessage(window, system ? WM_SYSCOMMAND : WM_COMMAND, item.id, 0);
}

// Expects a lower-case letter, as MnemonicLetter returns one. True means that a title has the
// letter, even if that title has no popup to open.
bool OpenPopupWithLetter(char letter) {
  Menu *bar = FindMenu(GetMenu(Track.window));
  if (!bar)
    return false;
  for (size_t i = 0; i < bar->items.size(); ++i)
    if (MnemonicLetter(bar->items[i].text) == letter) {
      Track.barIndex = static_cast<int>(i);
      OpenTrackedPopup();
      return true;
    }
  return false;
}

void HandleKey(const MSG &message) {
  BYTE byte = KeyDataByte(message.lParam);
  switch (message.wParam) {
    case VK_ESCAPE:
      // Esc goes back one level at a time: first the popup closes and its title stays selected,
      // then the whole menu ends.
      if (Track.popupOpen) {
        Track.popupOpen = false;
        Track.item = -1;
        InvalidateScreen();
      } else {
        EndTracking();
      }
      return;
    case VK_F10:
      EndTracking();
      return;
    case VK_LEFT:
      MoveOnBar(-1);
      return;
    case VK_RIGHT:
      MoveOnBar(1);
      return;
    case VK_UP:
      if (Track.popupOpen)
        MoveInPopup(-1);
      else
        OpenTrackedPopup();
      return;
    case VK_DOWN:
      if (Track.popupOpen)
        MoveInPopup(1);
      else
        OpenTrackedPopup();
      return;
    case VK_RETURN:
      if (Track.popupOpen)
        ChooseSelected();
      else
        OpenTrackedPopup();
      return;
    default:
      break;
  }
  // Keys without a printable character are dropped here, which also keeps the 0 that
  // MnemonicLetter returns for "no letter" from ever matching.
  if (!byte || byte < ' ')
    return;
  char letter = static_cast<char>(std::tolower(byte));
  if (!Track.popupOpen) {
    OpenPopupWithLetter(letter);
    return;
  }
  Menu *popup = FindMenu(TrackedPopup());
  if (!popup)
    return;
  // The first item with the letter is chosen at once. If it is grayed, ChooseSelected refuses it
  // and it merely becomes the selected item.
  for (size_t i = 0; i < popup->items.size(); ++i)
    if (Selectable(popup->items[i]) && MnemonicLetter(popup->items[i].text) == letter) {
      Track.item = static_cast<int>(i);
      ChooseSelected();
      return;
    }
}

// The item at a screen cell, or -1 on the frame and outside. With the box's top at row 1 and item
// 3 shown first, row 2 gives 3 + 2 - 1 - 1 = 3. The result can be a separator, so callers still
// check it.
int PopupItemAt(int x, int y) {
  if (!Track.popupOpen)
    return -1;
  PopupLayout layout = LayoutPopup();
  if (x <= layout.box.left || x >= layout.box.right - 1 || y <= layout.box.top ||
      y >= layout.box.bottom - 1)
    return -1;
  return layout.firstShown + y - layout.box.top - 1;
}

// Unlike PopupItemAt this counts the frame as inside, so a press on the border does not close the
// menu.
bool InsidePopup(int x, int y) {
  if (!Track.popupOpen)
    return false;
  RECT box = LayoutPopup().box;
  return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

// A miss is -2, as -1 already means the system menu. Works on Track.window, so tracking must have
// started.
int BarTitleAt(int x, int y) {
  if (y != BarRow(Track.window) || !GetMenu(Track.window))
    return -2;
  auto titles = BarTitles(Track.window);
  for (size_t i = 0; i < titles.size(); ++i)
    if (x >= titles[i].first && x < titles[i].second)
      return static_cast<int>(i);
  return -2;
}

void HandleMouse(const MSG &message) {
  int x = message.pt.x, y = message.pt.y;
  if (message.message == WM_LBUTTONDOWN || message.message == WM_NCLBUTTONDOWN) {
    Track.buttonDown = true;
    // The popup lies above the bar where it had to move up over it.
    if (InsidePopup(x, y)) {
      int item = PopupItemAt(x, y);
      Menu *popup = FindMenu(TrackedPopup());
      if (popup && item >= 0 && item < static_cast<int>(popup->items.size()) &&
          Selectable(popup->items[static_cast<size_t>(item)]))
        Track.item = item;
      InvalidateScreen();
      return;
    }
    int title = BarTitleAt(x, y);
    if (title >= 0) {
      // A press on the title whose popup is already open changes nothing; reopening would send
      // WM_INITMENUPOPUP again and lose the selection.
      if (title != Track.barIndex || !Track.popupOpen) {
        Track.barIndex = title;
        Track.popupOpen = false;
        OpenTrackedPopup();
      }
      return;
    }
    // A press on neither the popup nor a title closes the menu without a choice.
    EndTracking();
    return;
  }
  if (message.message == WM_MOUSEMOVE && Track.buttonDown) {
    int item = PopupItemAt(x, y);
    Menu *popup = FindMenu(TrackedPopup());
    if (popup && item >= 0 && item < static_cast<int>(popup->items.size()) &&
        Selectable(popup->items[static_cast<size_t>(item)])) {
      Track.item = item;
      InvalidateScreen();
    }
    return;
  }
  // Only a release on a selectable item chooses. One over the title finds no item, so a plain
  // click on a title leaves its popup open, while press, drag and release choose in one movement.
  if (message.message == WM_LBUTTONUP) {
    Track.buttonDown = false;
    int item = PopupItemAt(x, y);
    Menu *popup = FindMenu(TrackedPopup());
    if (popup && item >= 0 && item < static_cast<int>(popup->items.size()) &&
        Selectable(popup->items[static_cast<size_t>(item)])) {
      Track.item = item;
      ChooseSelected();
    }
  }
}

class MenuLoop : public ModalFilter {
 public:
  // The window is checked too, because a message handled during the loop may destroy it while
  // Track is still active.
  bool Running() override { return Track.active && IsWindow(Track.window); }
  bool Filter(MSG &message) override {
    switch (message.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        HandleKey(message);
        return true;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_MOUSEMOVE:
      case WM_NCLBUTTONDOWN:
        HandleMouse(message);
        return true;
      default:
        return IsInputMessage(message.message);
    }
  }
};

void RunTracking() {
  MenuLoop loop;
  RunModalLoop(loop);
  // The loop can also end with Track still active, for instance when the window is gone. Left set,
  // it would make MenuIsOpen report a menu and TrackMenuByKey and TrackMenuByClick refuse every
  // later one.
  if (Track.active)
    EndTracking();
}

void StartTracking(HWND window) {
  Track = Tracker{};
  Track.active = true;
  Track.window = window;
  InvalidateScreen();
}

// Draws up to the exclusive column `limit`. An '&' takes no cell but underlines the next
// character, and "&&" draws a single '&'. Characters off the screen are skipped yet still advance
// x, so text that starts left of the screen stays aligned.
void DrawMnemonicText(ScreenCell *cells, int width, int height, int x, int y,
                      const std::string &text, int limit, BYTE attributes) {
  for (size_t i = 0; i < text.size() && x < limit; ++i) {
    BYTE extra = 0;
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&')
        extra = CellUnderline;
    }
    if (x >= 0 && x < width && y >= 0 && y < height)
      cells[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          MakeCell(static_cast<BYTE>(text[i]), CellAnsi, static_cast<BYTE>(attributes | extra),
                   Paint::Menu);
    ++x;
  }
}

// Drops cells outside the screen, so callers may pass the coordinates of windows and popups that
// are partly off it. The cells lie row by row.
void PutMenuCell(ScreenCell *cells, int width, int height, int x, int y, BYTE byte, BYTE charSet,
                 BYTE attributes) {
  if (x >= 0 && x < width && y >= 0 && y < height)
    cells[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
        MakeCell(byte, charSet, attributes, Paint::Menu);
}

}  // namespace

// ------------------------------------------------------ mnemonic letters

std::string WithoutMnemonics(const std::string &text) {
  // "&File" becomes "File" and "A && B" becomes "A & B"; a lone '&' at the end stays.
  // DrawMnemonicText follows the same rule, so the length of this result is the number of cells
  // drawn.
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size())
      ++i;
    result += text[i];
  }
  return result;
}

char MnemonicLetter(const std::string &text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '&' && text[i + 1] != '&')
      return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    // Steps over the second '&' of a pair; otherwise "A&&B" would yield 'b' as its letter.
    if (text[i] == '&')
      ++i;
  }
  return 0;
}

// ----------------------------------------------------------- menu objects

HMENU CreateMenuFromResource(const MenuResource *resource) {
  if (!resource)
    return 0;
  HMENU bar = NewMenu();
  // The menus being filled, innermost last. A popup entry pushes a new menu, so the entries after
  // it go there until its EndPopup.
  std::vector<HMENU> open{bar};
  for (size_t i = 0; i < resource->count; ++i) {
    const MenuEntry &entry = resource->entries[i];
    Menu &into = Menus[open.back()];
    switch (entry.kind) {
      case MenuEntryKind::Popup: {
        HMENU popup = NewMenu();
        MenuItem item;
        item.text = entry.text ? entry.text : "";
        item.popup = popup;
        // The new popup is linked into its parent before it is pushed; afterwards open.back()
        // would be the popup itself.
        Menus[open.back()].items.push_back(item);
        open.push_back(popup);
        break;
      }
      case MenuEntryKind::Item: {
        MenuItem item;
        item.text = entry.text ? entry.text : "";
        item.id = entry.id;
        into.items.push_back(item);
        break;
      }
      case MenuEntryKind::Separator: {
        MenuItem item;
        item.separator = true;
        into.items.push_back(item);
        break;
      }
      case MenuEntryKind::EndPopup:
        // The bar is never popped, so a surplus EndPopup cannot leave the stack empty for the next
        // entry.
        if (open.size() > 1)
          open.pop_back();
        break;
    }
  }
  return bar;
}

HMENU CreateSystemMenu(bool movable) {
  HMENU menu = NewMenu();
  if (movable) {
    MenuItem move;
    move.text = "&Move";
    move.id = SC_MOVE;
    Menus[menu].items.push_back(move);
  }
  MenuItem close;
  // The part after the tab is only shown, at the right edge of the popup; it does not make the key
  // work.
  close.text = "&Close\tAlt+F4";
  close.id = SC_CLOSE;
  Menus[menu].items.push_back(close);
  return menu;
}

void DestroyMenuTree(HMENU menu) {
  Menu *m = FindMenu(menu);
  if (!m)
    return;
  // The handles are collected first, because erasing the menu destroys the items that hold them.
  std::vector<HMENU> popups;
  for (const MenuItem &item : m->items)
    if (item.popup)
      popups.push_back(item.popup);
  Menus.erase(menu);
  for (HMENU popup : popups)
    DestroyMenuTree(popup);
}

HMENU GetSubMenu(HMENU menu, int position) {
  Menu *m = FindMenu(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size()))
    return 0;
  return m->items[static_cast<size_t>(position)].popup;
}

// An unknown menu gives -1, to tell it from an empty one with 0.
int GetMenuItemCount(HMENU menu) {
  Menu *m = FindMenu(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

// 0xFFFF for an entry that opens a popup and for a bad menu or position; 0 for a separator.
UINT GetMenuItemID(HMENU menu, int position) {
  Menu *m = FindMenu(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size()) ||
      m->items[static_cast<size_t>(position)].popup)
    return 0xFFFF;
  return m->items[static_cast<size_t>(position)].separator
             ? 0
             : m->items[static_cast<size_t>(position)].id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  MenuItem *entry = FindItem(menu, item, flags);
  if (!entry)
    return 0xFFFF;
  // MF_SEPARATOR and MF_POPUP are not stored in the item's state but added here from its kind.
  UINT state = entry->state;
  if (entry->separator)
    state |= MF_SEPARATOR;
  if (entry->popup)
    state |= MF_POPUP;
  return state;
}

int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
  MenuItem *entry = FindItem(menu, item, flags);
  if (!entry || !buffer || size <= 0)
    return 0;
  // Leaves room for the terminating zero, which string::copy does not write: "&Open" with size 4
  // gives "&Op" and returns 3. The '&' marks and the tab are copied as they are.
  int count = std::min(static_cast<int>(entry->text.size()), size - 1);
  entry->text.copy(buffer, static_cast<size_t>(count));
  buffer[count] = 0;
  return count;
}

int EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  // `enable` carries both the way to look up the item and its new state, so the state bits are
  // masked out below; with neither bit set the item becomes enabled.
  MenuItem *entry = FindItem(menu, item, enable);
  if (!entry)
    return -1;
  int previous = static_cast<int>(entry->state & (MF_GRAYED | MF_DISABLED));
  entry->state = enable & (MF_GRAYED | MF_DISABLED);
  InvalidateScreen();
  return previous;
}

// -------------------------------------------------------------- menu loop

void TrackMenuByKey(HWND window, char key) {
  // Only one menu can be open, so a call made while the loop runs, say from a message handler,
  // does nothing.
  if (Track.active || !IsWindow(window))
    return;
  if (key == ' ') {
    if (!GetSystemMenu(window, FALSE))
      return;
    StartTracking(window);
    Track.barIndex = -1;
    OpenTrackedPopup();
  } else if (key == 0) {
    if (!GetMenu(window) && !GetSystemMenu(window, FALSE))
      return;
    StartTracking(window);
    // Only selects a title, without opening its popup; Down, Up or Enter does that. Without a bar
    // the system menu's position is selected.
    Track.barIndex = GetMenu(window) ? 0 : -1;
  } else {
    if (!GetMenu(window))
      return;
    // Tracking starts before the letter is looked up, since OpenPopupWithLetter reads
    // Track.window; if no title has the letter it is taken back.
    StartTracking(window);
    if (!OpenPopupWithLetter(static_cast<char>(std::tolower(static_cast<unsigned char>(key))))) {
      EndTracking();
      return;
    }
  }
  // Returns only when the menu has closed. The chosen command has then been posted, not yet
  // carried out.
  RunTracking();
}

void TrackMenuByClick(HWND window, int x, int y) {
  if (Track.active || !GetMenu(window))
    return;
  StartTracking(window);
  int title = BarTitleAt(x, y);
  if (title < 0) {
    EndTracking();
    return;
  }
  Track.barIndex = title;
  // The click that led here still holds the button, so dragging on into the popup selects items
  // right away.
  Track.buttonDown = true;
  OpenTrackedPopup();
  RunTracking();
}

bool MenuIsOpen() {
  return Track.active;
}

void DrawMenuBar(HWND window, ScreenCell *cells, int width, int height, int y) {
  Menu *bar = FindMenu(GetMenu(window));
  RECT rect = WindowScreenRect(window);
  // Blanks the whole row first, so the part beyond the last title is also in the menu's paint.
  for (int x = rect.left; x < rect.right; ++x)
    PutMenuCell(cells, width, height, x, y, ' ', CellAnsi, 0);
  if (!bar)
    return;
  auto titles = BarTitles(window);
  for (size_t i = 0; i < bar->items.size(); ++i) {
    bool selected = Track.active && Track.window == window && Track.barIndex == static_cast<int>(i);
    BYTE attributes = selected ? CellReverse : 0;
    int x = titles[i].first;
    if (x >= rect.right)
      break;
    // The blanks on both sides are drawn with the title's attributes, so a selected title is
    // reversed over its full range: "&File" at 1 to 7 has blanks at 1 and 6 and its text at 2 to
    // 5.
    PutMenuCell(cells, width, height, x, y, ' ', CellAnsi, attributes);
    DrawMnemonicText(cells, width, height, x + 1, y, bar->items[i].text, rect.right, attributes);
    PutMenuCell(cells, width, height, titles[i].second - 1, y, ' ', CellAnsi, attributes);
  }
}

void DrawOpenMenu(ScreenCell *cells, int width, int height) {
  if (!Track.active || !Track.popupOpen || !IsWindow(Track.window))
    return;
  Menu *popup = FindMenu(TrackedPopup());
  if (!popup)
    return;
  PopupLayout layout = LayoutPopup();
  RECT box = layout.box;
  auto put = [&](int x, int y, BYTE byte, BYTE charSet, BYTE attributes) {
    PutMenuCell(cells, width, height, x, y, byte, charSet, attributes);
  };
  for (int x = box.left + 1; x < box.right - 1; ++x) {
    put(x, box.top, Horizontal, CellOem, 0);
    put(x, box.bottom - 1, Horizontal, CellOem, 0);
  }
  put(box.left, box.top, TopLeft, CellOem, 0);
  put(box.right - 1, box.top, TopRight, CellOem, 0);
  put(box.left, box.bottom - 1, BottomLeft, CellOem, 0);
  put(box.right - 1, box.bottom - 1, BottomRight, CellOem, 0);
  // Arrows on the frame tell of items scrolled out of the popup.
  int end = layout.firstShown + layout.shownCount;
  // Drawn after the frame, as the arrows replace one of its cells.
  if (layout.firstShown > 0)
    put(box.right - 2, box.top, UpArrow, CellOem, 0);
  if (end < static_cast<int>(popup->items.size()))
    put(box.right - 2, box.bottom - 1, DownArrow, CellOem, 0);
  for (size_t i = static_cast<size_t>(layout.firstShown); i < static_cast<size_t>(end); ++i) {
    const MenuItem &item = popup->items[i];
    int y = box.top + 1 + static_cast<int>(i) - layout.firstShown;
    if (item.separator) {
      put(box.left, y, SeparatorLeft, CellOem, 0);
      for (int x = box.left + 1; x < box.right - 1; ++x)
        put(x, y, Horizontal, CellOem, 0);
      put(box.right - 1, y, SeparatorRight, CellOem, 0);
      continue;
    }
    BYTE attributes = 0;
    if (item.state & (MF_GRAYED | MF_DISABLED))
      attributes |= CellDim;
    if (static_cast<int>(i) == Track.item)
      attributes |= CellReverse;
    put(box.left, y, Vertical, CellOem, 0);
    put(box.right - 1, y, Vertical, CellOem, 0);
    // Fills the row between the frame columns before the text, so that the selection covers its
    // full width.
    for (int x = box.left + 1; x < box.right - 1; ++x)
      put(x, y, ' ', CellAnsi, attributes);
    size_t tab = item.text.find('\t');
    // Without a tab `tab` is npos, and substr then returns the whole text.
    std::string text = item.text.substr(0, tab);
    DrawMnemonicText(cells, width, height, box.left + 2, y, text, box.right - 1, attributes);
    if (tab != std::string::npos) {
      std::string key = item.text.substr(tab + 1);
      // Right-aligned with one blank before the frame: in a box from 0 to 17 "Ctrl+O" starts at 17
      // - 2 - 6 = 9 and ends at 14.
      DrawMnemonicText(cells, width, height, box.right - 2 - static_cast<int>(key.size()), y, key,
                       box.right - 1, attributes);
    }
  }
}

// Tells whether an accelerator's command may run: false only when it was found in a popup of the
// bar and is grayed, disabled or gone after the popup's update. Commands found in no popup are
// allowed.
bool PrepareCommandPopup(HWND window, WORD command, bool *inPopup) {
  *inPopup = false;
  HMENU barHandle = GetMenu(window);
  Menu *bar = FindMenu(barHandle);
  if (!bar)
    return true;
  for (size_t i = 0; i < bar->items.size(); ++i) {
    HMENU popup = bar->items[i].popup;
    if (!popup || !FindItem(popup, command, MF_BYCOMMAND))
      continue;
    *inPopup = true;
    // The popup may not have been opened lately, so its grayed states can be out of date; the
    // window gets the same chance to update them as before showing it.
    SendMessage(window, WM_INITMENUPOPUP, popup, MAKELPARAM(static_cast<WORD>(i), 0));
    // Searched again, because the handler may have changed the menu and the earlier item may no
    // longer exist.
    MenuItem *item = FindItem(popup, command, MF_BYCOMMAND);
    return item && Choosable(*item);
  }
  return true;
}

// ---------------------------------------------------------- accelerators

int TranslateAccelerator(HWND window, HACCEL table, MSG *message) {
  const AcceleratorResource *accelerators = AcceleratorTable(table);
  if (!accelerators || !message || !IsWindow(window))
    return 0;
  bool keyMessage = message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN;
  bool charMessage = message->message == WM_CHAR || message->message == WM_SYSCHAR;
  if (!keyMessage && !charMessage)
    return 0;
  bool shift = message->lParam & KEYDATA_SHIFT, control = message->lParam & KEYDATA_CONTROL;
  bool alt = message->lParam & KEYDATA_ALT;
  for (size_t i = 0; i < accelerators->count; ++i) {
    const AcceleratorEntry &entry = accelerators->entries[i];
    if (entry.key != message->wParam)
      continue;
    if (entry.flags & FVIRTKEY) {
      if (!keyMessage)
        continue;
      // All three modifiers must match exactly, so an entry for Ctrl+S does not fire on
      // Ctrl+Shift+S.
      if (static_cast<bool>(entry.flags & FSHIFT) != shift ||
          static_cast<bool>(entry.flags & FCONTROL) != control ||
          static_cast<bool>(entry.flags & FALT) != alt)
        continue;
    } else {
      // For a character entry Shift and Ctrl are not compared; only Alt counts, and it shows in
      // the message being WM_SYSCHAR.
      if (!charMessage || static_cast<bool>(entry.flags & FALT) != (message->message == WM_SYSCHAR))
        continue;
    }
    if (!IsWindowEnabled(window))
      return 0;
    bool inPopup;
    // A command whose item is grayed is no command: the key goes on.
    if (!PrepareCommandPopup(window, entry.command, &inPopup))
      return 0;
    // The window may have been destroyed while it updated the popup. The key matched all the same,
    // so it counts as used.
    if (!IsWindow(window))
      return 1;
    // The 1 in the high word marks the command as coming from an accelerator; ChooseSelected posts
    // 0 there.
    SendMessage(window, WM_COMMAND, entry.command, MAKELPARAM(0, 1));
    return 1;
  }
  return 0;
}
