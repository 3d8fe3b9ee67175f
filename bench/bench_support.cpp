#include "bench_support.h"

#include <bcrypt.h>

#include <psapi.h>

#include <string>

double Now() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

PassTimer::PassTimer() : semaphore_(CreateSemaphoreA(nullptr, 0, 1, "Tarvisk.exe")) {
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  thread_ = std::thread(&PassTimer::Run, this, ready);
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
}

PassTimer::~PassTimer() {
  PostMessageA(window_, WM_QUIT, 0, 0);
  thread_.join();
  if (semaphore_) CloseHandle(semaphore_);
}

void PassTimer::Reset() {
  scanning_ = 0;
  scanstop_ = 0;
  peakWorkingSet_ = 0;
}

LRESULT CALLBACK PassTimer::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* timer = reinterpret_cast<PassTimer*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (message == WM_COPYDATA && timer) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    const std::string word = cds->lpData ? std::string(static_cast<const char*>(cds->lpData),
                                                       strnlen(static_cast<const char*>(cds->lpData), cds->cbData))
                                         : std::string();
    if (word == "scanning") timer->scanning_ = Now();
    if (word == "scanstop") {
      timer->scanstop_ = Now();
      // The sender waits for this answer, so its process still exists here.
      DWORD pid = 0;
      GetWindowThreadProcessId(reinterpret_cast<HWND>(wParam), &pid);
      HANDLE sender = pid ? OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid) : nullptr;
      PROCESS_MEMORY_COUNTERS memory{};
      if (sender && GetProcessMemoryInfo(sender, &memory, sizeof memory))
        timer->peakWorkingSet_ = memory.PeakWorkingSetSize;
      if (sender) CloseHandle(sender);
    }
    return TRUE;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void PassTimer::Run(HANDLE ready) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "BenchScanner";
  RegisterClassA(&wc);
  window_ = CreateWindowExA(0, wc.lpszClassName, "Tarvisk", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                            wc.hInstance, nullptr);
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
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return 0;
  UCHAR digest[32];
  HANDLE thread = GetCurrentThread();
  const int priority = GetThreadPriority(thread);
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
      while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) && read > 0) {
        BCryptHashData(hash, reinterpret_cast<PUCHAR>(buffer.data()), read, 0);
        bytes += read;
      }
      BCryptFinishHash(hash, digest, sizeof digest, 0);
      BCryptDestroyHash(hash);
    }
    CloseHandle(file);
  }
  const double seconds = Now() - start;
  SetThreadPriority(thread, backgroundMode ? THREAD_MODE_BACKGROUND_END : priority);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return seconds;
}

namespace {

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
