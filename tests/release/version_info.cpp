// Prints what each program's version resource says, one line per file:
//   NAME FileVersion=... ProductVersion=... Fixed=a.b.c.d OriginalFilename=...
// or "NAME no version resource". For the release test.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Looks up one value of the 040904E4 string table; a failed query or null value gives "?".
std::string Text(const std::string& info, const char* name) {
  char* value = nullptr;
  UINT length = 0;
  const std::string query = std::string("\\StringFileInfo\\040904E4\\") + name;
  if (!VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return "?";
  return std::string(value);
}

std::string Fixed(const std::string& info) {
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed)
    return "?";
  return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
}

}  // namespace

// Every argument is a file; one without a readable resource is printed as such and counted, the
// rest still print, and any count above zero gives exit code 1.
int main(int argc, char** argv) {
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(argv[i], &ignored);
    // Built before the size check; with size 0 it is empty and the next line skips it.
    std::string info(size, '\0');
    if (size == 0 || !GetFileVersionInfoA(argv[i], 0, size, info.data())) {
      std::printf("%s no version resource\n", argv[i]);
      ++failures;
      continue;
    }
    std::printf("%s FileVersion=%s ProductVersion=%s Fixed=%s OriginalFilename=%s\n", argv[i],
                Text(info, "FileVersion").c_str(), Text(info, "ProductVersion").c_str(), Fixed(info).c_str(),
                Text(info, "OriginalFilename").c_str());
  }
  return failures == 0 ? 0 : 1;
}
