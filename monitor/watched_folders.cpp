/*
 * Turns the ';'-separated watched-folder setting into the folders a pass walks, dropping blank
 * items and any folder inside one listed earlier. WalkedFolders keeps the slash-trimmed
 * LocaleLower keys that Covers tests.
 */
#include "watched_folders.h"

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
  const std::string key = FolderKey(folder);
  for (const std::string& walked : keys_) {
    if (key.size() < walked.size() || key.compare(0, walked.size(), walked) != 0) continue;
    // "c:\ab" is not inside "c:\a"; "c:\a\b" is.
    if (key.size() == walked.size() || key[walked.size()] == '\\') return true;
  }
  return false;
}

void WalkedFolders::Add(std::string_view folder) { keys_.push_back(FolderKey(folder)); }

std::vector<std::string> FoldersToWalk(const std::string& watchedFolders) {
  std::vector<std::string> folders;
  WalkedFolders listed;
  const int count = CountDelimited(watchedFolders, ";");
  for (int i = 0; i < count; ++i) {
    std::string folder = GetDelimitedItem(watchedFolders, i, ";");
    // Order matters: "C:\A;C:\A\B" keeps only C:\A, while "C:\A\B;C:\A" keeps both.
    if (IsBlank(folder) || listed.Covers(folder)) continue;
    listed.Add(folder);
    folders.push_back(std::move(folder));
  }
  return folders;
}
