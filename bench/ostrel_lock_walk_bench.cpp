// Ostrel's lock walk against a bare walk of the same tree that opens and
// closes each matching file once, measured in the same run.
//   ostrel_lock_walk_bench [folder] [rounds]   (default: the Windows directory, 7)
// Each lock walk runs in a fresh child process, as Ostrel's one walk does:
// walks in one process would find the files already locked by the last.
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

// Child side: one lock walk; prints "ms locked failed rssBefore rssAfter".
int LockOnce(const std::string& folder) {
  const size_t before = WorkingSetKiB();
  LockTally tally;
  const double ms = Time([&] { LockFolder(folder, kLockMask, kLockAttributes, true, tally); });
  std::printf("%f %zu %zu %zu %zu\n", ms, tally.locked, tally.failed, before, WorkingSetKiB());
  return 0;
}

struct LockRun {
  double ms = -1;
  size_t locked = 0, failed = 0, rssBefore = 0, rssAfter = 0;
};

// Runs this program as a child doing one lock walk and reads its line.
LockRun RunLockChild(const std::string& folder) {
  LockRun run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  UniqueHandle reader(readEnd), writer(writeEnd);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  char self[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string commandLine = "\"" + std::string(self, n) + "\" --lock-once \"" + folder + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return run;
  UniqueHandle process(pi.hProcess), thread(pi.hThread);
  writer.Reset();
  std::string out;
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  WaitForSingleObject(process.Get(), INFINITE);
  std::sscanf(out.c_str(), "%lf %zu %zu %zu %zu", &run.ms, &run.locked, &run.failed, &run.rssBefore, &run.rssAfter);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--lock-once") return LockOnce(argv[2]);
  const std::string folder = argc > 1 ? argv[1] : WindowsFolder();
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

  BareWalk(folder);  // warm the caches for both sides
  std::vector<double> bare, lock;
  size_t opened = 0;
  LockRun last;
  for (int round = 0; round < rounds; ++round) {
    bare.push_back(Time([&] { opened = BareWalk(folder); }));
    last = RunLockChild(folder);
    if (last.ms < 0) {
      std::fprintf(stderr, "the lock walk child did not report\n");
      return 1;
    }
    lock.push_back(last.ms);
  }

  const double bareMs = Median(bare), lockMs = Median(lock);
  std::printf("Ostrel lock walk over %s (%d rounds, medians)\n", folder.c_str(), rounds);
  std::printf("  files opened by the bare walk:   %zu\n", opened);
  std::printf("  files locked (handles held):     %zu, %zu could not be opened\n", last.locked, last.failed);
  std::printf("  bare walk, open and close each:  %.2f ms\n", bareMs);
  std::printf("  lock walk, in a fresh process:   %.2f ms\n", lockMs);
  std::printf("  ratio lock / bare:               %.2f (target at most 1.5)\n", bareMs > 0 ? lockMs / bareMs : 0.0);
  std::printf("  working set of the locking process before / after its walk: %zu KiB / %zu KiB (%+lld KiB)\n",
              last.rssBefore, last.rssAfter,
              static_cast<long long>(last.rssAfter) - static_cast<long long>(last.rssBefore));
  return 0;
}
