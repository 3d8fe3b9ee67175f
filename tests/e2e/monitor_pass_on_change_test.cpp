// The pass a change brings forward: with ScanEvery at ten minutes, a change
// Windows tells the waiting monitor of and that can change a finding is
// reported within seconds; other changes, and any change with the setting
// at 0, leave the pass to ScanEvery (here the test's own tick).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <optional>

#include "monitor_fixture.h"
#include "monitor_harness.h"
#include "registry_branch.h"
#include "test_env.h"
#include "ui_driver.h"

namespace {

using Words = std::vector<std::string>;

constexpr int kHkcu = 1;
// Longer than the longest a counted change waits (5 s) with margin; waited
// only where no pass must come, so a slow machine cannot fail the test.
constexpr unsigned kNoPassWaitMs = 8000;

class MonitorPassOnChangeTest : public MonitorPassTest {
 protected:
  void SetUp() override {
    MonitorPassTest::SetUp();
    SetMonitorSetting("FirstTime", 0);
    SetMonitorSetting("ScanEvery", 600000);
  }
  std::string FilesSection() const { return FileSectionText(watched_ + ";", ".exe;", {}); }
  std::string RegistryAndFiles() const { return "[Registry]\r\nNumberOfRegs=0\r\n" + FilesSection(); }
  std::string WatchedKey() const { return "1\r\n" + std::to_string(kHkcu) + "\r\n" + keys_.Path("w") + "\r\nkey\r\n"; }

  // Starts the monitor and waits until it said "waiting" (its watches are set).
  void StartWaiting() {
    ASSERT_NO_FATAL_FAILURE(StartPass(RegistryAndFiles(), WatchedKey()));
    ASSERT_TRUE(run_.WaitForWords(1));
    ASSERT_EQ(run_.Words(), Words{"waiting"});
  }
  // No pass came in the time a counted change would have brought one; then
  // the test's tick starts it, and it finds nothing.
  void ExpectNoPassUntilTick() {
    EXPECT_FALSE(run_.WaitForWords(2, kNoPassWaitMs)) << "a pass came without ScanEvery";
    ASSERT_TRUE(run_.Tick());
    EXPECT_EQ(run_.WaitExit(), 1);
    EXPECT_EQ(LastWords(3), (Words{"scanning", "scanstop", "closed"}));
  }

