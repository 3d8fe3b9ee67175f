/*
 * Drives the monitor for end-to-end tests: free functions read and write its settings key under
 * HKEY_CURRENT_USER and build file-database text, while MonitorRun copies the monitor binary into
 * its own temporary folder, starts it there, finds and answers its windows, and ends every process
 * of its name. A scanner started through StartScanner has to come before Start, and its log gives
 * back the words the monitor sent. The destructor ends the monitors first and stops the scanner
 * after; the folder goes last, as members are destroyed.
 */
#include "monitor_harness.h"

#include <sddl.h>

#include <cstdio>

#include "handles.h"
#include "win/monitor_ids.h"
#include "process_match.h"
#include "scanner_link.h"
#include "ui_driver.h"

namespace {

// Opens the key, creating it when absent; on failure the returned wrapper holds null.
UniqueRegKey CreateSettingsKey() {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, kMonitorSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  return UniqueRegKey(key);
}

}  // namespace

// Deleting the tree and creating the key again leaves an existing but empty key; the handle from
// CreateSettingsKey closes at once.
void ClearMonitorSettings() {
  RegDeleteTreeA(HKEY_CURRENT_USER, kMonitorSettingsKey);
  CreateSettingsKey();
}

void SetMonitorSetting(const std::string& name, DWORD value) {
  UniqueRegKey key = CreateSettingsKey();
  // sizeof value is 4 bytes, the size a REG_DWORD takes.
  RegSetValueExA(key.Get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void SetMonitorSettingText(const std::string& name, const std::string& value) {
  UniqueRegKey key = CreateSettingsKey();
  // The size counts the terminating NUL: "abc" is stored as 4 bytes.
  RegSetValueExA(key.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

void SetMonitorSettingExpandText(const std::string& name, const std::string& value) {
  UniqueRegKey key = CreateSettingsKey();
  RegSetValueExA(key.Get(), name.c_str(), 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

long long MonitorSetting(const std::string& name) {
  DWORD value = 0, size = sizeof value, type = 0;
  // RRF_RT_REG_DWORD makes a value of another type fail as well, so a string stored under name
  // also gives -1, as does a missing key.
  if (RegGetValueA(HKEY_CURRENT_USER, kMonitorSettingsKey, name.c_str(), RRF_RT_REG_DWORD, &type, &value, &size) !=
      ERROR_SUCCESS)
    return -1;
  return value;
}

namespace {

// Sets the settings key's access list; the owner may always do so.
bool SetSettingsAccess(const char* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  // The descriptor is allocated by the system and freed with LocalFree below, whether or not the
  // key opened.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr)) return false;
  HKEY raw = nullptr;
  // Only WRITE_DAC is asked for, so the open still works while the current list grants no write
  // access.
  LONG status = RegOpenKeyExA(HKEY_CURRENT_USER, kMonitorSettingsKey, 0, WRITE_DAC, &raw);
  if (status == ERROR_SUCCESS) {
    UniqueRegKey key(raw);
    status = RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, sd);
  }
  LocalFree(sd);
  return status == ERROR_SUCCESS;
}

}  // namespace

ReadOnlyMonitorSettings::ReadOnlyMonitorSettings() {
  CreateSettingsKey();
  // applied_ records whether the list took effect, so the destructor changes it only when this one
  // did, and tests can check Applied first.
  applied_ = SetSettingsAccess("D:P(A;;KR;;;WD)");
}

ReadOnlyMonitorSettings::~ReadOnlyMonitorSettings() {
  if (applied_) SetSettingsAccess("D:(A;;KA;;;WD)");
}

std::string DatabaseEntryText(const DatabaseEntry& entry) {
  // One section headed by the path; only the path and the decimal size vary, every other field is
  // fixed.
  return "[" + entry.path + "]\r\nFileName=" + entry.path + "\r\nFileSize=" + std::to_string(entry.size) +
         "\r\nFileDate=01.01.2026\r\nInfected=0\r\nBufferSize=128\r\nBuffer1=\r\nBuffer2=\r\n";
}

std::string FileSectionText(const std::string& folders, const std::string& extensions,
                            const std::vector<DatabaseEntry>& entries) {
  // NumberOfFiles is entries.size(), so the count matches the sections appended below: two entries
  // give NumberOfFiles=2 and two sections.
  std::string text = "[FilesData]\r\nNumberOfFiles=" + std::to_string(entries.size()) + "\r\nDirs=" + folders +
                     "\r\nExts=" + extensions + "\r\nMade=test\r\n";
  for (const DatabaseEntry& e : entries) text += DatabaseEntryText(e);
  return text;
}

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find("\r\n", start);
    // "a\r\nb\r\n" gives "a", "b" and a last empty piece; an empty text gives one empty string.
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 2;
  }
}

MonitorRun::MonitorRun(const std::string& exeName) : exeName_(exeName) {
  // FALSE lets the copy overwrite an older file; a failed copy is only printed, and Start then
  // cannot start it.
  if (!CopyFileA((BinFolder() + "Quellant.exe").c_str(), PathOf(exeName_).c_str(), FALSE))
    std::fprintf(stderr, "MonitorRun: cannot copy the monitor to %s (error %lu)\n", PathOf(exeName_).c_str(),
                 GetLastError());
}

MonitorRun::~MonitorRun() {
  // Monitors are ended before the scanner stops; the folder with the copied binary is removed
  // afterwards, as folder_ is destroyed.
  EndMonitors();
  if (scanner_) scanner_->Stop();
}

void MonitorRun::WriteFile(const std::string& name, const std::string& bytes) const {
  WriteFileBytes(PathOf(name), bytes);
}

// A missing or unreadable file reads as empty text, the same as an empty file.
std::string MonitorRun::ReadFile(const std::string& name) const { return ReadFileBytes(PathOf(name)).value_or(""); }

ScannerStandIn& MonitorRun::StartScanner(const StandInOptions& options) {
  // An earlier scanner is replaced: the new one starts before the old one is destroyed and
  // stopped.
  scanner_ = std::make_unique<ScannerStandIn>(folder_ / "scanner.log", options);
  return *scanner_;
}

std::vector<std::string> MonitorRun::Words() const { return scanner_ ? scanner_->Words() : std::vector<std::string>{}; }

bool MonitorRun::WaitForWords(size_t count, unsigned timeoutMs) const {
  return scanner_ && scanner_->WaitForLines(count, timeoutMs);
}

bool MonitorRun::Start() {
  // Quoted so a folder with spaces stays one argument; the monitor's current folder is the run's
  // folder.
  monitor_ = StartProcess("\"" + PathOf(exeName_) + "\"", folder_.Path());
  return static_cast<bool>(monitor_.process);
}

bool MonitorRun::StartWithWineDebug(const std::string& channels) {
  char before[1024] = "";
  // had tells an unset variable from a set one, so the old state can be put back after the start.
  const bool had = GetEnvironmentVariableA("WINEDEBUG", before, sizeof before) > 0;
  SetEnvironmentVariableA("WINEDEBUG", channels.c_str());
  const bool started = Start();
  // Passing nullptr removes the variable again; the child took the changed value when it was
  // created.
  SetEnvironmentVariableA("WINEDEBUG", had ? before : nullptr);
  return started;
}

bool MonitorRun::Running() const {
  // A zero wait on a running process times out; an ended or never-started monitor counts as not
  // running.
  return monitor_.process && WaitForSingleObject(monitor_.process.Get(), 0) == WAIT_TIMEOUT;
}

long long MonitorRun::WaitExit(unsigned timeoutMs) {
  if (!monitor_.process) return -1;
  const auto code = WaitExitCode(monitor_.process.Get(), timeoutMs);
  return code ? static_cast<long long>(*code) : -1;
}

// Runs a separate ScannerStandIn process with the send verb; -1 also means it did not start or did
// not finish in time.
int MonitorRun::Send(const std::string& arguments) { return RunStandIn("send " + arguments); }

HWND MonitorRun::Form(unsigned timeoutMs) const {
  return FindTopWindow(kMonitorWindowTitle, monitor_.pid, timeoutMs, kAlertWindowClass);
}

bool MonitorRun::Tick() const {
  HWND form = Form();
  // The post only queues the timer message for the monitor's thread; true means it was queued, not
  // that a scan ran.
  return form && PostMessageA(form, WM_TIMER, kQuellantTimId, 0);
}

HWND MonitorRun::WaitForAlert(unsigned timeoutMs) const {
  HWND alert = nullptr;
  WaitUntil(
      [&] {
        // pid 0 matches any process, so an alert from a restarted monitor is found too; timeout 0
        // makes FindTopWindow look once per poll.
        alert = FindTopWindow("Quellant", 0, 0, kAlertWindowClass);
        return alert && IsWindowVisible(alert);
      },
      timeoutMs);
  // Checked again, because the window may have been found but still hidden when the time ran out.
  return alert && IsWindowVisible(alert) ? alert : nullptr;
}

HWND MonitorRun::WaitForProgramNameDialog(unsigned timeoutMs) const {
  HWND dialog = nullptr;
  WaitUntil(
      [&] {
        dialog = FindTopWindow("Program name", 0, 0, kProgramNameWindowClass);
        return dialog && IsWindowVisible(dialog);
      },
      timeoutMs);
  return dialog && IsWindowVisible(dialog) ? dialog : nullptr;
}

void MonitorRun::AnswerAlert(HWND alert, int choice, bool addToDeleteList) {
  if (addToDeleteList) {
    // kButton2 is clicked only while kC1 is not visible; SetChecked then clicks kC1 only if its
    // state differs.
    if (!IsWindowVisible(Control(alert, kC1))) ClickButton(alert, kButton2);
    SetChecked(alert, kC1, true);
  }
  // ComboSelect also sends CBN_SELCHANGE, so the window reacts as to a user's pick before kButton1
  // is clicked.
  ComboSelect(alert, kCb1, choice);
  ClickButton(alert, kButton1);
}

std::vector<DWORD> MonitorRun::OtherMonitors() const {
  std::vector<DWORD> pids;
  for (const SnapshotEntry& e : ProcessSnapshot())
    if (KillNameMatches(e.exe, exeName_) && e.pid != monitor_.pid) pids.push_back(e.pid);
  return pids;
}

void MonitorRun::EndMonitors() {
  // A restarted monitor may start another, and one still starting may not
  // open yet: end them until two looks find none. Bounded, so one that
  // cannot be ended fails the run in ctest's time rather than hangs it.
  const ULONGLONG until = GetTickCount64() + 60000;
  for (int emptyLooks = 0;;) {
    bool any = false;
    bool unopened = false;
    for (const SnapshotEntry& e : ProcessSnapshot()) {
      if (!KillNameMatches(e.exe, exeName_)) continue;
      any = true;
      // A process that cannot be opened yet is noted and looked at again on the next pass.
      UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, e.pid));
      if (!process) {
        unopened = true;
        continue;
      }
      // Waits up to 5 seconds for each ended process before the next entry is looked at.
      TerminateProcess(process.Get(), 99);
      WaitForSingleObject(process.Get(), 5000);
    }
    // The deadline is checked only after a whole pass, so a started pass always finishes.
    if (GetTickCount64() > until) break;
    if (!any) {
      // Wine lists a process only once its first thread runs: one a monitor
      // was making as it was ended shows up a moment later.
      if (++emptyLooks == 2) break;
      Sleep(500);
      continue;
    }
    // Any process seen restarts the count, so two empty looks have to come in a row.
    emptyLooks = 0;
    if (unopened) Sleep(20);  // it is still being made: it opens in a moment
  }
  // Dropping the handle makes Running false and WaitExit -1 from now on; the pid stays.
  monitor_.process.Reset();
}
