// One scan pass: the registry, the recorded files, the deleted files and the
// new files, in this order; it always ends the process.
#include <windows.h>

#include <shellapi.h>

#include "data_files.h"
#include "file_pass.h"
#include "message_pump.h"
#include "monitor_app.h"
#include "registry_pass.h"
#include "text_lines.h"

namespace {

// Starts this executable again; the new monitor's process id, so the
// termination walk can leave it out (0 when it could not be started).
DWORD StartNewMonitor() {
  char path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return 0;
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = "Open";
  info.lpFile = path;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&info) || !info.hProcess) return 0;
  const DWORD pid = GetProcessId(info.hProcess);
  CloseHandle(info.hProcess);
  return pid;
}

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

// The pass's alerts and questions on the monitor's windows.
class MonitorWindows : public PassSurface {
 public:
  Answer ShowAlert(const std::string& message, const std::string& choices, int defaultIndex) override {
    const int choice = ::ShowAlert(message, choices, defaultIndex);
    return {choice, Monitor().alertAddToDeleteList};
  }
  void SetTrayHint(const std::string& hint) override { ::SetTrayHint(hint); }
  std::string AskProgramName() override { return ::AskProgramName(); }
  void ShowErrorBox(const std::string& text) override { ::ShowErrorBox(text); }
};

[[noreturn]] void EndSequence() {
  CommandsDeferred deferred;
  const DWORD newMonitor = StoredActiveIsTrue() ? StartNewMonitor() : 0;
  CloseMonitor(newMonitor);
}

}  // namespace

void RunScanPhases() {
  MonitorState& m = Monitor();
  auto reader = std::make_unique<DatabaseLineReader>(SystemDataFiles(), m.fileDatabasePath);
  if (!reader->Valid()) throw MonitorError("cannot open the database");
  std::string line;
  if (!reader->ReadLine(line) && reader->Failed()) throw MonitorError("cannot read the database");

  if (!m.settings.scanRegistry) {
    while (line != "[FilesData]") {
      // Without a files section there is nothing to check: end as on an error.
      if (!reader->ReadLine(line)) throw MonitorError("no [FilesData] line");
    }
  } else if (line == "[Registry]") {
    MonitorWindows windows;
    RegistryPass registry{SystemRegistry(),
                          windows,
                          m.settings,
                          m.watchedKeyList,
                          m.regIgnoreList,
                          SystemDataFiles(),
                          m.fileDatabasePath,
                          SendScannerMessage,
                          SaveMonitorList,
                          [] { return WalkStopRequested() || Monitor().scanStopRequested; },
                          {}};
    if (RunRegistryCheck(registry, reader) == PhaseOutcome::EndPass) return;
    reader->ReadLine(line);  // the "[FilesData]" line after the section
    if (reader->Failed()) throw MonitorError("cannot read the database");
  }
  // Otherwise, with registry scanning on, the first line stands for "[FilesData]".

  MonitorWindows windows;
  FilePass pass{SystemDataFiles(),
                windows,
                m.settings,
                m.fileIgnoreList,
                m.deleteList,
                m.fileDatabasePath,
                m.programFolder,
                SendScannerMessage,
                SaveMonitorList,
                ReadSettings,
                TodayShortDate,
                [] { return Monitor().scanStopRequested; },
                WalkStopRequested};
  RunFileChecks(pass, reader);
}

void ScanPass() {
  if (!MonitorFileExists("FileBase.dts")) EndSequence();
  try {
    SendScannerMessage("scanning");
    RunScanPhases();
    SendScannerMessage("scanstop");
  } catch (...) {
    // An error in a phase ends the pass without "scanstop".
  }
  EndSequence();
}
