#include "new_file_walk.h"

#include <windows.h>

#include "ansi_text.h"
#include "data_files.h"
#include "handles.h"
#include "scanner_view_win.h"

namespace {

bool IsIgnored(const NewFileWalk& walk, const std::string& dir, const std::string& path) {
  if (!walk.ignoreList) return false;
  return walk.ignoreList->IsIgnored("Folder", dir.substr(0, dir.size() - 1)) || walk.ignoreList->IsIgnored("", path);
}

// An entry's name as the walk spells it in paths: its own name when the
// ANSI code page spells it exactly, else its short name; empty when it has
// neither, since an ANSI "?" would be a wildcard to every later file call.
std::string NameInPath(const AnsiText& name, const WIN32_FIND_DATAW& entry) {
  if (name.exact && IsPlainPath(name.text)) return name.text;
  const AnsiText shortName = AnsiFromWide(entry.cAlternateFileName);
  if (shortName.exact && IsPlainPath(shortName.text)) return shortName.text;
  return {};
}

void WalkFolder(const std::string& dir, const std::wstring& wideMask, NewFileWalk& walk) {
  WIN32_FIND_DATAW entry;
  // The standard level, for the short names; large fetches cost fewer calls.
  // Listed where the scanner would look; paths are reported under dir.
  UniqueFindHandle find(FindFirstFileExW((WideFromAnsi(ScannerFilePath(dir)) + wideMask).c_str(), FindExInfoStandard, &entry,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!find) return;
  do {
    if (walk.stopRequested && walk.stopRequested()) return;
    // Letters outside the code page read "?" here; enough for the "." and
    // extension tests, never used in a path.
    const AnsiText name = AnsiFromWide(entry.cFileName);
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (name.text.empty() || name.text[0] == '.' || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        continue;
      const std::string folder = NameInPath(name, entry);
      if (folder.empty()) continue;
      const std::string sub = dir + folder;
      if (walk.walkedFolders.Empty() || !walk.walkedFolders.Covers(sub)) WalkFolder(sub + "\\", wideMask, walk);
      continue;
    }
    if (!walk.extensions.Matches(name.text)) continue;
    const std::string fileName = NameInPath(name, entry);
    if (fileName.empty()) continue;
    const std::string path = dir + fileName;
    // A met file's record leaves the list whether it is new or not; the
    // same look-up tells whether it was there, or met before.
    const FileMeeting meeting = MeetInFileDatabaseList(walk.databaseList, path);
    if (meeting == FileMeeting::NotRecorded && !IsIgnored(walk, dir, path)) {
      walk.found.push_back({path, (static_cast<int64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow});
      if (walk.onFound) walk.onFound(walk.found.size());
    }
  } while (FindNextFileW(find.Get(), &entry));
}

}  // namespace

void FindNewFiles(const std::string& folder, const std::string& mask, NewFileWalk& walk) {
  // A wildcard in the folder would walk other folders than the one named.
  if (!IsPlainPath(folder) || walk.walkedFolders.Covers(folder)) return;
  const std::string dir = (!folder.empty() && folder.back() == '\\') ? folder : folder + "\\";
  WalkFolder(dir, WideFromAnsi(mask), walk);
  walk.walkedFolders.Add(folder);
}
