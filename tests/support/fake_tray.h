// A notification area of the test's own: headless Wine has none, and the
// shell hands every Shell_NotifyIcon call to the window of class
// "Shell_TrayWnd" as WM_COPYDATA. Tests see the icons programs add and
// remove through it.
#pragma once
#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeTray {
 public:
  // Creates the tray window on a thread of its own that answers at once.
  FakeTray();
  ~FakeTray();
  FakeTray(const FakeTray&) = delete;
  FakeTray& operator=(const FakeTray&) = delete;

  // False when another tray window exists or ours could not be made.
  bool Ready() const { return window_ != nullptr; }
  // The calls received, in order, as "add", "modify" or "delete" followed by
  // the owner window and the icon id, e.g. "delete 0x10042 1".
  std::vector<std::string> Calls() const;
  static std::string Call(const char* what, HWND owner, UINT id);

 private:
  static LRESULT CALLBACK TrayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Run(HANDLE ready);

  std::thread thread_;
  HWND window_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};
