// A window-message timer with an interval and an enabled state, like a
// timer component: ticks arrive as WM_TIMER with the timer's id.
#pragma once
#include <windows.h>

class WindowTimer {
 public:
  WindowTimer(HWND owner, UINT_PTR id, UINT intervalMs) : owner_(owner), id_(id), interval_(intervalMs) {}
  ~WindowTimer() { SetEnabled(false); }
  WindowTimer(const WindowTimer&) = delete;
  WindowTimer& operator=(const WindowTimer&) = delete;

  // Changing the interval of an enabled timer starts counting anew.
  void SetInterval(UINT intervalMs);
  // An interval of 0 gives no ticks even when enabled.
  void SetEnabled(bool enabled);
  UINT Interval() const { return interval_; }
  bool Enabled() const { return enabled_; }
  UINT_PTR Id() const { return id_; }

 private:
  void Apply();
  HWND owner_;
  UINT_PTR id_;
  UINT interval_;
  bool enabled_ = false;
  bool running_ = false;
};
