// Dialogs and message boxes: the dialog class and its default handling,
// dialogs made from templates, the dialog keys, the static and button
// controls, and message boxes as modal dialogs of the layer's own.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "layer.h"

namespace {

// Builds dialog windows from templates, runs them modally or leaves them modeless, and supplies
// the static and button controls they hold. MakeDialog creates the window and its controls; the
// state allocated in WM_CREATE stays with the window until WM_DESTROY frees it. A modal run
// brackets creation, loop and destruction with BeginModal and EndModal, and its loop filters
// messages through IsDialogMessage, which turns keys into focus moves and WM_COMMAND messages.
// EndDialog only marks the state as ended, and the code that ran the loop then reads the result
// and destroys the window. RegisterLayerClasses has to run before the first dialog is created. A
// message box takes the same modal path with a template built for its text, and is logged as well.
constexpr LPCSTR DialogClassName = "#dialog";

// Allocated on the heap for one dialog and attached with SetWindowState. Code that has called out
// to a dialog procedure should fetch it again through StateOf, because the dialog may be gone by
// then.
struct DialogState {
  DialogProcedure procedure = nullptr;
  LPARAM init = 0;
  bool modal = false;
  // While this is false, result carries no answer, and the modal callers substitute a choice of
  // their own.
  bool ended = false;
  int result = 0;
  // Set by RememberDialogFocus. The control may have been destroyed since, so WM_SETFOCUS tests
  // the handle with IsWindow before using it.
  HWND lastFocus = 0;
};

// Travels through the last argument of CreateWindow to WM_CREATE. It lives on MakeDialog's stack,
// so its fields are copied into the DialogState and its address is not kept.
struct DialogCreation {
  DialogProcedure procedure;
  LPARAM init;
  bool modal;
};

struct ButtonState {
  // BM_SETCHECK stores the number as given and painting treats any nonzero value as checked; the
  // automatic toggle leaves 0 or 1.
  UINT check = 0;
  // True between a mouse press on the button and its release. A release that finds it false is
  // ignored.
  bool pressed = false;
};

// MessageBox keeps an index into this and no reference, since another box raised while one is open
// can make the vector reallocate.
std::vector<MessageBoxRecord> BoxLog;
// Boxes raised after the hang-up: nobody sees them on the screen.
std::vector<std::string> Unseen;

// The class is tested before the cast because other classes keep other types in the same slot, a
// ButtonState for instance. Null also stands for a handle that is no longer a window, so callers
// use this to see whether a dialog has survived.
DialogState *StateOf(HWND dialog) {
  if (!IsDialogWindow(dialog))
    return nullptr;
  return static_cast<DialogState *>(GetWindowState(dialog));
}

// The button type is a number in the low four bits of the style, not a set of flags, so it is
// compared for equality.
DWORD ButtonKind(HWND button) {
  return GetWindowStyle(button) & 0x0F;
}

// The class has to match first: in other window classes the same low style bits mean something
// else.
bool IsPushButton(HWND window) {
  if (std::strcmp(WindowClassName(window), "button") != 0)
    return false;
  DWORD kind = ButtonKind(window);
  return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

// The control of `dialog` that holds `window`, or 0.
HWND ControlOf(HWND dialog, HWND window) {
  // Climbs the parents, so a window nested inside a control resolves to the dialog's direct child.
  // The dialog itself, or a window outside it, gives 0.
  for (HWND w = window; w && w != dialog; w = GetParent(w))
    if (GetParent(w) == dialog)
      return w;
  return 0;
}

// The control is asked by message instead of by class, so a group box, which answers DLGC_STATIC
// although it is a button, is passed over like a static text.
bool CanTakeFocus(HWND control) {
  if (!IsWindowVisible(control) || !IsWindowEnabled(control))
    return false;
  if (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_STATIC)
    return false;
  return true;
}

// The order is that of ChildWindows, and it wraps at both ends. When `from` is 0 or not a tab stop
// itself, the search starts at the first stop, or at the last one going backwards. With a single
// stop the answer is that stop.
HWND NextTabStop(HWND dialog, HWND from, bool backwards) {
  std::vector<HWND> controls = ChildWindows(dialog);
  std::vector<HWND> stops;
  for (HWND control : controls)
    if ((GetWindowStyle(control) & WS_TABSTOP) && CanTakeFocus(control))
      stops.push_back(control);
  if (stops.empty())
    return 0;
  auto at = std::find(stops.begin(), stops.end(), from);
  if (at == stops.end())
    return backwards ? stops.back() : stops.front();
  size_t index = static_cast<size_t>(at - stops.begin());
  // The size is added before subtracting so the unsigned index cannot drop below zero: with 3
  // stops, going back from 0 gives (0 + 3 - 1) % 3 = 2, and going on from 2 gives 3 % 3 = 0.
  index = backwards ? (index + stops.size() - 1) % stops.size() : (index + 1) % stops.size();
  return stops[index];
}

// Two passes, so a tab stop anywhere in the dialog wins over an earlier control without
// WS_TABSTOP. The second pass serves dialogs with no usable tab stop.
HWND FirstTabStop(HWND dialog) {
  for (HWND control : ChildWindows(dialog))
    if ((GetWindowStyle(control) & WS_TABSTOP) && CanTakeFocus(control))
      return control;
  for (HWND control : ChildWindows(dialog))
    if (CanTakeFocus(control))
      return control;
  return 0;
}

// A control that answers DLGC_HASSETSEL also gets its text selected, so that typing replaces the
// old contents.
void FocusControl(HWND control) {
  SetFocus(control);
  if (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
    SendMessage(control, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
}

// The whole wParam is the control's id, and the window and the notification code share lParam. The
// message is sent, not posted, so the dialog may have been ended or destroyed on return; callers
// touch neither window afterwards.
void Click(HWND dialog, HWND button) {
  SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(button)),
              MAKELPARAM(button, BN_CLICKED));
}

// Enter: the focused push button, else the default push button, else IDOK.
void PressDefault(HWND dialog, HWND focusedControl) {
  // A focused push button that is disabled does not count, and Enter goes on to the default
  // button.
  if (focusedControl && IsPushButton(focusedControl) && IsWindowEnabled(focusedControl)) {
    Click(dialog, focusedControl);
    return;
  }
  for (HWND control : ChildWindows(dialog))
    if (std::strcmp(WindowClassName(control), "button") == 0 &&
        ButtonKind(control) == BS_DEFPUSHBUTTON) {
      // A disabled default button uses up the Enter key: the search ends here and IDOK is not sent
      // in its place.
      if (IsWindowEnabled(control))
        Click(dialog, control);
      return;
    }
  // IDOK goes out even when no control has that id; the window half of lParam is then 0.
  SendMessage(dialog, WM_COMMAND, IDOK, MAKELPARAM(GetDlgItem(dialog, IDOK), BN_CLICKED));
}

// A click, Space or the button's letter: a check box of its own toggles, and
// the parent hears of it.
void ButtonClicked(HWND button) {
  auto *state = static_cast<ButtonState *>(GetWindowState(button));
  // Only BS_AUTOCHECKBOX toggles here; a BS_CHECKBOX waits for its parent to send BM_SETCHECK. The
  // toggle comes before the notification so that a parent asking IsDlgButtonChecked in its handler
  // reads the new value.
  if (ButtonKind(button) == BS_AUTOCHECKBOX && state)
    state->check = !state->check;
  InvalidateScreen();
  Click(GetParent(button), button);
}

// The control that takes the focus for a static text's letter: the next one
// after it that can take the focus.
HWND ControlAfterLabel(const std::vector<HWND> &controls, size_t label) {
  // Searches forward without wrapping, and does not ask for WS_TABSTOP.
  for (size_t i = label + 1; i < controls.size(); ++i)
    if (CanTakeFocus(controls[i]))
      return controls[i];
  return 0;
}

// The control whose text underlines `letter`: a button is pressed (a check
// box toggles), a static text gives the focus to the control after it.
bool PressMnemonic(HWND dialog, char letter) {
  std::vector<HWND> controls = ChildWindows(dialog);
  for (size_t i = 0; i < controls.size(); ++i) {
    HWND control = controls[i];
    // Hidden and disabled controls are skipped, which lets a later control with the same letter
    // answer.
    if (!IsWindowVisible(control) || !IsWindowEnabled(control))
      continue;
    // The callers pass the letter through tolower first.
    if (MnemonicLetter(WindowTextOf(control)) != letter)
      continue;
    if (std::strcmp(WindowClassName(control), "static") == 0) {
      HWND target = ControlAfterLabel(controls, i);
      // A label with nothing focusable after it does not use up the letter; the search goes on.
      if (!target)
        continue;
      FocusControl(target);
      return true;
    }
    // In controls of other classes, such as edit fields, an '&' is part of the contents and not a
    // shortcut.
    if (std::strcmp(WindowClassName(control), "button") != 0 || ButtonKind(control) == BS_GROUPBOX)
      continue;
    // The focus moves before the press, as it does for a mouse click, since the parent's handler
    // may move it again or close the dialog.
    FocusControl(control);
    ButtonClicked(control);
    return true;
  }
  return false;
}

// Gives the dialog procedure the first look at a message and applies the defaults below only when
// it returns zero. WM_CREATE is the exception: it builds the state that holds the procedure, so
// the procedure does not see it.
LRESULT DialogWindowProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    auto *creation =
        static_cast<DialogCreation *>(reinterpret_cast<CREATESTRUCT *>(lParam)->lpCreateParams);
    auto *state = new DialogState;
    state->procedure = creation->procedure;
    state->init = creation->init;
    state->modal = creation->modal;
    SetWindowState(dialog, state);
    return 0;
  }
  DialogState *state = static_cast<DialogState *>(GetWindowState(dialog));
  if (message == WM_DESTROY) {
    // The procedure hears of WM_DESTROY while its state is still attached, so it can still use
    // StateOf-based calls on the dialog.
    if (state && state->procedure)
      state->procedure(dialog, message, wParam, lParam);
    // Detached before it is deleted, so a message arriving later finds null and falls through to
    // the default handling.
    SetWindowState(dialog, nullptr);
    delete state;
    return 0;
  }
  // Painting is kept from the dialog procedure and goes to DefWindowProc.
  if (state && state->procedure && message != WM_PAINTCELLS) {
    BOOL handled = state->procedure(dialog, message, wParam, lParam);
    // Returned even when zero, because MakeDialog reads the answer to decide about the focus.
    if (message == WM_INITDIALOG)
      return handled;
    if (handled)
      return handled;
  }
  switch (message) {
    case WM_CLOSE:
      // Closing is turned into a Cancel command and destroys nothing here, so the dialog procedure
      // decides what happens.
      SendMessage(dialog, WM_COMMAND, IDCANCEL,
                  MAKELPARAM(GetDlgItem(dialog, IDCANCEL), BN_CLICKED));
      return 0;
    case WM_SETFOCUS:
      // The focus goes on to the control that had it last.
      if (state) {
        HWND target = IsWindow(state->lastFocus) ? state->lastFocus : FirstTabStop(dialog);
        if (target)
          SetFocus(target);
      }
      return 0;
    default:
      return DefWindowProc(dialog, message, wParam, lParam);
  }
}

