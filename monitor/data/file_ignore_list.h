// The file ignore list, "FileIgnoreL.fil": files and folders the monitor
// does not report, grouped under a program name ("Folder" for entries that
// list folders). Per entry the file holds 7 lines: ProgramName, Files,
// ExtraText, FileSize, ExtraNumber, NewFile, PartialMatch.
// The shell holds one FileIgnoreList value for the program's life.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data_files.h"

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
// The program name of the first entry with an item equal to path, or "".
std::string ProgramNameOfFile(const FileIgnoreList& list, const std::string& path);
