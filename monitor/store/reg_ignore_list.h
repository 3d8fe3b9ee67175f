// The registry ignore list, "RegIgnoreL.fil": registry values the monitor
// does not report. Per entry the file holds 6 lines: RootKey, KeyPath,
// ValueName, ExtraText, ValueText, NewValue. ValueText holds carriage
// returns; list_file_format.h says how they stay on one line.
// The shell holds one RegIgnoreList value for the program's life.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/data_files.h"

struct TRegIgnoreList {
  int32_t RootKey = 0;
  std::string KeyPath;
  std::string ValueName;
  std::string ExtraText;
  std::string ValueText;
  bool NewValue = false;
};

using RegIgnoreList = std::vector<TRegIgnoreList>;

// As LoadFileIgnoreList.
bool LoadRegIgnoreList(RegIgnoreList& list, const std::string& path, DataFiles& fs = SystemDataFiles());
bool ParseRegIgnoreList(RegIgnoreList& list, std::string_view text);
bool SaveRegIgnoreList(const RegIgnoreList& list, const std::string& path, DataFiles& fs = SystemDataFiles());
std::string FormatRegIgnoreList(const RegIgnoreList& list);

void AddRegIgnore(RegIgnoreList& list, int32_t rootKey, const std::string& keyPath, const std::string& valueName,
                  const std::string& extraText, const std::string& valueText, bool newValue);

// Same root index, and key path (without "\" at either end) and value
// name equal ignoring case.
bool IsRegValueIgnored(const RegIgnoreList& list, int32_t rootKey, const std::string& keyPath,
                       const std::string& valueName);
