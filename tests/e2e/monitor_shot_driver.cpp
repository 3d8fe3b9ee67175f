// Brings the monitor into a state worth a picture, for scripts/screenshot:
//   MonitorShotDriver new-files      the new-files alert, on screen 20 s
//   MonitorShotDriver program-name   the "Program name" dialog, on screen 20 s
//   MonitorShotDriver head-change    the alert for a file changed in place, on screen 20 s
// Then answers, lets the monitor end, and cleans up.
#include <windows.h>

#include <string>

#include "baseline_format.h"
#include "monitor_harness.h"
#include "win/monitor_ids.h"
#include "ui_driver.h"

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "new-files";
  ClearMonitorSettings();
  SetMonitorSetting("FirstTime", 1);
  MonitorRun run("Quellant.exe");
  const std::string watched = run.PathOf("Watched");
  CreateDirectoryA(watched.c_str(), nullptr);
  for (const char* name : {"editor.exe", "editor.dll", "spell.dll"})
    WriteFileBytes(watched + "\\" + name, std::string(2048, 'e'));
  if (what == "head-change") {
    // Recorded with other first bytes than it has now, at the same size.
    const std::string editor = watched + "\\editor.exe";
    run.WriteFile("FileBase.dts", FormatFileBase(nullptr, "", ".exe;.dll;", "01.01.2026",
                                                 {{editor, 2048, "MZ" + std::string(2046, 'e')}}));
  } else {
    run.WriteFile("FileBase.dts", "[FilesData]\r\nNumberOfFiles=0\r\nDirs=" + watched +
                                      "\\;\r\nExts=.exe;.dll;\r\nMade=shot\r\n");
  }
  if (!run.StartScanner().Running() || !run.Start()) return 1;
  HWND alert = run.WaitForAlert(30000);
  if (!alert) return 1;
  SetCursorPos(0, 0);  // the pointer off the window in the picture
  if (what == "new-files" || what == "head-change") {
    Sleep(20000);
    run.AnswerAlert(alert, 0);
  } else {
    run.AnswerAlert(alert, 5);
    HWND dialog = run.WaitForProgramNameDialog();
    if (!dialog) return 1;
    SetControlText(dialog, kPnameEdit1, "Editor");
    Sleep(20000);
    ClickButton(dialog, kPnameButton1);
  }
  run.WaitExit(30000);
  ClearMonitorSettings();
  return 0;
}