// Returns the finished dialog still hidden; the caller shows it. The result is 0 for a null
// template, for a failed creation, and when the dialog was destroyed while its controls were being
// made or during WM_INITDIALOG.
HWND MakeDialog(const DialogResource *resource, HWND owner, DialogProcedure procedure, LPARAM init,
                bool modal) {
  if (!resource)
    return 0;
  int clientWidth = DialogUnitsToCellsX(resource->width),
      clientHeight = DialogUnitsToCellsY(resource->height);
  bool framed = (resource->style &
                 (WS_DLGFRAME | DS_MODALFRAME | WS_CAPTION | WS_BORDER | WS_THICKFRAME)) != 0;
  // The template gives the client area, and a frame adds one cell on each side: 40 by 10 becomes
  // 42 by 12.
  int width = clientWidth + (framed ? 2 : 0), height = clientHeight + (framed ? 2 : 0);
  int screenWidth, screenHeight;
  ScreenSizeNow(&screenWidth, &screenHeight);
  int x, y;
  if (resource->style & DS_CENTER) {
    x = (screenWidth - width) / 2;
    y = (screenHeight - height) / 2;
  } else {
    // Without DS_CENTER the template's position counts from the client area of the owner's
    // top-level window, or from the screen corner when there is no owner.
    RECT origin = owner ? ClientScreenRect(GetTopLevel(owner)) : RECT{0, 0, 0, 0};
    x = origin.left + DialogUnitsToCellsX(resource->x);
    y = origin.top + DialogUnitsToCellsY(resource->y);
  }
  // Kept from before the clamping, so the final placement below starts from the position asked
  // for.
  int wantedX = x, wantedY = y;
  // The outer max wins when the dialog is larger than the screen: at width 90 on 80 columns the
  // upper bound is -10, and x becomes 0.
  x = std::max(0, std::min(x, screenWidth - width));
  y = std::max(0, std::min(y, screenHeight - height));
  DialogCreation creation{procedure, init, modal};
  // WS_VISIBLE is dropped so the dialog does not appear half built, and WS_CHILD gives way to
  // WS_POPUP so that `owner` is an owner and not a parent.
  DWORD style = (resource->style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
  HWND dialog = CreateWindow(DialogClassName, resource->caption ? resource->caption : "", style, x,
                             y, width, height, owner, 0, 0, &creation);
  if (!dialog)
    return 0;
  for (size_t i = 0; i < resource->count; ++i) {
    const DialogControl &control = resource->controls[i];
    int left = DialogUnitsToCellsX(control.x), top = DialogUnitsToCellsY(control.y);
    // The right edge is converted, not the width, so neighbours in the template still meet on the
    // cell grid. With x 4 and width 10 the edges are cells 1 and 5, and a control starting at 14
    // begins at cell 5 too; the width alone would have rounded to 3 cells.
    int right = DialogUnitsToCellsX(control.x + control.width);
    int bottom = std::max(top + 1, DialogUnitsToCellsY(control.y + control.height));
    CreateWindow(control.className, control.text, control.style | WS_CHILD, left, top,
                 std::max(1, right - left), bottom - top, dialog, static_cast<HMENU>(control.id), 0,
                 nullptr);
    // Creating a control sends messages, and handling one of them may destroy the dialog.
    if (!IsWindow(dialog))
      return 0;
  }
  HWND first = FirstTabStop(dialog);
  // A nonzero answer asks for the focus on `first`; zero means the procedure has dealt with the
  // focus itself. The window is tested again because the procedure may have destroyed it.
  if (SendMessage(dialog, WM_INITDIALOG, first, init) && IsWindow(dialog)) {
    if (first)
      FocusControl(first);
  }
  if (!IsWindow(dialog))
    return 0;
  // Known only now: which of its controls a screen too small for it keeps.
  POINT place = ScreenPlace(dialog, wantedX, wantedY);
  // The focus and the default button both influence ScreenPlace, which is why this second
  // placement comes after WM_INITDIALOG. The window is moved only if the place differs.
  RECT rect = WindowScreenRect(dialog);
  if (place.x != rect.left || place.y != rect.top)
    MoveWindow(dialog, place.x, place.y, width, height, TRUE);
  return dialog;
}

// Connects a dialog to RunModalLoop. Running turns false after EndDialog, and also when the window
// has been destroyed, since StateOf then returns null.
class DialogLoop : public ModalFilter {
 public:
  explicit DialogLoop(HWND dialog) : dialog_(dialog) {}
  bool Running() override {
    DialogState *state = StateOf(dialog_);
    return state && !state->ended;
  }
  bool Filter(MSG &message) override { return IsDialogMessage(dialog_, &message); }

 private:
  HWND dialog_;
};

// Returns -1 when no dialog could be made, otherwise the value given to EndDialog, or IDCANCEL
// when the loop stopped without one. Every BeginModal is matched by an EndModal, on the failure
// path too.
int RunModalDialog(const DialogResource *resource, HWND owner, DialogProcedure procedure,
                   LPARAM init) {
  ModalState modal = BeginModal(owner);
  HWND dialog = MakeDialog(resource, owner, procedure, init, true);
  if (!dialog) {
    EndModal(modal);
    return -1;
  }
  ShowWindow(dialog, SW_SHOW);
  DialogLoop loop(dialog);
  bool ended = RunModalLoop(loop);
  DialogState *state = StateOf(dialog);
  // Read before DestroyWindow, because WM_DESTROY deletes the state.
  int result = state && state->ended ? state->result : IDCANCEL;
  if (!ended && state && !state->ended)
    result = IDCANCEL;
  DestroyWindow(dialog);
  EndModal(modal);
  return result;
}

// ---------------------------------------------------------------- static

// A control's text shows the letter after '&' underlined ("&&" is one '&').
int DrawWithMnemonic(Canvas &canvas, int x, int y, const std::string &text, BYTE attributes) {
  for (size_t i = 0; i < text.size(); ++i) {
    BYTE extra = 0;
    // An '&' that is the last character has nothing to underline and is drawn as itself. "&No"
    // takes two cells, with the N underlined.
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&')
        extra = CellUnderline;
    }
    canvas.Put(x++, y, static_cast<BYTE>(text[i]), CellAnsi, static_cast<BYTE>(attributes | extra));
  }
  return x;
}

