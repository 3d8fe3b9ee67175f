// TProcList: takes a process snapshot on request and keeps the sorted list
// of executable file names with a record of one process each and the
// identities of all of them. Names are read as Windows spells them.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "process_list.h"

// What the shell tells about one executable file.
struct ExeFacts {
  SharedIcon icon;  // its own first icon, else its associated program's
  uint32_t exeType = 0;
};

// Takes ownership of an icon handle; null stays null.
SharedIcon OwnIcon(HICON icon);
inline HICON IconHandle(const SharedIcon& icon) { return static_cast<HICON>(icon.get()); }

// Asks the shell for the icon and the executable type of exePath.
ExeFacts ReadExeFacts(const std::wstring& exePath);

// The file to ask the shell about for a process: the exe text when it
// names a folder; otherwise the process's full image path, since the shell
// would look a bare name up in the current folder. The exe text when the
// path can't be read.
std::wstring ExeLookupPath(const std::wstring& exeText, DWORD processId);

class TProcList {
 public:
  // Rebuilds ProcessList from a fresh snapshot; a failed snapshot leaves it
  // empty. Each distinct executable is looked up once per call.
  void Refresh();
  const SortedProcessList& ProcessList() const { return processList_; }

 private:
  SortedProcessList processList_;
};
