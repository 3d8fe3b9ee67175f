// What the monitor's benchmarks share: a clock, the bare baselines, and the
// scanner's side of the word channel in the benchmark's own process, which
// notes when "scanning" and "scanstop" arrive so a pass can be timed from
// outside.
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

// The bare baseline of reading heads: each path opened with CreateFileA,
// its first count bytes read with one ReadFile, and closed, in seconds.
double BareHeadReads(const std::vector<std::string>& paths, size_t count);

// The bare baseline of content digests: each path opened with CreateFileA
// (FILE_FLAG_SEQUENTIAL_SCAN), read in blocks of 1 MiB into a BCrypt
// SHA-256 hash, and closed, in seconds. bytes: the bytes read. Run at the
// priority the monitor reads contents at: background mode, or the lowest
// thread priority where the system refuses that (Wine does).
double BareDigestReads(const std::vector<std::string>& paths, unsigned long long& bytes);

// The bare baseline of a directory walk: dir (ending in "\") and its
// sub-folders listed once each with FindFirstFileExA and FindNextFileA, in
// seconds. files: the files met.
double BareWalk(const std::string& dir, size_t& files);

// The bare baseline of reading a file: ReadFile in large chunks, in seconds.
// bytes: the bytes read (-1 when the file cannot be opened).
double BareRead(const std::string& path, long long& bytes);

class PassTimer {
 public:
  // Holds the scanner's semaphore and shows a hidden window titled "Tarvisk".
  PassTimer();
  ~PassTimer();
  PassTimer(const PassTimer&) = delete;
  PassTimer& operator=(const PassTimer&) = delete;

  // Forgets the last pass.
  void Reset();
  bool SawScanStop() const { return scanstop_ != 0; }
  // Seconds from "scanning" to "scanstop" of the last pass.
  double PassSeconds() const { return scanstop_ - scanning_; }
  // The peak working set in bytes of the process that sent the last
  // "scanstop", read while it waited for the answer (Wine reports none for
  // a process that has ended); 0 when unreadable.
  size_t PeakWorkingSetAtScanStop() const { return peakWorkingSet_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Run(HANDLE ready);
  HANDLE semaphore_ = nullptr;
  HWND window_ = nullptr;
  std::thread thread_;
  volatile double scanning_ = 0, scanstop_ = 0;
  volatile size_t peakWorkingSet_ = 0;
};
