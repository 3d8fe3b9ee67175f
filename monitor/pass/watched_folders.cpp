#include "pass/watched_folders.h"

#include "delimited.h"
#include "text_case.h"

namespace {

std::string FolderKey(std::string_view folder) {
  while (!folder.empty() && folder.back() == '\\') folder.remove_suffix(1);
  return LocaleLower(folder);
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

bool WalkedFolders::Covers(std::string_view folder) const {
  if (keys_.empty()) return false;
  const std::string key = FolderKey(folder);
  if (keys_.count(key) != 0) return true;
  // Inside an added folder: the part before some "\" is one ("c:\ab" is
  // not inside "c:\a"; "c:\a\b" is). One look-up per "\", whatever the
  // number of folders.
  for (size_t slash = key.find('\\'); slash != std::string::npos; slash = key.find('\\', slash + 1))
    if (keys_.count(key.substr(0, slash)) != 0) return true;
  return false;
}

void WalkedFolders::Add(std::string_view folder) { keys_.insert(FolderKey(folder)); }

std::vector<std::string> FoldersToWalk(const std::string& watchedFolders) {
  std::vector<std::string> folders;
  WalkedFolders listed;
  for (std::string& folder : DelimitedItems(watchedFolders, ";")) {
    if (IsBlank(folder) || listed.Covers(folder)) continue;
    listed.Add(folder);
    folders.push_back(std::move(folder));
  }
  return folders;
}
