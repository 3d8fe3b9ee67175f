// Shows "Quellant.exe /quarantine" with three items for a picture
// (scripts/screenshot): two files, one named outside the code page, and a
// registry value, kept as the monitor keeps them; the window is left on
// screen for the given seconds, then closed.
// Usage: QuarantineShotDriver [seconds]   (default 15)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/data_files.h"
#include "monitor_harness.h"
#include "store/quarantine.h"
#include "test_env.h"
#include "ui_driver.h"
#include "win/quarantine_ids.h"

namespace {

// Copies each wchar_t into a char16_t; on Windows both are 16-bit UTF-16 units, so the text is
// unchanged.
std::u16string U16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

// Creates or truncates the file and fills it with size bytes of 'q'; the handle is closed whether
// or not the write succeeded.
bool Plant(const std::wstring& path, size_t size) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const std::string bytes(size, 'q');
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number, so the window would close right after it appears.
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 15;
  ClearMonitorSettings();
  MonitorRun run;
  // A short path to show; the picture's prefix is its own.
  const std::wstring folder = L"C:\\Tools";
  CreateDirectoryW(folder.c_str(), nullptr);
  uint32_t draws = 0x5e1f0;
  // The place gets the data files, a Quarantine folder under the run's folder, a clock, and a
  // counter returning draws+1, draws+2 and so on.
  QuarantinePlace place{SystemDataFiles(), U16(Wide(run.Folder()) + L"Quarantine"),
                        [] {
                          FILETIME now{};
                          GetSystemTimeAsFileTime(&now);
                          // Joins the two 32-bit halves into one 64-bit count of 100-ns ticks
                          // since 1601.
                          return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
                        },
                        [&draws] { return ++draws; }};
  uint64_t room = 1ull << 30;
  const std::wstring names[] = {L"updater.dll", L"\u0422\u0435\u0441\u0442.exe"};
  const size_t sizes[] = {184320, 65536};
  const char* actions[] = {"Delete new files psihically", "Delete file psihically"};
  const char* kinds[] = {"files-new", "file-changed"};
  for (int i = 0; i < 2; ++i) {
    const std::wstring path = folder + L"\\" + names[i];
    if (!Plant(path, sizes[i])) return 1;
    const KeepResult kept = KeepFile(place, U16(L"\\\\?\\" + path), kinds[i], actions[i], room);
    // The driver gives up when no id comes back or when the planted file cannot be deleted.
    if (!kept.id || !DeleteFileW(path.c_str())) return 1;
  }
  QuarantineItem value;
  value.root = "HKEY_CURRENT_USER";
  value.view = 32;
  value.key = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  value.name = u"UpdateHelper";
  value.type = REG_SZ;
  const std::wstring data = L"C:\\Users\\Public\\uhelper.exe /silent";
  // REG_SZ data as raw bytes with the NUL included: 35 characters plus NUL make 36 units, which is
  // 72 bytes.
  value.data.assign(reinterpret_cast<const char*>(data.c_str()), (data.size() + 1) * sizeof(wchar_t));
  value.findingKind = "registry-value-new";
  value.action = "Delete new value from registry";
  if (!KeepValue(place, value)) return 1;

  ChildProcess window = StartProcess("\"" + run.PathOf("QuellantT.exe") + "\" /quarantine");
  const HWND form = FindTopWindow(kQuarantineWindowCaption, window.pid, 30000);
  if (!form || !WaitVisible(form)) return 1;
  std::printf("quarantine shown\n");
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(seconds) * 1000);
  PostMessageW(form, WM_CLOSE, 0, 0);
  WaitExitCode(window.process.Get(), 20000);
  // Succeeds only on an empty folder; both planted files were deleted above.
  RemoveDirectoryW(folder.c_str());
  ClearMonitorSettings();
  return 0;
}
