/*
 * Implements MemoryRegistry, a tree of keys held in memory behind RegistryView, and
 * MemoryRegistryKey, the RegistryKey handle that OpenKey and OpenSubKey hand out. Keys hang from
 * five root slots. A path is split at backslashes and walked one name at a time with
 * ASCII-case-insensitive matching: Make creates any missing key, while Find stops at the first
 * miss. A handle refers straight into the tree and keeps the access it was opened with, which
 * decides whether it may read or delete values. Each successful open adds to keysOpened, and each
 * listing call runs onListing.
 */
#include "memory_registry.h"

#include <algorithm>

#include "pass/registry_findings.h"

namespace {

// Only A to Z are folded, so any other unit, accented letters included, must match exactly.
char16_t Folded(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameName(const RegName& a, const RegName& b) {
  // Sizes are compared first because the three-iterator std::equal would otherwise read past the
  // end of a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char16_t x, char16_t y) { return Folded(x) == Folded(y); });
}

// Empty parts are dropped. "\A\\B\" gives {"A","B"}, and an empty path gives no names, so Find and
// Make on "" return the root itself.
std::vector<RegName> Split(const RegName& path) {
  std::vector<RegName> names;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find(u'\\', start), path.size());
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// Works on both values and subKeys, since both are pairs whose first member is the name. Returns
// the first match in creation order, or end() when there is none.
template <typename List>
auto FindIn(List& list, const RegName& name) {
  return std::find_if(list.begin(), list.end(), [&](const auto& entry) { return SameName(entry.first, name); });
}

}  // namespace

RegName Wide(const std::string& ascii) { return RegName(ascii.begin(), ascii.end()); }

class MemoryRegistryKey : public RegistryKey {
 public:
  MemoryRegistryKey(MemoryRegistry& registry, MemoryRegistry::Key& key, KeyAccess access)
      : registry_(registry), key_(key), access_(access) {}

  // onListing runs before the bounds check, so it also fires for the index past the end that stops
  // a listing loop.
  bool ValueName(uint32_t index, RegName& name) override {
    if (registry_.onListing) registry_.onListing();
    if (index >= key_.values.size()) return false;
    name = key_.values[index].first;
    return true;
  }
  bool SubKeyName(uint32_t index, RegName& name) override {
    if (registry_.onListing) registry_.onListing();
    if (index >= key_.subKeys.size()) return false;
    name = key_.subKeys[index].first;
    return true;
  }
  KeyOpen OpenSubKey(const RegName& name, KeyAccess access, std::unique_ptr<RegistryKey>& key) override {
    // The out pointer is cleared first, so a miss or a refusal leaves it null. A sub-key is then
    // opened under the same rules as a top-level key.
    key.reset();
    const auto found = FindIn(key_.subKeys, name);
    if (found == key_.subKeys.end()) return KeyOpen::Missing;
    return Open(registry_, *found->second, access, key);
  }
  bool IsLink() override { return key_.link; }
  RegistryValueData ReadValue(const RegName& name) override {
    // A handle opened for SetValue reads as if the value were missing, although ValueMissing below
    // still answers from the list whatever the access.
    if (access_ == KeyAccess::SetValue) return {};  // the right to set values only, as asked
    const auto found = FindIn(key_.values, name);
    return found == key_.values.end() ? RegistryValueData{} : found->second;
  }
  // Memory holds the data as it was given: raw already.
  RegistryValueData ReadRawValue(const RegName& name) override { return ReadValue(name); }
  bool ValueMissing(const RegName& name) override { return FindIn(key_.values, name) == key_.values.end(); }
  bool DeleteValue(const RegName& name) override {
    // Deleting needs SetValue access and a key without keepsValues. The first case-insensitive
    // match is erased.
    if (access_ != KeyAccess::SetValue || key_.keepsValues) return false;
    const auto found = FindIn(key_.values, name);
    if (found == key_.values.end()) return false;
    key_.values.erase(found);
    return true;
  }