void DrawTextLines(Canvas &canvas, const std::string &text, DWORD align, BYTE attributes) {
  int y = 0;
  size_t start = 0;
  // The comparison includes the size so that an empty text, or one ending in a newline, still
  // yields its last empty line. After that line start is size + 1 and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // Measured without the mnemonic marks, as they take no cells: "&Yes" counts 3, so on a canvas
    // 11 wide it is centred at x = 4.
    int x = 0, length = static_cast<int>(WithoutMnemonics(line).size());
    if (align == SS_CENTER)
      x = std::max(0, (canvas.Width() - length) / 2);
    else if (align == SS_RIGHT)
      x = std::max(0, canvas.Width() - length);
    DrawWithMnemonic(canvas, x, y++, line, attributes);
    start = end + 1;
  }
}

// The DLGC_STATIC answer is what keeps static texts from getting the focus in CanTakeFocus.
LRESULT StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINTCELLS: {
      Canvas &canvas = *reinterpret_cast<Canvas *>(lParam);
      // The low four bits of a static's style hold its alignment.
      DrawTextLines(canvas, WindowTextOf(window), GetWindowStyle(window) & 0x0F, 0);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

// ---------------------------------------------------------------- button

void DrawButton(HWND window, Canvas &canvas, const ButtonState &state) {
  std::string text = WindowTextOf(window);
  bool focused = GetFocus() == window;
  BYTE dim = IsWindowEnabled(window) ? 0 : CellDim;
  DWORD kind = ButtonKind(window);
  auto drawLabel = [&](int x, int y, BYTE attributes) {
    return DrawWithMnemonic(canvas, x, y, text, attributes);
  };
  int labelLength = static_cast<int>(WithoutMnemonics(text).size());
  if (kind == BS_GROUPBOX) {
    int w = canvas.Width(), h = canvas.Height();
    for (int x = 1; x < w - 1; ++x)
      canvas.Put(x, 0, 0xC4, CellOem, dim), canvas.Put(x, h - 1, 0xC4, CellOem, dim);
    for (int y = 1; y < h - 1; ++y)
      canvas.Put(0, y, 0xB3, CellOem, dim), canvas.Put(w - 1, y, 0xB3, CellOem, dim);
    canvas.Put(0, 0, 0xDA, CellOem, dim);
    canvas.Put(w - 1, 0, 0xBF, CellOem, dim);
    canvas.Put(0, h - 1, 0xC0, CellOem, dim);
    canvas.Put(w - 1, h - 1, 0xD9, CellOem, dim);
    // Drawn after the border, so that the caption replaces part of the top line.
    if (!text.empty())
      drawLabel(2, 0, dim);
    return;
  }
  // The middle row, rounded up the canvas: heights 1 and 2 give row 0, and height 3 gives row 1. A
  // button two rows high therefore keeps its second row for the shadow.
  int y = (canvas.Height() - 1) / 2;
  if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX) {
    BYTE attributes = static_cast<BYTE>(dim | (focused ? CellReverse : 0));
    // The box takes cells 0 to 2 and a blank takes cell 3, both without the focus highlight; only
    // the label from cell 4 on is reversed.
    canvas.Text(0, y, state.check ? "[X]" : "[ ]", 3, CellAnsi, dim);
    canvas.Put(3, y, ' ', CellAnsi, dim);
    drawLabel(4, y, attributes);
    return;
  }
  BYTE attributes = static_cast<BYTE>(dim | (focused || state.pressed ? CellReverse : 0));
  bool isDefault = kind == BS_DEFPUSHBUTTON;
  int width = canvas.Width();
  // A gray face, and its shadow on the row below where the button has
  // one (blank where the terminal shows no colours).
  canvas.SetPaint(Paint::Face);
  canvas.Fill(0, y, width, 1, ' ', CellAnsi, attributes);
  canvas.Put(0, y, isDefault ? '<' : '[', CellAnsi, attributes);
  canvas.Put(width - 1, y, isDefault ? '>' : ']', CellAnsi, attributes);
  // At least 1, so that a long label does not overwrite the left bracket. "Cancel" on a width of
  // 10 starts at (10 - 6) / 2 = 2.
  drawLabel(std::max(1, (width - labelLength) / 2), y, attributes);
  canvas.SetPaint(Paint::Shadow);
  // Starts one cell to the right and is one cell shorter, so it ends level with the face. A button
  // one row high has no shadow.
  if (y + 1 < canvas.Height())
    canvas.Fill(1, y + 1, width - 1, 1, ' ', CellAnsi, 0);
}

