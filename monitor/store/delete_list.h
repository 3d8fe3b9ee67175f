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

#include "files/data_files.h"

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

// A listed file whose deletion failed, as it was then (size and last-write
// time, as the directory lists them) and when (100 ns units, as lastWrite).
struct DeleteFailure {
  std::string path;
  int64_t size = 0;
  uint64_t lastWrite = 0;
  uint64_t failedAt = 0;
};
using DeleteFailures = std::vector<DeleteFailure>;

// The monitor's memory of failed deletions, beside the delete list: the
// list's own file keeps the format the scanner and users know, and a pass
// ends its process, so this must live on disk. One line per failure:
// failedAt, size, lastWrite and path, separated by tabs (no path holds one).
inline constexpr char kDeleteFailuresFileName[] = "FileDeleteF.dat";
std::string FormatDeleteFailures(const DeleteFailures& failures);
// Lines that do not read are dropped: at worst a deletion is tried again.
DeleteFailures ParseDeleteFailures(std::string_view text);

// How long a failed deletion is not tried again while its file stays as it
// was: a day.
inline constexpr uint64_t kDeleteRetryAfter = 24ull * 60 * 60 * 10000000;

// One file's deletion: whether the file is gone afterwards.
struct FileDeletion {
  std::string path;
  bool gone = false;
};

// Stops the processes running path (its own image, not others of that
// name), clears its attributes and deletes it. Gone also when the file was
// already gone, but never for a path holding "?" or "*": that would stand
// for other files.
FileDeletion DeleteFileFromDisk(DataFiles& fs, const std::string& path);

// The paths of the deletions whose file is not gone, in order.
std::vector<std::string> FilesLeft(const std::vector<FileDeletion>& deletions);

// Deletes every listed file that exists. The locker ("Ostrel.exe") is
// stopped once before the first deletion and started once from
// monitorFolder (ending in "\") after the last; the processes running
// each file are stopped before it goes, and its attributes cleared
// (DeleteFileFromDisk). Failures are not reported and the list is not
// changed, but a failure is remembered (kDeleteFailuresFileName in
// monitorFolder): that file is not tried again, and costs no locker
// restart, until its size or last-write time changed or kDeleteRetryAfter
// has passed since now (100 ns units). With no listed file to delete,
// nothing is stopped or started. deleteFile, when given, deletes a file in
// DeleteFileFromDisk's place (the quarantine keeps it first).
void DeleteListedFiles(const DeleteList& list, const std::string& monitorFolder, DataFiles& fs = SystemDataFiles(),
                       uint64_t now = 0,
                       const std::function<FileDeletion(const std::string&)>& deleteFile = {});

// The text after the last "\" of path.
std::string FileNamePart(const std::string& path);
