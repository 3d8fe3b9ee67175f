#include "pass/new_file_walk.h"

#include <optional>

#include "files/data_files.h"
#include "store/quarantine_item.h"

namespace {

bool IsIgnored(const NewFileWalk& walk, const std::string& dir, const std::string& path) {
  if (!walk.ignoreList) return false;
  return walk.ignoreList->IsIgnored("Folder", dir.substr(0, dir.size() - 1)) || walk.ignoreList->IsIgnored("", path);
}

// The path of a listed entry in dir: the name as paths spell it, or for a
// name that only the "\\?\" form reaches, that form of the whole path. In
// a folder only its exact path reaches (exactDir), dir is that form already.
// Nothing when dir has no such form (a relative folder).
std::optional<std::string> EntryPath(NewFileWalk& walk, const std::string& dir, const std::u16string* exactDir,
                                     const FolderEntry& entry) {
  if (exactDir || (!entry.verbatim && entry.exactPath.empty())) return dir + entry.name;
  std::optional<std::string> verbatimDir = walk.listings.Verbatim(dir);
  if (!verbatimDir) return std::nullopt;
  return *verbatimDir + entry.name;
}

bool IsQuarantine(const NewFileWalk& walk, const std::string& folder) {
  return walk.isQuarantine && walk.isQuarantine(folder);
}

// dir as alerts show it, ending in "\"; exactDir, when only that reaches
// it, its exact path, ending in "\" too.
void WalkFolder(const std::string& dir, const std::u16string* exactDir, NewFileWalk& walk) {
  // Kept for the pass; listing deeper folders leaves this reference valid.
  const KeptListing& listing = exactDir ? walk.listings.ListingExact(*exactDir) : walk.listings.Listing(dir);
  if (listing.status != ListStatus::Listed) return;
  for (size_t i = 0; i < listing.entries.size(); ++i) {
    const FolderEntry& entry = listing.entries[i];
    if (walk.stopRequested && walk.stopRequested()) return;
    // The own name may hold "?" for letters the code page lacks; enough for
    // the "." and extension tests, never used in a path.
    const std::string& ownName = entry.OwnName();
    if (entry.attributes & kFolderAttribute) {
      if (ownName.empty() || ownName[0] == '.' || (entry.attributes & kReparsePointAttribute)) continue;
      const std::optional<std::string> sub = EntryPath(walk, dir, exactDir, entry);
      if (!sub || (!walk.walkedFolders.Empty() && walk.walkedFolders.Covers(*sub))) continue;
      if (entry.exactPath.empty()) {
        WalkFolder(*sub + "\\", nullptr, walk);
      } else {
        const std::u16string exactSub = entry.exactPath + u"\\";
        WalkFolder(*sub + "\\", &exactSub, walk);
      }
      continue;
    }
    if (!walk.extensions.Matches(ownName)) continue;
    // The quarantine's items are never new; anything else planted in its
    // folder is.
    if (IsQuarantineItemName(ownName) && IsQuarantine(walk, dir.substr(0, dir.size() - 1))) continue;
    // Answered a recorded path of this pass: the same path, not new.
    if (listing.recorded[i]) continue;
    const std::optional<std::string> entryPath = EntryPath(walk, dir, exactDir, entry);
    if (!entryPath) continue;
    const std::string& path = *entryPath;
    // A met file's record leaves the list whether it is new or not; the
    // same look-up tells whether it was there, or met before.
    const FileMeeting meeting = MeetInFileDatabaseList(walk.databaseList, path);
    if (meeting == FileMeeting::NotRecorded && !IsIgnored(walk, dir, path)) {
      walk.found.push_back({path, entry.size, entry.exactPath});
      if (walk.onFound) walk.onFound(walk.found.size());
    }
  }
}

}  // namespace

void FindNewFiles(const std::string& folder, NewFileWalk& walk) {
  // A wildcard in the folder would walk other folders than the one named.
  if (!IsPlainPath(folder) || walk.walkedFolders.Covers(folder)) return;
  const std::string dir = (!folder.empty() && folder.back() == '\\') ? folder : folder + "\\";
  WalkFolder(dir, nullptr, walk);
  walk.walkedFolders.Add(folder);
}
