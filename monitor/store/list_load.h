// Whether a list may be saved over its file. A list file that exists but
// did not load (it could not be read, or a number in it is malformed) holds
// entries the list in memory lacks, and saving the list would overwrite
// them. So start-up remembers, per list, whether its file loaded (a missing
// file did: the list starts empty), and every save of a list asks here.
#pragma once
#include <functional>
#include <string>

#include "files/data_files.h"

enum class ListLoad { Loaded, NotLoaded };

// Start-up's load of a list file: load(path) runs when the file exists; a
// missing file leaves the list as it is and counts as loaded.
ListLoad LoadListFile(DataFiles& fs, const std::string& path, const std::function<bool(const std::string&)>& load);

enum class ListSave {
  Saved,
  Failed,   // the writer failed; it keeps the previous file
  Refused,  // the file did not load: it is left byte for byte
};
// save() writes the list; it runs only when the list's file loaded.
ListSave SaveLoadedList(ListLoad load, const std::function<bool()>& save);

// What the monitor tells the user about a refused save of fileName
// (for instance "FileIgnoreL.fil").
std::string CannotSaveListText(const std::string& fileName);
// And about a save whose write failed.
std::string CannotWriteListText(const std::string& fileName);
