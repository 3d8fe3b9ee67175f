// The delete list, "FileDeleteL.fil": files the monitor deletes from disk
// at every scan pass. Per entry the file holds 3 lines: FileName,
// ExtraText, FileSize. The shell holds one DeleteList value for the
// program's life.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data_files.h"

struct TDeleteFileList {
  std::string FileName;
  int32_t FileSize = 0;  // -1 when the file was not found
  std::string ExtraText;
};

using DeleteList = std::vector<TDeleteFileList>;

// As LoadFileIgnoreList.
bool LoadDeleteList(DeleteList& list, const std::string& path, DataFiles& fs = SystemDataFiles());
bool ParseDeleteList(DeleteList& list, std::string_view text);
bool SaveDeleteList(const DeleteList& list, const std::string& path, DataFiles& fs = SystemDataFiles());
std::string FormatDeleteList(const DeleteList& list);

// fileSize is stored as FileSizeField(fileSize).
void AddToDeleteList(DeleteList& list, const std::string& fileName, const std::string& extraText, int64_t fileSize);
bool IsInDeleteList(const DeleteList& list, const std::string& fileName);

// Appends each of paths the list lacks (as IsInDeleteList compares them),
// in order and once each, with the size sizeOf gives it (stored as
// AddToDeleteList stores it). Each name is lower-cased once and looked up in
// a hash index, so ticking the box for many files costs no more per file.
void AddAbsentToDeleteList(DeleteList& list, const std::vector<std::string>& paths,
                           const std::function<int64_t(const std::string&)>& sizeOf);

// Deletes every listed file that exists. The locker ("Ostrel.exe") is
// stopped once before the first deletion and started once from
// monitorFolder (ending in "\") after the last; the processes running
// each file (its own image, not others of that name) are stopped before it
// goes, and its attributes cleared. Failures
// are not reported; the list is not changed. With no listed file present,
// nothing is stopped or started.
void DeleteListedFiles(const DeleteList& list, const std::string& monitorFolder, DataFiles& fs = SystemDataFiles());

// The text after the last "\" of path.
std::string FileNamePart(const std::string& path);
