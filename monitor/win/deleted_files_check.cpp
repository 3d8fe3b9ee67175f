// Recorded files found missing: reported together, or removed from the
// database silently when the warning is off.
#include <windows.h>

#include "data_files.h"
#include "file_database.h"
#include "file_findings.h"
#include "monitor_app.h"

namespace {

bool Missing(const std::string& path) { return !SystemDataFiles().FileExists(path); }

}  // namespace

// With the warning off, each missing file is deleted from the database and the pass goes on
// without a word. With it on, any missing file brings one alert for all of them, with choice 2
// preselected.
PhaseOutcome DeletedFilesCheck() {
  MonitorState& m = Monitor();
  const bool warn = m.settings.warnFileNotExistsPhysically;
  std::vector<std::string> missing;
  for (const std::string& path : m.deletedFileList) {
    // Files found missing earlier are checked again, because a file may have returned since.
    if (!Missing(path)) continue;  // back again
    missing.push_back(path);
    if (!warn) DeleteFileFromDatabase(m.fileDatabasePath, path);  // a failure comes back next pass
  }
  if (!warn || missing.empty()) return PhaseOutcome::GoOn;

  SendScannerMessage("palert");
  SetTrayHint(kDeletedFilesHint);
  const int choice = ShowAlert(kDeletedFilesHead + DeletedFilesFindingText(missing), kDeletedFilesChoices, 2);
  // The whole deletedFileList is added, including files that came back.
  if (m.alertAddToDeleteList) AddFilesToDeleteList(m.deletedFileList);
  switch (choice) {
    // Choice 0 moves on to the next check.
    case 0:
      return PhaseOutcome::GoOn;
    case 1:
      SendScannerMessage("startscan");
      return PhaseOutcome::EndPass;
    case 2: {
      bool failed = false;
      // Missingness is checked anew because files may return while the alert is open. One box then
      // covers every failed deletion.
      for (const std::string& path : m.deletedFileList)
        if (Missing(path) && !DeleteFileFromDatabase(m.fileDatabasePath, path)) failed = true;
      if (failed) ShowErrorBox(kSomeFilesCannotBeDeleted);
      return PhaseOutcome::EndPass;
    }
    // Any other choice ends the pass.
    default:
      return PhaseOutcome::EndPass;
  }
}
