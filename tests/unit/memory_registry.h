// A registry held in memory for the registry check's tests: keys with
// values and sub-keys in the order they were made, names compared without
// regard to ASCII letter case as the registry does, link keys, keys that
// cannot be read or written. Its code page spells the characters 1 to 255
// as the byte of the same number and nothing else.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pass/registry_pass.h"

class MemoryRegistry : public RegistryView {
 public:
  struct Key {
    std::vector<std::pair<RegName, RegistryValueData>> values;
    std::vector<std::pair<RegName, std::unique_ptr<Key>>> subKeys;
    bool link = false;        // a link key: it holds its link only
    bool unreadable = false;  // refuses to be opened at all
    bool readOnly = false;    // refuses the right to set values
    bool keepsValues = false; // opens to set values, but a delete fails
  };

  // The key at path (names split at "\"), made with the keys above it.
  Key& Make(int32_t rootIndex, const RegName& path);
  void SetString(int32_t rootIndex, const RegName& path, const RegName& name, const std::string& text);
  void Set(int32_t rootIndex, const RegName& path, const RegName& name, uint32_t type, const std::string& bytes);
  // Null when there is no such key.
  Key* Find(int32_t rootIndex, const RegName& path);
  bool HasValue(int32_t rootIndex, const RegName& path, const RegName& name);
  void RemoveKey(int32_t rootIndex, const RegName& path);

  // Runs at every name listed, as messages handled during the walk would.
  std::function<void()> onListing;
  int keysOpened = 0;

  KeyOpen OpenKey(int32_t rootIndex, const std::string& path, KeyAccess access,
                  std::unique_ptr<RegistryKey>& key) override;
  std::optional<std::string> ExactAnsi(const RegName& name) override;
  RegName WideFromAnsi(const std::string& text) override;

 private:
  friend class MemoryRegistryKey;
  Key roots_[5];
};

// ASCII text as a registry name.
RegName Wide(const std::string& ascii);
