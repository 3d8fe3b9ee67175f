#include "registry_keys.h"

#include "registry_findings.h"
#include "root_key.h"
#include "scanner_view_win.h"
#include "text_case.h"

KeyOpen OpenKeyForReading(int32_t rootIndex, const std::string& path, UniqueRegKey& key) {
  key.Reset();
  const HKEY root = RootKeyHandle(rootIndex);
  if (!root) return KeyOpen::Missing;
  HKEY opened = nullptr;
  const LONG status = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | ScannerRegistryView(), &opened);
  if (status == ERROR_SUCCESS) {
    key.Reset(opened);
    return KeyOpen::Opened;
  }
  return status == ERROR_FILE_NOT_FOUND ? KeyOpen::Missing : KeyOpen::Unreadable;
}

KeyOpen OpenSubKeyForReading(HKEY parent, const std::string& name, UniqueRegKey& key) {
  key.Reset();
  HKEY opened = nullptr;
  const LONG status = RegOpenKeyExA(parent, name.c_str(), REG_OPTION_OPEN_LINK, KEY_READ | ScannerRegistryView(), &opened);
  if (status == ERROR_SUCCESS) {
    key.Reset(opened);
    return KeyOpen::Opened;
  }
  return status == ERROR_FILE_NOT_FOUND ? KeyOpen::Missing : KeyOpen::Unreadable;
}

bool IsRegistryLink(HKEY key) {
  DWORD type = REG_NONE;
  if (RegQueryValueExA(key, "SymbolicLinkValue", nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS ||
      type != REG_LINK)
    return false;
  DWORD subKeys = 0;
  DWORD values = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                       nullptr) != ERROR_SUCCESS)
    return false;
  return subKeys == 0 && values == 1;
}

bool ValueExists(int32_t rootIndex, const std::string& path, const std::string& valueName) {
  UniqueRegKey key;
  if (OpenKeyForReading(rootIndex, path, key) != KeyOpen::Opened) return true;  // not ours to call deleted
  return RegQueryValueExA(key.Get(), valueName.c_str(), nullptr, nullptr, nullptr, nullptr) != ERROR_FILE_NOT_FOUND;
}

bool RegistryNames::Value(HKEY key, DWORD index, std::string& name) {
  DWORD length = sizeof buffer_;
  if (RegEnumValueA(key, index, buffer_, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return false;
  name.assign(buffer_, length);
  return true;
}

bool RegistryNames::SubKey(HKEY key, DWORD index, std::string& name) {
  DWORD length = sizeof buffer_;
  if (RegEnumKeyExA(key, index, buffer_, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return false;
  name.assign(buffer_, length);
  return true;
}

RegistryValueData ReadValueData(HKEY key, const std::string& valueName) {
  RegistryValueData data;
  DWORD size = 0;
  LONG status = RegQueryValueExA(key, valueName.c_str(), nullptr, &data.type, nullptr, &size);
  // The value may grow between the two calls: ask again with the new size.
  for (int attempt = 0; status == ERROR_SUCCESS && attempt < 4; ++attempt) {
    data.bytes.resize(size);
    DWORD got = size;
    status =
        RegQueryValueExA(key, valueName.c_str(), nullptr, &data.type, reinterpret_cast<BYTE*>(data.bytes.data()), &got);
    if (status == ERROR_SUCCESS) {
      data.bytes.resize(got);
      data.queried = true;
      return data;
    }
    if (status == ERROR_MORE_DATA) {
      size = got;
      status = ERROR_SUCCESS;
    }
  }
  data.bytes.clear();
  return data;
}

bool DeleteRegistryValue(int32_t rootIndex, const std::string& path, const std::string& valueName) {
  const HKEY root = RootKeyHandle(rootIndex);
  if (!root) return false;
  HKEY opened = nullptr;
  const REGSAM access = KEY_SET_VALUE | ScannerRegistryView();
  if (RegOpenKeyExA(root, path.c_str(), 0, access, &opened) != ERROR_SUCCESS) return false;
  UniqueRegKey key(opened);
  return RegDeleteValueA(key.Get(), valueName.c_str()) == ERROR_SUCCESS;
}

const ValueNameCache::Key& ValueNameCache::Of(int32_t rootIndex, const std::string& path) {
  const std::string id = RegistryKeyId(rootIndex, path);
  const auto found = keys_.find(id);
  if (found != keys_.end()) return found->second;
  Key& entry = keys_[id];
  UniqueRegKey key;
  entry.open = OpenKeyForReading(rootIndex, path, key);
  if (entry.open != KeyOpen::Opened) return entry;
  std::string name;
  for (DWORD i = 0; names_.Value(key.Get(), i, name); ++i) {
    entry.lowered.insert(LocaleLower(name));
    entry.names.push_back(name);
  }
  return entry;
}

const ValueNameCache::Key* ValueNameCache::Find(int32_t rootIndex, const std::string& path) const {
  const auto found = keys_.find(RegistryKeyId(rootIndex, path));
  return found == keys_.end() ? nullptr : &found->second;
}
