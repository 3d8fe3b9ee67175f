// Ostrel's lock walk against a bare walk of the same tree that opens and
// closes each matching file once, measured in the same run.
//   ostrel_lock_walk_bench [folder] [rounds]   (default: the Windows directory, 5)
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "handles.h"
#include "lock_rules.h"
#include "lock_walk.h"

namespace {

// The same tree as the lock walk (no dot-folders, no links), with nothing
// kept open and no message handling.
size_t BareWalk(const std::string& folder) {
  const std::string dir = FolderWithSeparator(folder);
  WIN32_FIND_DATAA found;
  UniqueFindHandle search(FindFirstFileA((dir + kLockMask).c_str(), &found));
  if (!search) return 0;
  size_t opened = 0;
  do {
    const std::string path = dir + found.cFileName;
    switch (ClassifyEntry(found.cFileName, found.dwFileAttributes, kLockAttributes, true)) {
      case EntryAction::EnterFolder:
        opened += BareWalk(path);
        break;
      case EntryAction::LockFile: {
        UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_READONLY, nullptr));
        if (file) ++opened;
        break;
      }
      case EntryAction::Skip:
        break;
    }
  } while (FindNextFileA(search.Get(), &found));
  return opened;
}

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <typename Fn>
double Time(Fn fn) {
  LARGE_INTEGER from, to;
  QueryPerformanceCounter(&from);
  fn();
  QueryPerformanceCounter(&to);
  return Milliseconds(from, to);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Resident memory in KiB. Under Wine the process is a host process whose
// /proc entry is reachable through drive Z:; Wine reports 0 through psapi.
size_t WorkingSetKiB() {
  std::ifstream status("Z:\\proc\\self\\status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::strtoul(line.c_str() + 6, nullptr, 10);
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return counters.WorkingSetSize / 1024;
  return 0;
}

std::string WindowsFolder() {
  char buffer[kWindowsFolderBufferChars] = {};
  const UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
  return WindowsFolderFromBuffer(buffer, sizeof buffer, n).value_or("C:\\windows");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : WindowsFolder();
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  BareWalk(folder);  // warm the caches for both sides
  const size_t memoryBefore = WorkingSetKiB();
  LockTally first;
  const double firstLock = Time([&] { LockFolder(folder, kLockMask, kLockAttributes, true, first); });
  const size_t memoryAfter = WorkingSetKiB();

  // Later lock walks add handles to the ones already held, as a restarted
  // walk would not; they still open, check and keep each file the same way.
  std::vector<double> bare, lock;
  size_t opened = 0;
  for (int round = 0; round < rounds; ++round) {
    bare.push_back(Time([&] { opened = BareWalk(folder); }));
    LockTally tally;
    lock.push_back(Time([&] { LockFolder(folder, kLockMask, kLockAttributes, true, tally); }));
  }

  const double bareMs = Median(bare), lockMs = Median(lock);
  std::printf("Ostrel lock walk over %s (%d rounds, medians)\n", folder.c_str(), rounds);
  std::printf("  files opened by the bare walk:   %zu\n", opened);
  std::printf("  files locked (handles held):     %zu, %zu could not be opened\n", first.locked, first.failed);
  std::printf("  bare walk, open and close each:  %.2f ms\n", bareMs);
  std::printf("  lock walk, first:                %.2f ms\n", firstLock);
  std::printf("  lock walk:                       %.2f ms\n", lockMs);
  std::printf("  ratio lock / bare:               %.2f (target at most 1.5)\n", bareMs > 0 ? lockMs / bareMs : 0.0);
  std::printf("  working set before / after one lock walk: %zu KiB / %zu KiB (%+lld KiB)\n", memoryBefore,
              memoryAfter, static_cast<long long>(memoryAfter) - static_cast<long long>(memoryBefore));
  return 0;
}