// The state exists from WM_CREATE to WM_DESTROY, and the cases that use it check for null. A
// completed mouse click and the Space key both end in ButtonClicked.
LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *state = static_cast<ButtonState *>(GetWindowState(window));
  switch (message) {
    case WM_CREATE:
      SetWindowState(window, new ButtonState);
      return 0;
    case WM_DESTROY:
      SetWindowState(window, nullptr);
      delete state;
      return 0;
    case WM_PAINTCELLS:
      if (state)
        DrawButton(window, *reinterpret_cast<Canvas *>(lParam), *state);
      return 0;
    case WM_GETDLGCODE: {
      DWORD kind = ButtonKind(window);
      if (kind == BS_GROUPBOX)
        return DLGC_STATIC;
      if (kind == BS_DEFPUSHBUTTON)
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (kind == BS_PUSHBUTTON)
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      return DLGC_BUTTON;
    }
    case BM_GETCHECK:
      return state ? static_cast<LRESULT>(state->check) : 0;
    case BM_SETCHECK:
      if (state)
        state->check = wParam;
      InvalidateScreen();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:  // a second click, as far as a button is concerned
      if (ButtonKind(window) == BS_GROUPBOX || !state)
        return 0;
      SetFocus(window);
      state->pressed = true;
      InvalidateScreen();
      return 0;
    case WM_LBUTTONUP: {
      if (!state || !state->pressed)
        return 0;
      state->pressed = false;
      RECT client;
      GetClientRect(window, &client);
      // Read as signed 16-bit values, so a position left of or above the button comes out
      // negative: 0xFFFF is -1.
      int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
      // Letting go outside the button cancels the click.
      if (x < 0 || y < 0 || x >= client.right || y >= client.bottom)
        return 0;
      [[fallthrough]];
    }
    case WM_KEYDOWN:
      // This test concerns real key presses only; a mouse release that fell through from above
      // goes straight to the click.
      if (message == WM_KEYDOWN && wParam != VK_SPACE)
        return DefWindowProc(window, message, wParam, lParam);
      // Nothing uses `state` after this, as the parent's handler may have destroyed the button.
      ButtonClicked(window);
      return 0;
    case WM_SETFOCUS:
    // The focus changes how a button is drawn, so gaining or losing it needs a repaint.
    case WM_KILLFOCUS:
      InvalidateScreen();
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

// ------------------------------------------------------------ message box

// The box's button set arrives as the dialog's creation value.
BOOL MessageBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM) {
  // TRUE lets MakeDialog put the focus on the first button.
  if (message == WM_INITDIALOG)
    return TRUE;
  if (message != WM_COMMAND || !StateOf(box))
    return FALSE;
  UINT buttons = static_cast<UINT>(StateOf(box)->init);
  int id = static_cast<int>(wParam);
  if (id == IDCANCEL && buttons == MB_OK)
    id = IDOK;  // Esc closes a box that has only OK
  if (id == IDCANCEL && (buttons == MB_YESNO))
    return TRUE;  // no Cancel: Esc does nothing
  // Commands with other ids are swallowed and leave the box open.
  if (id == IDOK || id == IDCANCEL || id == IDYES || id == IDNO)
    EndDialog(box, id);
  return TRUE;
}

