// The registry section of FileBase.dts, when present the start of the file:
//   [Registry]  NumberOfRegs=n  then n triples  HKey=i  Path=key  Value=name
// and then "[FilesData]". Root keys are stored as indexes 0..4
// (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
// HKEY_CURRENT_CONFIG); RootKeyHandle (win/root_key.h) maps them to handles.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/data_files.h"
#include "store/file_database.h"
#include "store/text_lines.h"

struct TDatRegList {
  int32_t RootKey = 0;
  std::string KeyPath;
  std::string ValueName;
};

// RegDatabaseList: the section's values, refilled by every pass that scans
// the registry. The shell holds one value for the program's life.
using RegDatabaseList = std::vector<TDatRegList>;

void AddToRegDatabaseList(RegDatabaseList& list, int32_t rootIndex, const std::string& keyPath,
                          const std::string& valueName);

// A key path as it is opened, compared and indexed: without "\" at either
// end. The files keep their own spelling; only comparisons use this one.
std::string NormalKeyPath(const std::string& keyPath);

// "HKEY_CLASSES_ROOT" .. "HKEY_CURRENT_CONFIG" for 0..4, "" for any other.
std::string RootKeyName(int32_t index);

// Adds the triple at the end of the registry section and one to
// NumberOfRegs. False, with the database unchanged, when it is missing,
// does not begin with "[Registry]", its count is not a number, it has no
// "[FilesData]" line, a text holds a line break, or on an I/O error.
bool AddRegValueToDatabase(const std::string& databasePath, const std::string& keyPath, const std::string& valueName,
                           int32_t rootIndex, DataFiles& fs = SystemDataFiles());

// Removes the first triple with this index and, ignoring letter case, this
// key path (NormalKeyPath on both sides) and value name, and lowers
// NumberOfRegs by one. True only when one was removed and the database
// replaced; otherwise it is unchanged.
bool DeleteRegValueFromDatabase(const std::string& databasePath, const std::string& keyPath,
                                const std::string& valueName, int32_t rootIndex, DataFiles& fs = SystemDataFiles());

// Reading the section for the scan pass, with the reader just past the
// "[Registry]" line. The count is taken from the 14th character;
// Malformed when it is not a decimal number.
ReadStatus ReadRegistryCount(DatabaseLineReader& reader, int32_t& count);
// One triple: the index from the 6th character (Malformed when not a
// decimal number), the path from the 6th, the value name from the 7th.
// End when the database had no line left for the triple.
ReadStatus ReadRegistryEntry(DatabaseLineReader& reader, TDatRegList& entry);
