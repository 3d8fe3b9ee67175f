/*
 * Runs a hidden window of class "Shell_TrayWnd" on a thread of its own so that Shell_NotifyIcon
 * calls, which arrive as WM_COPYDATA, land here and are recorded as text. The constructor starts
 * Run and blocks until the window exists or has failed; TrayProc appends to calls_ under mutex_,
 * and Calls copies that list out on the test's thread. The destructor posts WM_CLOSE, whose
 * handler destroys the window, ends the message loop and lets the thread be joined. When a tray
 * window already exists, no thread starts and Ready stays false.
 */
#include "fake_tray.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "handles.h"

namespace {

constexpr char kTrayClass[] = "Shell_TrayWnd";

// Wine's message starts with the owner window (32 bits) and the icon id;
// dwData is the NIM_ command.
const char* CommandName(ULONG_PTR command) {
  // Any dwData other than these three commands is recorded as "other".
  switch (command) {
    case NIM_ADD: return "add";
    case NIM_MODIFY: return "modify";
    case NIM_DELETE: return "delete";
  }
  return "other";
}

}  // namespace

FakeTray::FakeTray() {
  if (FindWindowA(kTrayClass, nullptr)) return;
  // A manual-reset event that Run sets whether or not its window was made, so the wait below
  // returns in both cases.
  UniqueHandle ready(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!ready) return;
  thread_ = std::thread(&FakeTray::Run, this, ready.Get());
  WaitForSingleObject(ready.Get(), INFINITE);
}

FakeTray::~FakeTray() {
  // Posted rather than destroyed here because the window belongs to the tray thread; WM_CLOSE
  // there leads to WM_DESTROY and the quit message.
  if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> FakeTray::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::string FakeTray::Call(const char* what, HWND owner, UINT id) {
  char text[64];
  // The owner is printed in hex, so owner 0x10042 deleting icon 1 gives "delete 0x10042 1".
  std::snprintf(text, sizeof text, "%s 0x%llx %u", what,
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(owner)), id);
  return text;
}

LRESULT CALLBACK FakeTray::TrayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Run stores this pointer only after the window is created; a message arriving before that finds
  // null, and WM_COPYDATA refuses it.
  auto* tray = reinterpret_cast<FakeTray*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      // At least 8 bytes are needed: 4 for the owner, then 4 for the icon id.
      if (!tray || !cds || !cds->lpData || cds->cbData < 8) return FALSE;
      LONG owner = 0;
      UINT id = 0;
      std::memcpy(&owner, cds->lpData, sizeof owner);
      std::memcpy(&id, static_cast<const char*>(cds->lpData) + 4, sizeof id);
      std::lock_guard<std::mutex> lock(tray->mutex_);
      // The 32-bit owner is sign-extended back to a handle so it prints as the program's own
      // handle value.
      tray->calls_.push_back(Call(CommandName(cds->dwData), reinterpret_cast<HWND>(static_cast<LONG_PTR>(owner)), id));
      return TRUE;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void FakeTray::Run(HANDLE ready) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = TrayProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kTrayClass;
  RegisterClassA(&wc);  // may exist from an earlier tray of this process
  HWND window = CreateWindowExA(0, kTrayClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  if (window) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  window_ = window;
  // window_ is set before the event, so the constructor returns with it settled either way.
  SetEvent(ready);
  if (!window) return;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  // Unregistering after the loop lets a later FakeTray in this process register the class again.
  UnregisterClassA(kTrayClass, wc.hInstance);
}
