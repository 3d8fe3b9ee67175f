#include "tray_icon.h"

#include <cstring>

NOTIFYICONDATAA TrayIcon::Data(UINT flags) const {
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = owner_;
  data.uID = id_;
  data.uFlags = flags;
  data.uCallbackMessage = callbackMessage_;
  data.hIcon = icon_;
  // The shell takes at most 127 characters of hint; longer hints are cut.
  std::strncpy(data.szTip, hint_.c_str(), sizeof data.szTip - 1);
  return data;
}

void TrayIcon::SetHint(const std::string& hint) {
  hint_ = hint;
  if (!shown_) return;
  NOTIFYICONDATAA data = Data(NIF_TIP);
  Shell_NotifyIconA(NIM_MODIFY, &data);
}

bool TrayIcon::SetVisible(bool visible) {
  if (visible == shown_) return true;
  NOTIFYICONDATAA data = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
  if (!Shell_NotifyIconA(visible ? NIM_ADD : NIM_DELETE, &data)) return false;
  shown_ = visible;
  return true;
}
