// Start-up's loading of the lists and watched keys, and the file actions
// the checks share.
#include <windows.h>

#include "data_files.h"
#include "file_size.h"
#include "monitor_app.h"

void LoadMonitorLists() {
  MonitorState& m = Monitor();
  // A missing file leaves its list as it is; results are not looked at.
  if (SystemDataFiles().FileExists(MonitorFilePath("FileIgnoreL.fil")))
    LoadFileIgnoreList(m.fileIgnoreList, MonitorFilePath("FileIgnoreL.fil"));
  if (SystemDataFiles().FileExists(MonitorFilePath("RegIgnoreL.fil")))
    LoadRegIgnoreList(m.regIgnoreList, MonitorFilePath("RegIgnoreL.fil"));
  if (SystemDataFiles().FileExists(MonitorFilePath("FileDeleteL.fil")))
    LoadDeleteList(m.deleteList, MonitorFilePath("FileDeleteL.fil"));
}

void LoadMonitorWatchedKeys() {
  if (LoadWatchedKeys(Monitor().watchedKeyList, MonitorFilePath("RegBase.rgk")) == WatchedKeysLoad::MalformedNumber)
    throw MonitorError("malformed number in RegBase.rgk");
}

std::string MonitorFilePath(const char* name) { return Monitor().programFolder + name; }

void ShowErrorBox(const std::string& text) { MessageBoxA(nullptr, text.c_str(), "Error", MB_OK | MB_ICONERROR); }

std::string TodayShortDate() {
  char date[80];
  const int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, sizeof date);
  return n > 0 ? std::string(date) : std::string();
}

void DeleteFilesPhysically(const std::vector<std::string>& paths) {
  DataFiles& fs = SystemDataFiles();
  fs.StopProcesses("Ostrel.exe");
  for (const std::string& path : paths) {
    fs.StopProcessesRunning(path);
    fs.SetNormalAttributes(path);
    fs.RemoveFile(path);  // a failure is not reported
  }
  fs.StartProgram(MonitorFilePath("Ostrel.exe"));
}

void AddFilesToDeleteList(const std::vector<std::string>& paths) {
  MonitorState& m = Monitor();
  for (const std::string& path : paths)
    if (!IsInDeleteList(m.deleteList, path)) AddToDeleteList(m.deleteList, path, "", GetSizeOfFile(path));
  SaveDeleteList(m.deleteList, MonitorFilePath("FileDeleteL.fil"));
}
