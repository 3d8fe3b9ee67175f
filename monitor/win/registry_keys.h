// The registry as the registry check reads it: keys opened for reading
// only (a key the user may read but not write is still checked), value and
// sub-key names in the order the registry lists them, and the one write,
// deleting a value. Keys are opened in the scanner's registry view
// (scanner_view_win.h).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "handles.h"

enum class KeyOpen {
  Opened,
  Missing,     // no such key (or a root index that names no root)
  Unreadable,  // it exists, but cannot be opened for reading
};

KeyOpen OpenKeyForReading(int32_t rootIndex, const std::string& path, UniqueRegKey& key);

// The sub-key of parent, opened for reading as itself: when it is a
// registry link, the link key and not where it leads.
KeyOpen OpenSubKeyForReading(HKEY parent, const std::string& name, UniqueRegKey& key);
// A registry link, opened as itself (OpenSubKeyForReading): a key that
// holds nothing but a REG_LINK value "SymbolicLinkValue". A key that holds
// more is walked as any other, so such a value cannot hide what is beside it.
bool IsRegistryLink(HKEY key);

// Asks the registry itself. False only when the key opens and has no value
// of that name; anything else that goes wrong counts as present.
bool ValueExists(int32_t rootIndex, const std::string& path, const std::string& valueName);

// The index-th value or sub-key name of key; false past the last one or
// on an error, which ends the listing.
class RegistryNames {
 public:
  bool Value(HKEY key, DWORD index, std::string& name);
  bool SubKey(HKEY key, DWORD index, std::string& name);

 private:
  char buffer_[16384];  // the longest name the registry allows, and its NUL
};

// The value names of the keys that recorded values live in, each key
// opened and listed once per pass: the deleted-values walk tests names
// against the list instead of asking the registry once per value, and the
// new-values walk goes through the same list when it comes to that key.
class ValueNameCache {
 public:
  struct Key {
    KeyOpen open = KeyOpen::Missing;
    std::vector<std::string> names;           // in the registry's order
    std::unordered_set<std::string> lowered;  // locale lower-cased
  };
  // Opens and lists the key the first time it is asked for.
  const Key& Of(int32_t rootIndex, const std::string& path);
  // Null when the key was not listed yet.
  const Key* Find(int32_t rootIndex, const std::string& path) const;

 private:
  std::unordered_map<std::string, Key> keys_;
  RegistryNames names_;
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
