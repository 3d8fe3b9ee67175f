// Shows the new-registry-value alert for a picture (scripts/screenshot): a
// value added to the current user's Run key, the monitor started on a
// database that records the key's other values, the value removed again
// once the alert is up, and the alert left on screen for the given seconds.
// Usage: RegistryShotDriver [seconds]   (default 15)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "monitor_harness.h"

namespace {

const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kValue[] = "UpdateHelper";

std::vector<std::string> ValueNames(HKEY key) {
  std::vector<std::string> names;
  char name[16384];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof name;
    if (RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 15;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return 1;
  std::string database = "[Registry]\r\n";
  const std::vector<std::string> known = ValueNames(key);
  database += "NumberOfRegs=" + std::to_string(known.size()) + "\r\n";
  for (const std::string& name : known)
    database += "HKey=1\r\nPath=" + std::string(kRunKey) + "\r\nValue=" + name + "\r\n";
  database += "[FilesData]\r\nNumberOfFiles=0\r\nDirs=\r\nExts=.exe;\r\nMade=shot\r\n";
  const std::string data = "C:\\Users\\Public\\Temp\\uhelper.exe /silent";
  RegSetValueExA(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>(data.size() + 1));

  ClearMonitorSettings();
  SetMonitorSetting("FirstTime", 1);
  SetMonitorSetting("ScanRegistry", 1);
  SetMonitorSetting("QuelDetectNewFiles", 0);
  int result = 1;
  {
    MonitorRun run;
    run.WriteFile("FileBase.dts", database);
    run.WriteFile("RegBase.rgk", "1\r\n1\r\n" + std::string(kRunKey) + "\r\nRun\r\n");
    if (run.StartScanner().Running() && run.Start()) {
      HWND alert = run.WaitForAlert(30000);
      if (alert) {
        // The picture may end this program mid-wait: tidy up first.
        RegDeleteValueA(key, kValue);
        ClearMonitorSettings();
        std::printf("alert shown\n");
        std::fflush(stdout);
        Sleep(static_cast<DWORD>(seconds) * 1000);
        run.AnswerAlert(alert, 0);
        run.WaitExit(20000);
        result = 0;
      }
    }
  }
  RegDeleteValueA(key, kValue);
  RegCloseKey(key);
  ClearMonitorSettings();
  return result;
}