  RegistryBranch keys_;
};

TEST_F(MonitorPassOnChangeTest, ValueTwoKeysBelowAWatchedKeyIsReportedWithinSeconds) {
  SetMonitorSetting("ScanRegistry", 1);
  ASSERT_TRUE(keys_.Create("w"));
  ASSERT_NO_FATAL_FAILURE(StartWaiting());
  ASSERT_TRUE(keys_.SetString("w\\a\\b", "Tool", "c:\\tool.exe"));
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr) << testing::PrintToString(run_.Words());
  EXPECT_NE(ControlText(alert, kMemo1).find("Tool"), std::string::npos);
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

TEST_F(MonitorPassOnChangeTest, NewExecutableInAWatchedFolderIsReportedWithinSeconds) {
  ASSERT_NO_FATAL_FAILURE(StartWaiting());
  WriteFileBytes(watched_ + "\\new.exe", "MZ");
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_NE(ControlText(alert, kMemo1).find(watched_ + "\\new.exe"), std::string::npos);
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

// More watches than one wait can hold (63 handles): the last key and the
// last folder are heard as the first are.
constexpr int kManyWatches = 70;

TEST_F(MonitorPassOnChangeTest, ValueBelowTheLastOfManyWatchedKeysIsReportedWithinSeconds) {
  SetMonitorSetting("ScanRegistry", 1);
  std::string keys = std::to_string(kManyWatches) + "\r\n";
  for (int i = 0; i < kManyWatches; ++i) {
    const std::string sub = "k" + std::to_string(i);
    ASSERT_TRUE(keys_.Create(sub));
    keys += std::to_string(kHkcu) + "\r\n" + keys_.Path(sub) + "\r\nkey\r\n";
  }
  ASSERT_NO_FATAL_FAILURE(StartPass(RegistryAndFiles(), keys));
  ASSERT_TRUE(run_.WaitForWords(1));
  ASSERT_TRUE(keys_.SetString("k" + std::to_string(kManyWatches - 1) + "\\a", "Tool", "c:\\tool.exe"));
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr) << testing::PrintToString(run_.Words());
  EXPECT_NE(ControlText(alert, kMemo1).find("Tool"), std::string::npos);
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

TEST_F(MonitorPassOnChangeTest, NewExecutableInTheLastOfManyWatchedFoldersIsReportedWithinSeconds) {
  std::string folders;
  std::string last;
  for (int i = 0; i < kManyWatches; ++i) {
    last = run_.Folder() + "f" + std::to_string(i);
    ASSERT_TRUE(CreateDirectoryA(last.c_str(), nullptr));
    folders += last + ";";
  }
  ASSERT_NO_FATAL_FAILURE(StartPass(FileSectionText(folders, ".exe;", {})));
  ASSERT_TRUE(run_.WaitForWords(1));
  WriteFileBytes(last + "\\new.exe", "MZ");
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr) << testing::PrintToString(run_.Words());
  EXPECT_NE(ControlText(alert, kMemo1).find(last + "\\new.exe"), std::string::npos);
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

// Files written one after another bring one pass, after the last: it finds
// them all, and nothing is left to the next monitor.
TEST_F(MonitorPassOnChangeTest, BurstOfNewExecutablesBringsOnePass) {
  SetMonitorSetting("Active", 1);  // a next monitor starts
  ASSERT_NO_FATAL_FAILURE(StartWaiting());
  // Past the start-up's earliest pass, so a pass at the first change would
  // come while the burst goes on.
  ASSERT_FALSE(run_.WaitForWords(2, 2500));
  constexpr int kBurst = 200;
  for (int i = 0; i < kBurst; ++i) ASSERT_TRUE(WriteFileBytes(watched_ + "\\new" + std::to_string(i) + ".exe", "MZ"));
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  const std::string listed = ControlText(alert, kMemo1);
  Words missing;
  for (int i = 0; i < kBurst; ++i) {
    const std::string name = watched_ + "\\new" + std::to_string(i) + ".exe";
    if (listed.find(name) == std::string::npos) missing.push_back(name);
  }
  EXPECT_EQ(missing, Words{});
  run_.AnswerAlert(alert, 2);  // added to the database
  EXPECT_EQ(run_.WaitExit(), 1);
  // The next monitor waits, and no pass comes.
  auto count = [this](const std::string& word) {
    const Words words = run_.Words();
    return std::count(words.begin(), words.end(), word);
  };
  ASSERT_TRUE(WaitUntil([&] { return count("waiting") == 2; }, 20000)) << testing::PrintToString(run_.Words());
  EXPECT_FALSE(run_.WaitForWords(run_.Words().size() + 1, kNoPassWaitMs)) << testing::PrintToString(run_.Words());
  EXPECT_EQ(count("scanning"), 1);
  run_.EndMonitors();
}

// A recorded file outside the watched folders: its folder is watched
// without sub-folders, for the recorded names.
TEST_F(MonitorPassOnChangeTest, RecordedFileOutsideTheWatchedFoldersThatGrowsIsReportedWithinSeconds) {
  const std::string folder = run_.Folder() + "r";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string tool = folder + "\\tool.exe";
  ASSERT_TRUE(WriteFileBytes(tool, "MZ"));
  ASSERT_NO_FATAL_FAILURE(StartPass(FileSectionText(watched_ + ";", ".exe;", {{tool, 2}})));
  ASSERT_TRUE(run_.WaitForWords(1));
  ASSERT_TRUE(WriteFileBytes(tool, "MZ and more"));
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr) << testing::PrintToString(run_.Words());
  EXPECT_NE(ControlText(alert, kMemo1).find(tool), std::string::npos);
  run_.EndMonitors();
}

// Another extension, a key that is not watched, the monitor's own files.
TEST_F(MonitorPassOnChangeTest, ChangesThatCannotChangeAFindingBringNoPass) {
  SetMonitorSetting("ScanRegistry", 1);
  SetMonitorSetting("QuelUseFIgnoreList", 0);
  ASSERT_TRUE(keys_.Create("w"));
  ASSERT_NO_FATAL_FAILURE(StartWaiting());
  WriteFileBytes(watched_ + "\\notes.txt", "text");
  ASSERT_TRUE(keys_.SetString("unwatched\\deep", "Tool", "x"));
  run_.WriteFile("FileIgnoreL.fil", "");
  run_.WriteFile("HeadCheck.dat~", "");
  ExpectNoPassUntilTick();
}

// The program folder watched, with the extensions of the monitor's own files:
// rewrites of the lists, the check file and the database's temporary and
// set-aside names still bring no pass.
TEST_F(MonitorPassOnChangeTest, MonitorsOwnFilesInAWatchedProgramFolderBringNoPass) {
  SetMonitorSetting("QuelUseFIgnoreList", 0);
  ASSERT_NO_FATAL_FAILURE(StartPass(FileSectionText(run_.Folder() + ";", ".dts;.fil;.dat;", {})));
  ASSERT_TRUE(run_.WaitForWords(1));
  run_.WriteFile("FileIgnoreL.fil", "");
  run_.WriteFile("FileDeleteL.fil_", "");
  run_.WriteFile("FileBase.dts~", "");
  run_.WriteFile("HeadCheck.dat", "");
  EXPECT_FALSE(run_.WaitForWords(2, kNoPassWaitMs)) << "a pass came without ScanEvery";
  EXPECT_EQ(run_.Words(), Words{"waiting"});
  run_.EndMonitors();
}

// The registry was looked at before the new-files alert opened: a value
// written while it is open is left to the next monitor, which reports it
// within seconds of its start, not at its ScanEvery. Also when the pass was
// the first one (FirstTime), and when the settings key may be read but not
// written.
struct ChangeDuringPassCase {
  const char* name;
  bool firstTime;
  bool readOnlySettings;
};

class MonitorChangeDuringPassTest : public MonitorPassOnChangeTest,
                                    public testing::WithParamInterface<ChangeDuringPassCase> {};

TEST_P(MonitorChangeDuringPassTest, ValueWrittenWhileAPassHoldsItsAlertIsReportedByTheNextMonitor) {
  SetMonitorSetting("Active", 1);
  SetMonitorSetting("ScanRegistry", 1);
  SetMonitorSetting("FirstTime", GetParam().firstTime ? 1 : 0);
  ASSERT_TRUE(keys_.Create("w"));
  std::optional<ReadOnlyMonitorSettings> readOnly;
  if (GetParam().readOnlySettings) {
    readOnly.emplace();
    ASSERT_TRUE(readOnly->Applied());
  }
  if (GetParam().firstTime) {
    WriteFileBytes(watched_ + "\\new.exe", "MZ");  // found by the pass 2 s after the start
    ASSERT_NO_FATAL_FAILURE(StartPass(RegistryAndFiles(), WatchedKey()));
  } else {
    ASSERT_NO_FATAL_FAILURE(StartWaiting());
    WriteFileBytes(watched_ + "\\new.exe", "MZ");
  }
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  ASSERT_TRUE(keys_.SetString("w\\a\\b", "Tool", "c:\\tool.exe"));
  run_.AnswerAlert(alert, 2);  // added to the database: the next pass finds only the value
  EXPECT_EQ(run_.WaitExit(), 1);
  HWND next = run_.WaitForAlert();
  ASSERT_NE(next, nullptr) << testing::PrintToString(run_.Words());
  EXPECT_NE(ControlText(next, kMemo1).find("Tool"), std::string::npos);
  run_.EndMonitors();
}

INSTANTIATE_TEST_SUITE_P(Passes, MonitorChangeDuringPassTest,
                         testing::Values(ChangeDuringPassCase{"Waiting", false, false},
                                         ChangeDuringPassCase{"FirstTime", true, false},
                                         ChangeDuringPassCase{"ReadOnlySettings", false, true}),
                         [](const testing::TestParamInfo<ChangeDuringPassCase>& info) { return info.param.name; });

// A pass brought by a change that ends before its checks went through hands
// the change to the next monitor, which reports it within seconds; the
// "scanstop" and the double-click still end the pass as before (the words
// up to "closed").
enum class CutShort { ScanStopWhileWaiting, TrayDoubleClickWhileWaiting, DatabaseReplacedBeforeTheAlert };

struct CutShortCase {
  const char* name;
  CutShort how;
  Words firstWords;
};

class MonitorPassCutShortTest : public MonitorPassOnChangeTest, public testing::WithParamInterface<CutShortCase> {};

TEST_P(MonitorPassCutShortTest, ChangeThatBroughtThePassIsReportedByTheNextMonitor) {
  SetMonitorSetting("Active", 1);
  const CutShort how = GetParam().how;
  // A recorded file: the file checks that "scanstop" ends have one to look at.
  const std::string recorded = watched_ + "\\old.exe";
  ASSERT_TRUE(WriteFileBytes(recorded, "MZ"));
  const std::string database = FileSectionText(watched_ + ";", ".exe;", {{recorded, 2}});
  if (how == CutShort::DatabaseReplacedBeforeTheAlert) {
    // The same content under a new file: the pass sees another database.
    run_.WriteFile("FileBase.copy", database);
    StandInOptions scanner;
    scanner.rewriteWord = "palert";
    scanner.rewriteFile = run_.PathOf("FileBase.dts");
    scanner.rewriteSource = run_.PathOf("FileBase.copy");
    scanner.rewriteByRename = true;
    ASSERT_TRUE(run_.StartScanner(scanner).Running());
  }
  ASSERT_NO_FATAL_FAILURE(StartPass(database));
  ASSERT_TRUE(run_.WaitForWords(1));
  if (how == CutShort::ScanStopWhileWaiting) {
    ASSERT_EQ(run_.Send("scanstop"), 0);
  }
  if (how == CutShort::TrayDoubleClickWhileWaiting) {
    HWND form = run_.Form();
    ASSERT_NE(form, nullptr);
    SendMessageA(form, kTrayCallbackMessage, 1, WM_LBUTTONDBLCLK);
  }
  WriteFileBytes(watched_ + "\\new.exe", "MZ");
  EXPECT_EQ(run_.WaitExit(), 1);
  const Words& expected = GetParam().firstWords;
  const Words words = run_.Words();
  ASSERT_GE(words.size(), expected.size()) << testing::PrintToString(words);
  EXPECT_EQ(Words(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
  HWND next = run_.WaitForAlert();
  ASSERT_NE(next, nullptr) << testing::PrintToString(run_.Words());
  EXPECT_NE(ControlText(next, kMemo1).find(watched_ + "\\new.exe"), std::string::npos);
  run_.EndMonitors();
}

INSTANTIATE_TEST_SUITE_P(
    Passes, MonitorPassCutShortTest,
    testing::Values(CutShortCase{"ScanStopWhileWaiting", CutShort::ScanStopWhileWaiting,
                                 {"waiting", "scanning", "scanstop", "closed"}},
                    CutShortCase{"TrayDoubleClickWhileWaiting", CutShort::TrayDoubleClickWhileWaiting,
                                 {"waiting", "scanning", "closed"}},
                    CutShortCase{"DatabaseReplacedBeforeTheAlert", CutShort::DatabaseReplacedBeforeTheAlert,
                                 {"waiting", "scanning", "palert", "scanstop", "closed"}}),
    [](const testing::TestParamInfo<CutShortCase>& info) { return info.param.name; });

// A new file brings a pass that the registry check's alert ends before the
// file checks: the next monitor has the file checks within seconds. A
// finding the user leaves standing is shown once more by that pass, whose
// end hands nothing on: no alert every few seconds.
struct RegistryAlertFirstCase {
  const char* name;
  int choice;  // the registry alert's answer: 3 "Add new value to database", 0 none
  bool findingStays;
};

class MonitorPassEndedByRegistryAlertTest : public MonitorPassOnChangeTest,
                                            public testing::WithParamInterface<RegistryAlertFirstCase> {};

TEST_P(MonitorPassEndedByRegistryAlertTest, NewFileThatBroughtThePassIsCheckedByTheNextMonitor) {
  SetMonitorSetting("Active", 1);
  SetMonitorSetting("ScanRegistry", 1);
  ASSERT_TRUE(keys_.SetString("w", "Tool", "c:\\tool.exe"));  // not in the database: a finding
  ASSERT_NO_FATAL_FAILURE(StartWaiting());
  ASSERT_TRUE(WriteFileBytes(watched_ + "\\new.exe", "MZ"));
  HWND registryAlert = run_.WaitForAlert();
  ASSERT_NE(registryAlert, nullptr) << testing::PrintToString(run_.Words());
  ASSERT_NE(ControlText(registryAlert, kMemo1).find("Tool"), std::string::npos);
  run_.AnswerAlert(registryAlert, GetParam().choice);
  EXPECT_EQ(run_.WaitExit(), 1);
  HWND next = run_.WaitForAlert();
  ASSERT_NE(next, nullptr) << testing::PrintToString(run_.Words());
  const std::string listed = ControlText(next, kMemo1);
  if (!GetParam().findingStays) {
    EXPECT_NE(listed.find(watched_ + "\\new.exe"), std::string::npos) << listed;
    run_.EndMonitors();
    return;
  }
  // Standing, the finding comes first again; answered so once more, its
  // pass hands nothing on, and the next monitor waits for ScanEvery.
  ASSERT_NE(listed.find("Tool"), std::string::npos) << listed;
  const size_t before = run_.Words().size();
  run_.AnswerAlert(next, GetParam().choice);
  ASSERT_TRUE(run_.WaitForWords(before + 1));
  const auto waitingAfter = [this, before] {
    const Words words = run_.Words();
    return std::find(words.begin() + static_cast<std::ptrdiff_t>(before), words.end(), "waiting") != words.end();
  };
  for (size_t count = before + 1; !waitingAfter(); ++count) ASSERT_TRUE(run_.WaitForWords(count + 1));
  const size_t waited = run_.Words().size();
  EXPECT_FALSE(run_.WaitForWords(waited + 1, kNoPassWaitMs)) << testing::PrintToString(run_.Words());
  run_.EndMonitors();
}

INSTANTIATE_TEST_SUITE_P(
    Passes, MonitorPassEndedByRegistryAlertTest,
    testing::Values(RegistryAlertFirstCase{"FindingTakenIntoTheDatabase", 3, false},
                    RegistryAlertFirstCase{"FindingLeftStanding", 0, true}),
    [](const testing::TestParamInfo<RegistryAlertFirstCase>& info) { return info.param.name; });

// A new file told while a pass holds its alert is handed on; the next
// monitor's pass, ended by the registry check's alert, hands it on again as
// a folder's change, so the monitor after it has the file checks.
TEST_F(MonitorPassOnChangeTest, FileChangeHandedOnOutlivesAPassTheRegistryAlertEnds) {
  SetMonitorSetting("Active", 1);
  SetMonitorSetting("ScanRegistry", 1);
  ASSERT_TRUE(keys_.Create("w"));
  ASSERT_NO_FATAL_FAILURE(StartWaiting());
  ASSERT_TRUE(WriteFileBytes(watched_ + "\\first.exe", "MZ"));
  HWND firstAlert = run_.WaitForAlert();
  ASSERT_NE(firstAlert, nullptr) << testing::PrintToString(run_.Words());
  ASSERT_TRUE(keys_.SetString("w", "Tool", "c:\\tool.exe"));
  ASSERT_TRUE(WriteFileBytes(watched_ + "\\second.exe", "MZ"));
  run_.AnswerAlert(firstAlert, 2);  // first.exe added to the database
  EXPECT_EQ(run_.WaitExit(), 1);
  HWND registryAlert = run_.WaitForAlert();
  ASSERT_NE(registryAlert, nullptr) << testing::PrintToString(run_.Words());
  ASSERT_NE(ControlText(registryAlert, kMemo1).find("Tool"), std::string::npos);
  run_.AnswerAlert(registryAlert, 3);  // the value into the database: the pass ends there
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(registryAlert) || !IsWindowVisible(registryAlert); }, 20000));
  HWND filesAlert = run_.WaitForAlert();
  ASSERT_NE(filesAlert, nullptr) << testing::PrintToString(run_.Words());
  const std::string listed = ControlText(filesAlert, kMemo1);
  EXPECT_NE(listed.find(watched_ + "\\second.exe"), std::string::npos) << listed;
  EXPECT_EQ(listed.find(watched_ + "\\first.exe"), std::string::npos) << listed;
  run_.EndMonitors();
}

