/*
 * Ties each of the three monitor lists to its file name and its load flag. Loading fills every
 * list and stores, per list, whether its file loaded. Saving one list goes through SaveLoadedList
 * with that list's flag, so a list whose file failed to load is not written over. Load before any
 * save, since the flags start as Loaded.
 */
#include "pass/monitor_lists.h"

const char* MonitorListFileName(MonitorList list) {
  switch (list) {
    case MonitorList::FileIgnore:
      return kFileIgnoreListFile;
    case MonitorList::RegIgnore:
      return kRegIgnoreListFile;
    case MonitorList::Delete:
      return kDeleteListFile;
  }
  // Reached only for a value outside the three listed, which gets an empty name.
  return "";
}

void LoadMonitorListFiles(MonitorLists& lists, DataFiles& fs, const std::string& folder) {
  lists.fileIgnoreListLoad = LoadListFile(fs, folder + kFileIgnoreListFile, [&](const std::string& path) {
    return LoadFileIgnoreList(lists.fileIgnoreList, path, fs);
  });
  lists.regIgnoreListLoad = LoadListFile(fs, folder + kRegIgnoreListFile, [&](const std::string& path) {
    return LoadRegIgnoreList(lists.regIgnoreList, path, fs);
  });
  lists.deleteListLoad = LoadListFile(fs, folder + kDeleteListFile, [&](const std::string& path) {
    return LoadDeleteList(lists.deleteList, path, fs);
  });
}

ListSave SaveMonitorListFile(const MonitorLists& lists, MonitorList list, DataFiles& fs, const std::string& folder) {
  const std::string path = folder + MonitorListFileName(list);
  switch (list) {
    case MonitorList::FileIgnore:
      return SaveLoadedList(lists.fileIgnoreListLoad,
                            [&] { return SaveFileIgnoreList(lists.fileIgnoreList, path, fs); });
    case MonitorList::RegIgnore:
      return SaveLoadedList(lists.regIgnoreListLoad, [&] { return SaveRegIgnoreList(lists.regIgnoreList, path, fs); });
    case MonitorList::Delete:
      return SaveLoadedList(lists.deleteListLoad, [&] { return SaveDeleteList(lists.deleteList, path, fs); });
  }
  // Reached only for a value outside the three listed; such a list counts as not saved.
  return ListSave::Failed;
}
