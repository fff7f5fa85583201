// The scripted user of the common dialogs, on the harness's own actions.
#include "commdlg_script.h"

#include "commdlg.h"
#include "headless.h"

namespace {

// Turns a description of what a user would do in a common dialog into a closure on the harness's
// answer queue. When a modal window takes that answer, the closure first records what the dialog
// shows in one of the two lists here, then works its controls through the active window. Queue an
// answer before the input that opens its dialog. The Find and Replace helpers queue nothing and
// act at once on the window active at the call.
std::vector<FileDialogView> FileViews;
std::vector<FontDialogView> FontViews;

std::vector<std::string> ListItems(HWND list) {
  std::vector<std::string> items;
  LRESULT count = list ? SendMessage(list, LB_GETCOUNT, 0, 0) : 0;
  for (LRESULT index = 0; index < count; ++index) {
    char item[1024];
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item));
    items.push_back(item);
  }
  return items;
}

// Drop-downs answer the same LB_ messages as plain lists here, so this serves both. A missing
// control and a list without a selection both give "".
std::string SelectedItem(HWND dialog, int id) {
  HWND list = DialogItem(dialog, id);
  LRESULT index = list ? SendMessage(list, LB_GETCURSEL, 0, 0) : LB_ERR;
  if (index == LB_ERR)
    return "";
  return ListItems(list)[static_cast<size_t>(index)];
}

// ControlText reads from the active window while the other calls take `dialog`, so `dialog` must
// be the active window for the fields to agree.
FileDialogView ViewFileDialog(HWND dialog) {
  FileDialogView view;
  view.caption = WindowText(dialog);
  view.name = ControlText(FileNameField);
  view.directory = ControlText(DirectoryText);
  view.fileType = SelectedItem(dialog, FileTypeList);
  view.files = ListItems(DialogItem(dialog, FileList));
  view.directories = ListItems(DialogItem(dialog, DirectoryList));
  view.readOnlyShown = DialogItem(dialog, ReadOnlyBox) != 0;
  return view;
}

void SetCheck(int id, bool wanted) {
  // A click toggles the box, so it is pressed only when its state differs: a ticked box that
  // should be ticked is left alone.
  if (ControlChecked(id) != wanted)
    PressButton(id);
}

int FindButtonId(FindButton button) {
  switch (button) {
    case FindButton::FindNext:
      return IDOK;
    case FindButton::Replace:
      return ReplaceButton;
    case FindButton::ReplaceAll:
      return ReplaceAllButton;
    default:
      return IDCANCEL;
  }
}

}  // namespace

void AnswerNextFileDialog(const FileAnswer &answer) {
  // Captured by value, because the closure runs when a dialog opens, after the caller's answer may
  // be gone.
  QueueAnswer([answer] {
    HWND dialog = ActiveWindow();
    FileViews.push_back(ViewFileDialog(dialog));
    // Enter goes to whatever has the focus, so it is pressed only when the entry was found and
    // selected.
    if (!answer.directoryEntry.empty() && SelectListItem(DirectoryList, answer.directoryEntry))
      PressKey(KeyEnter);
    if (!answer.fileType.empty())
      SelectListItem(FileTypeList, answer.fileType);
    // Tested after the directory and type steps, so a cancelled answer can still browse first.
    if (answer.cancel) {
      PressButton(IDCANCEL);
      return;
    }
    if (answer.readOnly)
      SetCheck(ReadOnlyBox, true);
    TypeIntoControl(FileNameField, answer.name);
    PressButton(IDOK);
  });
}

void AnswerNextFileDialog(const std::string &name) {
  FileAnswer answer;
  answer.name = name;
  AnswerNextFileDialog(answer);
}

void CancelNextFileDialog() {
  FileAnswer answer;
  answer.cancel = true;
  AnswerNextFileDialog(answer);
}

std::vector<FileDialogView> FileDialogsSeen() {
  return FileViews;
}

bool TypeFindWhat(const std::string &text) {
  return TypeIntoControl(FindWhatField, text);
}

bool TypeReplaceWith(const std::string &text) {
  return TypeIntoControl(ReplaceWithField, text);
}

bool FindButtonEnabled(FindButton button) {
  HWND control = DialogItem(ActiveWindow(), FindButtonId(button));
  return control && WindowEnabled(control);
}

bool PressFindButton(FindButton button) {
  // PressButton reports true for a disabled button as well, hence the check before it.
  return FindButtonEnabled(button) && PressButton(FindButtonId(button));
}

bool FindDialogHas(int controlId) {
  return DialogItem(ActiveWindow(), controlId) != 0;
}

std::string FindDialogCaption() {
  return WindowText(ActiveWindow());
}

void AnswerNextFontDialog(const FontChoice &choice) {
  QueueAnswer([choice] {
    HWND dialog = ActiveWindow();
    FontDialogView view;
    view.face = SelectedItem(dialog, FontFaceList);
    view.style = SelectedItem(dialog, FontStyleList);
    view.size = SelectedItem(dialog, FontSizeList);
    view.effectsShown = DialogItem(dialog, UnderlineBox) != 0;
    // The boxes are asked for their state only when the dialog has the effects.
    view.underline = view.effectsShown && ControlChecked(UnderlineBox);
    view.strikeOut = view.effectsShown && ControlChecked(StrikeOutBox);
    FontViews.push_back(view);
    if (choice.face.empty()) {
      PressButton(IDCANCEL);
      return;
    }
    // The face goes first because the size must be one of that face's sizes.
    SelectListItem(FontFaceList, choice.face);
    SelectListItem(FontStyleList, choice.style);
    // The number must match an item's whole text, 12 as "12"; a size not listed leaves the
    // selection as it was.
    SelectListItem(FontSizeList, std::to_string(choice.points));
    if (view.effectsShown) {
      SetCheck(UnderlineBox, choice.underline);
      SetCheck(StrikeOutBox, choice.strikeOut);
      if (!choice.color.empty())
        SelectListItem(ColorList, choice.color);
    }
    PressButton(IDOK);
  });
}

void CancelNextFontDialog() {
  // A default choice has an empty face, which the answer takes as Cancel.
  AnswerNextFontDialog(FontChoice());
}

std::vector<FontDialogView> FontDialogsSeen() {
  return FontViews;
}
