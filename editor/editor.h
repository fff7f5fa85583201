// DECM_W, the Decimon quote editor: its command identifiers, its state and
// its routines. Everything here runs on the program's one thread.
#pragma once

#include "winapi.h"

// ------------------------------------------------- command identifiers
//
// The menu's item identifiers and the accelerator table's commands; they
// arrive at the main window as WM_COMMAND with the identifier in wParam.

constexpr WORD IDM_NEW = 10;
constexpr WORD IDM_OPEN = 11;
constexpr WORD IDM_SAVE = 12;  // also sent by the save-changes prompt
constexpr WORD IDM_SAVEAS = 13;
constexpr WORD IDM_EXIT = 15;
constexpr WORD IDM_UNDO = 20;
constexpr WORD IDM_CUT = 21;
constexpr WORD IDM_COPY = 22;
constexpr WORD IDM_PASTE = 23;
constexpr WORD IDM_DELETE = 24;
constexpr WORD IDM_SELECTALL = 25;
constexpr WORD IDM_CONVERTALL = 26;
constexpr WORD IDM_FIND = 30;
constexpr WORD IDM_FINDNEXT = 31;
constexpr WORD IDM_REPLACE = 32;
constexpr WORD IDM_FONT = 40;  // no menu item and no key sends it
constexpr WORD IDM_HELP = 50;  // F1 only
constexpr WORD IDM_ABOUT = 51;

// The edit control's child identifier.
constexpr WORD ID_EDIT = 1;

// Longest document, in characters: the edit control's limit and the largest
// file that loads.
constexpr WORD MAX_TEXT = 32000;

// --------------------------------------------------------- editor state
//
// One set per running copy, zero at start.

extern HINSTANCE AppInstance;      // the program's instance
extern HWND EditWindow;            // the edit control holding the document
extern WORD Modified;              // 1 when the text changed since New, Open or a save
extern char FilePath[260];         // full path of the document; empty: untitled
extern char FileTitle[512];        // its name without directory, for caption and prompt
extern HWND FindDialog;            // the open Find or Replace dialog, 0 when none
extern UINT FindReplaceMsg;        // the message those dialogs notify with
extern WORD SearchPos;             // where the next search starts in the edit text
extern DialogProcedure AboutProc;  // callable instance of ABOUTDLGPROC
extern LOGFONT EditLogFont;        // description of the edit control's font
extern HFONT EditFont;             // that font, owned by the main window

// ------------------------------------------------- shell and main window

// Exported by name; see ProgramModule.
LRESULT WNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ABOUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

void SetCaption(HWND window);
int ShowWarning(HWND owner, LPCSTR text, LPCSTR caption);

// ------------------------------------------------------- document files

extern const char FileFilter[];
extern OPENFILENAME FileDialogRecord;

int AskSaveChanges(HWND owner, LPCSTR name);
void InitFileDialog(HWND owner);
BOOL ChooseOpenFile(HWND owner, LPSTR path, LPSTR title);
BOOL ChooseSaveFile(HWND owner, LPSTR path, LPSTR title);
LONG GetFileLength(HFILE file);
int LoadFile(HWND edit, LPCSTR path);
int SaveFile(HWND edit, LPCSTR path);

// The start-up load of a document named on the command line.
void LoadStartupFile(LPCSTR commandLine);
// Writes the text to a recovery file when the session ends unasked; when
// no place takes it, says so and ends the program with 1.
void SaveRecoveryCopy(HWND window);

// File commands, carried out in WNDPROC; the save commands return 1 when the
// file was written.
void NewDocument(HWND window);
void OpenDocument(HWND window);
LRESULT SaveDocument(HWND window);
LRESULT SaveDocumentAs(HWND window);

// --------------------------------------------------- Convert All Quotes

void ConvertAllQuotes(HWND edit);

// ---------------------------------------------------- find and replace

extern char FindWhat[256];
extern char ReplaceWith[256];
extern FINDREPLACE FindRecord;
extern FINDREPLACE ReplaceRecord;

HWND OpenFindDialog(HWND owner);
HWND OpenReplaceDialog(HWND owner);
int SearchText(HWND edit, WORD *searchPos, const FINDREPLACE *record);
int FindAgain(HWND edit, WORD *searchPos);
// 1 found and replaced; 0 none found; -1 found, but the edit control
// refused the replacement (nothing was inserted).
int ReplaceNext(HWND edit, WORD *searchPos, const FINDREPLACE *record);
int HasFindText();

// The three Search commands and the dialogs' notification, in WNDPROC.
void SearchCommand(HWND window, WORD command);
void AnswerFindReplace(HWND window, FINDREPLACE *record);

// ------------------------------------------------- font and About box

void InitEditFont(HWND edit);
BOOL ChooseEditFont(HWND owner);
void ApplyEditFont(HWND edit);
void FreeEditFont();

// ------------------------------------------------- module definition
//
// What the module definition file of the program says, carried as data.

struct ModuleExport {
  LPCSTR name;
  WORD ordinal;
};

struct ModuleDefinition {
  LPCSTR name;
  LPCSTR description;
  LPCSTR exeType;
  LPCSTR code;
  LPCSTR data;
  WORD heapSize;
  WORD stackSize;
  bool protectedModeOnly;
  const ModuleExport *exports;
  size_t exportCount;
};

extern const ModuleDefinition ProgramModule;
