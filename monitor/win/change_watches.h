// The waiting monitor's watches: Windows tells it of changes to the watched
// keys and folders, and a change that can change a finding brings the pass
// forward (change_watch.h). The main loop blocks on these handles and the
// window's messages; nothing is polled.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "change_watch.h"
#include "watched_keys.h"

class ChangeWatches {
 public:
  ChangeWatches();
  ~ChangeWatches();
  ChangeWatches(const ChangeWatches&) = delete;
  ChangeWatches& operator=(const ChangeWatches&) = delete;

  // Sets up what can be set up; an item that cannot be watched is left to
  // ScanEvery. startTick is GetTickCount64() at the monitor's start.
  void Start(uint64_t startTick, const WatchedKeyList& keys);
  // The handles to wait on, at most MAXIMUM_WAIT_OBJECTS - 1 (one place is
  // the message queue's).
  const std::vector<HANDLE>& Handles() const { return handles_; }
  // The index-th handle was signalled: takes its changes and watches on.
  void Signalled(size_t index);
  // Milliseconds until the pass a change brought is due; INFINITE when no
  // change that counts came; 0 when due.
  DWORD WaitMs() const;
  bool Due() const { return WaitMs() == 0; }
  // The pass starts: the watches stay, and what they are told from now on
  // is left to the next monitor process (LeaveChangesToSuccessor).
  void PassStarted();
  // Before the next monitor starts: when a watch was told of a change that
  // counts since the pass started, a settings value says so; the next
  // start reads and clears it and has its pass as if told at its start.
  void LeaveChangesToSuccessor();
  // Ends the watching.
  void Stop();

 private:
  struct Watch;
  void Changed();
  bool passStarted_ = false;
  bool changedDuringPass_ = false;
  uint64_t startTick_ = 0;
  PassTimingInput timing_;
  std::vector<std::unique_ptr<Watch>> watches_;
  std::vector<HANDLE> handles_;
};
