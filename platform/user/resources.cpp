// Resources: the program's resource script (ProgramResources), searched by
// name without regard to case; handles for icons and accelerator tables.
#include <cctype>

#include "layer.h"

namespace {

// An icon handle is this base plus the icon's index in ProgramResources.icons, so the third icon
// gets 0x3002. Accelerator handles start 0x400 higher, which keeps the two ranges apart for up to
// 1024 icons.
constexpr HANDLE FirstIcon = 0x3000;
constexpr HANDLE FirstAcceleratorTable = 0x3400;

// The first match wins. The result points into the array itself, which lets LoadIcon and
// LoadAccelerators subtract the array's start to get an index.
template <typename Resource>
const Resource *FindByName(const Resource *resources, size_t count, LPCSTR name) {
  if (!name)
    return nullptr;
  for (size_t i = 0; i < count; ++i)
    if (SameNameIgnoringCase(resources[i].name, name))
      return &resources[i];
  return nullptr;
}

}  // namespace

bool SameNameIgnoringCase(LPCSTR first, LPCSTR second) {
  if (!first || !second)
    return false;
  // The casts matter because tolower is undefined for negative char values other than EOF.
  for (; *first && *second; ++first, ++second)
    if (std::tolower(static_cast<unsigned char>(*first)) !=
        std::tolower(static_cast<unsigned char>(*second)))
      return false;
  // At least one string has ended here, so equality means both have: "File" against "FileMenu"
  // compares 0 with 'M' and fails.
  return *first == *second;
}

const MenuResource *FindMenuResource(LPCSTR name) {
  return FindByName(ProgramResources.menus, ProgramResources.menuCount, name);
}

const AcceleratorResource *FindAcceleratorResource(LPCSTR name) {
  return FindByName(ProgramResources.accelerators, ProgramResources.acceleratorCount, name);
}

const IconResource *FindIconResource(LPCSTR name) {
  return FindByName(ProgramResources.icons, ProgramResources.iconCount, name);
}

const DialogResource *FindDialogResource(LPCSTR name) {
  return FindByName(ProgramResources.dialogs, ProgramResources.dialogCount, name);
}

HICON LoadIcon(HINSTANCE, LPCSTR name) {
  const IconResource *icon = FindIconResource(name);
  return icon ? HICON(FirstIcon + (icon - ProgramResources.icons)) : 0;
}

HACCEL LoadAccelerators(HINSTANCE, LPCSTR name) {
  const AcceleratorResource *table = FindAcceleratorResource(name);
  return table ? HACCEL(FirstAcceleratorTable + (table - ProgramResources.accelerators)) : 0;
}

const AcceleratorResource *AcceleratorTable(HACCEL table) {
  // Undoes LoadAccelerators. The lower bound also turns away the 0 it returns for an unknown name.
  if (table < FirstAcceleratorTable ||
      table >= FirstAcceleratorTable + ProgramResources.acceleratorCount)
    return nullptr;
  return &ProgramResources.accelerators[table - FirstAcceleratorTable];
}
