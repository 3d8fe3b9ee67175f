// A do-nothing program for tests: tests copy it under names of their own and
// start several copies, so process utilities never touch anything else.
#include <windows.h>

#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  // Seconds to live (default 120), so a forgotten copy ends by itself.
  const long seconds = commandLine && *commandLine ? std::strtol(commandLine, nullptr, 10) : 120;
  Sleep(static_cast<DWORD>(seconds > 0 ? seconds : 120) * 1000);
  return 0;
}