  static KeyOpen Open(MemoryRegistry& registry, MemoryRegistry::Key& key, KeyAccess access,
                      std::unique_ptr<RegistryKey>& out) {
    // An unreadable key refuses every access, while readOnly refuses only SetValue. keysOpened
    // counts successful opens only.
    if (key.unreadable || (access == KeyAccess::SetValue && key.readOnly)) return KeyOpen::Unreadable;
    ++registry.keysOpened;
    // The handle holds a reference to key, so it stays usable only while that key remains in the
    // tree; RemoveKey destroys keys.
    out = std::make_unique<MemoryRegistryKey>(registry, key, access);
    return KeyOpen::Opened;
  }

 private:
  MemoryRegistry& registry_;
  MemoryRegistry::Key& key_;
  KeyAccess access_;
};

// rootIndex is not range-checked here, unlike in Find, so it must be 0 to 4.
MemoryRegistry::Key& MemoryRegistry::Make(int32_t rootIndex, const RegName& path) {
  Key* key = &roots_[rootIndex];
  for (const RegName& name : Split(path)) {
    auto found = FindIn(key->subKeys, name);
    if (found == key->subKeys.end()) {
      // A new sub-key is appended, which keeps creation order, and it keeps the spelling given on
      // first use.
      key->subKeys.emplace_back(name, std::make_unique<Key>());
      // The iterator is taken again after emplace_back, since the append may have moved the
      // vector's storage.
      found = key->subKeys.end() - 1;
    }
    key = found->second.get();
  }
  return *key;
}

void MemoryRegistry::Set(int32_t rootIndex, const RegName& path, const RegName& name, uint32_t type,
                         const std::string& bytes) {
  Key& key = Make(rootIndex, path);
  const auto found = FindIn(key.values, name);
  // An existing value keeps its first spelling and its position; only its data is replaced.
  if (found != key.values.end())
    found->second = {true, type, bytes};
  else
    key.values.emplace_back(name, RegistryValueData{true, type, bytes});
}

void MemoryRegistry::SetString(int32_t rootIndex, const RegName& path, const RegName& name, const std::string& text) {
  // One NUL byte is appended, so "abc" is stored as 4 bytes.
  Set(rootIndex, path, name, kRegString, text + std::string(1, '\0'));
}

MemoryRegistry::Key* MemoryRegistry::Find(int32_t rootIndex, const RegName& path) {
  if (rootIndex < 0 || rootIndex > 4) return nullptr;
  Key* key = &roots_[rootIndex];
  for (const RegName& name : Split(path)) {
    const auto found = FindIn(key->subKeys, name);
    if (found == key->subKeys.end()) return nullptr;
    key = found->second.get();
  }
  return key;
}

bool MemoryRegistry::HasValue(int32_t rootIndex, const RegName& path, const RegName& name) {
  Key* key = Find(rootIndex, path);
  return key && FindIn(key->values, name) != key->values.end();
}

// Expects a non-empty path whose keys all exist, since no step checks for a miss. Erasing the
// unique_ptr destroys the whole subtree below the key.
void MemoryRegistry::RemoveKey(int32_t rootIndex, const RegName& path) {
  std::vector<RegName> names = Split(path);
  const RegName last = names.back();
  names.pop_back();
  Key* parent = &roots_[rootIndex];
  for (const RegName& name : names) parent = FindIn(parent->subKeys, name)->second.get();
  parent->subKeys.erase(FindIn(parent->subKeys, last));
}

KeyOpen MemoryRegistry::OpenKey(int32_t rootIndex, const std::string& path, KeyAccess access,
                                std::unique_ptr<RegistryKey>& key) {
  key.reset();
  // The ANSI path is widened byte by byte before the lookup.
  Key* found = Find(rootIndex, WideFromAnsi(path));
  if (!found) return KeyOpen::Missing;
  return MemoryRegistryKey::Open(*this, *found, access, key);
}

std::optional<std::string> MemoryRegistry::ExactAnsi(const RegName& name) {
  std::string ansi;
  for (char16_t unit : name) {
    if (unit == 0 || unit > 0xFF) return std::nullopt;
    ansi.push_back(static_cast<char>(unit));
  }
  return ansi;
}

RegName MemoryRegistry::WideFromAnsi(const std::string& text) {
  RegName wide;
  // Going through unsigned char maps byte 0xE9 to U+00E9 rather than sign-extending it, so the
  // result round-trips with ExactAnsi for bytes 1 to 255.
  for (char c : text) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return wide;
}
