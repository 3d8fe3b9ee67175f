/*
 * Helpers for Ostrel's end-to-end tests: find the Windows folder, try opening a file with set
 * access and sharing, send WM_COPYDATA, and check that a window still answers. RunningOstrel
 * starts Ostrel.exe in its constructor, then waits up to two minutes for its main window.
 */
#include "ostrel_support.h"

#include "ui_driver.h"

namespace {

// The walk covers the whole Windows directory; allow for a slow machine.
constexpr DWORD kWalkTimeoutMs = 120000;

bool CanOpen(const std::string& path, DWORD access, DWORD share) {
  UniqueFileHandle file(CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.Valid();
}

bool CanOpenWide(const std::wstring& path, DWORD access, DWORD share) {
  UniqueFileHandle file(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.Valid();
}

}  // namespace

std::string WindowsFolder() {
  char buffer[MAX_PATH + 1] = {};
  const UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
  // A return of 0 (failure) or of at least the buffer size (too small) leaves the string empty,
  // and then no backslash is added.
  std::string folder(buffer, n < sizeof buffer ? n : 0);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

bool CanOpenForWriting(const std::string& path) {
  // Granting every share lets this probe fail only on access rights or on another open handle that
  // does not share writing.
  return CanOpen(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

bool CanOpenForReading(const std::string& path) { return CanOpen(path, GENERIC_READ, FILE_SHARE_READ); }

bool CanOpenForWriting(const std::wstring& path) {
  return CanOpenWide(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

bool CanOpenForReading(const std::wstring& path) { return CanOpenWide(path, GENERIC_READ, FILE_SHARE_READ); }

void SendCopyData(HWND window, ULONG_PTR dwData, const void* data, DWORD cbData) {
  COPYDATASTRUCT cds{};
  cds.dwData = dwData;
  cds.cbData = cbData;
  cds.lpData = const_cast<void*>(data);
  SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

void SendText(HWND window, const std::string& text, ULONG_PTR dwData) {
  SendCopyData(window, dwData, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

bool StillAnswers(HWND window) {
  DWORD_PTR result = 0;
  // Zero means a timeout after 10 s, a window the system already deems hung, or a failed send.
  return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &result) != 0;
}

RunningOstrel::RunningOstrel() {
  child_ = StartProcess("\"" + BinFolder() + "Ostrel.exe\"");
  if (child_.process) form_ = FindTopWindow("Ostrel112", child_.pid, kWalkTimeoutMs, "TForm1");
}