// Null means no icon, and MessageBox then reserves no columns. The texts are three cells wide,
// which its layout counts on.
const char *IconText(UINT flags) {
  switch (flags & 0xF0) {
    case MB_ICONSTOP:
      return "(X)";
    case MB_ICONQUESTION:
      return "(?)";
    case MB_ICONEXCLAMATION:
      return "(!)";
    case MB_ICONINFORMATION:
      return "(i)";
    default:
      return nullptr;
  }
}

// The text broken into lines that fit `width` cells, at blanks where it can.
std::vector<std::string> WrapText(const std::string &text, size_t width) {
  std::vector<std::string> lines;
  size_t start = 0;
  // An empty text gives one empty line, so the result is never empty.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    // `width` must be above zero, or the line would not get shorter; MessageBox passes at least
    // 10. For example, "one two three" at width 8 has its last usable blank at 7 and gives "one
    // two" and "three". A piece with no blank to break at, or only a leading one, is cut at the
    // width.
    while (line.size() > width) {
      size_t cut = line.rfind(' ', width);
      if (cut == std::string::npos || cut == 0)
        cut = width;
      lines.push_back(line.substr(0, cut));
      line = line.substr(cut == width ? cut : cut + 1);
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The cells of a dialog that a screen too small for all of it still shows,
// from the dialog's top left corner: its default push button and its
// focused control together, else the default button alone where the two
// do not fit on one screen (what Enter does is the more to be seen). The
// whole window for any other window or a dialog without either.
struct KeyCells {
  RECT both;
  // Holds the focused control's cells when there is no default button.
  RECT defaultButton;
};

// The rectangles count from the window's top left corner, frame included, so they stay valid
// wherever the window is then placed.
KeyCells KeyCellsOf(HWND window) {
  RECT frame = WindowScreenRect(window);
  RECT whole{0, 0, static_cast<int16_t>(frame.right - frame.left),
             static_cast<int16_t>(frame.bottom - frame.top)};
  if (!IsDialogWindow(window))
    return KeyCells{whole, whole};
  auto relative = [&](HWND control) {
    RECT r = WindowScreenRect(control);
    return RECT{static_cast<int16_t>(r.left - frame.left), static_cast<int16_t>(r.top - frame.top),
                static_cast<int16_t>(r.right - frame.left),
                static_cast<int16_t>(r.bottom - frame.top)};
  };
  // The focus may sit in a window inside a control, so it is resolved to the dialog's direct
  // child. While the focus is elsewhere, the control that had it last stands in.
  HWND focused = ControlOf(window, GetFocus());
  if (!focused && StateOf(window))
    focused = StateOf(window)->lastFocus;
  HWND defaultButton = 0;
  for (HWND control : ChildWindows(window))
    if (std::strcmp(WindowClassName(control), "button") == 0 &&
        ButtonKind(control) == BS_DEFPUSHBUTTON)
      defaultButton = control;
  if (!focused && !defaultButton)
    return KeyCells{whole, whole};
  RECT button = relative(defaultButton ? defaultButton : focused);
  RECT both = button;
  if (focused) {
    RECT control = relative(focused);
    both = RECT{std::min(both.left, control.left), std::min(both.top, control.top),
                std::max(both.right, control.right), std::max(both.bottom, control.bottom)};
  }
  return KeyCells{both, button};
}

// One axis of ScreenPlace: where a window of `size` cells put at `at`
// stands on a screen of `screen` cells, the cells `keyStart` to `keyEnd`
// of it kept on the screen (`fallbackStart` to `fallbackEnd` where those
// are wider than the screen).
int PlaceOnAxis(int at, int size, int screen, int keyStart, int keyEnd, int fallbackStart,
                int fallbackEnd) {
  // A window that fits is simply pushed back inside: 10 cells asked for at 75 on a screen of 80
  // stand at 70.
  if (size <= screen)
    return std::clamp(at, 0, screen - size);
  // Too big: it covers the whole screen where it can.
  at = std::clamp(at, screen - size, 0);
  if (keyEnd - keyStart > screen) {
    keyStart = fallbackStart;
    keyEnd = fallbackEnd;
  }
  // lowest puts the first key cell at the screen's start, highest puts the last one at its end.
  // With size 100, screen 80 and key cells 85 to 95, a window asked for at 0 goes to -15, so its
  // cells 15 to 94 show. If even the fallback is too wide, its beginning is what stays visible.
  int lowest = -keyStart, highest = screen - keyEnd;
  return lowest > highest ? lowest : std::clamp(at, lowest, highest);
}

}  // namespace

// ------------------------------------------------------------- the calls

POINT ScreenPlace(HWND window, int x, int y) {
  // Computes a position and moves nothing. The answer depends on the focus at the time of the
  // call, so the same window can get another place later.
  RECT rect = WindowScreenRect(window);
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  int screenWidth, screenHeight;
  ScreenSizeNow(&screenWidth, &screenHeight);
  KeyCells key = KeyCellsOf(window);
  return POINT{
      static_cast<int16_t>(PlaceOnAxis(x, width, screenWidth, key.both.left, key.both.right,
                                       key.defaultButton.left, key.defaultButton.right)),
      static_cast<int16_t>(PlaceOnAxis(y, height, screenHeight, key.both.top, key.both.bottom,
                                       key.defaultButton.top, key.defaultButton.bottom))};
}

// Three units make a cell, rounded to the nearest: 4 gives 1 and 5 gives 2. Multiples of 3 convert
// exactly, which MessageBox relies on.
int DialogUnitsToCellsX(int units) {
  return (units + 1) / 3;
}
// Eight units make a row, with halves rounded up: 3 gives 0, 4 gives 1 and 12 gives 2.
int DialogUnitsToCellsY(int units) {
  return (units + 4) / 8;
}

BOOL IsDialogWindow(HWND window) {
  return IsWindow(window) && std::strcmp(WindowClassName(window), DialogClassName) == 0;
}

// Does nothing unless the control's direct parent is a dialog. The value serves WM_SETFOCUS and
// KeyCellsOf.
void RememberDialogFocus(HWND control) {
  HWND dialog = GetParent(control);
  if (DialogState *state = StateOf(dialog))
    state->lastFocus = control;
}

// Moves a modeless dialog owned by the window away from `cells`, given in screen coordinates, and
// returns the rows the text has to scroll: positive for down, negative for up, 0 for none. The
// scrolling is left to the caller. rowsUp and rowsDown limit how far the text may go each way.
int MoveDialogsOffCells(HWND window, RECT cells, int rowsUp, int rowsDown) {
  // Only the dialog the user works in: what the program selects meanwhile
  // from its own menus leaves the dialogs where they are.
  HWND dialog = GetTopLevel(GetFocus());
  if (!IsDialogWindow(dialog) || IsModalWindow(dialog) || GetOwner(dialog) != GetTopLevel(window))
    return 0;
  RECT rect = WindowScreenRect(dialog);
  // Right and bottom edges are exclusive, so rectangles that only touch do not overlap.
  bool covers = rect.left < cells.right && cells.left < rect.right && rect.top < cells.bottom &&
                cells.top < rect.bottom;
  if (!covers)
    return 0;
  int screenWidth, screenHeight;
  ScreenSizeNow(&screenWidth, &screenHeight);
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // Above the cells is the first choice and stands whenever y is not negative. Otherwise below,
  // left and right are tried in that order, none of which needs scrolling.
  int x = rect.left, y = cells.top - height;
  int scroll = 0;
  if (y < 0 && cells.bottom + height <= screenHeight) {
    y = cells.bottom;
  } else if (y < 0 && cells.left - width >= 0) {
    x = cells.left - width;
    y = rect.top;
  } else if (y < 0 && cells.right + width <= screenWidth) {
    x = cells.right;
    y = rect.top;
  } else if (y < 0) {
    // No place leaves the cells free: the dialog goes to the top or the
    // bottom of the screen, whichever needs the text to scroll less, and
    // the text scrolls the cells clear of it, within the window.
    RECT client = ClientScreenRect(window);
    int atBottom = screenHeight - height;
    // A screen of 25 rows, a dialog of 18 and cells in row 10 give down = 18 - 10 = 8 and up = 11
    // - 7 = 4. If both fit, the dialog goes to row 7 and the text moves up 4, which brings the
    // cells to row 6, just above it.
    int down = height - cells.top;
    int up = cells.bottom - atBottom;
    bool downFits = down <= rowsDown && cells.bottom + down <= client.bottom;
    bool upFits = up <= rowsUp && cells.top - up >= client.top;
    if (downFits && (!upFits || down <= up)) {
      y = 0;
      scroll = down;
    } else if (upFits) {
      y = atBottom;
      scroll = -up;
    } else {
      // The dialog covers every row the cells can be brought to: it
      // goes over the screen's edge, just below the cells or just
      // above them, as far as its default button and focused control
      // stay on the screen, and the text scrolls the rest of the way.
      RECT key = KeyCellsOf(dialog).both;
      // The scroll that lets the key cells end on the screen with the dialog right below the
      // cells: if cells.bottom is 20, key.bottom 8 and the screen 25 rows, that is 3, and the
      // dialog starts at 17. textDown is the counterpart for a dialog right above the cells.
      int textUp = std::max(0, cells.bottom + key.bottom - screenHeight);
      int textDown = std::max(0, height - key.top - cells.top);
      bool belowFits = textUp <= rowsUp && cells.top - textUp >= client.top;
      bool aboveFits = textDown <= rowsDown && cells.bottom + textDown <= client.bottom;
      if (belowFits && (!aboveFits || textUp <= textDown)) {
        y = cells.bottom - textUp;
        scroll = -textUp;
      } else if (aboveFits) {
        y = cells.top + textDown - height;
        scroll = textDown;
      } else {
        // The cells cannot be freed: the dialog goes towards the bottom of the screen as far as
        // its key cells allow, and the scroll stays 0.
        y = ScreenPlace(dialog, x, atBottom).y;
      }
    }
  }
  MoveWindow(dialog, x, y, width, height, TRUE);
  return scroll;
}

// Turns false as soon as EndDialog is called, although the window still exists until its loop's
// caller destroys it.
bool IsModalWindow(HWND window) {
  DialogState *state = StateOf(window);
  return state && state->modal && !state->ended;
}

void RegisterLayerClasses() {
  static bool registered = false;
  if (registered)
    return;
  // Set before the registration, so later calls return at once and no class is registered twice.
  registered = true;
  WNDCLASS dialogClass{};
  dialogClass.lpfnWndProc = DialogWindowProcedure;
  dialogClass.lpszClassName = DialogClassName;
  RegisterClass(&dialogClass);
  WNDCLASS staticClass{};
  staticClass.lpfnWndProc = StaticProcedure;
  staticClass.lpszClassName = "static";
  RegisterClass(&staticClass);
  WNDCLASS buttonClass{};
  buttonClass.lpfnWndProc = ButtonProcedure;
  buttonClass.lpszClassName = "button";
  RegisterClass(&buttonClass);
  RegisterControlClasses();
}

int DialogBoxFromTemplate(const DialogResource *dialog, HWND owner, DialogProcedure procedure,
                          LPARAM init) {
  return RunModalDialog(dialog, owner, procedure, init);
}

HWND CreateDialogFromTemplate(const DialogResource *dialog, HWND owner, DialogProcedure procedure,
                              LPARAM init) {
  HWND window = MakeDialog(dialog, owner, procedure, init, false);
  // MakeDialog strips WS_VISIBLE, so the template's wish to be shown is honoured here. A nonzero
  // window also proves that `dialog` is not null.
  if (window && (dialog->style & WS_VISIBLE))
    ShowWindow(window, SW_SHOW);
  return window;
}

// The instance is not used; the template is found by name alone. If the lookup gives null, the
// result is -1.
int DialogBox(HINSTANCE, LPCSTR templateName, HWND owner, DialogProcedure procedure) {
  return RunModalDialog(FindDialogResource(templateName), owner, procedure, 0);
}

HWND CreateDialog(HINSTANCE, LPCSTR templateName, HWND owner, DialogProcedure procedure) {
  const DialogResource *resource = FindDialogResource(templateName);
  return resource ? CreateDialogFromTemplate(resource, owner, procedure, 0) : 0;
}

// Destroys nothing, so a dialog procedure can go on using its window after the call. A second call
// before the loop stops replaces the result. A modeless dialog is only marked, and its owner still
// has to destroy it.
void EndDialog(HWND dialog, int result) {
  DialogState *state = StateOf(dialog);
  if (!state)
    return;
  state->ended = true;
  state->result = result;
}

// FALSE means the message does not belong to this dialog and is left to the caller. TRUE means it
// is finished with, dispatched here if need be, so the caller must not dispatch it again.
BOOL IsDialogMessage(HWND dialog, MSG *message) {
  if (!message || !IsDialogWindow(dialog) || !message->hwnd)
    return FALSE;
  if (message->hwnd != dialog && ControlOf(dialog, message->hwnd) == 0)
    return FALSE;
  HWND control = ControlOf(dialog, message->hwnd);
  // The window that received the message is asked, not the control around it, and it gets the
  // message along so its answer can depend on the key.
  LRESULT code =
      control ? SendMessage(message->hwnd, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(message)) : 0;
  bool shift = message->lParam & KEYDATA_SHIFT;
  bool alt = message->lParam & KEYDATA_ALT;
  switch (message->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // F6 takes the user from the dialog to its owner. With a disabled owner, or none, the key is
      // swallowed all the same.
      if (message->wParam == VK_F6) {
        HWND owner = GetOwner(dialog);
        if (owner && IsWindowEnabled(owner))
          SetFocus(owner);
        return TRUE;
      }
      // Other keys with Alt skip the dialog keys and are dispatched below.
      if (alt)
        break;
      switch (message->wParam) {
        case VK_TAB:
          // Leaves the inner switch only; the outer break then leads to the dispatch, so the
          // control gets the key. The other dialog keys work alike.
          if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))
            break;
          if (HWND next = NextTabStop(dialog, control, shift))
            FocusControl(next);
          return TRUE;
        case VK_RETURN:
          if (code & DLGC_WANTALLKEYS)
            break;
          PressDefault(dialog, control);
          return TRUE;
        case VK_ESCAPE:
          if (code & DLGC_WANTALLKEYS)
            break;
          SendMessage(dialog, WM_COMMAND, IDCANCEL,
                      MAKELPARAM(GetDlgItem(dialog, IDCANCEL), BN_CLICKED));
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
          if (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS))
            break;
          // Arrows step through the same tab stops as Tab, Left and Up going backwards.
          if (HWND next = NextTabStop(dialog, control,
                                      message->wParam == VK_LEFT || message->wParam == VK_UP))
            FocusControl(next);
          return TRUE;
        default:
          break;
      }
      break;
    case WM_CHAR:
      // The key press has already done the work for these characters, so they are dropped unless
      // the control wants all keys.
      if (message->wParam == '\r' || message->wParam == 27 || message->wParam == '\t') {
        if (!(code & DLGC_WANTALLKEYS))
          return TRUE;
        break;
      }
      // In a control that takes no characters, a button for instance, a letter works as a shortcut
      // without Alt. It is swallowed even when no control matches.
      if (!(code & DLGC_WANTCHARS)) {
        PressMnemonic(dialog, static_cast<char>(std::tolower(static_cast<int>(message->wParam))));
        return TRUE;
      }
      break;
    case WM_SYSCHAR:
      // Unlike a plain letter, an Alt letter without a match goes on to the window.
      if (PressMnemonic(dialog, static_cast<char>(std::tolower(static_cast<int>(message->wParam)))))
        return TRUE;
      break;
    default:
      break;
  }
  TranslateMessage(message);
  DispatchMessage(message);
  return TRUE;
}

