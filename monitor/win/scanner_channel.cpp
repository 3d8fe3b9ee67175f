// The word channel to the scanner's window, and the commands it sends back.
#include <windows.h>

#include <utility>

#include "win/monitor_app.h"
#include "pass/scanner_commands.h"

namespace {

// A scanner that stops answering must not hang the monitor for good; while
// the send waits, messages sent to the monitor are still handled. A scanner
// busy for more than 5 s still gets the word (no SMTO_ABORTIFHUNG).
constexpr UINT kScannerAnswerTimeoutMs = 30000;

}  // namespace

bool SendScannerMessage(const std::string& word) {
  HWND scanner = FindWindowA(nullptr, Monitor().settings.scannerTitle.c_str());
  if (!scanner) return false;
  COPYDATASTRUCT cds{};
  cds.dwData = 0;
  cds.cbData = static_cast<DWORD>(word.size() + 1);
  cds.lpData = const_cast<char*>(word.c_str());
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(scanner, WM_COPYDATA, reinterpret_cast<WPARAM>(Ui().form), reinterpret_cast<LPARAM>(&cds),
                      SMTO_NORMAL, kScannerAnswerTimeoutMs, &ignored);
  return true;
}

void WMCopyData(const COPYDATASTRUCT* data) {
  if (!data) return;
  CarryOutScannerCommand(ParseScannerCommand(data->dwData, data->lpData, data->cbData));
}

CommandsDeferred::~CommandsDeferred() {
  MonitorState& m = Monitor();
  if (--m.commandsDeferredDepth > 0) return;
  for (ScannerCommand command : std::exchange(m.deferredCommands, {}))
    PostMessageA(Ui().form, kDeferredCommandMessage, static_cast<WPARAM>(command), 0);
}

void CarryOutScannerCommand(ScannerCommand command) {
  MonitorState& m = Monitor();
  if (command != ScannerCommand::None && m.commandsDeferredDepth > 0) {
    m.deferredCommands.push_back(command);
    return;
  }
  switch (command) {
    case ScannerCommand::Terminate:
      // Closing the window at once runs its close query, which ends the
      // monitor before anything else of a running pass can happen.
      SendMessageA(Ui().form, WM_CLOSE, 0, 0);
      break;
    case ScannerCommand::StartScan:
      // Start-up never runs beside a pass: it would reload what the pass
      // reads and send "waiting" again, which a scanner may answer with
      // another "startscan". Noted, it runs once after the pass, which ends
      // the process first: no second pass starts here.
      if (m.scanThreadRunning) {
        m.startScanAfterPass = true;
        break;
      }
      FormCreate();
      QuellantTimTimer();
      break;
    case ScannerCommand::ScanStop:
      Monitor().scanStopRequested = true;
      break;
    case ScannerCommand::None:
      break;
  }
}
