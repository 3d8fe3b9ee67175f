// The monitor's scan pass over a large database without findings, against a
// bare loop that looks each of the same files up once with FindFirstFileA,
// in the same run; and the CPU the monitor uses while an alert waits.
// Usage: monitor_pass_bench [files]   (default 100000, in folders of 100)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "baseline_format.h"
#include "bench_support.h"
#include "monitor_harness.h"
#include "ui_driver.h"

namespace {

double CpuSeconds(HANDLE process) {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(process, &created, &exited, &kernel, &user);
  auto ticks = [](const FILETIME& f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}

}  // namespace

int main(int argc, char** argv) {
  const int fileCount = argc > 1 ? std::atoi(argv[1]) : 100000;
  PassTimer scanner;

  MonitorRun run("QuellantBench.exe");
  const std::string tree = run.PathOf("tree");
  CreateDirectoryA(tree.c_str(), nullptr);
  std::vector<std::string> paths;
  std::vector<BaselineFile> files;
  std::printf("creating %d files...\n", fileCount);
  for (int i = 0; i < fileCount; ++i) {
    const std::string folder = tree + "\\d" + std::to_string(i / 100);
    if (i % 100 == 0) CreateDirectoryA(folder.c_str(), nullptr);
    const std::string path = folder + "\\f" + std::to_string(i) + ".exe";
    WriteFileBytes(path, "0123456789");
    paths.push_back(path);
    files.push_back({path, 10, ""});
  }
  run.WriteFile("FileBase.dts", FormatFileBase(nullptr, "", ".exe;", "01.01.2026", files));

  ClearMonitorSettings();
  SetMonitorSetting("FirstTime", 1);
  SetMonitorSetting("QuelDetectNewFiles", 0);  // the folder walk is measured on its own

  BareLookups(paths);  // warm the caches like the pass will find them
  const double bare = BareLookups(paths);
  run.Start();
  run.WaitExit(600000);
  const double pass = scanner.PassSeconds();
  const double bareAgain = BareLookups(paths);
  const double baseline = bare < bareAgain ? bare : bareAgain;
  std::printf("pass without findings over %d entries: %.3f s\n", fileCount, pass);
  std::printf("bare FindFirstFileA loop over the same files: %.3f s\n", baseline);
  std::printf("ratio pass / bare loop: %.2f (goal: at most 1.5)\n", pass / baseline);

  // An alert waiting for 10 s: the monitor sleeps between messages.
  MonitorRun alertRun("QuellantBench.exe");
  const std::string grown = alertRun.PathOf("grown.exe");
  WriteFileBytes(grown, std::string(300, 'g'));
  alertRun.WriteFile("FileBase.dts", FormatFileBase(nullptr, "", ".exe;", "01.01.2026", {{grown, 100, ""}}));
  SetMonitorSetting("FirstTime", 1);
  alertRun.Start();
  HWND alert = alertRun.WaitForAlert(60000);
  if (!alert) {
    std::printf("no alert appeared\n");
  } else {
    Sleep(500);  // let the window settle
    const double before = CpuSeconds(alertRun.Process());
    Sleep(10000);
    const double used = CpuSeconds(alertRun.Process()) - before;
    std::printf("CPU used while an alert waited 10 s: %.3f s (goal: under 0.05 s)\n", used);
    alertRun.AnswerAlert(alert, 0);
    alertRun.WaitExit(30000);
  }
  ClearMonitorSettings();

  return 0;
}