// The handles a process holds, from the system's list of every process's
// handles (Wine keeps no count for one process: GetProcessHandleCount says 0).
std::optional<size_t> HandlesOf(DWORD processId) {
  using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
  const auto query =
      reinterpret_cast<Query>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation"));
  if (!query) return std::nullopt;
  constexpr ULONG kSystemHandleInformation = 16;
  constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
  struct Entry {  // SYSTEM_HANDLE_TABLE_ENTRY_INFO
    USHORT processId;
    USHORT creatorBackTraceIndex;
    UCHAR objectType;
    UCHAR attributes;
    USHORT handle;
    void* object;
    ULONG grantedAccess;
  };
  struct List {
    ULONG count;
    Entry entries[1];
  };
  std::vector<BYTE> buffer(1 << 20);
  for (;;) {
    ULONG needed = 0;
    const LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch && buffer.size() < (size_t{1} << 28)) {
      buffer.resize(std::max<size_t>(buffer.size() * 2, needed));
      continue;
    }
    if (status != 0) return std::nullopt;
    break;
  }
  const auto* list = reinterpret_cast<const List*>(buffer.data());
  size_t held = 0;
  for (ULONG i = 0; i < list->count; ++i) held += list->entries[i].processId == static_cast<USHORT>(processId);
  return held;
}

