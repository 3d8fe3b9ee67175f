// What the monitor's benchmarks share: a clock, and the scanner's side of
// the word channel in the benchmark's own process, which notes when
// "scanning" and "scanstop" arrive so a pass can be timed from outside.
#pragma once
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

// Seconds on the performance counter.
double Now();

// The bare baseline of per-file look-ups: one FindFirstFileA per path, in
// seconds.
double BareLookups(const std::vector<std::string>& paths);

class PassTimer {
 public:
  // Holds the scanner's semaphore and shows a hidden window titled "Tarvisk".
  PassTimer();
  ~PassTimer();
  PassTimer(const PassTimer&) = delete;
  PassTimer& operator=(const PassTimer&) = delete;

  bool SawScanStop() const { return scanstop_ != 0; }
  // Seconds from "scanning" to "scanstop" of the last pass.
  double PassSeconds() const { return scanstop_ - scanning_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Run(HANDLE ready);
  HANDLE semaphore_ = nullptr;
  HWND window_ = nullptr;
  std::thread thread_;
  volatile double scanning_ = 0, scanstop_ = 0;
};
