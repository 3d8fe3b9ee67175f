#include "new_file_walk.h"

#include <windows.h>

#include "handles.h"
#include "scanner_view_win.h"

namespace {

bool IsIgnored(const NewFileWalk& walk, const std::string& dir, const std::string& path) {
  if (!walk.ignoreList) return false;
  return walk.ignoreList->IsIgnored("Folder", dir.substr(0, dir.size() - 1)) || walk.ignoreList->IsIgnored("", path);
}

}  // namespace

void FindNewFiles(const std::string& folder, const std::string& mask, NewFileWalk& walk) {
  const std::string dir = (!folder.empty() && folder.back() == '\\') ? folder : folder + "\\";
  WIN32_FIND_DATAA entry;
  // Listed where the scanner would look; paths are reported under dir.
  UniqueFindHandle find(FindFirstFileA((ScannerFilePath(dir) + mask).c_str(), &entry));
  if (!find) return;
  do {
    if (walk.stopRequested && walk.stopRequested()) return;
    const std::string name = entry.cFileName;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (name[0] != '.' && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        FindNewFiles(dir + name, mask, walk);
      continue;
    }
    if (!walk.extensions.Matches(name)) continue;
    const std::string path = dir + name;
    // A met file's record leaves the list whether it is new or not; the
    // removal also tells whether it was there, in one look-up.
    const bool known = RemoveFromFileDatabaseList(walk.databaseList, path);
    if (!known && !IsIgnored(walk, dir, path)) {
      walk.found.push_back({path, (static_cast<int64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow});
      if (walk.onFound) walk.onFound(walk.found.size());
    }
  } while (FindNextFileA(find.Get(), &entry));
}
