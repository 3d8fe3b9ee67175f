// What the monitor's benchmarks share: a clock, the bare baselines, the
// scanner's side of the word channel in the benchmark's own process, which
// notes when each word arrives so a pass can be timed from outside, trees of
// recorded files, and the CPU time of the monitor's processes as Linux
// counts it.
#pragma once
#include <windows.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "baseline_format.h"

class MonitorRun;

// Seconds on the performance counter.
double Now();

// Reads "[SCENARIO ...] [--NAME N ...]": each scenario word named sets its
// flag, each "--NAME" takes the number after it; with no scenario named,
// every one is set. False on anything else.
bool ParseBenchArguments(int argc, char** argv, const std::vector<std::pair<std::string, bool*>>& scenarios,
                         const std::vector<std::pair<std::string, int*>>& numbers);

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

// A word the scanner's side received, and when (Now()).
struct WordAt {
  std::string word;
  double at = 0;
};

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

  // Every word received since the timer was made, in order of arrival.
  std::vector<WordAt> Words() const;
  size_t WordCount() const;
  // Waits for a `word` at index `from` or later of Words(); its index, or -1
  // after timeoutMs.
  long long WaitForWord(const std::string& word, size_t from, DWORD timeoutMs) const;
  // Called on the window's thread with each word while its sender waits for
  // the answer (so the sending process still runs). Empty: none.
  void OnWord(std::function<void(const std::string&)> hook);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Run(HANDLE ready);
  HANDLE semaphore_ = nullptr;
  HWND window_ = nullptr;
  std::thread thread_;
  volatile double scanning_ = 0, scanstop_ = 0;
  volatile size_t peakWorkingSet_ = 0;
  mutable std::mutex wordsMutex_;
  mutable std::condition_variable wordArrived_;
  std::vector<WordAt> words_;
  std::function<void(const std::string&)> onWord_;
};

// The bytes of file number i of a tree whose heads are compared: 300 bytes,
// the first 256 differing from file to file.
std::string HeadedFileBytes(int i);

// files recorded files under folder, perFolder to a sub-folder d<k>, each
// named f<i>.exe. The files hold 10 bytes, or with withHeads
// HeadedFileBytes, recorded with their first 256 bytes. In database order.
std::vector<BaselineFile> MakeRecordedFiles(const std::string& folder, int files, int perFolder,
                                            bool withHeads = false);

// Those files under run's "tree" folder, and a FileBase.dts that records
// them all and watches the tree for ".exe" files. Returns the paths in
// database order.
std::vector<std::string> MakeRecordedTree(const MonitorRun& run, int files, int perFolder, bool withHeads = false);

// The CPU time Linux counts for the processes of one program (Wine runs each
// Windows process as a Linux process; it reports another process's CPU time
// far too low to use). Read from /proc through Wine's "Z:" drive: user and
// system time of all threads, in clock ticks of 10 ms. A process is matched
// by the file name of its first command-line argument, which Wine sets to
// the Windows path of the program, compared ignoring case.
class LinuxCpuTally {
 public:
  explicit LinuxCpuTally(std::string exeName);
  // Reads the matching processes now; each keeps the most it was seen at.
  // A process's time after its last reading is not counted: read while it
  // is about to end (for example when its last word arrives) to miss little.
  void Sample();
  // Sum over the processes seen, in seconds.
  double Seconds() const;
  size_t Processes() const;

 private:
  std::string exeName_;
  mutable std::mutex mutex_;
  // (Linux pid, start time) -> clock ticks used.
  std::map<std::pair<unsigned long, unsigned long long>, unsigned long long> ticks_;
};

// The peak resident memory (VmHWM) in KiB of the processes running exeName,
// matched as LinuxCpuTally matches them (Wine's psapi answers 0): the most
// of any one. 0 when none runs.
size_t LinuxPeakResidentKiB(const std::string& exeName);

// Samples a tally every intervalMs on a thread of its own while it lives.
class PeriodicSampler {
 public:
  PeriodicSampler(LinuxCpuTally& tally, DWORD intervalMs);
  ~PeriodicSampler();
  PeriodicSampler(const PeriodicSampler&) = delete;
  PeriodicSampler& operator=(const PeriodicSampler&) = delete;

 private:
  LinuxCpuTally& tally_;
  HANDLE stop_;
  std::thread thread_;
};