// Looks at direct children only, and the first with the id wins when ids repeat.
HWND GetDlgItem(HWND dialog, int id) {
  for (HWND control : ChildWindows(dialog))
    if (GetDlgCtrlID(control) == id)
      return control;
  return 0;
}

void SetDlgItemText(HWND dialog, int id, LPCSTR text) {
  if (HWND control = GetDlgItem(dialog, id))
    SetWindowText(control, text);
}

int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) {
    // A missing control leaves an empty string in the buffer, so callers do not read old contents.
    if (buffer && size > 0)
      buffer[0] = 0;
    return 0;
  }
  return GetWindowText(control, buffer, size);
}

// Returns 0 for a missing control, which makes IsDlgButtonChecked report it as unchecked.
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SendMessage(control, message, wParam, lParam) : 0;
}

void CheckDlgButton(HWND dialog, int id, UINT check) {
  SendDlgItemMessage(dialog, id, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

// A message box is a modal dialog made from a template built for its text:
// the icon, the text (broken into lines that fit the screen), the buttons
// in a row below, the first of them the default.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
  std::string message = text ? text : "";
  // A null caption shows as "Error" but is logged as an empty string.
  std::string title = caption ? caption : "Error";
  UINT buttons = flags & 0x0F;
  std::vector<std::pair<int, const char *>> buttonList;
  switch (buttons) {
    case MB_OKCANCEL:
      buttonList = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
      break;
    case MB_YESNOCANCEL:
      buttonList = {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
      break;
    case MB_YESNO:
      buttonList = {{IDYES, "&Yes"}, {IDNO, "&No"}};
      break;
    default:
      // An unlisted button set becomes MB_OK in the variable too, because MessageBoxProcedure
      // compares it to decide what Esc does.
      buttons = MB_OK;
      buttonList = {{IDOK, "OK"}};
      break;
  }
  int screenWidth, screenHeight;
  ScreenSizeNow(&screenWidth, &screenHeight);
  const char *icon = IconText(flags);
  // Three cells for the icon and two blanks after it.
  int iconWidth = icon ? 5 : 0;
  // The floor of 10 keeps the width usable for WrapText on a very narrow screen. With an icon on
  // 80 columns the room is 80 - 8 - 5 = 67.
  size_t room = static_cast<size_t>(std::max(10, screenWidth - 8 - iconWidth));
  std::vector<std::string> lines = WrapText(message, room);
  int textWidth = 0;
  for (const std::string &line : lines)
    textWidth = std::max(textWidth, static_cast<int>(line.size()));
  std::string wrapped;
  for (size_t i = 0; i < lines.size(); ++i)
    wrapped += (i ? "\n" : "") + lines[i];
  constexpr int ButtonWidth = 10, ButtonGap = 2;
  // Three buttons take 3 * 10 + 2 * 2 = 34 cells.
  int rowWidth = static_cast<int>(buttonList.size()) * ButtonWidth +
                 static_cast<int>(buttonList.size() - 1) * ButtonGap;
  int clientWidth =
      std::max({iconWidth + textWidth + 4, rowWidth + 4, static_cast<int>(title.size()) + 4});
  // Two cells are left for the frame that MakeDialog adds.
  clientWidth = std::min(clientWidth, screenWidth - 2);
  int textRows = static_cast<int>(lines.size());
  // A blank row, the text, a blank row, the buttons and a blank row: two lines of text make 6
  // rows.
  int clientHeight = 1 + textRows + 1 + 1 + 1;

  // The template in dialog units: 3 across and 8 down make one cell.
  std::vector<DialogControl> controls;
  if (icon)
    controls.push_back(
        DialogControl{"static", icon, -3, 2 * 3, 1 * 8, 3 * 3, 8, WS_VISIBLE | SS_LEFT});
  controls.push_back(DialogControl{"static", wrapped.c_str(), -1,
                                   static_cast<int16_t>((2 + iconWidth) * 3), 1 * 8,
                                   static_cast<int16_t>(textWidth * 3),
                                   static_cast<int16_t>(textRows * 8), WS_VISIBLE | SS_LEFT});
  int x = (clientWidth - rowWidth) / 2;
  int y = 1 + textRows + 1;
  // The first button is both the default and the first tab stop, so Enter picks it when the box
  // opens. Each button starts 12 cells after the one before.
  for (size_t i = 0; i < buttonList.size(); ++i) {
    DWORD style = WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    controls.push_back(DialogControl{
        "button", buttonList[i].second, buttonList[i].first,
        static_cast<int16_t>((x + static_cast<int>(i) * (ButtonWidth + ButtonGap)) * 3),
        static_cast<int16_t>(y * 8), ButtonWidth * 3, 8, style});
  }
  // The template only points at title, wrapped and controls, so these must stay unchanged until
  // MakeDialog has returned.
  DialogResource box{"",
                     WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER,
                     0,
                     0,
                     static_cast<int16_t>(clientWidth * 3),
                     static_cast<int16_t>(clientHeight * 8),
                     title.c_str(),
                     controls.data(),
                     controls.size()};

  size_t record = BoxLog.size();
  // Logged before the box opens, so the entry can be seen while the box is up; its window and
  // result are filled in below.
  BoxLog.push_back(MessageBoxRecord{message, caption ? caption : "", flags, owner, 0, 0});
  if (SessionHungUp())
    Unseen.push_back(message);
  ModalState modal = BeginModal(owner);
  HWND window = MakeDialog(&box, owner, MessageBoxProcedure, static_cast<LPARAM>(buttons), true);
  int result = 0;
  if (window) {
    BoxLog[record].window = window;
    ShowWindow(window, SW_SHOW);
    DialogLoop loop(window);
    RunModalLoop(loop);
    DialogState *state = StateOf(window);
    // A loop that stops without an answer counts as the most cautious button on offer: No for a
    // Yes/No box, Cancel where there is one, and OK where that is all there is. If the box could
    // not be created, the result stays 0.
    if (state && state->ended)
      result = state->result;
    else
      result = buttons == MB_OK ? IDOK : buttons == MB_YESNO ? IDNO : IDCANCEL;
    DestroyWindow(window);
  }
  EndModal(modal);
  BoxLog[record].window = 0;
  BoxLog[record].result = result;
  return result;
}

// Refers to the live log: a later MessageBox call may move its entries, so references to single
// records should not be kept.
const std::vector<MessageBoxRecord> &MessageBoxLog() {
  return BoxLog;
}

const std::vector<std::string> &MessagesNobodySaw() {
  return Unseen;
}
