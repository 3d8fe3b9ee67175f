// The recorded files: sizes compared with the disk, missing files collected,
// and the suspicious-file alert with its actions.
#include <windows.h>

#include "data_files.h"
#include "file_database.h"
#include "file_findings.h"
#include "file_head.h"
#include "file_size.h"
#include "monitor_app.h"

namespace {

// The folder of a path: the text before its last "\".
std::string FolderOf(const std::string& path) {
  const size_t cut = path.rfind('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

bool IgnoredFile(const FileIgnoreIndex& ignore, const std::string& path) {
  return ignore.IsIgnored("Folder", FolderOf(path)) || ignore.IsIgnored("", path);
}

// One rewrite replaces the entry: a failure leaves the old one. The box is
// the one a database that cannot be rewritten always gave.
void UpdateFileEntry(const std::string& path) {
  FileHead head;
  ReadFileHead(path, HeadSize, head);  // a short file gives empty buffers
  const NewDatabaseFile entry{path, TodayShortDate(), GetSizeOfFile(path), HeadSize, head.HeadBuffer1,
                              head.HeadBuffer2};
  if (!ReplaceFileInDatabase(Monitor().fileDatabasePath, entry)) ShowErrorBox(kCannotDeleteFileFromDatabase);
}

void SuspiciousFileAlert(const std::string& findingText) {
  MonitorState& m = Monitor();
  SetTrayHint(kSuspiciousFileHint);
  const int choice = ShowAlert(kSuspiciousFileHead + findingText, kSuspiciousFileChoices, 2);
  const std::string& file = m.currentFile;
  if (m.alertAddToDeleteList) AddFilesToDeleteList({file});
  switch (choice) {
    case 1:
      SendScannerMessage("startscan");
      break;
    case 2:
      UpdateFileEntry(file);
      break;
    case 3:
      if (!DeleteFileFromDatabase(m.fileDatabasePath, file)) ShowErrorBox(kCannotDeleteFileFromDatabase);
      break;
    case 4:
      DeleteFilesPhysically({file});  // the database entry stays
      break;
    case 5:
      AddFileIgnore(m.fileIgnoreList, file, file + ";", "", GetSizeOfFile(file), 0, false, false);
      SaveMonitorList(MonitorList::FileIgnore);
      break;
    default:
      break;
  }
}

}  // namespace

PhaseOutcome FileChangeCheck(std::unique_ptr<DatabaseLineReader>& reader) {
  MonitorState& m = Monitor();
  FileSectionHead head;
  const ReadStatus headStatus = ReadFileSectionHead(*reader, head);
  if (headStatus != ReadStatus::Ok) throw MonitorError("bad head of the files section");
  m.watchedFolders = head.watchedFolders;
  m.watchedExtensions = head.watchedExtensions;
  m.fileDatabaseList.Clear();

  const FileIgnoreIndex ignore(m.settings.useFileIgnoreList ? m.fileIgnoreList : FileIgnoreList());
  bool deleteListDone = false;
  for (int32_t i = 0; i < head.numberOfFiles; ++i) {
    FileEntryValues entry;
    const ReadStatus status = ReadFileEntry(*reader, entry);
    if (status == ReadStatus::End) break;
    if (status != ReadStatus::Ok) throw MonitorError("cannot read a file entry");
    const std::string& path = entry.fileName;
    AddToFileDatabaseList(m.fileDatabaseList, path);
    // Once per pass: later runs would find nothing new to delete, and a file
    // that cannot be deleted must not stop and start the locker per entry.
    if (m.settings.useFileDeleteList && !deleteListDone) {
      DeleteListedFiles(m.deleteList, m.programFolder);
      deleteListDone = true;
    }
    if (m.settings.useFileIgnoreList && IgnoredFile(ignore, path)) continue;

    if (!SystemDataFiles().FileExists(path)) {
      m.deletedFileList.push_back(path);
    } else {
      const int64_t current = path.empty() ? -1 : GetSizeOfFile(path);
      const SizeFinding finding = CompareFileSize(path, entry.fileSize, current, m.settings);
      if (finding != SizeFinding::None) {
        m.currentFile = path;
        reader.reset();  // closed before the alert and any rewrite
        SuspiciousFileAlert(FileChangeFindingText(finding, path, ProgramNameOfFile(m.fileIgnoreList, path),
                                                  current, entry.fileSize));
        return PhaseOutcome::EndPass;
      }
    }
    if (m.scanStopRequested) return PhaseOutcome::EndPass;
  }
  return PhaseOutcome::GoOn;
}
