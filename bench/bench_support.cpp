/*
 * Provides the timing and measuring helpers that the monitor benchmarks share. Now reads the
 * performance counter, and each Bare* function times plain Win32 calls that a benchmark sets
 * against the monitor's own work. PassTimer runs a hidden window on a thread of its own. That
 * window receives WM_COPYDATA words, stamps each with Now() into a mutex-guarded list, wakes
 * WaitForWord through a condition variable and calls an optional hook. MakeRecordedFiles and
 * MakeRecordedTree build trees of files and their database. LinuxCpuTally and LinuxPeakResidentKiB
 * read /proc through the Z: drive, and PeriodicSampler calls Sample on its own thread until it is
 * destroyed.
 */
#include "bench_support.h"

#include <bcrypt.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "monitor_harness.h"

// The counter divided by its frequency is seconds from an unspecified start, so only the
// difference between two calls means anything.
double Now() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Every argument must be a scenario word or a number name followed by its value. A number name
// given last fails the i + 1 < argc test, so it counts as unknown and the call returns false. For
// example, "idle --seconds 5" sets idle and seconds = 5 and leaves the other flags as they were.
bool ParseBenchArguments(int argc, char** argv, const std::vector<std::pair<std::string, bool*>>& scenarios,
                         const std::vector<std::pair<std::string, int*>>& numbers) {
  bool any = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    bool known = false;
    for (const auto& [word, flag] : scenarios)
      if (arg == word) known = any = *flag = true;
    for (const auto& [name, number] : numbers)
      if (arg == name && i + 1 < argc) {
        *number = std::atoi(argv[++i]);
        known = true;
        break;
      }
    if (!known) return false;
  }
  // With no scenario named, every flag is set, so "--trials 5" alone runs all scenarios.
  if (!any)
    for (const auto& scenario : scenarios) *scenario.second = true;
  return true;
}

// The manual-reset ready event blocks the constructor until Run has made the window and stored
// this in it, so window_ is set before the destructor can post WM_QUIT to it.
PassTimer::PassTimer() : semaphore_(CreateSemaphoreA(nullptr, 0, 1, "Tarvisk.exe")) {
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  thread_ = std::thread(&PassTimer::Run, this, ready);
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
}

PassTimer::~PassTimer() {
  // WM_QUIT ends Run's GetMessageA loop, and Run then destroys the window on its own thread before
  // join returns.
  PostMessageA(window_, WM_QUIT, 0, 0);
  thread_.join();
  if (semaphore_) CloseHandle(semaphore_);
}

// Only the pass readings are cleared; words_ is kept, so indices taken from WordCount stay valid.
void PassTimer::Reset() {
  scanning_ = 0;
  scanstop_ = 0;
  peakWorkingSet_ = 0;
}

LRESULT CALLBACK PassTimer::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // GWLP_USERDATA is 0 until Run stores this, and messages arriving before then go to
  // DefWindowProcA.
  auto* timer = reinterpret_cast<PassTimer*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (message == WM_COPYDATA && timer) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // strnlen is bounded by cbData, so data that lacks a terminating NUL is not read past its
    // length; a null lpData gives an empty word.
    const std::string word = cds->lpData ? std::string(static_cast<const char*>(cds->lpData),
                                                       strnlen(static_cast<const char*>(cds->lpData), cds->cbData))
                                         : std::string();
    // Only the latest "scanning" and "scanstop" are kept, so PassSeconds covers the last pass.
    if (word == "scanning") timer->scanning_ = Now();
    if (word == "scanstop") {
      timer->scanstop_ = Now();
      // The sender waits for this answer, so its process still exists here.
      DWORD pid = 0;
      // wParam carries the sender's window, and its owning process is opened for memory counters.
      // When the pid is 0 or the open fails, peakWorkingSet_ keeps its earlier value.
      GetWindowThreadProcessId(reinterpret_cast<HWND>(wParam), &pid);
      HANDLE sender = pid ? OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid) : nullptr;
      PROCESS_MEMORY_COUNTERS memory{};
      if (sender && GetProcessMemoryInfo(sender, &memory, sizeof memory))
        timer->peakWorkingSet_ = memory.PeakWorkingSetSize;
      if (sender) CloseHandle(sender);
    }
    // The hook is copied under the lock and called after it is released, so a hook may call Words
    // or OnWord without deadlocking on wordsMutex_.
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard<std::mutex> lock(timer->wordsMutex_);
      timer->words_.push_back({word, Now()});
      hook = timer->onWord_;
    }
    timer->wordArrived_.notify_all();
    if (hook) hook(word);
    // TRUE is returned only after the hook runs, so the sender is still waiting while the hook
    // samples it.
    return TRUE;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<WordAt> PassTimer::Words() const {
  std::lock_guard<std::mutex> lock(wordsMutex_);
  return words_;
}