// A "startscan" runs start-up again before its pass: the watches set up at
// the start hear on, and none is set up a second time (two handles more
// for each watched folder).
TEST_F(MonitorPassOnChangeTest, StartScanWhileWaitingSetsUpNoSecondWatches) {
  constexpr int kFolders = 60;
  std::string folders;
  for (int i = 0; i < kFolders; ++i) {
    const std::string folder = run_.Folder() + "f" + std::to_string(i);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    folders += folder + ";";
  }
  // Found new by the pass: its alert holds the monitor while it is looked at.
  ASSERT_TRUE(WriteFileBytes(run_.Folder() + "f0\\new.exe", "MZ"));
  ASSERT_NO_FATAL_FAILURE(StartPass(FileSectionText(folders, ".exe;", {})));
  ASSERT_TRUE(run_.WaitForWords(1));
  const std::optional<size_t> waitingHandles = HandlesOf(run_.Pid());
  ASSERT_TRUE(waitingHandles);
  ASSERT_GT(*waitingHandles, size_t{2 * kFolders}) << "the handles of the folders' watches are not listed";
  ASSERT_EQ(run_.Send("startscan"), 0);
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr) << testing::PrintToString(run_.Words());
  const std::optional<size_t> passHandles = HandlesOf(run_.Pid());
  ASSERT_TRUE(passHandles);
  EXPECT_LT(*passHandles, *waitingHandles + kFolders) << *waitingHandles << " while waiting";
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

