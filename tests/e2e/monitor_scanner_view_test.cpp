// The monitor looks through a 32-bit scanner's eyes unless Scanner64Bit is
// set: HKEY_LOCAL_MACHINE\Software in the 32-bit registry view (a 64-bit
// prefix keeps it under Software\Wow6432Node) and System32 paths at
// SysWOW64, while paths are shown and stored in their System32 form. Keys
// and files made here are removed afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include "monitor_fixture.h"
#include "monitor_harness.h"
#include "process_utils.h"
#include "ui_driver.h"

namespace {

using Lines = std::vector<std::string>;
using Words = std::vector<std::string>;

constexpr int kMemo1 = 101;
constexpr int kHklm = 2;
constexpr REGSAM kView32 = KEY_WOW64_32KEY, kView64 = KEY_WOW64_64KEY;
const Words kNoFinding = {"waiting", "scanning", "scanstop", "closed"};

std::string Unique() { return std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount64() % 100000); }

// One key below HKEY_LOCAL_MACHINE\Software\QuellantTest, in both views.
class ViewKeys {
 public:
  ViewKeys() : leaf_("v" + Unique()) {}
  ~ViewKeys() {
    for (REGSAM view : {kView32, kView64}) {
      HKEY parent = nullptr;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kParent, 0, KEY_ALL_ACCESS | view, &parent) == ERROR_SUCCESS) {
        RegDeleteTreeA(parent, leaf_.c_str());
        RegCloseKey(parent);
      }
      RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kParent, view, 0);  // only when empty
    }
  }
  ViewKeys(const ViewKeys&) = delete;
  ViewKeys& operator=(const ViewKeys&) = delete;

  std::string Path() const { return std::string(kParent) + "\\" + leaf_; }

  void Set(REGSAM view, const std::string& name) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, Path().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  bool Has(REGSAM view, const std::string& name) const {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, Path().c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    const bool found = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
  }

 private:
  static constexpr char kParent[] = "Software\\QuellantTest";
  std::string leaf_;
};

std::string WindowsFolder() {
  char buffer[MAX_PATH + 1];
  const UINT length = GetSystemWindowsDirectoryA(buffer, sizeof buffer);
  return std::string(buffer, length);
}

// One folder of this test's own below System32 and the same below
// SysWOW64, each removed with its contents afterwards.
class SystemFolders {
 public:
  SystemFolders() {
    const std::string name = "qv" + Unique();
    system32_ = WindowsFolder() + "\\system32\\" + name;
    sysWow64_ = WindowsFolder() + "\\syswow64\\" + name;
    for (const std::string& folder : {system32_, sysWow64_}) CreateDirectoryA(folder.c_str(), nullptr);
  }
  ~SystemFolders() {
    RemoveTree(system32_);
    RemoveTree(sysWow64_);
  }
  SystemFolders(const SystemFolders&) = delete;
  SystemFolders& operator=(const SystemFolders&) = delete;

  // As the scanner writes them: below System32.
  std::string Path(const std::string& relative) const { return system32_ + "\\" + relative; }
  const std::string& Folder() const { return system32_; }
  std::string Native(const std::string& relative, size_t size) const { return Put(system32_, relative, size); }
  std::string Wow64(const std::string& relative, size_t size) const { return Put(sysWow64_, relative, size); }

 private:
  static std::string Put(const std::string& folder, const std::string& relative, size_t size) {
    const std::string path = folder + "\\" + relative;
    const size_t slash = relative.find('\\');
    if (slash != std::string::npos) CreateDirectoryA((folder + "\\" + relative.substr(0, slash)).c_str(), nullptr);
    EXPECT_TRUE(WriteFileBytes(path, std::string(size, 'x'))) << path;
    return path;
  }

  std::string system32_;
  std::string sysWow64_;
};

std::string RegistrySection(const std::vector<std::string>& recordedNames, const std::string& keyPath) {
  std::string text = "[Registry]\r\nNumberOfRegs=" + std::to_string(recordedNames.size()) + "\r\n";
  for (const std::string& name : recordedNames)
    text += "HKey=" + std::to_string(kHklm) + "\r\nPath=" + keyPath + "\r\nValue=" + name + "\r\n";
  return text;
}

Lines MemoLines(HWND alert) { return SplitCrLf(ControlText(alert, kMemo1)); }

// The finding's lines, after the alert's head and its empty line.
Lines FindingLines(HWND alert) {
  const Lines lines = MemoLines(alert);
  return lines.size() > 3 ? Lines(lines.begin() + 3, lines.end()) : Lines{};
}

class MonitorScannerViewTest : public MonitorPassTest {
 protected:
  // A pass in run_'s folder with these data files; the tick comes after 2 s.
  void StartPass(const std::string& database, const std::string& watchedKeys = "0\r\n") {
    SetMonitorSetting("FirstTime", 1);
    MonitorPassTest::StartPass(database, watchedKeys);
  }
};

std::string WatchedKey(const std::string& path) { return "1\r\n" + std::to_string(kHklm) + "\r\n" + path + "\r\nkey\r\n"; }

