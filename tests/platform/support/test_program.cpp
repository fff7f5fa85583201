/*
 * A small Windows program for the platform tests to drive: its resources, window procedures and
 * WinMain. WinMain registers the class, creates the window and runs the message loop;
 * MainProcedure logs each message, offers it to the test's hook, and only then acts on it. Menu
 * commands are passed on to the edit control or open the test dialog, modeless or modal. The
 * global Program joins both sides: tests set its hook and grayed commands, and read the windows,
 * logs and results stored there.
 */
#include "test_program.h"

#include "layer.h"

TestProgram Program;

namespace {

// A flat list in which Popup opens a menu and EndPopup closes it. The order matters to the tests:
// File, Edit, Search and Help are positions 0 to 3, and Edit has eight rows, separators included,
// with Select All last. Text after a tab only shows a shortcut; the key itself works through
// AcceleratorEntries.
const MenuEntry MenuEntries[] = {
    {MenuEntryKind::Popup, "&File", 0},
    {MenuEntryKind::Item, "&New", CMD_NEW},
    {MenuEntryKind::Separator, nullptr, 0},
    {MenuEntryKind::Item, "E&xit", CMD_EXIT},
    {MenuEntryKind::EndPopup, nullptr, 0},
    {MenuEntryKind::Popup, "&Edit", 0},
    {MenuEntryKind::Item, "&Undo\tCtrl+Z", CMD_UNDO},
    {MenuEntryKind::Separator, nullptr, 0},
    {MenuEntryKind::Item, "Cu&t\tCtrl+X", CMD_CUT},
    {MenuEntryKind::Item, "&Copy\tCtrl+C", CMD_COPY},
    {MenuEntryKind::Item, "&Paste\tCtrl+V", CMD_PASTE},
    {MenuEntryKind::Item, "De&lete\tDel", CMD_DELETE},
    {MenuEntryKind::Separator, nullptr, 0},
    {MenuEntryKind::Item, "&Select All", CMD_SELECTALL},
    {MenuEntryKind::EndPopup, nullptr, 0},
    {MenuEntryKind::Popup, "&Search", 0},
    {MenuEntryKind::Item, "&Find...", CMD_FIND},
    {MenuEntryKind::Item, "Find &Next\tF3", CMD_FINDNEXT},
    {MenuEntryKind::Item, "&Modal...", CMD_MODAL},
    {MenuEntryKind::EndPopup, nullptr, 0},
    {MenuEntryKind::Popup, "&Help", 0},
    {MenuEntryKind::Item, "&About Tester...", CMD_ABOUT},
    {MenuEntryKind::EndPopup, nullptr, 0},
};
// The resource is named in capitals while WinMain asks for "Tester"; names are matched without
// regard to case.
const MenuResource Menus[] = {{"TESTER", MenuEntries, sizeof MenuEntries / sizeof MenuEntries[0]}};

// key, command, flags: one accelerator a row.
const AcceleratorEntry AcceleratorEntries[] = {
    // clang-format off
    {26, CMD_UNDO, 0},                              // Ctrl+Z, character
    {VK_BACK, CMD_UNDO, FVIRTKEY | FALT},           // Alt+Backspace
    {24, CMD_CUT, 0},                               // Ctrl+X, character
    {VK_DELETE, CMD_CUT, FVIRTKEY | FSHIFT},        // Shift+Del
    {3, CMD_COPY, 0},                               // Ctrl+C, character
    {VK_INSERT, CMD_COPY, FVIRTKEY | FCONTROL},     // Ctrl+Ins
    {22, CMD_PASTE, 0},                             // Ctrl+V, character
    {VK_INSERT, CMD_PASTE, FVIRTKEY | FSHIFT},      // Shift+Ins
    {VK_DELETE, CMD_DELETE, FVIRTKEY},              // Del
    {VK_F3, CMD_FINDNEXT, FVIRTKEY},                // F3
    {VK_F1, CMD_HELP, FVIRTKEY},                    // F1, in no popup
    // clang-format on
};
const AcceleratorResource Accelerators[] = {
    {"TESTER", AcceleratorEntries, sizeof AcceleratorEntries / sizeof AcceleratorEntries[0]}};

// The order of rows is the tab order, and a label's letter moves to the control after it, so
// "&Name:" must stay just before its edit control.
const DialogControl DialogControls[] = {
    {"static", "&Name:", -1, 6, 6, 30, 8, WS_VISIBLE | SS_LEFT},
    {"edit", "", IDC_NAME, 40, 6, 90, 12, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {"button", "&Check", IDC_CHECK, 6, 24, 60, 8, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    {"button", "OK", IDOK, 10, 40, 36, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {"button", "Cancel", IDCANCEL, 56, 40, 36, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {"button", "&Other", IDC_OTHER, 102, 40, 36, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {"static", "A static text runs on past its own box", -1, 6, 56, 20, 8, WS_VISIBLE | SS_LEFT},
};
const DialogResource Dialogs[] = {{"TESTDIALOG", WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE,
                                   10, 10, 150, 64, "Test Dialog", DialogControls,
                                   sizeof DialogControls / sizeof DialogControls[0]}};

const IconImage IconImages[] = {{1, {"FFFFFFFF"}}};
const IconResource Icons[] = {{"TESTER", IconImages, 1}};

const char IncludeName[] = "tester.h";
// sizeof counts the terminating zero too, so the data is 9 bytes long.
const RcDataResource Data[] = {{"DLGINCLUDE", IncludeName, sizeof IncludeName}};

// Serves both the modeless and the modal dialog. The messages are logged before they are handled,
// so the log also holds the command that closes the dialog.
BOOL TestDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG || message == WM_COMMAND)
    Program.dialogLog.push_back(LoggedMessage{dialog, message, wParam, lParam});
  if (message == WM_INITDIALOG)
    return TRUE;
  if (message != WM_COMMAND)
    return FALSE;
  if (wParam == IDOK || wParam == IDCANCEL) {
    // A modeless dialog has to be destroyed, as EndDialog is for modal ones. Clearing the handle
    // lets CMD_FIND open a new dialog and stops WinMain from offering messages to the old one.
    if (dialog == Program.modelessDialog) {
      DestroyWindow(dialog);
      Program.modelessDialog = 0;
    } else {
      // The button's id becomes the return value of DialogBox, which MainProcedure keeps in
      // modalResult.
      EndDialog(dialog, int(wParam));
    }
    return TRUE;
  }
  return FALSE;
}

// As the editor does, Cut, Copy and Delete are grayed while nothing is
// selected; and every command in `grayed` always.
void GrayPopup(HMENU popup) {
  // EM_GETSEL packs the start into the low word and the end into the high word; when they are
  // equal there is only a caret.
  LRESULT selection = SendMessage(Program.editWindow, EM_GETSEL, 0, 0);
  bool nothingSelected = LOWORD(selection) == HIWORD(selection);
  for (int i = 0; i < GetMenuItemCount(popup); ++i) {
    UINT id = GetMenuItemID(popup, i);
    // Separators report 0 and nested popups 0xFFFF; neither is a command to gray.
    if (id == 0 || id == 0xFFFF)
      continue;
    bool needsSelection = id == CMD_CUT || id == CMD_COPY || id == CMD_DELETE;
    bool gray = Program.grayed.count(WORD(id)) || (needsSelection && nothingSelected);
    // Called for enabled items too, so that one grayed at an earlier opening comes back once there
    // is a selection.
    EnableMenuItem(popup, id, gray ? MF_GRAYED : MF_ENABLED);
  }
}

LRESULT MainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Logged ahead of the hook, so MainMessages also finds messages that a hook takes for itself.
  Program.mainLog.push_back(LoggedMessage{window, message, wParam, lParam});
  LRESULT result = 0;
  // A hook that returns true ends the handling here; if it leaves the result alone, the answer is
  // 0.
  if (Program.hook && Program.hook(window, message, wParam, lParam, &result))
    return result;
  switch (message) {
    case WM_CREATE:
      // Stored here because WM_CREATE arrives before CreateWindow has returned in WinMain.
      Program.mainWindow = window;
      Program.editWindow =
          CreateWindow("edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE, 0, 0, 0, 0,
                       window, ID_TESTEDIT, 1, nullptr);
      return 0;
    case WM_SIZE:
      // The edit control is created with no size and gets the whole client area here: an lParam of
      // MAKELPARAM(80, 23) makes it 80 wide and 23 high.
      MoveWindow(Program.editWindow, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_SETFOCUS:
      SetFocus(Program.editWindow);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_INITMENUPOPUP:
      GrayPopup(HMENU(wParam));
      return 0;
    case WM_COMMAND:
      switch (wParam) {
        case CMD_EXIT:
          // WM_CLOSE goes on to DefWindowProc, which destroys the window; WM_DESTROY then posts
          // the quit that ends the loop in WinMain.
          SendMessage(window, WM_CLOSE, 0, 0);
          return 0;
        case CMD_UNDO:
          SendMessage(Program.editWindow, WM_UNDO, 0, 0);
          return 0;
        case CMD_CUT:
          SendMessage(Program.editWindow, WM_CUT, 0, 0);
          return 0;
        case CMD_COPY:
          SendMessage(Program.editWindow, WM_COPY, 0, 0);
          return 0;
        case CMD_PASTE:
          SendMessage(Program.editWindow, WM_PASTE, 0, 0);
          return 0;
        case CMD_DELETE:
          SendMessage(Program.editWindow, WM_CLEAR, 0, 0);
          return 0;
        case CMD_SELECTALL:
          // The end may lie beyond the text and is cut to its length: with "abc" the selection
          // becomes 0 to 3.
          SendMessage(Program.editWindow, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
          return 0;
        case CMD_FIND:
          // One modeless dialog at a time: choosing Find again while it is open does nothing.
          if (!Program.modelessDialog)
            Program.modelessDialog = CreateDialog(1, "TestDialog", window, TestDialogProcedure);
          return 0;
        case CMD_MODAL:
          // Returns only when the dialog has ended; until then the dialog's own loop dispatches
          // messages, and this procedure can be entered again.
          Program.modalResult = DialogBox(1, "testdialog", window, TestDialogProcedure);
          return 0;
        default:
          return DefWindowProc(window, message, wParam, lParam);
      }
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

// Each number is the count of the array before it and must grow when a resource is added there.
const ResourceScript ProgramResources = {Menus, 1, Accelerators, 1, Icons, 1, Dialogs, 1, Data, 1};

// Returns copies in order of arrival, so back() is the latest, and a list taken earlier does not
// change as the program runs on.
std::vector<LoggedMessage> MainMessages(UINT message) {
  std::vector<LoggedMessage> found;
  for (const LoggedMessage &logged : Program.mainLog)
    if (logged.message == message)
      found.push_back(logged);
  return found;
}

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand) {
  // The class is registered by the first instance only; later ones would share it.
  if (!previousInstance) {
    WNDCLASS windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIcon(instance, "Tester");
    windowClass.hCursor = LoadCursor(0, IDC_ARROW);
    windowClass.hbrBackground = GetStockObject(WHITE_BRUSH);
    windowClass.lpszMenuName = "Tester";
    windowClass.lpszClassName = "Tester";
    if (!RegisterClass(&windowClass))
      return 1;
  }
  HWND window = CreateWindow("Tester", "Tester", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, instance, commandLine);
  if (!window)
    return 1;
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  Program.accelerators = LoadAccelerators(instance, "Tester");
  MSG message;
  // GetMessage returns 0 for WM_QUIT, whose wParam holds the code given to PostQuitMessage and
  // becomes the exit code.
  while (GetMessage(&message, 0, 0, 0)) {
    // The dialog is asked before the accelerators, so Del typed in its edit control is not turned
    // into CMD_DELETE for the main window.
    if (Program.modelessDialog && IsDialogMessage(Program.modelessDialog, &message))
      continue;
    if (TranslateAccelerator(window, Program.accelerators, &message))
      continue;
    // Makes WM_CHAR from key presses, which the character accelerators depend on: Ctrl+Z passes
    // through once as a key, comes back as character 26, and is then taken as CMD_UNDO.
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
  return int(message.wParam);
}
