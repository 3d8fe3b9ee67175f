// Start-up's loading of the lists and watched keys, and the file actions
// the checks share.
#include <windows.h>

#include <functional>

#include "data_files.h"
#include "head_check.h"
#include "monitor_app.h"

namespace {

constexpr char kFileIgnoreListFile[] = "FileIgnoreL.fil";
constexpr char kRegIgnoreListFile[] = "RegIgnoreL.fil";
constexpr char kDeleteListFile[] = "FileDeleteL.fil";

}  // namespace

void PutBackSetAsideFiles() {
  for (const char* name :
       {"FileBase.dts", kFileIgnoreListFile, kRegIgnoreListFile, kDeleteListFile, kHeadCheckFileName})
    PutBackSetAside(SystemDataFiles(), MonitorFilePath(name));
}

void LoadMonitorLists() {
  MonitorState& m = Monitor();
  DataFiles& fs = SystemDataFiles();
  m.fileIgnoreListLoad = LoadListFile(fs, MonitorFilePath(kFileIgnoreListFile), [&](const std::string& path) {
    return LoadFileIgnoreList(m.fileIgnoreList, path);
  });
  m.regIgnoreListLoad = LoadListFile(fs, MonitorFilePath(kRegIgnoreListFile), [&](const std::string& path) {
    return LoadRegIgnoreList(m.regIgnoreList, path);
  });
  m.deleteListLoad = LoadListFile(fs, MonitorFilePath(kDeleteListFile),
                                  [&](const std::string& path) { return LoadDeleteList(m.deleteList, path); });
}

void SaveMonitorList(MonitorList list) {
  MonitorState& m = Monitor();
  const char* name = nullptr;
  ListLoad load = ListLoad::Loaded;
  std::function<bool(const std::string&)> save;
  switch (list) {
    case MonitorList::FileIgnore:
      name = kFileIgnoreListFile;
      load = m.fileIgnoreListLoad;
      save = [&](const std::string& path) { return SaveFileIgnoreList(m.fileIgnoreList, path); };
      break;
    case MonitorList::RegIgnore:
      name = kRegIgnoreListFile;
      load = m.regIgnoreListLoad;
      save = [&](const std::string& path) { return SaveRegIgnoreList(m.regIgnoreList, path); };
      break;
    case MonitorList::Delete:
      name = kDeleteListFile;
      load = m.deleteListLoad;
      save = [&](const std::string& path) { return SaveDeleteList(m.deleteList, path); };
      break;
  }
  // A failed write is not reported: the writer keeps the previous file.
  if (SaveLoadedList(load, [&] { return save(MonitorFilePath(name)); }) == ListSave::Refused)
    ShowErrorBox(CannotSaveListText(name));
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
