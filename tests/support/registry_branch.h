// A branch of HKEY_CURRENT_USER of one test or benchmark's own, under
// Software\QuellantTest, removed with everything in it at the end.
#pragma once
#include <windows.h>

#include <string>

class RegistryBranch {
 public:
  RegistryBranch()
      : base_("Software\\QuellantTest\\c" + std::to_string(GetCurrentProcessId()) + "_" +
              std::to_string(GetTickCount64())) {}
  ~RegistryBranch() {
    RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\QuellantTest");  // only when empty
  }
  RegistryBranch(const RegistryBranch&) = delete;
  RegistryBranch& operator=(const RegistryBranch&) = delete;

  std::string Path(const std::string& sub) const { return sub.empty() ? base_ : base_ + "\\" + sub; }
  bool Create(const std::string& sub) const {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, Path(sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return false;
    RegCloseKey(key);
    return true;
  }
  // The key with everything below it.
  bool Delete(const std::string& sub) const { return RegDeleteTreeA(HKEY_CURRENT_USER, Path(sub).c_str()) == ERROR_SUCCESS; }
  // As regedit renames: the key with everything below it gets another name
  // under the same parent.
  bool Rename(const std::string& sub, const std::string& newName) const {
    const std::string path = Path(sub);
    const std::wstring from(path.begin(), path.end()), to(newName.begin(), newName.end());
    return RegRenameKey(HKEY_CURRENT_USER, from.c_str(), to.c_str()) == ERROR_SUCCESS;
  }
  bool SetString(const std::string& sub, const char* name, const std::string& data) const {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, Path(sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return false;
    const bool set = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                    static_cast<DWORD>(data.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
  }

 private:
  std::string base_;
};
