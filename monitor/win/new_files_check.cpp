// New files in the watched folders: the walk that finds them, and the
// alert with its actions.
#include <windows.h>

#include "file_database.h"
#include "file_head.h"
#include "file_size.h"
#include "message_pump.h"
#include "monitor_app.h"
#include "new_file_walk.h"
#include "new_files.h"
#include "watched_folders.h"

namespace {

// Looking at the message queue costs about as much as listing an entry, so
// the walk does not do it for every entry: pending messages are handled at
// this interval, which keeps the program as responsive as a person can
// tell, and the stop flag is still tested at every entry.
constexpr ULONGLONG kMessageIntervalMs = 10;

bool WalkStopRequested() {
  static ULONGLONG nextMessages = 0;
  const ULONGLONG now = GetTickCount64();
  if (now >= nextMessages) {
    ProcessMessages();
    nextMessages = now + kMessageIntervalMs;
  }
  return Monitor().trayIconDoubleClicked;
}

std::vector<std::string> NewFilePaths() {
  std::vector<std::string> paths;
  for (const FoundFile& f : Monitor().newFileList) paths.push_back(f.FileName);
  return paths;
}

// All entries in one rewrite of the database, the count changed once.
void AddNewFilesToDatabase(const std::vector<std::string>& paths) {
  std::vector<NewDatabaseFile> entries;
  const std::string date = TodayShortDate();
  for (const std::string& path : paths) {
    FileHead head;
    ReadFileHead(path, HeadSize, head);
    entries.push_back({path, date, GetSizeOfFile(path), HeadSize, head.HeadBuffer1, head.HeadBuffer2});
  }
  AddFilesToDatabase(Monitor().fileDatabasePath, entries);  // not reported: found again next pass
}

void IgnoreEachFile(const std::vector<std::string>& paths) {
  MonitorState& m = Monitor();
  for (const std::string& path : paths)
    AddFileIgnore(m.fileIgnoreList, path, path + ";", "", GetSizeOfFile(path), 0, true, false);
  SaveMonitorList(MonitorList::FileIgnore);
}

void IgnoreUnderProgramName(const std::vector<std::string>& paths) {
  MonitorState& m = Monitor();
  const std::string files = JoinedIgnoreItems(paths);
  if (!files.empty()) {
    const std::string program = AskProgramName();
    if (!program.empty()) AddFileIgnore(m.fileIgnoreList, program, files, "", 0, 0, true, false);
  }
  SaveMonitorList(MonitorList::FileIgnore);
}

}  // namespace

void NewFilesCheck() {
  MonitorState& m = Monitor();
  m.newFileList.clear();
  if (!m.settings.detectNewFiles) return;
  const WatchedExtensions extensions(m.watchedExtensions);
  const FileIgnoreIndex ignore(m.fileIgnoreList);
  NewFileWalk walk{extensions,
                   m.fileDatabaseList,
                   m.settings.useFileIgnoreList ? &ignore : nullptr,
                   m.newFileList,
                   WalkStopRequested,
                   [](size_t count) { SetTrayHint(NewFilesFoundHint(count)); },
                   {}};
  for (const std::string& folder : FoldersToWalk(m.watchedFolders)) {
    if (m.trayIconDoubleClicked) throw MonitorError("walk stopped from the tray icon");
    FindNewFiles(folder, "*.*", walk);
  }
  if (m.newFileList.empty()) return;

  SendScannerMessage("palert");
  ReadSettings(m.settings);
  const std::vector<std::string> paths = NewFilePaths();
  int choice = 2;
  if (!m.settings.addNewFilesWithoutWarning) {
    SetTrayHint(NewFilesAlertHint(paths.size()));
    choice = ShowAlert(NewFilesAlertMessage(paths), kNewFilesChoices, 2);
    if (m.alertAddToDeleteList) AddFilesToDeleteList(paths);
  }
  switch (choice) {
    case 1:
      SendScannerMessage("startscan");
      break;
    case 2:
      AddNewFilesToDatabase(paths);
      break;
    case 3:
      DeleteFilesPhysically(paths);
      break;
    case 4:
      IgnoreEachFile(paths);
      break;
    case 5:
      IgnoreUnderProgramName(paths);
      break;
    default:
      break;
  }
}
