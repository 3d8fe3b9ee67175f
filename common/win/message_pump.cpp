/*
 * Every pump routes each message first through the forms registered for dialog keys, then to
 * translation and the window procedure. ProcessMessages drains the queue without blocking and
 * passes WM_QUIT on to the outer loop.
 */
#include "message_pump.h"

#include <vector>

namespace {

std::vector<HWND>& DialogKeyForms() {
  static std::vector<HWND> forms;
  return forms;
}

void Dispatch(MSG& msg) {
  // A form's IsDialogMessage consumes the message; destroyed forms are skipped.
  for (HWND form : DialogKeyForms())
    if (IsWindow(form) && IsDialogMessageA(form, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

}  // namespace

void AddDialogKeyForm(HWND form) { DialogKeyForms().push_back(form); }

bool ProcessMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Reposted so that RunMessageLoop also ends.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    Dispatch(msg);
  }
  return true;
}

bool WaitAndProcessMessages() {
  MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  return ProcessMessages();
}

int RunMessageLoop() {
  MSG msg;
  BOOL got;
  while ((got = GetMessageA(&msg, nullptr, 0, 0)) != 0) {
    if (got == -1) return -1;
    Dispatch(msg);
  }
  return static_cast<int>(msg.wParam);
}
