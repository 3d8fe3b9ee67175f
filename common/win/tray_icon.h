// A notification-area icon with a hint text. Where the shell has no tray
// (a headless session) the calls fail and the program carries on without it.
#pragma once
#include <windows.h>

#include <shellapi.h>

#include <string>

class TrayIcon {
 public:
  // Mouse events on the icon arrive at owner as callbackMessage with the
  // mouse message in lParam.
  TrayIcon(HWND owner, UINT id, UINT callbackMessage, HICON icon)
      : owner_(owner), id_(id), callbackMessage_(callbackMessage), icon_(icon) {}
  ~TrayIcon() { SetVisible(false); }
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  void SetHint(const std::string& hint);
  // True when the shell now shows (or no longer shows) the icon.
  bool SetVisible(bool visible);
  bool Visible() const { return shown_; }
  const std::string& Hint() const { return hint_; }

  static bool IsDoubleClick(LPARAM lParam) { return LOWORD(lParam) == WM_LBUTTONDBLCLK; }

 private:
  NOTIFYICONDATAA Data(UINT flags) const;
  HWND owner_;
  UINT id_;
  UINT callbackMessage_;
  HICON icon_;
  std::string hint_;
  bool shown_ = false;
};
