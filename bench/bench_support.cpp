#include "bench_support.h"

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

LRESULT CALLBACK PassTimer::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* timer = reinterpret_cast<PassTimer*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (message == WM_COPYDATA && timer) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    const std::string word = cds->lpData ? std::string(static_cast<const char*>(cds->lpData),
                                                       strnlen(static_cast<const char*>(cds->lpData), cds->cbData))
                                         : std::string();
    if (word == "scanning") timer->scanning_ = Now();
    if (word == "scanstop") timer->scanstop_ = Now();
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