// Sibling watched folders share one watch on their parent, which hears them
// go or be renamed away: each adds its own two (file names and times,
// folder names), not a third, and no buffer of its own beyond theirs.
TEST_F(MonitorPassOnChangeTest, SiblingWatchedFoldersShareTheWatchOnTheirParent) {
  size_t words = 0;
  const auto handlesWaiting = [&](const std::string& prefix, int count) -> std::optional<size_t> {
    std::string folders;
    for (int i = 0; i < count; ++i) {
      const std::string folder = run_.Folder() + prefix + std::to_string(i);
      EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
      folders += folder + ";";
    }
    StartPass(FileSectionText(folders, ".exe;", {}));
    if (!run_.WaitForWords(++words)) return std::nullopt;
    const std::optional<size_t> handles = HandlesOf(run_.Pid());
    run_.EndMonitors();
    return handles;
  };
  const std::optional<size_t> one = handlesWaiting("one", 1);
  const std::optional<size_t> many = handlesWaiting("many", 101);
  ASSERT_TRUE(one && many);
  ASSERT_GT(*many, *one + 150) << "the handles of the folders' watches are not listed";
  EXPECT_LT(*many - *one, 250u) << "100 folders more: " << *one << " handles with one, " << *many << " with 101";
}

// A setting of the wrong type stops the pass a change brought before it
// starts: the monitor then waits idle, nothing due, instead of trying again
// and again; once the setting is mended, the pass waits for its tick.
TEST_F(MonitorPassOnChangeTest, PassThatCannotStartLeavesTheMonitorWaitingIdle) {
  ASSERT_NO_FATAL_FAILURE(StartWaiting());
  SetMonitorSettingText("ScanEvery", "600000");
  WriteFileBytes(watched_ + "\\new.exe", "MZ");
  EXPECT_FALSE(run_.WaitForWords(2, kNoPassWaitMs)) << "a pass started with a setting of the wrong type";
  SetMonitorSetting("ScanEvery", 600000);
  EXPECT_FALSE(run_.WaitForWords(2, kNoPassWaitMs)) << "the failed pass was tried again";
  ASSERT_TRUE(run_.Tick());
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr) << testing::PrintToString(run_.Words());
  EXPECT_NE(ControlText(alert, kMemo1).find(watched_ + "\\new.exe"), std::string::npos);
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

