// The program's entry: the main window's class, the main window and the
// message loop. Also the module definition the program is built with and
// what it says of itself for --help and --version.
#include "editor.h"
#include "version.h"

namespace {

const char CLASS_NAME[] = "Decimon";

bool RegisterMainWindowClass(HINSTANCE instance) {
  WNDCLASS windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = WNDPROC;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIcon(instance, "Decimon");
  windowClass.hCursor = LoadCursor(0, IDC_ARROW);
  windowClass.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
  windowClass.lpszMenuName = "Decimon";
  windowClass.lpszClassName = CLASS_NAME;
  return RegisterClass(&windowClass) != 0;
}

const ModuleExport EXPORTS[] = {
    {"WNDPROC", 1},
    {"ABOUTDLGPROC", 2},
};

}  // namespace

const ModuleDefinition ProgramModule = {
    "DECM_W",
    "Valorin for MSW 3.1 - Decimon, the quote editor of the Decimon developers",
    "WINDOWS 3.10",
    "PRELOAD MOVEABLE DISCARDABLE",
    "PRELOAD MOVEABLE MULTIPLE",
    1024,
    8192,
    true,
    EXPORTS,
    sizeof EXPORTS / sizeof EXPORTS[0],
};

const CommandLineTexts ProgramTexts = {
    "Usage:  decm_w [file]\n"
    "The Decimon quote editor, full screen in a terminal: edits the text file\n"
    "named (an untitled document without one); Edit, Convert All Quotes\n"
    "rewrites its fractional price quotations as decimals. The words of the\n"
    "command line are joined with blanks into one file name.\n",
    "decm_w",
    DecimonVersion,
};

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand) {
  // Without its class or its window the program cannot run at all; it ends
  // with a nonzero code instead of waiting for messages that never come.
  if (previousInstance == 0 && !RegisterMainWindowClass(instance)) {
    return 1;
  }
  HWND window = CreateWindow(CLASS_NAME, nullptr, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, instance, commandLine);
  if (window == 0) {
    return 1;
  }
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  // A missing table only costs the keyboard shortcuts; the menu still works.
  HACCEL accelerators = LoadAccelerators(instance, "Decimon");

  MSG message = {};
  while (GetMessage(&message, 0, 0, 0)) {
    if (FindDialog != 0 && IsDialogMessage(FindDialog, &message)) {
      continue;
    }
    if (accelerators != 0 && TranslateAccelerator(window, accelerators, &message)) {
      continue;
    }
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
  return message.wParam;
}
