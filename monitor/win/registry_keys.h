// The registry as the registry check reads it: keys opened for reading
// only (a key the user may read but not write is still checked), value and
// sub-key names in the order the registry lists them, and the one write,
// deleting a value. The native view: the program is 64-bit.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "handles.h"

enum class KeyOpen {
  Opened,
  Missing,     // no such key (or a root index that names no root)
  Unreadable,  // it exists, but cannot be opened for reading
};

KeyOpen OpenKeyForReading(int32_t rootIndex, const std::string& path, UniqueRegKey& key);

// False only when the key has no value of that name; a value that cannot
// be queried for another reason counts as present.
bool ValueExists(HKEY key, const std::string& valueName);

// The index-th value or sub-key name of key; false past the last one or
// on an error, which ends the listing.
class RegistryNames {
 public:
  bool Value(HKEY key, DWORD index, std::string& name);
  bool SubKey(HKEY key, DWORD index, std::string& name);

 private:
  char buffer_[16384];  // the longest name the registry allows, and its NUL
};

// The data of a value: queried false when it cannot be read.
struct RegistryValueData {
  bool queried = false;
  DWORD type = REG_NONE;
  std::string bytes;
};
RegistryValueData ReadValueData(HKEY key, const std::string& valueName);

// Opens the key with the right to set values only and deletes the value;
// false when the key cannot be opened that way or the deletion fails.
bool DeleteRegistryValue(int32_t rootIndex, const std::string& path, const std::string& valueName);
