// The file section of FileBase.dts: "[FilesData]", the count line
// "NumberOfFiles=", the watched folders and extensions, a fourth line of
// the scanner's, then eight lines per file:
//   [path]  FileName=path  FileSize=n  FileDate=text  Infected=0
//   BufferSize=128  Buffer1=hex  Buffer2=hex
// The database is never created here; every operation fails when it is
// missing. Rewrites go through the temporary file of database_rewrite.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/data_files.h"
#include "store/text_lines.h"

// One entry to add. fileSize is 64-bit; the FileSize line gets
// FileSizeField(fileSize) (-1 for 2 GiB and more).
struct NewDatabaseFile {
  std::string fileName;
  std::string fileDate;
  int64_t fileSize = 0;
  int32_t bufferSize = 0;
  std::string buffer1;
  std::string buffer2;
};

// The eight lines of an entry, each ending with CR LF.
std::string FormatFileEntry(const NewDatabaseFile& file);

// Appends one entry after the last and adds one to NumberOfFiles; only that
// value changes and every other byte stays. A last line without a line
// break is ended first, so the new entry starts on a line of its own. On
// any failure the database keeps its exact previous bytes. Fails when the
// file section has no NumberOfFiles key or a text holds a line break.
bool AddFileToDatabase(const std::string& databasePath, const std::string& fileName, const std::string& fileDate,
                       int64_t fileSize, int32_t bufferSize, const std::string& buffer1, const std::string& buffer2,
                       DataFiles& fs = SystemDataFiles());

// Many entries in one rewrite, NumberOfFiles raised once by their number:
// the same bytes as AddFileToDatabase for each in order. An empty batch
// changes nothing and succeeds.
bool AddFilesToDatabase(const std::string& databasePath, const std::vector<NewDatabaseFile>& files,
                        DataFiles& fs = SystemDataFiles());

// Removes every entry of fileName and lowers NumberOfFiles by their number.
// An entry is the file's when its "[path]" line or its FileName value is
// exactly fileName (case-sensitive): "C:\a.exe" never takes
// "C:\a.exe.bak", and the four head lines are never removed. Lines are
// rewritten with CR LF. True when the database was replaced, also when
// nothing matched; false, with the database unchanged, when it is missing,
// has no "[FilesData]" line or NumberOfFiles key, or on any I/O error.
// Reads the database once (again for each change another program made
// meanwhile); memory stays flat.
bool DeleteFileFromDatabase(const std::string& databasePath, const std::string& fileName,
                            DataFiles& fs = SystemDataFiles());

// The entries of every name in fileNames removed in one rewrite: the same
// bytes as DeleteFileFromDatabase for each name in turn.
bool DeleteFilesFromDatabase(const std::string& databasePath, const std::vector<std::string>& fileNames,
                             DataFiles& fs = SystemDataFiles());

// Replaces every entry of file.fileName (as DeleteFileFromDatabase finds
// them) by one new entry at the end, in one rewrite: NumberOfFiles falls by
// the entries removed and rises by one. Afterwards the database holds
// either the old entries (false) or the new one (true), never neither. The
// same bytes as DeleteFileFromDatabase followed by AddFileToDatabase.
bool ReplaceFileInDatabase(const std::string& databasePath, const NewDatabaseFile& file,
                           DataFiles& fs = SystemDataFiles());

// Reading the file section for the scan pass, with the reader just past
// the "[FilesData]" line.
enum class ReadStatus {
  Ok,
  End,        // the database ended before the item began
  Malformed,  // a number the format requires is not a decimal number
  Failed,     // a read error
};

struct FileSectionHead {
  int32_t numberOfFiles = 0;
  std::string watchedFolders;     // from the 6th character of head line 2
  std::string watchedExtensions;  // from the 6th character of head line 3
};
// Reads the four head lines. Malformed when the count (from the 15th
// character) is not a decimal number; End when the database has no line
// left at all. Lines missing later read as empty.
ReadStatus ReadFileSectionHead(DatabaseLineReader& reader, FileSectionHead& head);

struct FileEntryValues {
  std::string fileName;   // FileName value, from the 10th character
  int32_t fileSize = -1;  // FileSize value, -1 when not a decimal number
  std::string fileDate;
  std::string bufferSize;
  std::string buffer1;
  std::string buffer2;
};
// Reads one entry's eight lines. End when the database had no line left
// for the entry, so a count larger than the entries stops at the file's
// end instead of producing empty entries; lines missing inside the last
// entry read as empty.
ReadStatus ReadFileEntry(DatabaseLineReader& reader, FileEntryValues& entry);
