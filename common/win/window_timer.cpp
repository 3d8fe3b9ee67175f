#include "window_timer.h"

void WindowTimer::SetInterval(UINT intervalMs) {
  interval_ = intervalMs;
  Apply();
}

void WindowTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Apply();
}

void WindowTimer::Apply() {
  if (running_) {
    KillTimer(owner_, id_);
    running_ = false;
  }
  if (enabled_ && interval_ > 0 && owner_) running_ = SetTimer(owner_, id_, interval_, nullptr) != 0;
}
