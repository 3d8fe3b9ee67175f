// The walk of one watched folder for new files: files with a watched
// extension that the database list does not hold and the ignore list does
// not cover.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "file_database_list.h"
#include "file_ignore_list.h"
#include "new_files.h"
#include "watched_folders.h"

struct FoundFile {
  std::string FileName;
  int64_t FileSize = 0;  // from the directory listing
};

struct NewFileWalk {
  const WatchedExtensions& extensions;
  FileDatabaseList& databaseList;           // met files leave it
  const FileIgnoreIndex* ignoreList;        // null: the ignore list is not used
  std::vector<FoundFile>& found;            // new files, in the order met
  std::function<bool()> stopRequested;      // asked at every entry
  std::function<void(size_t)> onFound;      // told the count after each find
  WalkedFolders walkedFolders;              // this pass's, filled by the walk
};

// Walks folder and its sub-folders depth-first in listing order. Folders
// whose name starts with "." are not entered, nor are links (junctions,
// symbolic links, mount points), so a link back to a parent cannot make the
// walk endless, nor are folders this walk state has walked before. A path
// is handled once, however often it is met. Names the ANSI code page cannot
// spell are given by their short (8.3) name, and passed over when they have
// none, so no path with a "?" comes out of the walk. Returns early once
// stopRequested says so. Each folder is listed where the scanner would list
// it (scanner_view_win.h); the paths found are under folder as given.
void FindNewFiles(const std::string& folder, const std::string& mask, NewFileWalk& walk);
