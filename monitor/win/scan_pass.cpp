// One scan pass: the registry, the recorded files, the deleted files and the
// new files, in this order; it always ends the process.
#include <windows.h>

#include <shellapi.h>

#include "files/data_files.h"
#include "pass/file_pass.h"
#include "handles.h"
#include "message_pump.h"
#include "win/monitor_app.h"
#include "pass/registry_pass.h"
#include "files/responsive_data_files.h"
#include "store/text_lines.h"
#include "win/quarantine_place.h"
#include "files/win/file_call_path.h"
#include "files/win/scanner_view_win.h"

namespace {

// Starts this executable again; the new monitor's process (empty when it
// could not be started).
UniqueHandle StartNewMonitor() {
  char path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return {};
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = "Open";
  info.lpFile = path;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&info)) return {};
  return UniqueHandle(info.hProcess);
}

// Looking at the message queue costs about as much as listing an entry, so
// the pass does not do it at every step: pending messages are handled at
// this interval, which keeps the program as responsive as a person can
// tell, and the stop flags are still tested at every step.
constexpr ULONGLONG kMessageIntervalMs = 10;

// Called at every step of every long phase of the pass (through the
// pass's files and its stop tests).
void HandleMessagesNowAndThen() {
  static ULONGLONG nextMessages = 0;
  const ULONGLONG now = GetTickCount64();
  if (now >= nextMessages) {
    ProcessMessages();
    nextMessages = now + kMessageIntervalMs;
  }
}

bool WalkStopRequested() {
  HandleMessagesNowAndThen();
  return Monitor().trayIconDoubleClicked;
}

bool ScanStopRequested() {
  HandleMessagesNowAndThen();
  return Monitor().scanStopRequested;
}


uint64_t SystemTimeNow() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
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

[[noreturn]] void EndSequence(PassEnd end) {
  CommandsDeferred deferred;
  const UniqueHandle newMonitor = StoredActiveIsTrue() ? StartNewMonitor() : UniqueHandle();
  CloseMonitor(newMonitor ? GetProcessId(newMonitor.Get()) : 0, newMonitor.Get(), end);
}

// Whether the database is still the one the pass read; a pass that finds
// it changed ends without looking further.
bool DatabaseUnchanged(const DatabaseWatch& database) {
  if (database.Unchanged()) return true;
  Monitor().databaseChangedUnderPass = true;
  return false;
}

// Exists for the end-to-end test of a monitor ended while it keeps a file,
// at moments no outside observer can catch: with QUELLANT_TEST_END_KEEPING_AT
// naming a step, the monitor ends its own process there, as a crash would.
// "content": while the content is written; "read-back": after it was read
// back; "metadata": once the metadata is written, before the item's names;
// "item": once the item exists, before the original's deletion. It can do
// nothing but end this process.
class KeepingEndsAt : public ResponsiveDataFiles {
 public:
  explicit KeepingEndsAt(std::string step) : ResponsiveDataFiles(SystemDataFiles(), HandleMessagesNowAndThen), step_(std::move(step)) {}
  std::unique_ptr<OutputFile> CreateNewExact(const std::u16string& path) override {
    if (EndsWith(path, u".json.part")) EndAt("read-back");
    std::unique_ptr<OutputFile> file = ResponsiveDataFiles::CreateNewExact(path);
    if (!file || !EndsWith(path, u".bin.part") || step_ != "content") return file;
    return std::make_unique<EndingOutput>(std::move(file));
  }
  bool RenameExact(const std::u16string& source, const std::u16string& target) override {
    if (EndsWith(source, u".bin.part")) EndAt("metadata");
    const bool renamed = ResponsiveDataFiles::RenameExact(source, target);
    if (renamed && EndsWith(target, u".json")) EndAt("item");
    return renamed;
  }

 private:
  // Ends at the second write of the content: its header and first block are out.
  class EndingOutput : public OutputFile {
   public:
    explicit EndingOutput(std::unique_ptr<OutputFile> inner) : inner_(std::move(inner)) {}
    bool Write(std::string_view bytes) override {
      if (++writes_ == 3) TerminateProcess(GetCurrentProcess(), kEndedAtStep);
      return inner_->Write(bytes);
    }
    bool WriteAt(uint64_t offset, std::string_view bytes) override { return inner_->WriteAt(offset, bytes); }
    bool Flush() override { return inner_->Flush(); }
    bool Close() override { return inner_->Close(); }

