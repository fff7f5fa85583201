// The main window: one edit control covering the client area, the edit
// commands, menu graying, the modified flag and the caption.
#include "editor.h"

// These globals are shared with the font, search and document code. They start out zero, and code
// relies on that: a FindReplaceMsg of 0 means the message is not registered yet, and an empty
// FileTitle gives the plain caption. OnCreate fills the handles before the first file is loaded.
HINSTANCE AppInstance;
HWND EditWindow;
WORD Modified;
char FilePath[260];
char FileTitle[512];
// Nonzero while a Find or Replace dialog is open. The message loop offers messages to this window
// first, and AnswerFindReplace resets it on FR_DIALOGTERM.
HWND FindDialog;
UINT FindReplaceMsg;
WORD SearchPos;
DialogProcedure AboutProc;
LOGFONT EditLogFont;
HFONT EditFont;

namespace {

const char PRODUCT_NAME[] = "Decimon";

// ES_AUTOHSCROLL keeps long lines unwrapped. ES_NOHIDESEL keeps the selection visible while a
// modeless search dialog has the focus, so the user can see the match.
constexpr DWORD EDIT_STYLE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_LEFT |
                             ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL;

// The Edit and Search popups' places on the menu bar.
constexpr LPARAM EDIT_POPUP = 1;
constexpr LPARAM SEARCH_POPUP = 2;

// The order matters: the edit control must exist before its limit and font are set and the startup
// file is loaded, and the caption comes last because it shows FileTitle. The control starts with
// no size; WM_SIZE gives it one.
LRESULT OnCreate(HWND window, const CREATESTRUCT *create) {
  AppInstance = create->hInstance;
  AboutProc = MakeProcInstance(ABOUTDLGPROC, AppInstance);
  EditWindow = CreateWindow("edit", nullptr, EDIT_STYLE, 0, 0, 0, 0, window,
                            static_cast<HMENU>(ID_EDIT), AppInstance, nullptr);
  SendMessage(EditWindow, EM_LIMITTEXT, MAX_TEXT, 0);
  InitFileDialog(window);
  InitEditFont(EditWindow);
  FindReplaceMsg = RegisterWindowMessage(FINDMSGSTRING);
  // This is WinMain's command line, handed over as the last argument of CreateWindow.
  LoadStartupFile(static_cast<LPCSTR>(create->lpCreateParams));
  SetCaption(window);
  return 0;
}

void OnClose(HWND window) {
  // Unmodified text is not asked about. Only IDCANCEL keeps the window; another answer goes on to
  // DestroyWindow, and WM_DESTROY then ends the message loop.
  if (Modified && AskSaveChanges(window, FileTitle) == IDCANCEL) {
    return;
  }
  DestroyWindow(window);
}

LRESULT OnQueryEndSession(HWND window) {
  if (Modified && AskSaveChanges(window, FileTitle) == IDCANCEL) {
    // Zero refuses the end of the session. The window is not destroyed here in either case.
    return 0;
  }
  return 1;
}

LRESULT OnEditNotification(HWND window, WPARAM wParam, LPARAM lParam) {
  switch (HIWORD(lParam)) {
    case EN_UPDATE:
      Modified = 1;
      return 0;
    case EN_ERRSPACE:
      MessageBox(window, "Edit control: EN_ERRSPACE", PRODUCT_NAME, MB_OK | MB_ICONSTOP);
      return 0;
    case EN_MAXTEXT:
      MessageBox(window, "Edit control: EN_MAXTEXT", PRODUCT_NAME, MB_OK | MB_ICONSTOP);
      return 0;
    default:
      return DefWindowProc(window, WM_COMMAND, wParam, lParam);
  }
}

LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  // A control puts its window handle in the low word of lParam, while menu and accelerator
  // commands leave it zero, so a menu command is not mistaken for a notification.
  if (LOWORD(lParam) != 0 && wParam == ID_EDIT) {
    return OnEditNotification(window, wParam, lParam);
  }
  switch (wParam) {
    case IDM_NEW:
      NewDocument(window);
      return 0;
    case IDM_OPEN:
      OpenDocument(window);
      return 0;
    case IDM_SAVE:
      return SaveDocument(window);
    case IDM_SAVEAS:
      return SaveDocumentAs(window);
    case IDM_EXIT:
      // Leaving by way of WM_CLOSE makes Exit ask the same save question as closing the window.
      SendMessage(window, WM_CLOSE, 0, 0);
      return 0;
    case IDM_UNDO:
      SendMessage(EditWindow, WM_UNDO, 0, 0);
      return 0;
    case IDM_CUT:
      SendMessage(EditWindow, WM_CUT, 0, 0);
      return 0;
    case IDM_COPY:
      SendMessage(EditWindow, WM_COPY, 0, 0);
      return 0;
    case IDM_PASTE:
      SendMessage(EditWindow, WM_PASTE, 0, 0);
      return 0;
    case IDM_DELETE:
      SendMessage(EditWindow, WM_CLEAR, 0, 0);
      return 0;
    case IDM_SELECTALL:
      SendMessage(EditWindow, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
      return 0;
    case IDM_CONVERTALL:
      ConvertAllQuotes(EditWindow);
      return 0;
    case IDM_FIND:
    case IDM_FINDNEXT:
    case IDM_REPLACE:
      SearchCommand(window, wParam);
      return 0;
    case IDM_FONT:
      // The dialog writes the choice into EditLogFont, from which ApplyEditFont builds the new
      // font. After a cancel the current font stays.
      if (ChooseEditFont(window)) {
        ApplyEditFont(EditWindow);
      }
      return 0;
    case IDM_HELP:
      ShowWarning(window, "Help not yet implemented!", PRODUCT_NAME);
      return 0;
    case IDM_ABOUT:
      DialogBox(AppInstance, "AboutBox", window, AboutProc);
      return 0;
    default:
      return DefWindowProc(window, WM_COMMAND, wParam, lParam);
  }
}

UINT GrayedUnless(bool enabled) {
  return enabled ? MF_ENABLED : MF_GRAYED;
}

void OnInitMenuPopup(WPARAM wParam, LPARAM lParam) {
  HMENU popup = static_cast<HMENU>(wParam);
  // The whole lParam is compared. The window menu sets its high word, so it matches neither
  // position.
  if (lParam == EDIT_POPUP) {
    EnableMenuItem(popup, IDM_UNDO, GrayedUnless(SendMessage(EditWindow, EM_CANUNDO, 0, 0) != 0));
    EnableMenuItem(popup, IDM_PASTE, GrayedUnless(IsClipboardFormatAvailable(CF_TEXT) != 0));
    LRESULT selection = SendMessage(EditWindow, EM_GETSEL, 0, 0);
    // Start and end are equal when nothing is selected: 5 and 5 gray Cut, Copy and Delete, 5 and 9
    // enable them.
    UINT selectionState = GrayedUnless(LOWORD(selection) != HIWORD(selection));
    EnableMenuItem(popup, IDM_CUT, selectionState);
    EnableMenuItem(popup, IDM_COPY, selectionState);
    EnableMenuItem(popup, IDM_DELETE, selectionState);
  } else if (lParam == SEARCH_POPUP) {
    UINT searchState = GrayedUnless(FindDialog == 0);
    EnableMenuItem(popup, IDM_FIND, searchState);
    EnableMenuItem(popup, IDM_FINDNEXT, searchState);
    EnableMenuItem(popup, IDM_REPLACE, searchState);
  }
}

}  // namespace

