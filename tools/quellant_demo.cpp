// The monitor's main job, shown from start to end: a demo program folder
// with a baseline written by the scanner stand-in, the stand-in and
// Quellant started, a watched file changed, the alert read (or, with
// --visible, left on screen for a few seconds), "Update file" chosen, and
// what the scanner heard and the database holds afterwards. It ends by
// itself and leaves no process running.
#include <windows.h>

#include <cstdio>
#include <string>

#include "monitor_harness.h"
#include "win/monitor_ids.h"
#include "ui_driver.h"

namespace {

void Say(const std::string& text) {
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string Indented(const std::string& text) {
  std::string out = "    ";
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    out += text[i];
    if (text[i] == '\n') out += "    ";
  }
  return out;
}

std::string EntryOf(const std::string& database, const std::string& path) {
  const size_t at = database.find("[" + path + "]\r\n");
  if (at == std::string::npos) return "(no entry)";
  size_t end = at;
  for (int line = 0; line < 6 && end != std::string::npos; ++line) end = database.find("\r\n", end + 2);
  return database.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

int Fail(const std::string& why) {
  Say("demo: " + why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool visible = argc > 1 && std::string(argv[1]) == "--visible";
  ClearMonitorSettings();
  SetMonitorSetting("FirstTime", 1);  // first pass 2 s after start
  SetMonitorSetting("Active", 1);
  SetMonitorSetting("QuelDetectNewFiles", 0);

  MonitorRun run("Quellant.exe");
  for (const char* program : {"Prosk.exe", "Ostrel.exe"})
    CopyFileA((BinFolder() + program).c_str(), run.PathOf(program).c_str(), FALSE);
  const std::string watched = run.PathOf("Watched");
  CreateDirectoryA(watched.c_str(), nullptr);
  const std::string tool = watched + "\\tool.exe";
  WriteFileBytes(tool, std::string(4096, 'M'));
  WriteFileBytes(watched + "\\helper.dll", std::string(1024, 'D'));
  WriteFileBytes(watched + "\\notes.txt", "not watched");
  run.WriteFile("FileIgnoreL.fil", "0\r\n");
  run.WriteFile("RegIgnoreL.fil", "0\r\n");
  run.WriteFile("FileDeleteL.fil", "0\r\n");

  Say("== Demo program folder " + run.Folder());
  if (RunStandIn("baseline --out \"" + run.PathOf("FileBase.dts") + "\" --folders \"" + watched +
                 "\\;\" --extensions \".exe;.dll;\" --no-registry") != 0)
    return Fail("the stand-in could not write the baseline");
  Say("The scanner stand-in wrote FileBase.dts for " + watched + " (.exe and .dll files).");
  Say("Entry of tool.exe before:\n" + Indented(EntryOf(run.ReadFile("FileBase.dts"), tool)));

  if (!run.StartScanner().Running()) return Fail("the scanner stand-in did not start");
  if (!run.Start()) return Fail("Quellant did not start");
  if (!run.WaitForWords(1)) return Fail("Quellant did not report to the scanner");
  Say("Quellant runs hidden and told the scanner: " + run.Words()[0]);

  WriteFileBytes(tool, std::string(4096 + 512, 'M'));
  Say("Changed " + tool + ": 4096 -> 4608 bytes.");

  HWND alert = run.WaitForAlert(30000);
  if (!alert) {
    for (const std::string& word : run.Words()) Say("    heard: " + word);
    return Fail("no alert appeared");
  }
  SetMonitorSetting("Active", 0);  // one pass for the demo: no restart at its end
  Say("== The alert window says:\n" + Indented(ControlText(alert, kMemo1)));
  if (visible) {
    Say("(The alert stays on screen for 15 seconds.)");
    Sleep(15000);
  }
  Say("== Choosing \"Update file\".");
  run.AnswerAlert(alert, 2);
  const long long code = run.WaitExit(30000);
  // Run as "Quellant.exe", it ends inside its own termination walk (code 0).
  Say("Quellant ended (exit code " + std::to_string(code) + ").");
  Say("== Words the scanner received:");
  for (const std::string& word : run.Words()) Say("    " + word);
  Say("== Entry of tool.exe after:\n" + Indented(EntryOf(run.ReadFile("FileBase.dts"), tool)));
  ClearMonitorSettings();
  return code == 0 || code == 1 ? 0 : 1;
}