   private:
    std::unique_ptr<OutputFile> inner_;
    int writes_ = 0;
  };
  static bool EndsWith(const std::u16string& text, std::u16string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
  void EndAt(const char* step) const {
    if (step_ == step) TerminateProcess(GetCurrentProcess(), kEndedAtStep);
  }
  static constexpr UINT kEndedAtStep = 99;
  std::string step_;
};

// The files keeping goes through: the pass's, or for the test above, the
// layer that ends the process at its step.
DataFiles& KeepingFiles() {
  static const std::string step = [] {
    char value[32] = "";
    const DWORD n = GetEnvironmentVariableA("QUELLANT_TEST_END_KEEPING_AT", value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
  }();
  if (step.empty()) return PassFiles();
  static KeepingEndsAt files(step);
  return files;
}

}  // namespace

bool IsInQuarantine(const std::string& path) {
  const std::optional<std::u16string> folder = SystemQuarantineFolder(Monitor().settings.quarantineFolder);
  if (!folder || !IsPlainPath(path)) return false;
  // Where the path lies as the scanner sees it, resolved without a disk
  // call; its short names only where it may hold one (a walk of many
  // folders asks for each).
  const std::wstring exact = ExactFormOf(FileCallPath(ScannerFilePath(path)));
  if (exact.empty()) return false;
  const auto within = [&folder](const std::wstring& candidate) {
    return IsWithinFolder(std::u16string(candidate.begin(), candidate.end()), *folder);
  };
  return within(exact) || (exact.find(L'~') != std::wstring::npos && within(LongFormOf(exact)));
}

DataFiles& PassFiles() {
  static ResponsiveDataFiles files(SystemDataFiles(), HandleMessagesNowAndThen);
  return files;
}

PassEnd RunScanPhases() {
  MonitorState& m = Monitor();
  // Stamped before the open: no check acts on a database rewritten since.
  DatabaseWatch database(SystemDataFiles(), m.fileDatabasePath);
  auto reader = std::make_unique<DatabaseLineReader>(PassFiles(), m.fileDatabasePath);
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
                          PassFiles(),
                          m.fileDatabasePath,
                          SendScannerMessage,
                          SaveMonitorList,
                          [] { return WalkStopRequested() || Monitor().scanStopRequested; },
                          [&database] { return DatabaseUnchanged(database); },
                          WriteFindingRecord};
    registry.quarantinePlace = [] { return SystemQuarantinePlace(Monitor().settings.quarantineFolder, PassFiles()); };
    if (RunRegistryCheck(registry, reader) == PhaseOutcome::EndPass)
      return registry.findingLeftStanding ? PassEnd::FindingLeftStanding : PassEnd::FilesUnchecked;
    reader->ReadLine(line);  // the "[FilesData]" line after the section
    if (reader->Failed()) throw MonitorError("cannot read the database");
  }
  // Otherwise, with registry scanning on, the first line stands for "[FilesData]".

  MonitorWindows windows;
  FilePass pass{PassFiles(),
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
                ScanStopRequested,
                WalkStopRequested,
                [&database] { return DatabaseUnchanged(database); },
                SystemTimeNow,
                [&database] { database.Restamp(); },
                WriteFindingRecord};
  pass.quarantinePlace = [] { return SystemQuarantinePlace(Monitor().settings.quarantineFolder, KeepingFiles()); };
  pass.isQuarantine = IsInQuarantine;
  RunFileChecks(pass, reader);
  return PassEnd::Whole;
}

void ScanPass() {
  if (!MonitorFileExists("FileBase.dts")) EndSequence(PassEnd::Failed);
  bool failed = false;
  PassEnd checks = PassEnd::Whole;
  try {
    SendScannerMessage("scanning");
    checks = RunScanPhases();
    SendScannerMessage("scanstop");
  } catch (...) {
    // An error in a phase ends the pass without "scanstop".
    failed = true;
  }
  const MonitorState& m = Monitor();
  // A stop may also come as an error (the walk's), so it is asked first.
  if (m.scanStopRequested || m.trayIconDoubleClicked || m.databaseChangedUnderPass) EndSequence(PassEnd::Stopped);
  if (failed) EndSequence(PassEnd::Failed);
  EndSequence(checks);
}
