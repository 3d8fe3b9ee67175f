/*
 * Runs a callable on the thread that called InitSynchronize by posting it to a hidden message-only
 * window, blocking until that thread's message pump runs it. Exceptions travel back and are
 * rethrown in the caller.
 */
#include "synchronize.h"

#include <windows.h>

#include <exception>

#include "handles.h"

namespace {

constexpr UINT kRunMessage = WM_APP + 0x51;
HWND g_syncWindow = nullptr;
DWORD g_mainThreadId = 0;

struct SyncCall {
  const std::function<void()>* fn;
  HANDLE done;
  std::exception_ptr error;  // handed back to the waiting thread
};

LRESULT CALLBACK SyncWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunMessage) {
    auto* call = reinterpret_cast<SyncCall*>(lParam);
    // No exception may cross the window procedure: it goes to the waiter.
    try {
      (*call->fn)();
    } catch (...) {
      call->error = std::current_exception();
    }
    SetEvent(call->done);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

bool InitSynchronize() {
  if (g_syncWindow) return true;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = SyncWindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = "SuiteSynchronize";
  if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  g_syncWindow = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  g_mainThreadId = GetCurrentThreadId();
  return g_syncWindow != nullptr;
}

bool Synchronize(const std::function<void()>& fn) {
  if (!g_syncWindow) return false;
  // On the main thread itself the callable runs directly: posting and waiting would block the very
  // thread that must pump the message.
  if (GetCurrentThreadId() == g_mainThreadId) {
    fn();
    return true;
  }
  UniqueHandle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!done) return false;
  // The call record lives on this stack, which holds because this thread waits until the window
  // procedure has signalled done.
  SyncCall call{&fn, done.Get(), nullptr};
  if (!PostMessageA(g_syncWindow, kRunMessage, 0, reinterpret_cast<LPARAM>(&call))) return false;
  WaitForSingleObject(done.Get(), INFINITE);
  if (call.error) std::rethrow_exception(call.error);
  return true;
}
