// The walk of one watched folder for new files: files with a watched
// extension that the database list does not hold and the ignore list does
// not cover.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/file_database_list.h"
#include "store/file_ignore_list.h"
#include "files/file_lookup.h"
#include "pass/new_files.h"
#include "pass/watched_folders.h"

struct FoundFile {
  // The path as the files and alerts spell it; for a name only the system's
  // own spelling reaches (FolderEntry::exactPath), its shown "\\?\" form.
  std::string FileName;
  int64_t FileSize = 0;  // from the directory listing
  std::u16string exactPath;  // that spelling; empty when FileName reaches the file
};

struct NewFileWalk {
  const WatchedExtensions& extensions;
  FileDatabaseList& databaseList;           // met files leave it
  const FileIgnoreIndex* ignoreList;        // null: the ignore list is not used
  FileLookups& listings;                    // this pass's: a folder listed before is not listed again
  std::vector<FoundFile>& found;            // new files, in the order met
  std::function<bool()> stopRequested;      // asked at every entry
  std::function<void(size_t)> onFound;      // told the count after each find
  WalkedFolders walkedFolders;              // this pass's, filled by the walk
  // The quarantine's folder (or one inside it), as the walk spells folders:
  // the items there (IsQuarantineItemName) are never new files. Empty: none.
  std::function<bool(const std::string&)> isQuarantine = {};
};

// Walks folder and its sub-folders depth-first in listing order. Folders
// whose name starts with "." are not entered, nor are links (junctions,
// symbolic links, mount points), so a link back to a parent cannot make the
// walk endless, nor are folders this walk state has walked before. A path
// is handled once, however often it is met. The quarantine's items are
// not new files, wherever its folder lies (other files there are). Paths are spelled with the
// names the listing gives (FolderEntry::name), under folder as given, or
// in their "\\?\" form where only that reaches the entry, or for an entry
// whose name the code page cannot spell and that has no short name, and
// everything below such a folder, the "\\?\" form with the names as alerts
// show them, beside the exact path (FolderEntry::exactPath), by which such
// a folder is listed; the extension is that of the entry's own name.
// Returns early once stopRequested says so.
void FindNewFiles(const std::string& folder, NewFileWalk& walk);