LRESULT WNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(window, reinterpret_cast<const CREATESTRUCT *>(lParam));
    case WM_SIZE:
      MoveWindow(EditWindow, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_SETFOCUS:
      SetFocus(EditWindow);
      return 0;
    case WM_CLOSE:
      OnClose(window);
      return 0;
    case WM_QUERYENDSESSION:
      return OnQueryEndSession(window);
    case WM_ENDSESSION:
      // Sent alone when nobody can answer the save-changes question any
      // more: unsaved changes are kept in a recovery file instead.
      if (wParam && Modified) {
        // A zero wParam means the session goes on after all, so no copy is written then.
        SaveRecoveryCopy(window);
      }
      return 0;
    case WM_DESTROY:
      FreeEditFont();
      PostQuitMessage(0);
      return 0;
    case WM_COMMAND:
      return OnCommand(window, wParam, lParam);
    case WM_INITMENUPOPUP:
      OnInitMenuPopup(wParam, lParam);
      return 0;
    default:
      // The find message is registered during WM_CREATE; until then no
      // message is taken for it.
      if (FindReplaceMsg != 0 && message == FindReplaceMsg) {
        AnswerFindReplace(window, reinterpret_cast<FINDREPLACE *>(lParam));
        return 0;
      }
      return DefWindowProc(window, message, wParam, lParam);
  }
}

void SetCaption(HWND window) {
  // The longest caption fits: 7 characters of product name, 3 of separator, up to 511 of title and
  // the terminator make 522 of the 578 bytes.
  char caption[578];
  if (FileTitle[0] != '\0') {
    wsprintf(caption, "%s - %s", PRODUCT_NAME, FileTitle);
  } else {
    wsprintf(caption, "%s", PRODUCT_NAME);
  }
  SetWindowText(window, caption);
}

int ShowWarning(HWND owner, LPCSTR text, LPCSTR caption) {
  return MessageBox(owner, text, caption, MB_OK | MB_ICONEXCLAMATION);
}
