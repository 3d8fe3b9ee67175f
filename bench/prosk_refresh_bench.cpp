// Refresh of Prosk's process list, icons and types included, against a bare
// walk of the same snapshot with one ExtractIconW per process, with N
// running copies of the test sleeper (under a few names) started here.
//   prosk_refresh_bench [processes=200] [names=20] [rounds=7]
#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "find_proc.h"
#include "handles.h"
#include "test_env.h"

namespace {

double Seconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Median time of `rounds` runs.
double Median(int rounds, const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const double start = Seconds();
    run();
    times.push_back(Seconds() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The baseline: walk the snapshot and extract one icon per process from
// the file the process runs (fullPath) or from the exe text as reported.
size_t BareWalk(bool fullPath) {
  size_t icons = 0;
  UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
    const std::wstring file = fullPath ? ExeLookupPath(entry.szExeFile, entry.th32ProcessID) : entry.szExeFile;
    HICON icon = ExtractIconW(GetModuleHandleW(nullptr), file.c_str(), 0);
    if (icon && icon != reinterpret_cast<HICON>(1)) {
      ++icons;
      DestroyIcon(icon);
    }
  }
  return icons;
}

}  // namespace

int main(int argc, char** argv) {
  const int processes = argc > 1 ? std::atoi(argv[1]) : 200;
  const int names = std::max(1, argc > 2 ? std::atoi(argv[2]) : 20);
  const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 7);

  TempFolder folder("prosk_bench");
  // A few executables run many times, as on a real machine.
  std::vector<std::string> paths;
  for (int n = 0; n < names; ++n) {
    paths.push_back(folder / ("bench" + std::to_string(n) + ".exe"));
    if (!CopyFileA((BinFolder() + "TestSleeper.exe").c_str(), paths.back().c_str(), FALSE)) {
      std::fprintf(stderr, "cannot copy the sleeper\n");
      return 1;
    }
  }
  std::vector<ChildProcess> children;
  for (int i = 0; i < processes; ++i) {
    children.push_back(StartProcess("\"" + paths[static_cast<size_t>(i % names)] + "\" 600"));
    if (!children.back().process) {
      std::fprintf(stderr, "cannot start process %d\n", i);
      for (ChildProcess& child : children) EndProcess(child);
      return 1;
    }
  }
  WaitUntil([&] { return ProcessSnapshot().size() >= static_cast<size_t>(processes); }, 60000);
  const size_t running = ProcessSnapshot().size();

  TProcList procs;
  procs.Refresh();  // warm-up, as for the baseline below
  BareWalk(true);
  BareWalk(false);
  const double refresh = Median(rounds, [&] { procs.Refresh(); });
  const double bareFull = Median(rounds, [] { BareWalk(true); });
  const double bareText = Median(rounds, [] { BareWalk(false); });

  std::printf("processes in snapshot: %zu (%d started, %d executable names), list lines: %zu\n", running, processes,
              names, procs.ProcessList().Count());
  std::printf("Refresh (icons and types):                          %8.2f ms\n", refresh * 1000);
  std::printf("bare walk + ExtractIconW(full image path) each:     %8.2f ms\n", bareFull * 1000);
  std::printf("bare walk + ExtractIconW(exe text as reported) each:%8.2f ms\n", bareText * 1000);
  std::printf("ratio Refresh / bare walk with icons of the files:  %8.2f\n", refresh / bareFull);
  std::printf("ratio Refresh / bare walk with icons of exe texts:  %8.2f\n", refresh / bareText);

  for (ChildProcess& child : children) EndProcess(child);
  return 0;
}
