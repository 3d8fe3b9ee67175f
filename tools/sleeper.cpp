// A do-nothing program for tests: tests copy it under names of their own and
// start several copies, so process utilities never touch anything else.
// When a file "<its name>.starts" exists beside it, each start appends a
// line to it, so tests can count how often a program was started.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

void RecordStart() {
  char path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  const std::string log = std::string(path, n) + ".starts";
  HANDLE file = CreateFileA(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string line = std::to_string(GetCurrentProcessId()) + "\r\n";
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  RecordStart();
  // Seconds to live (default 120), so a forgotten copy ends by itself.
  const long seconds = commandLine && *commandLine ? std::strtol(commandLine, nullptr, 10) : 120;
  Sleep(static_cast<DWORD>(seconds > 0 ? seconds : 120) * 1000);
  return 0;
}
