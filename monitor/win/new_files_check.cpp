// New files in the watched folders: the walk that finds them, and the
// alert with its actions.
#include <windows.h>

#include "delimited.h"
#include "file_database.h"
#include "file_head.h"
#include "file_size.h"
#include "message_pump.h"
#include "monitor_app.h"
#include "new_files.h"

namespace {

// Walking a tree must not wait on the message queue for every entry:
// looking at it costs about as much as listing an entry. Pending messages
// are handled at this interval, which keeps the program as responsive as
// a person can tell, and the stop flag is still tested at every entry.
constexpr ULONGLONG kMessageIntervalMs = 10;

struct Walk {
  WatchedExtensions extensions;
  ULONGLONG nextMessages = 0;

  bool Stopped() {
    const ULONGLONG now = GetTickCount64();
    if (now >= nextMessages) {
      ProcessMessages();
      nextMessages = now + kMessageIntervalMs;
    }
    return Monitor().trayIconDoubleClicked;
  }
};

bool IsNewFile(const std::string& dir, const std::string& path) {
  MonitorState& m = Monitor();
  if (IsInFileDatabaseList(m.fileDatabaseList, path)) return false;
  if (!m.settings.useFileIgnoreList) return true;
  return !IsFileIgnored(m.fileIgnoreList, "Folder", dir.substr(0, dir.size() - 1)) &&
         !IsFileIgnored(m.fileIgnoreList, "", path);
}

// Depth-first in listing order. Folders whose name starts with "." are not
// entered, and neither are links (junctions, symbolic links, mount
// points): a link back to a parent would make the walk endless.
void FindNewFiles(const std::string& folder, const std::string& mask, Walk& walk) {
  MonitorState& m = Monitor();
  const std::string dir = (!folder.empty() && folder.back() == '\\') ? folder : folder + "\\";
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((dir + mask).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  struct Closer {
    HANDLE h;
    ~Closer() { FindClose(h); }
  } closer{find};
  do {
    if (walk.Stopped()) return;
    const std::string name = found.cFileName;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (name[0] != '.' && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        FindNewFiles(dir + name, mask, walk);
      continue;
    }
    if (!walk.extensions.Matches(name)) continue;
    const std::string path = dir + name;
    if (IsNewFile(dir, path)) {
      const int64_t size = (static_cast<int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
      m.newFileList.push_back({path, size});
      SetTrayHint(NewFilesFoundHint(m.newFileList.size()));
    }
    RemoveFromFileDatabaseList(m.fileDatabaseList, path);
  } while (FindNextFileA(find, &found));
}

std::vector<std::string> NewFilePaths() {
  std::vector<std::string> paths;
  for (const TNewFileList& f : Monitor().newFileList) paths.push_back(f.FileName);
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
  SaveFileIgnoreList(m.fileIgnoreList, MonitorFilePath("FileIgnoreL.fil"));
}

void IgnoreUnderProgramName(const std::vector<std::string>& paths) {
  MonitorState& m = Monitor();
  const std::string files = JoinedIgnoreItems(paths);
  if (!files.empty()) {
    const std::string program = AskProgramName();
    if (!program.empty()) AddFileIgnore(m.fileIgnoreList, program, files, "", 0, 0, true, false);
  }
  SaveFileIgnoreList(m.fileIgnoreList, MonitorFilePath("FileIgnoreL.fil"));
}

}  // namespace

void NewFilesCheck() {
  MonitorState& m = Monitor();
  m.newFileList.clear();
  if (!m.settings.detectNewFiles) return;
  Walk walk{WatchedExtensions(m.watchedExtensions)};
  const int folders = CountDelimited(m.watchedFolders, ";");
  for (int i = 0; i < folders; ++i) {
    if (m.trayIconDoubleClicked) throw MonitorError("walk stopped from the tray icon");
    FindNewFiles(GetDelimitedItem(m.watchedFolders, i, ";"), "*.*", walk);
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
