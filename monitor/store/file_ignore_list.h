// The file ignore list, "FileIgnoreL.fil": files and folders the monitor
// does not report, grouped under a program name ("Folder" for entries that
// list folders). Per entry the file holds 7 lines: ProgramName, Files,
// ExtraText, FileSize, ExtraNumber, NewFile, PartialMatch.
// The shell holds one FileIgnoreList value for the program's life.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "files/data_files.h"

struct TFileIgnoreList {
  std::string Files;  // paths, each ended by ";"
  std::string ProgramName;
  int32_t FileSize = 0;
  int32_t ExtraNumber = 0;
  std::string ExtraText;
  bool NewFile = false;
  bool PartialMatch = false;  // an item also matches a path containing it
};

using FileIgnoreList = std::vector<TFileIgnoreList>;

// Replaces the list by the file's entries. False when the file cannot be
// read or its count is no number (list unchanged), or when a number inside
// an entry is malformed (the entries before it stay).
bool LoadFileIgnoreList(FileIgnoreList& list, const std::string& path, DataFiles& fs = SystemDataFiles());
bool ParseFileIgnoreList(FileIgnoreList& list, std::string_view text);
// Writes the whole list to path with the extension ".fil"; a failed write
// keeps the previous file.
bool SaveFileIgnoreList(const FileIgnoreList& list, const std::string& path, DataFiles& fs = SystemDataFiles());
std::string FormatFileIgnoreList(const FileIgnoreList& list);

// fileSize is stored as FileSizeField(fileSize).
void AddFileIgnore(FileIgnoreList& list, const std::string& programName, const std::string& files,
                   const std::string& extraText, int64_t fileSize, int32_t extraNumber, bool newFile,
                   bool partialMatch);

// An empty programName means any program. Items and names are compared
// after locale lower-casing; only ";"-ended items count.
bool IsFileIgnored(const FileIgnoreList& list, const std::string& programName, const std::string& path);
// IsFileIgnored's answers, prepared once from a list so that a check asking
// for every file costs one hash look-up per question, whatever the size of
// the list; only items of partial-match entries are still searched one by
// one. Built from the list as it stands: a later change to the list needs a
// new index.
class FileIgnoreIndex {
 public:
  explicit FileIgnoreIndex(const FileIgnoreList& list);
  bool IsIgnored(const std::string& programName, const std::string& path) const;
  // A file's path the checks pass over: listed itself, or its folder listed
  // under "Folder".
  bool IgnoresFile(const std::string& path) const;

 private:
  struct Items {
    std::unordered_set<std::string> exact;  // locale lower-cased
    std::vector<std::string> partial;       // lower-cased, never empty
  };
  bool Matches(const Items& items, const std::string& lowerPath) const;
  Items any_;                                          // items of every entry
  std::unordered_map<std::string, Items> byProgram_;  // by lower-cased program name
};

// The program name of the first entry with an item equal to path, or "".
std::string ProgramNameOfFile(const FileIgnoreList& list, const std::string& path);
