// The waiting monitor's watches: Windows tells it of changes to the watched
// keys and folders, and a change that can change a finding brings the pass
// forward (change_watch.h). However many there are, each told change reaches
// the main thread as a kChangeToldMessage posted to the window: a key's
// through a registered wait, the folders' through one completion port and a
// thread that only posts. The main loop blocks on its messages; nothing is
// polled.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "watch/change_watch.h"
#include "watch/hand_over.h"
#include "handles.h"
#include "store/watched_keys.h"

// The buffers of the folders' own watches, in one allocation committed at
// once: a page becomes resident only when Windows writes a change into it,
// so thousands of idle folders cost no buffer memory.
class ChangeBufferSlab {
 public:
  ChangeBufferSlab() = default;
  ~ChangeBufferSlab();
  ChangeBufferSlab(const ChangeBufferSlab&) = delete;
  ChangeBufferSlab& operator=(const ChangeBufferSlab&) = delete;
  bool Reserve(size_t bytes);
  // A DWORD-aligned slot of bytes (a multiple of 4); null when none is left.
  DWORD* Take(DWORD bytes);
  // Only once no read into it is pending.
  void Release();

 private:
  BYTE* base_ = nullptr;
  size_t size_ = 0;
  size_t used_ = 0;
};

class ChangeWatches {
 public:
  ChangeWatches();
  ~ChangeWatches();
  ChangeWatches(const ChangeWatches&) = delete;
  ChangeWatches& operator=(const ChangeWatches&) = delete;

  // Sets up what can be set up; an item that cannot be watched is left to
  // ScanEvery. Told changes are posted to window. startTick is
  // GetTickCount64() at the monitor's start. The monitor before this one
  // hands its changes on through an event of this process's own
  // (HandOverEventName), watched like the rest; SaySetUp ends its wait.
  // Once until Stop: the start-up a "startscan" runs again keeps them.
  void Start(HWND window, uint64_t startTick, const WatchedKeyList& keys);
  // Tells the monitor before this one that this one watches, or never will
  // (start-up stopped): it stops waiting. Once; later calls do nothing.
  void SaySetUp();
  // A kChangeToldMessage's wParam came: takes that watch's changes and
  // watches on. A number told twice or after Stop is passed over.
  void Told(size_t number);
  // Milliseconds until the pass a change brought is due; INFINITE when no
  // change that counts came; 0 when due.
  DWORD WaitMs() const;
  bool Due() const { return WaitMs() == 0; }
  // A pass that was due could not start: what brought it is dropped, and
  // the monitor waits idle for the next change or its tick.
  void DropDue();
  // The pass starts: the watches stay, and what they are told from now on
  // is left to the next monitor process (LeaveChangesToSuccessor).
  void PassStarted();
  // Once the next monitor (successor, null when none) has set up its
  // watches, or has ended, or after a while: when the pass that ended so
  // may not have seen a change that counts (HandsOnChanges), sets the next
  // one's hand-over event. It has its pass as if told then. So no change
  // falls between the two, and the settings key need not be writable.
  void LeaveChangesToSuccessor(HANDLE successor, PassEnd end);
  // Ends the watching.
  void Stop();

 private:
  struct Watch;
  struct Target;
  size_t Add(std::unique_ptr<Watch> watch);
  bool EnsurePort();
  void AddTarget(Target target, std::vector<std::unique_ptr<Watch>> own);
  bool BeginOwn(Target& target);
  bool OwnKeyGone(const Target& target) const;  // deleted, or renamed away
  bool Place(size_t index, bool reopen);
  enum class PlaceJoin { Joined, NotOpened, NotHeard };
  PlaceJoin JoinPlace(size_t index, const std::string& path);
  void LeavePlace(size_t index);
  void EndPlaceWatch(std::optional<size_t> ended);
  void GuardPlace(size_t number, const std::string& path);
  void TargetsBelow(size_t number, std::vector<size_t>& targets) const;
  bool PlaceTold(Watch& place);
  void Changed();
  void PostFolderCompletions() const;
  HWND window_ = nullptr;
  bool started_ = false;
  bool passStarted_ = false;
  PassChanges changes_;
  UniqueHandle setUp_;  // the event SaySetUp sets
  uint64_t startTick_ = 0;
  PassTimingInput timing_;
  // Numbered by place; a watch that ended stays in its place, inactive.
  std::vector<std::unique_ptr<Watch>> watches_;
  std::vector<Target> targets_;
  SharedPlaces places_;  // the watches on the targets' nearest existing parents
  ChangeBufferSlab buffers_;  // the folders' own watches' buffers
  UniqueHandle port_;  // the folders' completions
  std::thread poster_;
};
