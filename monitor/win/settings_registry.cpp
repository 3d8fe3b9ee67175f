// Reading the settings from the current user's registry.
#include <windows.h>

#include "handles.h"
#include "win/monitor_app.h"
#include "scanner_link.h"
#include "scanner_title.h"
#include "files/win/scanner_view_win.h"

namespace {

// Opens the settings key without creating it; for reading and writing, or
// for reading only when the user may not write it (the settings still count).
UniqueRegKey OpenSettingsKey(bool& writable) {
  HKEY key = nullptr;
  writable = RegOpenKeyExA(HKEY_CURRENT_USER, kMonitorSettingsKey, 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS;
  if (!writable && RegOpenKeyExA(HKEY_CURRENT_USER, kMonitorSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    key = nullptr;
  return UniqueRegKey(key);
}

// The stored number; nothing when the value does not exist; MonitorError
// when it exists with another data type.
bool ReadNumber(HKEY key, const char* name, uint32_t& out) {
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value)
    throw MonitorError(std::string("setting of the wrong type: ") + name);
  out = value;
  return true;
}

// text with each %NAME% of the environment replaced; a name the
// environment lacks stays as it is, as Windows leaves it.
std::wstring ExpandedEnvironmentStrings(const std::wstring& text) {
  std::wstring out(text.size() + 1, L'\0');
  for (;;) {
    const DWORD n = ExpandEnvironmentStringsW(text.c_str(), out.data(), static_cast<DWORD>(out.size()));
    if (n == 0) return text;
    if (n <= out.size()) {
      out.resize(n - 1);  // n counts the terminating nul
      return out;
    }
    out.resize(n);
  }
}

// A path setting (QuelFindingsLog, QuelQuarantineFolder) as the registry
// holds it, its environment variables expanded when it is REG_EXPAND_SZ;
// empty when absent or not text.
std::u16string ReadPathSetting(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
    return {};
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
    return {};
  text.resize(size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  if (type == REG_EXPAND_SZ) text = ExpandedEnvironmentStrings(text);
  return std::u16string(text.begin(), text.end());
}

}  // namespace

void ReadSettings(MonitorSettings& settings) {
  bool writable = false;
  UniqueRegKey key = OpenSettingsKey(writable);
  if (key) {
    for (const SettingValue& value : kSettingValues) {
      uint32_t number = 0;
      if (!ReadNumber(key.Get(), value.name, number)) continue;
      if (value.flag)
        settings.*(value.flag) = number != 0;
      else
        settings.*(value.number) = NumberSettingValue(value, number);
    }
    settings.scannerTitle = ReadScannerTitle(key.Get());
    settings.findingsLogPath = ReadPathSetting(key.Get(), L"QuelFindingsLog");
    settings.quarantineFolder = ReadPathSetting(key.Get(), L"QuelQuarantineFolder");
    const DWORD off = 0;
    const bool cleared = writable && RegSetValueExA(key.Get(), "FirstTime", 0, REG_DWORD,
                                                    reinterpret_cast<const BYTE*>(&off), sizeof off) == ERROR_SUCCESS;
    // A FirstTime that stays stored would make every new monitor scan 2 s
    // after its start, for good: without the write it does not count.
    if (!cleared) settings.firstTime = false;
  }
  SetScannerView(settings.scanner64Bit);
  ReconcileWarnRestrictions(settings);
}

bool StoredActiveIsTrue() {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kMonitorSettingsKey, 0, KEY_READ, &raw) != ERROR_SUCCESS) return false;
  UniqueRegKey key(raw);
  uint32_t active = 0;
  try {
    return ReadNumber(key.Get(), "Active", active) && active != 0;
  } catch (const MonitorError&) {
    return false;
  }
}
