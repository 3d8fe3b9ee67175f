// The monitor's registry check without findings: a watched key with many
// values, every one recorded in the registry section, against a bare wide
// enumeration (RegEnumValueW, the names as the check takes them) of the
// same key, in the same run; the ANSI loop is printed beside it.
// Usage: monitor_registry_bench [values]   (default 10000)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "baseline_format.h"
#include "bench_support.h"
#include "monitor_harness.h"

namespace {

// Every value name of the key, in the registry's order; how many were seen.
double BareEnumeration(const std::string& path, int& seen) {
  const double start = Now();
  HKEY key = nullptr;
  seen = 0;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  static char name[16384];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof name;
    if (RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    ++seen;
  }
  RegCloseKey(key);
  return Now() - start;
}

double BareWideEnumeration(const std::string& path, int& seen) {
  const double start = Now();
  HKEY key = nullptr;
  seen = 0;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  static wchar_t name[16384];
  for (DWORD i = 0;; ++i) {
    DWORD length = 16384;
    if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    ++seen;
  }
  RegCloseKey(key);
  return Now() - start;
}

}  // namespace

int main(int argc, char** argv) {
  const int valueCount = argc > 1 ? std::atoi(argv[1]) : 10000;
  PassTimer scanner;

  const std::string path = "Software\\QuellantBench\\k" + std::to_string(GetCurrentProcessId());
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  std::printf("creating %d values...\n", valueCount);
  std::vector<RegistryName> recorded;
  for (int i = 0; i < valueCount; ++i) {
    const std::string name = "Value" + std::to_string(i);
    const DWORD data = static_cast<DWORD>(i);
    RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    recorded.push_back({1, path, name});
  }
  RegCloseKey(key);

  MonitorRun run("QuellantBench.exe");
  run.WriteFile("FileBase.dts", FormatFileBase(&recorded, "", ".exe;", "01.01.2026", {}));
  run.WriteFile("RegBase.rgk", FormatRegBase({{1, path, "bench"}}));
  ClearMonitorSettings();
  SetMonitorSetting("FirstTime", 1);
  SetMonitorSetting("ScanRegistry", 1);
  SetMonitorSetting("QuelDetectNewFiles", 0);  // the folder walk is measured on its own

  int seen = 0;
  int seenWide = 0;
  BareEnumeration(path, seen);  // warm up like the pass will find it
  const double bare = BareEnumeration(path, seen);
  const double bareWide = BareWideEnumeration(path, seenWide);
  run.Start();
  run.WaitExit(600000);
  const double pass = scanner.PassSeconds();
  const double bareAgain = BareEnumeration(path, seen);
  const double bareWideAgain = BareWideEnumeration(path, seenWide);
  const double baseline = bare < bareAgain ? bare : bareAgain;
  const double wideBaseline = bareWide < bareWideAgain ? bareWide : bareWideAgain;
  if (!scanner.SawScanStop()) std::printf("the pass did not end with scanstop (a finding?)\n");
  std::printf("registry check without findings, %d recorded values under one watched key: %.3f s\n", valueCount, pass);
  std::printf("bare RegEnumValueW loop over the same key (%d values): %.3f s\n", seenWide, wideBaseline);
  std::printf("bare RegEnumValueA loop over the same key (%d values): %.3f s\n", seen, baseline);
  std::printf("ratio check / bare wide loop: %.2f (goal: at most 2)\n", pass / wideBaseline);
  std::printf("ratio check / bare ANSI loop: %.2f\n", pass / baseline);

  ClearMonitorSettings();
  RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str());
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\QuellantBench");
  return 0;
}
