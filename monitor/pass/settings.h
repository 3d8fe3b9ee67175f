// The monitor's settings: values of one key of the current user's registry,
// read at start-up, at every tick and before the new-files alert.
#pragma once
#include <cstdint>
#include <string>

struct MonitorSettings {
  bool active = true;
  bool scanRegistry = false;
  bool informForDeletedValues = true;
  uint32_t scanEvery = 20000;  // milliseconds, at least kShortestScanEvery
  bool warnLargerFilesOnly = false;
  bool warnSmallerFilesOnly = false;
  bool scanRegSubFolders = true;
  bool warnFileNotExistsPhysically = true;
  bool useFileIgnoreList = true;
  bool useRegIgnoreList = true;
  bool detectNewFiles = true;
  bool useFileDeleteList = true;
  bool addNewFilesWithoutWarning = false;
  bool firstTime = false;
  // The scanner is a 64-bit program: the monitor looks at the native
  // registry and System32 instead of a 32-bit program's (scanner_view.h).
  bool scanner64Bit = false;
  // A recorded file of unchanged size has its first bytes compared with the
  // database's copy (head_check.h).
  bool compareFileHeads = true;
  // A recorded file of unchanged size has the SHA-256 digest of its whole
  // content compared with the one kept in HeadCheck.dat, read only when
  // the file changed, after the change check found nothing, and at most
  // contentMegabytesPerPass MiB in one pass.
  bool compareFileContents = true;
  uint32_t contentMegabytesPerPass = 256;
  // Within that budget, files whose digest holds are read again, the one
  // checked longest ago first, so that each is checked at least once in
  // this many days whatever its version says (0: never).
  uint32_t contentRecheckDays = 7;
  // A change that can matter, told by Windows while the monitor waits,
  // brings the pass forward (change_watch.h); ScanEvery stays the latest.
  bool passOnChange = true;
  // Each finding and action is reported to the Application event log.
  bool eventLog = true;
  // The file each record is appended to as a JSON line; empty: none.
  std::u16string findingsLogPath;
  // What the monitor deletes is kept in the quarantine first (quarantine.h),
  // in quarantineFolder (empty: "Quarantine" in the program's folder); the
  // oldest items beyond either limit go when a monitor starts.
  bool quarantine = true;
  std::u16string quarantineFolder;
  uint32_t quarantineDays = 30;         // 0: no age limit
  uint32_t quarantineMegabytes = 2048;
  std::string scannerTitle = "Tarvisk";
};

// The registry values, in the order they are read, and where each goes.
struct SettingValue {
  const char* name;
  bool MonitorSettings::*flag;      // a boolean setting, or
  uint32_t MonitorSettings::*number;  // a numeric setting
};
extern const SettingValue kSettingValues[24];

// The scan timer's shortest interval, in milliseconds. A smaller stored
// "ScanEvery" (seconds typed for milliseconds, or 0) is read as this: the
// monitor would otherwise restart and talk to the scanner without pause.
constexpr uint32_t kShortestScanEvery = 1000;
// What a stored number becomes in its setting.
uint32_t NumberSettingValue(const SettingValue& value, uint32_t stored);

// The two size restrictions cancel out: with both on, files are reported
// whichever way their size changed. Applied after every read.
void ReconcileWarnRestrictions(MonitorSettings& settings);
