// Runs the monitor for end-to-end tests: its own program folder with the
// data files, its settings in the registry, the scanner stand-in, and
// clean-up of every monitor process the run started.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "scanner_standin_client.h"
#include "test_env.h"

// The monitor's settings key under HKEY_CURRENT_USER.
void ClearMonitorSettings();
void SetMonitorSetting(const std::string& name, DWORD value);
void SetMonitorSettingText(const std::string& name, const std::string& value);
// As REG_EXPAND_SZ: %NAME% stands for the environment variable.
void SetMonitorSettingExpandText(const std::string& name, const std::string& value);
// The stored number, or -1 when the value does not exist.
long long MonitorSetting(const std::string& name);

// While it lives, the settings key lets everyone read its values but no one
// write them (the owner may still change the access list back).
class ReadOnlyMonitorSettings {
 public:
  ReadOnlyMonitorSettings();
  ~ReadOnlyMonitorSettings();
  ReadOnlyMonitorSettings(const ReadOnlyMonitorSettings&) = delete;
  ReadOnlyMonitorSettings& operator=(const ReadOnlyMonitorSettings&) = delete;
  bool Applied() const { return applied_; }

 private:
  bool applied_ = false;
};

// FileBase.dts fixtures: a file section with entries whose heads are empty.
struct DatabaseEntry {
  std::string path;
  long long size;
};
std::string DatabaseEntryText(const DatabaseEntry& entry);
std::string FileSectionText(const std::string& folders, const std::string& extensions,
                            const std::vector<DatabaseEntry>& entries);
// Text split at each CR LF (the last piece is what follows the last one).
std::vector<std::string> SplitCrLf(const std::string& text);

class MonitorRun {
 public:
  // exeName: the file name the monitor runs under. Under "Quellant.exe" it
  // ends inside its own termination walk with exit code 0, so tests of exit
  // codes use another name.
  explicit MonitorRun(const std::string& exeName = "QuellantT.exe");
  ~MonitorRun();

  const std::string& Folder() const { return folder_.Path(); }  // ends in "\"
  std::string PathOf(const std::string& name) const { return folder_ / name; }
  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string ReadFile(const std::string& name) const;

  // Starts the stand-in (before the monitor, so the semaphore exists).
  ScannerStandIn& StartScanner(const StandInOptions& options = {});
  ScannerStandIn* Scanner() { return scanner_.get(); }
  std::vector<std::string> Words() const;
  // Waits until the scanner has received `count` words.
  bool WaitForWords(size_t count, unsigned timeoutMs = 20000) const;

  // Starts the monitor; false when it could not be started.
  bool Start();
  // Starts it with WINEDEBUG=channels: Wine writes those channels to the
  // standard error this test program shares with it.
  bool StartWithWineDebug(const std::string& channels);
  DWORD Pid() const { return monitor_.pid; }
  HANDLE Process() const { return monitor_.process.Get(); }
  bool Running() const;
  // The monitor's exit code once it ended, or -1 after timeoutMs.
  long long WaitExit(unsigned timeoutMs = 20000);

  // Sends a command to the window titled "Quellant" the way the scanner
  // does (stand-in's send); returns the stand-in's exit code.
  int Send(const std::string& arguments);

  // The monitor's main window (hidden until an alert), or null after timeoutMs.
  HWND Form(unsigned timeoutMs = 20000) const;
  // Makes the scan timer tick now, as if its interval had passed.
  bool Tick() const;

  // The alert window ("Quellant", visible), or null after timeoutMs.
  HWND WaitForAlert(unsigned timeoutMs = 20000) const;
  HWND WaitForProgramNameDialog(unsigned timeoutMs = 20000) const;
  // Picks the entry and presses "Ok" in the alert window.
  void AnswerAlert(HWND alert, int choice, bool addToDeleteList = false);

  // Processes named like the monitor, other than the first one started.
  std::vector<DWORD> OtherMonitors() const;
  // Ends every process named like the monitor (the restarted ones too).
  void EndMonitors();

 private:
  std::string exeName_;
  TempFolder folder_{"mon"};
  std::unique_ptr<ScannerStandIn> scanner_;
  ChildProcess monitor_;
};
