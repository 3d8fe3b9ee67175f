// The new-files alert for many files: the monitor's own work from "palert"
// (sent once the walk is done, before the alert's text is built) until the
// alert window shows, as the time between the two: the monitor does nothing
// else meanwhile. (Wine reports another process's CPU time far too low to
// use it here.) Against a bare baseline of the same run: the same message,
// its lines joined with CR LF in one pass, set into a multi-line EDIT of the
// alert's style in this process.
// Usage: monitor_alert_bench [largest]   (default 10000)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "baseline_format.h"
#include "bench_support.h"
#include "monitor_harness.h"
#include "pass/new_files.h"
#include "ui_driver.h"

namespace {

// The message in an EDIT like the alert's memo, in this process: the bare
// cost of showing that much text, in seconds.
double BareMemo(const std::string& message) {
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_POPUP | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, 0, 580, 222,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  const double start = Now();
  std::string text;
  text.reserve(message.size() * 2);
  for (char c : message) {
    if (c == '\r')
      text += "\r\n";
    else
      text += c;
  }
  SetWindowTextA(edit, text.c_str());
  const double seconds = Now() - start;
  DestroyWindow(edit);
  return seconds;
}

struct Shown {
  bool done = false;
  double seconds = 0;  // from "palert" to the alert shown
};

Shown NewFilesAlert(PassTimer& scanner, int files, double& bare) {
  MonitorRun run("QuellantBench.exe");
  const std::string tree = run.PathOf("tree");
  CreateDirectoryA(tree.c_str(), nullptr);
  std::vector<std::string> paths;
  for (int i = 0; i < files; ++i) {
    const std::string folder = tree + "\\d" + std::to_string(i / 100);
    if (i % 100 == 0) CreateDirectoryA(folder.c_str(), nullptr);
    const std::string path = folder + "\\new file number " + std::to_string(i) + ".exe";
    WriteFileBytes(path, "x");
    paths.push_back(path);
  }
  run.WriteFile("FileBase.dts", FormatFileBase(nullptr, tree + ";", ".exe;", "01.01.2026", {}));
  bare = BareMemo(NewFilesAlertMessage(paths));

  ClearMonitorSettings();
  SetMonitorSetting("FirstTime", 1);
  const size_t from = scanner.WordCount();
  if (!run.Start()) return {};
  HWND alert = run.WaitForAlert(1800000);
  const double shownTime = Now();
  const long long palert = scanner.WaitForWord("palert", from, 0);
  Shown out;
  if (alert && palert >= 0) {
    out = {true, shownTime - scanner.Words()[static_cast<size_t>(palert)].at};
    run.AnswerAlert(alert, 0);
    run.WaitExit(60000);
  } else {
    std::printf("no alert appeared\n");
  }
  run.EndMonitors();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 10000;
  PassTimer scanner;
  for (const int files : {largest / 4, largest / 2, largest}) {
    double bare = 0;
    const Shown shown = NewFilesAlert(scanner, files, bare);
    if (!shown.done) continue;
    std::printf("%6d new files: from \"palert\" to the alert shown %.3f s; bare memo %.3f s; ratio %.1f\n", files,
                shown.seconds, bare, shown.seconds / bare);
  }
  std::printf("goal: %d new files show their alert in at most 2 s of the monitor's own work\n", largest);
  return 0;
}
