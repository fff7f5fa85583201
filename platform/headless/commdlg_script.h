// The scripted user of the common dialogs, for tests on the headless front
// end: answers queued for the next modal Open, Save As or Font dialog (each
// taken, in order with the message-box answers, by the next modal window
// that opens), and acts on an open Find or Replace dialog. Every answer
// works the dialog as a person would: it types into the fields, picks list
// items with the keyboard and clicks the buttons. Each answer also records
// what the dialog showed when it opened.
#pragma once

#include <string>
#include <vector>

#include "winapi.h"

// ------------------------------------------------------ Open and Save As

// What a file dialog showed before the answer acted on it.
struct FileDialogView {
  std::string caption;
  std::string name;       // the file name field
  std::string directory;  // the directory shown above the directory list
  std::string fileType;   // the "List Files of Type" choice
  std::vector<std::string> files;
  std::vector<std::string> directories;  // as listed: "[..]", "[sub]"
  bool readOnlyShown = false;
};

// What the user does in a file dialog, in this order: opens a directory
// of the list, picks a "List Files of Type" entry, ticks the read-only
// box, types the name and presses OK; or presses Cancel.
struct FileAnswer {
  std::string directoryEntry;  // "[sub]", "[..]"; empty: stays
  std::string fileType;        // the entry's whole text; empty: keeps it
  bool readOnly = false;
  std::string name;  // typed into the file name field
  bool cancel = false;
};

void AnswerNextFileDialog(const FileAnswer &answer);
void AnswerNextFileDialog(const std::string &name);
void CancelNextFileDialog();
// The views of the file dialogs that answers acted on, oldest first.
std::vector<FileDialogView> FileDialogsSeen();

// ------------------------------------------------------- Find and Replace

// These act on the open Find or Replace dialog, the active window once
// FindText or ReplaceText has opened it. Typing replaces a field's text.
bool TypeFindWhat(const std::string &text);
bool TypeReplaceWith(const std::string &text);
enum class FindButton { FindNext, Replace, ReplaceAll, Cancel };
// Clicks a button; false when it is not there or is disabled.
bool PressFindButton(FindButton button);
bool FindButtonEnabled(FindButton button);
// Whether the dialog has the control (the FR_HIDE flags remove some).
bool FindDialogHas(int controlId);
std::string FindDialogCaption();

// ------------------------------------------------------------------ Font

struct FontChoice {
  std::string face;   // "Courier"; empty: Cancel
  std::string style;  // "Regular", "Italic", "Bold", "Bold Italic"
  int points = 0;     // one of the face's sizes
  bool underline = false;
  bool strikeOut = false;
  std::string color;  // "" keeps the colour shown
};

struct FontDialogView {
  std::string face, style, size;
  bool effectsShown = false;
  bool underline = false;
  bool strikeOut = false;
};

// Picks face, style and size, sets the effects and presses OK; a choice
// without a face presses Cancel.
void AnswerNextFontDialog(const FontChoice &choice);
void CancelNextFontDialog();
std::vector<FontDialogView> FontDialogsSeen();
