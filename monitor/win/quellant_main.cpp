// Quellant's program entry, start-up, timer tick, worker thread and exits.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "win/change_watches.h"
#include "files/data_files.h"
#include "handles.h"
#include "message_pump.h"
#include "win/monitor_app.h"
#include "win/monitor_ids.h"
#include "win/quarantine_program.h"
#include "process_utils.h"
#include "scanner_link.h"
#include "synchronize.h"
#include "win/quarantine_place.h"

namespace {

constexpr UINT kQuellantTimInitialMs = 20000;
// A next monitor told to terminate says "closed" first, which may wait 30 s
// for a scanner that does not answer.
constexpr DWORD kSuccessorEndWaitMs = 60000;

// The worker's only work: hand the pass to the main thread and wait.
void TQuellantThreadExecute() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
  try {
    Synchronize([] { ScanPass(); });
  } catch (...) {
    // The pass ends the process; anything it lets out is dropped.
  }
  Monitor().scanThreadRunning = false;
  // A "startscan" noted during the pass, on the main thread's turn.
  Synchronize([] {
    if (std::exchange(Monitor().startScanAfterPass, false)) CarryOutScannerCommand(ScannerCommand::StartScan);
  });
}

// Never destroyed: the process ends by ExitProcess, where waiting for the
// watches' threads could hang.
ChangeWatches& Watches() {
  static ChangeWatches& watches = *new ChangeWatches;
  return watches;
}

void StartScanThread() {
  Monitor().scanThreadRunning = true;
  std::thread(TQuellantThreadExecute).detach();
}

// Before any termination walk: a process the walk ends leaves its icon in
// the tray until the mouse passes over it.
void RemoveTrayIcon() {
  if (Ui().tray) Ui().tray->SetVisible(false);
}

