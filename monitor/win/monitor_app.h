// The monitor's program-wide state and the handlers of its main window.
// Everything here is touched on the main thread only, except
// scanThreadRunning, which the worker thread clears.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/delete_list.h"
#include "store/file_database_list.h"
#include "store/file_ignore_list.h"
#include "store/list_load.h"
#include "win/monitor_ids.h"
#include "pass/file_pass.h"
#include "pass/monitor_lists.h"
#include "store/reg_ignore_list.h"
#include "pass/scanner_commands.h"
#include "pass/settings.h"
#include "store/watched_keys.h"
#include "watch/hand_over.h"
#include "tray_icon.h"
#include "window_timer.h"

// An error that ends the handler it happens in, silently (the monitor drops
// exceptions that escape its event handlers).
struct MonitorError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The lists, with whether each one's file loaded, are MonitorLists; one
// whose file did not load is never saved over (SaveMonitorList).
struct MonitorState : MonitorLists {
  MonitorSettings settings;
  bool firstCreate = true;
  std::string programFolder;     // folder of the running .exe, ending in "\"
  std::string fileDatabasePath;  // empty until start-up found FileBase.dts
  uint64_t startTick = 0;        // GetTickCount64() at the process's start
  bool scanStopRequested = false;
  bool startScanAfterPass = false;  // a "startscan" that came while a pass ran
  std::atomic<bool> scanThreadRunning{false};
  bool trayIconDoubleClicked = false;
  bool databaseChangedUnderPass = false;  // the pass saw the database rewritten since it read it
  int alertChoice = -1;
  bool alertAddToDeleteList = false;
  bool programNameDone = false;
  std::string enteredProgramName;
  // Commands held back while start-up or the end sequence runs.
  int commandsDeferredDepth = 0;
  std::vector<ScannerCommand> deferredCommands;

  // Created empty at start and kept for the process's life.
  WatchedKeyList watchedKeyList;
};

struct MonitorUi {
  HWND form = nullptr;   // Form1, the alert window and the channel's window
  HWND pname = nullptr;  // the "Program name" dialog
  WindowTimer* timer = nullptr;  // QuellantTim
  TrayIcon* tray = nullptr;      // Cool1
};

MonitorState& Monitor();
MonitorUi& Ui();

// Runs an event handler; an exception it lets out is dropped, and the
// monitor carries on with the next message.
template <typename Handler>
void RunMonitorHandler(Handler handler) {
  try {
    handler();
  } catch (...) {
  }
}

// Start-up and shutdown.
void FormCreate();
// Says "closed" and ends the monitors but the spared one; after a pass
// that ended so, its told changes go to successor (the spared one) first,
// and commands that came meanwhile are passed on to it.
[[noreturn]] void CloseMonitor(DWORD sparedProcessId = 0, HANDLE successor = nullptr, PassEnd end = PassEnd::Whole);
[[noreturn]] void EndProgram(UINT exitCode);

// The lists and watched keys of the program folder (start-up).
void LoadMonitorLists();
// Puts back each data file of the program folder that a replace cut short
// left only under its set-aside name (start-up, before any is read).
void PutBackSetAsideFiles();
// Saves a list to its file in the program folder, unless that file did not
// load at start-up: then Refused, and the file stays as it is. The action
// that saves it tells the user.
ListSave SaveMonitorList(MonitorList list);
void LoadMonitorWatchedKeys();  // throws MonitorError on a malformed number

// Settings (registry).
// Writes a record of a finding or an action where the settings say; a
// failure is dropped.
struct FindingRecord;
void WriteFindingRecord(const FindingRecord& record);
void ReadSettings(MonitorSettings& settings);  // throws MonitorError on a value of the wrong type
bool StoredActiveIsTrue();

// Scanner channel.
bool SendScannerMessage(const std::string& word);
void WMCopyData(const COPYDATASTRUCT* data);
// Carries out a command, or keeps it while commands are deferred.
void CarryOutScannerCommand(ScannerCommand command);

// While one lives, commands are not carried out but kept, and posted to the
// main window when the last one ends: start-up and the end sequence must not
// run nested inside themselves when a word sent to the scanner delivers a
// command sent back meanwhile.
class CommandsDeferred {
 public:
  CommandsDeferred() { ++Monitor().commandsDeferredDepth; }
  ~CommandsDeferred();
  CommandsDeferred(const CommandsDeferred&) = delete;
  CommandsDeferred& operator=(const CommandsDeferred&) = delete;
};

// Timer and worker thread.
void QuellantTimTimer();
// A change the pass that ended so may not have seen is handed to the next
// monitor process (change_watches.h), once that one watches; successor is
// its process, or null when none was started.
void LeaveChangesToSuccessor(HANDLE successor, PassEnd end);
// A change watch was told of a change (kChangeToldMessage).
void ChangeTold(size_t watchNumber);

// Windows.
bool CreateMainForm();
bool CreateProgramNameDialog();
int ShowAlert(const std::string& message, const std::string& choices, int defaultIndex);
std::string AskProgramName();
void SetTrayHint(const std::string& hint);  // and makes the icon visible

// The system's files, handling pending messages between calls: every long
// read or rewrite goes through them, so the monitor keeps answering.
DataFiles& PassFiles();
// Whether path (as the files spell it) is the quarantine's folder or lies
// in it: what is there is never a change nor a new file.
bool IsInQuarantine(const std::string& path);

// The scan pass; ends the process.
[[noreturn]] void ScanPass();
// The four checks of a pass, up to "scanstop"; throws on an error that ends
// the pass without it. Whole, or how the registry check ended the pass
// before the file checks (a finding dealt with or a stop, or a finding left
// standing).
PassEnd RunScanPhases();

// The registry in the scanner's view, for the registry check (registry_pass.h).
class RegistryView;
RegistryView& SystemRegistry();

// Actions shared by the checks.
void ShowErrorBox(const std::string& text);
std::string TodayShortDate();
std::string MonitorFilePath(const char* name);  // in the program folder
bool MonitorFileExists(const char* name);      // a file, not a folder, there