TEST_F(MonitorScannerViewTest, RegistryIsSeenInTheScannersViewUnlessItIs64Bit) {
  ViewKeys keys;
  keys.Set(kView32, "only32");
  keys.Set(kView64, "only64");
  ASSERT_FALSE(keys.Has(kView64, "only32")) << "the two views must differ for this test to mean anything";
  ASSERT_FALSE(keys.Has(kView32, "only64"));
  SetMonitorSetting("ScanRegistry", 1);
  SetMonitorSetting("QuelDetectNewFiles", 0);
  const std::string db = RegistrySection({"only32"}, keys.Path()) + FileSectionText("", ".exe;", {});

  // A 32-bit scanner recorded its value and never sees the native one.
  StartPass(db, WatchedKey(keys.Path()));
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), kNoFinding);
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), db);

  // A 64-bit scanner sees the native key: its recorded value is gone, and
  // once that is settled the native value is new.
  SetMonitorSetting("Scanner64Bit", 1);
  StartNextPass();
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(FindingLines(alert), (Lines{"Value has been deleted from registry:", "HKEY_LOCAL_MACHINE", "Path key:",
                                        keys.Path(), "Value name:", "only32"}));
  run_.AnswerAlert(alert, 2);  // "Delete value from database"
  EXPECT_EQ(run_.WaitExit(), 1);

  StartNextPass();
  alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(FindingLines(alert), (Lines{"New registry value was found:", "HKEY_LOCAL_MACHINE", "Path key:",
                                        keys.Path(), "Value name:", "only64", "String value:", "x"}));
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_TRUE(keys.Has(kView32, "only32"));
  EXPECT_TRUE(keys.Has(kView64, "only64"));
}

// The native value of the same name is another program's, and stays.
TEST_F(MonitorScannerViewTest, DeletingANewValueDeletesItInTheScannersView) {
  ViewKeys keys;
  keys.Set(kView32, "Intruder");
  keys.Set(kView64, "Intruder");
  SetMonitorSetting("ScanRegistry", 1);
  SetMonitorSetting("QuelDetectNewFiles", 0);
  StartPass(RegistrySection({}, keys.Path()) + FileSectionText("", ".exe;", {}), WatchedKey(keys.Path()));
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  const Lines finding = FindingLines(alert);
  ASSERT_GE(finding.size(), 6u);
  EXPECT_EQ(finding[5], "Intruder");
  run_.AnswerAlert(alert, 2);  // "Delete new value from registry"
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_FALSE(keys.Has(kView32, "Intruder"));
  EXPECT_TRUE(keys.Has(kView64, "Intruder"));
}

TEST_F(MonitorScannerViewTest, RecordedSystem32FileIsCheckedAndDeletedAtSysWow64) {
  SystemFolders system;
  const std::string recorded = system.Path("a.exe");
  const std::string native = system.Native("a.exe", 100);
  const std::string wow64 = system.Wow64("a.exe", 300);
  const std::string db = FileSectionText("", ".exe;", {{recorded, 100}});

  // A 64-bit scanner's file is the native one, unchanged.
  SetMonitorSetting("Scanner64Bit", 1);
  StartPass(db);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), kNoFinding);

  SetMonitorSetting("Scanner64Bit", 0);
  StartNextPass();
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(FindingLines(alert), (Lines{"File: " + recorded, "Has new size of 300 bytes", "Old size is 100 bytes",
                                        "It may have virus body size of 200 bytes"}));
  run_.AnswerAlert(alert, 4);  // "Delete file psihically"
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_FALSE(FileExists(wow64));
  EXPECT_TRUE(FileExists(native));
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), db);
}

TEST_F(MonitorScannerViewTest, NewFilesOfAWatchedSystem32FolderAreFoundAtSysWow64AndRecordedAsSystem32) {
  SystemFolders system;
  system.Native("native.exe", 5);
  system.Wow64("n.exe", 7);
  system.Wow64("sub\\m.exe", 9);
  const std::string db = FileSectionText(system.Folder() + ";", ".exe;", {});
  const auto listed = [&](int choice) {
    HWND alert = run_.WaitForAlert();
    if (!alert) return Lines{"(no alert)"};
    const Lines lines = MemoLines(alert);
    Lines paths = lines.size() > 4 ? Lines(lines.begin() + 4, lines.end()) : Lines{};
    std::sort(paths.begin(), paths.end());
    run_.AnswerAlert(alert, choice);
    EXPECT_EQ(run_.WaitExit(), 1);
    return paths;
  };

  SetMonitorSetting("Scanner64Bit", 1);
  StartPass(db);
  EXPECT_EQ(listed(0), (Lines{system.Path("native.exe")}));

  SetMonitorSetting("Scanner64Bit", 0);
  StartNextPass();
  EXPECT_EQ(listed(2), (Lines{system.Path("n.exe"), system.Path("sub\\m.exe")}));  // "Add new files to database"
  const std::string stored = run_.ReadFile("FileBase.dts");
  EXPECT_NE(stored.find("\r\nFileName=" + system.Path("n.exe") + "\r\nFileSize=7\r\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("\r\nFileName=" + system.Path("sub\\m.exe") + "\r\nFileSize=9\r\n"), std::string::npos);

  // Now known: the next pass is quiet.
  StartNextPass();
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(LastWords(4), kNoFinding);
}

}  // namespace