size_t PassTimer::WordCount() const {
  std::lock_guard<std::mutex> lock(wordsMutex_);
  return words_.size();
}

// wait_for tests the predicate before waiting, so a timeout of 0 only scans the words already
// received. For example, with words [waiting, scanning, scanstop], from 1 and "scanning", the
// result is 1.
long long PassTimer::WaitForWord(const std::string& word, size_t from, DWORD timeoutMs) const {
  std::unique_lock<std::mutex> lock(wordsMutex_);
  long long found = -1;
  wordArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    for (size_t i = from; i < words_.size(); ++i)
      if (words_[i].word == word) {
        found = static_cast<long long>(i);
        return true;
      }
    return false;
  });
  return found;
}

void PassTimer::OnWord(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> lock(wordsMutex_);
  onWord_ = std::move(hook);
}

void PassTimer::Run(HANDLE ready) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "BenchScanner";
  RegisterClassA(&wc);
  window_ = CreateWindowExA(0, wc.lpszClassName, "Tarvisk", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                            wc.hInstance, nullptr);
  // The pointer is stored before SetEvent, so no message that arrives after the constructor
  // returns finds a null timer.
  SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetEvent(ready);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  DestroyWindow(window_);
}

double BareLookups(const std::vector<std::string>& paths) {
  const double start = Now();
  WIN32_FIND_DATAA found;
  for (const std::string& path : paths) {
    HANDLE find = FindFirstFileA(path.c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
  }
  return Now() - start;
}

// One ReadFile reads at most count bytes; a path that cannot be opened is skipped, though its
// failed open stays in the time.
double BareHeadReads(const std::vector<std::string>& paths, size_t count) {
  std::vector<char> buffer(count);
  const double start = Now();
  for (const std::string& path : paths) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    DWORD read = 0;
    ReadFile(file, buffer.data(), static_cast<DWORD>(count), &read, nullptr);
    CloseHandle(file);
  }
  return Now() - start;
}

double BareDigestReads(const std::vector<std::string>& paths, unsigned long long& bytes) {
  bytes = 0;
  std::vector<char> buffer(1 << 20);
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  // When the SHA-256 provider cannot be opened, the result is 0 seconds with bytes 0.
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return 0;
  UCHAR digest[32];
  HANDLE thread = GetCurrentThread();
  const int priority = GetThreadPriority(thread);
  // When background mode is refused, the lowest priority is used instead, and the restore below
  // undoes whichever was set: it ends background mode or returns to the saved priority.
  const bool backgroundMode = SetThreadPriority(thread, THREAD_MODE_BACKGROUND_BEGIN) != 0;
  if (!backgroundMode) SetThreadPriority(thread, THREAD_PRIORITY_LOWEST);
  const double start = Now();
  for (const std::string& path : paths) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
      DWORD read = 0;
      // The loop ends at a read error or at a read of 0 bytes, which is end of file.
      while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) && read > 0) {
        BCryptHashData(hash, reinterpret_cast<PUCHAR>(buffer.data()), read, 0);
        bytes += read;
      }
      BCryptFinishHash(hash, digest, sizeof digest, 0);
      BCryptDestroyHash(hash);
    }
    CloseHandle(file);
  }
  // The time is taken before the priority is restored, so the restore is not measured.
  const double seconds = Now() - start;
  SetThreadPriority(thread, backgroundMode ? THREAD_MODE_BACKGROUND_END : priority);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return seconds;
}