// The main loop: blocks on the window's messages, the watches' told
// changes among them, until the pass a change that counts brought is due.
int RunWatchingMessageLoop() {
  for (;;) {
    ChangeWatches& watches = Watches();
    const DWORD result = MsgWaitForMultipleObjectsEx(0, nullptr, watches.WaitMs(), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (result == WAIT_OBJECT_0) {
      if (!ProcessMessages()) return 0;  // the monitor ends by ExitProcess; WM_QUIT only ends the loop
    }
    if (watches.Due()) {
      RunMonitorHandler(QuellantTimTimer);
      watches.DropDue();  // a pass that could not start is not tried again at once
    }
  }
}

// The next monitor's main window, or null when it has none.
HWND MonitorFormOf(DWORD processId) {
  struct Search {
    DWORD processId;
    HWND found;
  } search{processId, nullptr};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        char className[64] = "";
        GetWindowThreadProcessId(window, &owner);
        if (owner != s.processId || !GetClassNameA(window, className, sizeof className) ||
            std::strcmp(className, kAlertWindowClass) != 0)
          return TRUE;
        s.found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The commands that came while this monitor handed over go to the next one,
// as the scanner sends them; "terminate" ends that one, then this one.
void PassCommandsOn(HANDLE successor) {
  const std::vector<ScannerCommand> commands = std::exchange(Monitor().deferredCommands, {});
  const bool terminate = std::find(commands.begin(), commands.end(), ScannerCommand::Terminate) != commands.end();
  const HWND next = MonitorFormOf(GetProcessId(successor));
  for (ScannerCommand command : commands) {
    if (!next) break;
    const std::string word = ScannerCommandWord(command);
    COPYDATASTRUCT cds{};
    cds.cbData = static_cast<DWORD>(word.size() + 1);
    cds.lpData = const_cast<char*>(word.c_str());
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(next, WM_COPYDATA, reinterpret_cast<WPARAM>(Ui().form), reinterpret_cast<LPARAM>(&cds),
                        SMTO_NORMAL, kSuccessorEndWaitMs, &ignored);
    if (command == ScannerCommand::Terminate) break;
  }
  if (!terminate) return;
  if (!next) TerminateProcess(successor, 1);  // still starting up after the wait: nothing of it to close
  WaitForSingleObject(successor, kSuccessorEndWaitMs);
}

}  // namespace

MonitorState& Monitor() {
  static MonitorState state;
  return state;
}

MonitorUi& Ui() {
  static MonitorUi ui;
  return ui;
}

void LeaveChangesToSuccessor(HANDLE successor, PassEnd end) { Watches().LeaveChangesToSuccessor(successor, end); }
void ChangeTold(size_t watchNumber) { Watches().Told(watchNumber); }

bool MonitorFileExists(const char* name) { return SystemDataFiles().FileExists(MonitorFilePath(name)); }

void EndProgram(UINT exitCode) {
  RemoveTrayIcon();
  ExitProcess(exitCode);
}

void CloseMonitor(DWORD sparedProcessId, HANDLE successor, PassEnd end) {
  CommandsDeferred deferred;  // never ends: the walk or the exit comes first
  SendScannerMessage("closed");
  RemoveTrayIcon();
  // Watching on until the next monitor watches. The title stays until then,
  // so a command sent by title always finds a monitor; one that comes here
  // meanwhile is kept and passed on.
  LeaveChangesToSuccessor(successor, end);
  if (successor) {
    SetWindowTextA(Ui().form, "");  // from now on the next one has the commands
    ProcessMessages();              // those already sent here are kept too
    PassCommandsOn(successor);
  }
  KillProcessByName("Quellant.exe", sparedProcessId);
  EndProgram(1);
}

namespace {

// When a monitor starts: the leftovers of keepings cut short go, then the
// oldest items beyond QuelQuarantineDays or QuelQuarantineMegabytes, each
// recorded.
void CleanUpQuarantineAtStart(const MonitorSettings& settings) {
  std::optional<QuarantinePlace> place = SystemQuarantinePlace(settings.quarantineFolder);
  if (!place) return;
  for (const std::string& id : CleanUpQuarantine(*place, settings.quarantineDays, settings.quarantineMegabytes)) {
    FindingRecord record;
    record.event = RecordEvent::Quarantine;
    record.kind = RecordKind::QuarantineRemoved;
    record.quarantineId = id;
    record.why = "limits";
    WriteFindingRecord(record);
  }
}

}  // namespace

void FormCreate() {
  CommandsDeferred deferred;
  MonitorState& m = Monitor();
  if (m.firstCreate) {
    HANDLE own = CreateSemaphoreA(nullptr, 0, 1, OwnExeFileName().c_str());
    if (own && GetLastError() == ERROR_ALREADY_EXISTS) CloseHandle(own);  // else held until the end
    HANDLE scanner = CreateSemaphoreA(nullptr, 0, 1, kScannerSemaphoreName);
    if (scanner && GetLastError() != ERROR_ALREADY_EXISTS) {
      // We created it: no scanner runs.
      CloseHandle(scanner);
      SendScannerMessage("closed");
      KillProcessByName("Quellant.exe");
      EndProgram(0);
    }
  }
  m.firstCreate = false;
  PutBackSetAsideFiles();
  ReadSettings(m.settings);
  LoadMonitorLists();
  if (!MonitorFileExists("FileBase.dts")) {
    SendScannerMessage("closed");
    EndProgram(1);
  }
  m.fileDatabasePath = m.programFolder + "FileBase.dts";
  CleanUpQuarantineAtStart(m.settings);
  // Watching starts before "waiting": a change made once the scanner heard
  // it is told. The keys are read here for the watches only; start-up's own
  // load below keeps its handling of a malformed file.
  WatchedKeyList keysToWatch;
  if (MonitorFileExists("RegBase.rgk"))
    static_cast<void>(LoadWatchedKeys(keysToWatch, MonitorFilePath("RegBase.rgk")));
  Watches().Start(Ui().form, m.startTick, keysToWatch);
  SendScannerMessage("waiting");
  if (MonitorFileExists("RegBase.rgk"))
    LoadMonitorWatchedKeys();
  else
    m.settings.scanRegistry = false;
  if (!m.settings.active) {
    SendScannerMessage("closed");
    MessageBoxA(nullptr, "1", "Quellant", MB_OK);
    EndProgram(1);
  }
  Ui().timer->SetInterval(m.settings.firstTime ? 2000 : m.settings.scanEvery);
  Ui().timer->SetEnabled(m.settings.active);
}

void QuellantTimTimer() {
  MonitorState& m = Monitor();
  ReadSettings(m.settings);
  Ui().timer->SetEnabled(false);
  if (!m.settings.active) CloseMonitor();
  Watches().PassStarted();
  if (!m.scanThreadRunning) StartScanThread();
  m.settings.active = false;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The quarantine's window and commands run beside a monitor: before its
  // semaphore, its window and its scanner.
  if (const std::optional<QuarantineCommand> command = QuarantineCommandOfCommandLine())
    return RunQuarantineCommand(*command);
  SetOwnPriorityClass(0);  // idle until the first alert
  Monitor().programFolder = ProgramFolder();
  Monitor().startTick = GetTickCount64();
  if (!InitSynchronize() || !CreateMainForm()) return 2;

  WindowTimer timer(Ui().form, kQuellantTimId, kQuellantTimInitialMs);
  TrayIcon tray(Ui().form, 1, kTrayCallbackMessage,
                static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0)));
  Ui().timer = &timer;
  Ui().tray = &tray;

  RunMonitorHandler(FormCreate);
  // A start-up that stopped before arming the timer brings no pass: nor may a change.
  if (!timer.Enabled()) Watches().Stop();
  // Set up or not, the monitor before this one need not wait any longer.
  Watches().SaySetUp();
  CreateProgramNameDialog();
  return RunWatchingMessageLoop();
}
