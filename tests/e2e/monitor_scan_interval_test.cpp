// The scan timer's interval as stored in "ScanEvery": values below one
// second (seconds typed for milliseconds, or 0) are read as one second.
// The test is the scanner itself: it holds the semaphore and a window
// titled "Tarvisk" and notes on the performance counter when each word
// arrives (in the handler, while the monitor waits for the answer), so the
// gap between "waiting" (sent before the timer is armed) and "scanning"
// (sent by the pass the timer starts) is the least the interval can be.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "monitor_harness.h"

namespace {

const char kEmptyDatabase[] = "[FilesData]\r\nNumberOfFiles=0\r\nDirs=\r\nExts=\r\nMade=test\r\n";

double Seconds() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

class TimingScanner {
 public:
  TimingScanner() : semaphore_(CreateSemaphoreA(nullptr, 0, 1, "Tarvisk.exe")) {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread(&TimingScanner::Run, this, ready);
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
  }
  ~TimingScanner() {
    PostMessageA(window_, WM_QUIT, 0, 0);
    thread_.join();
    if (semaphore_) CloseHandle(semaphore_);
  }
  TimingScanner(const TimingScanner&) = delete;
  TimingScanner& operator=(const TimingScanner&) = delete;

  bool Ready() const { return semaphore_ && window_; }
  std::vector<std::pair<std::string, double>> Words() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return words_;
  }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TimingScanner*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == WM_COPYDATA && self) {
      const double at = Seconds();
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      const char* data = static_cast<const char*>(cds->lpData);
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->words_.emplace_back(data ? std::string(data, strnlen(data, cds->cbData)) : std::string(), at);
      return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }

  void Run(HANDLE ready) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "IntervalTestScanner";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, wc.lpszClassName, "Tarvisk", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                              wc.hInstance, nullptr);
    if (window_) SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetEvent(ready);
    MSG msg;
    while (window_ && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    if (window_) DestroyWindow(window_);
  }

  HANDLE semaphore_;
  HWND window_ = nullptr;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, double>> words_;
};

class MonitorScanIntervalTest : public testing::Test {
 protected:
  void SetUp() override { ClearMonitorSettings(); }
  void TearDown() override { ClearMonitorSettings(); }
};

// Stored 20 (or 0, which would give no tick at all), the pass still comes,
// and no sooner than one second after the timer was armed.
TEST_F(MonitorScanIntervalTest, IntervalsBelowOneSecondAreReadAsOneSecond) {
  for (const DWORD stored : {20u, 0u}) {
    SCOPED_TRACE(stored);
    ClearMonitorSettings();
    SetMonitorSetting("ScanEvery", stored);
    SetMonitorSetting("QuelDetectNewFiles", 0);
    TimingScanner scanner;
    ASSERT_TRUE(scanner.Ready());
    MonitorRun run;
    run.WriteFile("FileBase.dts", kEmptyDatabase);
    ASSERT_TRUE(run.Start());
    // "Active" is not stored: the pass ends this monitor and starts none.
    EXPECT_EQ(run.WaitExit(30000), 1);
    const auto words = scanner.Words();
    std::vector<std::string> sent;
    for (const auto& [word, at] : words) sent.push_back(word);
    ASSERT_EQ(sent, (std::vector<std::string>{"waiting", "scanning", "scanstop", "closed"}));
    // A one-second timer armed after "waiting" cannot end sooner (a margin
    // for the clocks the timer and the counter keep).
    EXPECT_GE(words[1].second - words[0].second, 0.95);
    EXPECT_TRUE(run.OtherMonitors().empty());
  }
}

}  // namespace
