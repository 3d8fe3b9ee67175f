/*
 * Reads the scanner title text from the settings key, falling back to the default when the key
 * cannot be opened or read, or the value is not text.
 */
#include "scanner_title.h"

#include "handles.h"
#include "scanner_link.h"

std::string ReadScannerTitle(HKEY settingsKey) {
  char title[1024];
  DWORD type = 0;
  // One byte is kept free for the terminator written below.
  DWORD size = sizeof title - 1;
  if (RegQueryValueExA(settingsKey, kScannerTitleValue, nullptr, &type, reinterpret_cast<BYTE*>(title), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return kDefaultScannerTitle;
  title[size] = '\0';
  return title;
}

std::string ScannerTitleSetting() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kMonitorSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return kDefaultScannerTitle;
  UniqueRegKey owned(key);
  return ReadScannerTitle(key);
}
