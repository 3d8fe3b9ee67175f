// Start-up's loading of the lists and watched keys, and the file actions
// the checks share.
#include <windows.h>

#include "files/data_files.h"
#include "store/head_check.h"
#include "win/monitor_app.h"
#include "pass/monitor_lists.h"

// Checks each of the five data files, the database among them, for a copy left only under its
// set-aside name.
void PutBackSetAsideFiles() {
  for (const char* name :
       {"FileBase.dts", kFileIgnoreListFile, kRegIgnoreListFile, kDeleteListFile, kHeadCheckFileName})
    PutBackSetAside(SystemDataFiles(), MonitorFilePath(name));
}

void LoadMonitorLists() { LoadMonitorListFiles(Monitor(), SystemDataFiles(), Monitor().programFolder); }

ListSave SaveMonitorList(MonitorList list) {
  return SaveMonitorListFile(Monitor(), list, SystemDataFiles(), Monitor().programFolder);
}

void LoadMonitorWatchedKeys() {
  // Only a malformed number stops start-up; any other outcome of LoadWatchedKeys is accepted.
  if (LoadWatchedKeys(Monitor().watchedKeyList, MonitorFilePath("RegBase.rgk")) == WatchedKeysLoad::MalformedNumber)
    throw MonitorError("malformed number in RegBase.rgk");
}

// programFolder ends in "\", so a plain join works: "C:\Q\" + "RegBase.rgk" gives
// "C:\Q\RegBase.rgk".
std::string MonitorFilePath(const char* name) { return Monitor().programFolder + name; }

void ShowErrorBox(const std::string& text) { MessageBoxA(nullptr, text.c_str(), "Error", MB_OK | MB_ICONERROR); }

std::string TodayShortDate() {
  char date[80];
  // This uses the user's short date format. A failure returns 0 and yields an empty string rather
  // than an error.
  const int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, sizeof date);
  return n > 0 ? std::string(date) : std::string();
}
