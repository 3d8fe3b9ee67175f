// The three lists the monitor keeps in files of its folder, each with its
// own file and its own "did it load" flag: start-up loads them, and a list
// whose file did not load is never saved over. Which list goes with which
// file and flag is said here only.
#pragma once
#include <string>

#include "files/data_files.h"
#include "store/delete_list.h"
#include "store/file_ignore_list.h"
#include "pass/file_pass.h"
#include "store/list_load.h"
#include "store/reg_ignore_list.h"

inline constexpr char kFileIgnoreListFile[] = "FileIgnoreL.fil";
inline constexpr char kRegIgnoreListFile[] = "RegIgnoreL.fil";
inline constexpr char kDeleteListFile[] = "FileDeleteL.fil";

// Created empty at start and kept for the process's life.
struct MonitorLists {
  FileIgnoreList fileIgnoreList;
  RegIgnoreList regIgnoreList;
  DeleteList deleteList;
  // Whether each list's file loaded at start-up.
  ListLoad fileIgnoreListLoad = ListLoad::Loaded;
  ListLoad regIgnoreListLoad = ListLoad::Loaded;
  ListLoad deleteListLoad = ListLoad::Loaded;
};

// The name of list's file in the program folder.
const char* MonitorListFileName(MonitorList list);

// Each list from its file in folder (ending in "\"), and whether it loaded.
void LoadMonitorListFiles(MonitorLists& lists, DataFiles& fs, const std::string& folder);

// Writes list to its file in folder, unless that file did not load: then
// Refused, and the file stays as it is.
ListSave SaveMonitorListFile(const MonitorLists& lists, MonitorList list, DataFiles& fs, const std::string& folder);