namespace {

// dir must end in "\" because "*" and entry names are appended to it directly. Every directory
// whose name begins with "." is skipped, which includes "." and "..".
void WalkFolder(const std::string& dir, size_t& files) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileExA((dir + "*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (entry.cFileName[0] != '.') WalkFolder(dir + entry.cFileName + "\\", files);
    } else {
      ++files;
    }
  } while (FindNextFileA(find, &entry));
  FindClose(find);
}

}  // namespace

double BareWalk(const std::string& dir, size_t& files) {
  files = 0;
  const double start = Now();
  WalkFolder(dir, files);
  return Now() - start;
}

double BareRead(const std::string& path, long long& bytes) {
  const double start = Now();
  // A result of -1 marks a file that could not be opened, which is distinct from an empty file
  // (0).
  bytes = -1;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Now() - start;
  std::vector<char> buffer(1 << 20);
  bytes = 0;
  DWORD read = 0;
  while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) && read > 0) bytes += read;
  CloseHandle(file);
  return Now() - start;
}

std::string HeadedFileBytes(int i) {
  std::string bytes = "MZ" + std::to_string(i) + ";";
  // For example, i = 7 gives "MZ7;", and then k runs from 4 to 299, adding 'A' + (7 + 4) % 26 =
  // 'L' first, for 300 bytes in all.
  for (size_t k = bytes.size(); k < 300; ++k) bytes += static_cast<char>('A' + (i + k) % 26);
  return bytes;
}

std::vector<BaselineFile> MakeRecordedFiles(const std::string& folder, int files, int perFolder, bool withHeads) {
  CreateDirectoryA(folder.c_str(), nullptr);
  std::vector<BaselineFile> recorded;
  std::printf("creating %d files, %d a folder...\n", files, perFolder);
  for (int i = 0; i < files; ++i) {
    // With perFolder 100, i = 250 goes to d2\f250.exe. A sub-folder is made only when i %
    // perFolder == 0, so files have to be made in order from 0.
    const std::string sub = folder + "\\d" + std::to_string(i / perFolder);
    if (i % perFolder == 0) CreateDirectoryA(sub.c_str(), nullptr);
    const std::string path = sub + "\\f" + std::to_string(i) + ".exe";
    const std::string bytes = withHeads ? HeadedFileBytes(i) : std::string("0123456789");
    WriteFileBytes(path, bytes);
    recorded.push_back({path, static_cast<long long>(bytes.size()), withHeads ? bytes.substr(0, 256) : ""});
  }
  return recorded;
}

std::vector<std::string> MakeRecordedTree(const MonitorRun& run, int files, int perFolder, bool withHeads) {
  const std::string tree = run.PathOf("tree");
  const std::vector<BaselineFile> recorded = MakeRecordedFiles(tree, files, perFolder, withHeads);
  // The database lists the tree, then ".exe;" as the watched extension, then every recorded file.
  run.WriteFile("FileBase.dts", FormatFileBase(nullptr, tree + ";", ".exe;", "01.01.2026", recorded));
  std::vector<std::string> paths;
  paths.reserve(recorded.size());
  for (const BaselineFile& file : recorded) paths.push_back(file.path);
  return paths;
}

namespace {

// Linux counts CPU time in USER_HZ ticks, 100 a second on every platform Wine runs on.
constexpr double kLinuxTicksPerSecond = 100.0;

std::string ReadSmallFile(const std::string& path) {
  // The wide share flags let it read a file that another process holds open; any failure gives "",
  // which matches no program.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  CloseHandle(file);
  return text;
}

bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                                                b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}

// Whether the Linux process of this /proc folder runs the program.
bool RunsProgram(const std::string& procFolder, const std::string& exeName) {
  const std::string commandLine = ReadSmallFile(procFolder + "cmdline");
  // cmdline separates arguments with NUL, and the first argument is trimmed after its last "\" or
  // "/". For example, "C:\x\Q.exe", then NUL, then "arg" yields "Q.exe".
  const std::string first = commandLine.substr(0, commandLine.find('\0'));
  const size_t slash = first.find_last_of("\\/");
  return SameNoCase(slash == std::string::npos ? first : first.substr(slash + 1), exeName);
}

}  // namespace