TEST_F(MonitorPassOnChangeTest, SettingAtZeroWaitsForScanEvery) {
  SetMonitorSetting("QuelPassOnChange", 0);
  ASSERT_NO_FATAL_FAILURE(StartWaiting());
  WriteFileBytes(watched_ + "\\new.exe", "MZ");
  EXPECT_FALSE(run_.WaitForWords(2, kNoPassWaitMs)) << "a pass came without ScanEvery";
  ASSERT_TRUE(run_.Tick());
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

}  // namespace

namespace {

// The pass's alert, with the name it must list.
void ExpectAlertListing(MonitorRun& run, const std::string& listed) {
  HWND alert = run.WaitForAlert();
  ASSERT_NE(alert, nullptr) << testing::PrintToString(run.Words());
  EXPECT_NE(ControlText(alert, kMemo1).find(listed), std::string::npos) << ControlText(alert, kMemo1);
  run.EndMonitors();
}

TEST_F(MonitorPassOnChangeTest, NewFileInADriveRootWatchedAsAFolderIsReportedWithinSeconds) {
  // An extension of this test's own: the pass walks the whole drive.
  const std::string extension = ".q" + std::to_string(GetCurrentProcessId());
  const std::string file = "C:\\quellant_root" + extension;
  ASSERT_NO_FATAL_FAILURE(StartPass(FileSectionText("C:\\;", extension + ";", {})));
  ASSERT_TRUE(run_.WaitForWords(1));
  ASSERT_TRUE(WriteFileBytes(file, "MZ"));
  ExpectAlertListing(run_, file);
  DeleteFileA(file.c_str());
}

TEST_F(MonitorPassOnChangeTest, WatchedKeyWithALeadingBackslashIsWatched) {
  SetMonitorSetting("ScanRegistry", 1);
  ASSERT_TRUE(keys_.Create("w"));
  ASSERT_NO_FATAL_FAILURE(
      StartPass(RegistryAndFiles(), "1\r\n" + std::to_string(kHkcu) + "\r\n\\" + keys_.Path("w") + "\r\nkey\r\n"));
  ASSERT_TRUE(run_.WaitForWords(1));
  ASSERT_TRUE(keys_.SetString("w\\a", "Tool", "c:\\tool.exe"));
  ExpectAlertListing(run_, "Tool");
}

// A watched key that is not there yet, or is deleted and made again: its
// nearest existing parent is watched until it is there.
TEST_F(MonitorPassOnChangeTest, WatchedKeyMadeAfterTheStartIsWatched) {
  SetMonitorSetting("ScanRegistry", 1);
  ASSERT_TRUE(keys_.Create(""));
  ASSERT_NO_FATAL_FAILURE(StartWaiting());
  ASSERT_TRUE(keys_.SetString("w\\a", "Evil", "c:\\evil.exe"));
  ExpectAlertListing(run_, "Evil");
}

TEST_F(MonitorPassOnChangeTest, WatchedKeyDeletedAndMadeAgainIsWatched) {
  SetMonitorSetting("ScanRegistry", 1);
  ASSERT_TRUE(keys_.Create("w"));
  ASSERT_NO_FATAL_FAILURE(StartWaiting());
  ASSERT_TRUE(keys_.Delete("w"));
  ASSERT_TRUE(keys_.SetString("w", "Evil", "c:\\evil.exe"));
  ExpectAlertListing(run_, "Evil");
}

TEST_F(MonitorPassOnChangeTest, WatchedKeyRenamedAwayAndMadeAgainIsWatched) {
  SetMonitorSetting("ScanRegistry", 1);
  ASSERT_TRUE(keys_.Create("w"));
  ASSERT_NO_FATAL_FAILURE(StartWaiting());
  ASSERT_TRUE(keys_.Rename("w", "w.old"));
  ASSERT_TRUE(keys_.SetString("w", "Evil", "c:\\evil.exe"));
  ExpectAlertListing(run_, "Evil");
}

TEST_F(MonitorPassOnChangeTest, WatchedFolderMadeAfterTheStartIsWatched) {
  const std::string later = watched_ + "\\later";
  ASSERT_NO_FATAL_FAILURE(StartPass(FileSectionText(later + ";", ".exe;", {})));
  ASSERT_TRUE(run_.WaitForWords(1));
  ASSERT_TRUE(CreateDirectoryA(later.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(later + "\\evil.exe", "MZ"));
  ExpectAlertListing(run_, later + "\\evil.exe");
}

TEST_F(MonitorPassOnChangeTest, WatchedFolderRenamedAwayAndMadeAgainIsWatched) {
  ASSERT_NO_FATAL_FAILURE(StartWaiting());
  ASSERT_TRUE(MoveFileA(watched_.c_str(), (watched_ + ".old").c_str()));
  ASSERT_TRUE(CreateDirectoryA(watched_.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(watched_ + "\\evil.exe", "MZ"));
  ExpectAlertListing(run_, watched_ + "\\evil.exe");
}

// Renamed away above its parent: the path then names another folder, made
// anew, which is watched in its turn.
TEST_F(MonitorPassOnChangeTest, WatchedFolderWhoseGrandParentIsRenamedAwayAndMadeAgainIsWatched) {
  const std::string grandParent = watched_ + "\\g";
  const std::string folder = grandParent + "\\p\\w";
  for (const std::string& each : {grandParent, grandParent + "\\p", folder})
    ASSERT_TRUE(CreateDirectoryA(each.c_str(), nullptr));
  ASSERT_NO_FATAL_FAILURE(StartPass(FileSectionText(folder + ";", ".exe;", {})));
  ASSERT_TRUE(run_.WaitForWords(1));
  ASSERT_TRUE(MoveFileA(grandParent.c_str(), (grandParent + ".old").c_str()));
  for (const std::string& each : {grandParent, grandParent + "\\p", folder})
    ASSERT_TRUE(CreateDirectoryA(each.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(folder + "\\evil.exe", "MZ"));
  ExpectAlertListing(run_, folder + "\\evil.exe");
}

// Names gone with an extension that is not watched: temporary files made
// and deleted, a file renamed from a temporary name.
TEST_F(MonitorPassOnChangeTest, NamesGoneWithoutAWatchedExtensionBringNoPass) {
  ASSERT_NO_FATAL_FAILURE(StartWaiting());
  for (int i = 0; i < 5; ++i) {
    const std::string cache = watched_ + "\\cache" + std::to_string(i) + ".tmp";
    ASSERT_TRUE(WriteFileBytes(cache, "x"));
    ASSERT_TRUE(DeleteFileA(cache.c_str()));
  }
  ASSERT_TRUE(WriteFileBytes(watched_ + "\\notes.txt.tmp", "text"));
  ASSERT_TRUE(MoveFileA((watched_ + "\\notes.txt.tmp").c_str(), (watched_ + "\\notes.txt").c_str()));
  ExpectNoPassUntilTick();
}

// A folder gone may have held watched files: it counts, whatever its name.
TEST_F(MonitorPassOnChangeTest, FolderRemovedFromAWatchedFolderBringsAPass) {
  ASSERT_TRUE(CreateDirectoryA((watched_ + "\\old.tmp").c_str(), nullptr));
  ASSERT_NO_FATAL_FAILURE(StartWaiting());
  ASSERT_TRUE(RemoveDirectoryA((watched_ + "\\old.tmp").c_str()));
  EXPECT_TRUE(run_.WaitForWords(2)) << testing::PrintToString(run_.Words());
  EXPECT_EQ(run_.WaitExit(), 1);
}

TEST_F(MonitorPassOnChangeTest, IgnoredFileWrittenOftenBringsNoPass) {
  const std::string log = watched_ + "\\app.log";
  run_.WriteFile("FileIgnoreL.fil", "1\r\nLogger\r\n" + log + ";\r\n\r\n0\r\n0\r\n0\r\n0\r\n");
  ASSERT_NO_FATAL_FAILURE(StartPass(FileSectionText(watched_ + ";", ".log;", {})));
  ASSERT_TRUE(run_.WaitForWords(1));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(WriteFileBytes(log, std::string(100 * (i + 1), 'x')));
  ExpectNoPassUntilTick();
}

}  // namespace