size_t LinuxPeakResidentKiB(const std::string& exeName) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA("Z:\\proc\\*", &entry);
  if (find == INVALID_HANDLE_VALUE) return 0;
  size_t most = 0;
  do {
    const std::string name = entry.cFileName;
    // Only entries named entirely with digits are processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string folder = "Z:\\proc\\" + name + "\\";
    if (!RunsProgram(folder, exeName)) continue;
    const std::string status = ReadSmallFile(folder + "status");
    const size_t at = status.find("VmHWM:");
    // strtoul skips the spaces after "VmHWM:" and stops at " kB". The result is the largest value
    // of any one process, not a sum.
    if (at != std::string::npos) most = std::max<size_t>(most, std::strtoul(status.c_str() + at + 6, nullptr, 10));
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return most;
}

LinuxCpuTally::LinuxCpuTally(std::string exeName) : exeName_(std::move(exeName)) {}

void LinuxCpuTally::Sample() {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA("Z:\\proc\\*", &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  // Each entry holds ((pid, start time), ticks). Readings are gathered without the lock and merged
  // under mutex_ afterwards, so Seconds and Processes are not held up while /proc is read.
  std::vector<std::pair<std::pair<unsigned long, unsigned long long>, unsigned long long>> seen;
  do {
    const std::string name = entry.cFileName;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string folder = "Z:\\proc\\" + name + "\\";
    if (!RunsProgram(folder, exeName_)) continue;
    // "pid (comm) state ppid ...": fields from the state on, after the last ")".
    const std::string stat = ReadSmallFile(folder + "stat");
    // The last ")" is used because the command name inside the parentheses may itself contain
    // spaces or parentheses.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::vector<unsigned long long> fields;  // fields[0] is field 3 (the state's place)
    const char* at = stat.c_str() + close + 1;
    // Fields 3 to 22 are read, and field 3, the state letter, is stored as 0. fields[11] is utime,
    // fields[12] is stime and fields[19] is the start time.
    for (int field = 3; field <= 22 && *at; ++field) {
      while (*at == ' ') ++at;
      char* end = nullptr;
      fields.push_back(field == 3 ? 0 : std::strtoull(at, &end, 10));
      while (*at && *at != ' ') ++at;
    }
    if (fields.size() < 20) continue;
    const unsigned long long cpu = fields[14 - 3] + fields[15 - 3];  // utime + stime
    const unsigned long long started = fields[22 - 3];
    // The key includes the start time, so a pid that Linux reuses counts as a different process.
    seen.push_back({{std::strtoul(name.c_str(), nullptr, 10), started}, cpu});
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [process, cpu] : seen) {
    // The readings only grow, so the largest is kept, and a process that has ended keeps its last
    // reading.
    unsigned long long& most = ticks_[process];
    if (cpu > most) most = cpu;
  }
}

double LinuxCpuTally::Seconds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  unsigned long long sum = 0;
  for (const auto& entry : ticks_) sum += entry.second;
  // Ticks are converted at 100 a second; for example, 250 ticks is 2.5 s.
  return static_cast<double>(sum) / kLinuxTicksPerSecond;
}

size_t LinuxCpuTally::Processes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ticks_.size();
}

PeriodicSampler::PeriodicSampler(LinuxCpuTally& tally, DWORD intervalMs)
    : tally_(tally), stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  // Sample runs once at once and then after every interval. Setting stop_ makes the wait return
  // WAIT_OBJECT_0, which ends the loop.
  thread_ = std::thread([this, intervalMs] {
    do tally_.Sample();
    while (WaitForSingleObject(stop_, intervalMs) == WAIT_TIMEOUT);
  });
}

PeriodicSampler::~PeriodicSampler() {
  SetEvent(stop_);
  thread_.join();
  // The final Sample runs after join, so it cannot overlap the thread's Sample, and it counts time
  // up to the sampler's end.
  tally_.Sample();
  CloseHandle(stop_);
}
