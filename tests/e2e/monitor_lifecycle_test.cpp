// The monitor's life beside other programs: commands that arrive while
// start-up runs or while one monitor hands over to the next, its priority
// beside an older copy, a settings key it cannot write, a scanner too busy
// to answer at once, a next monitor that cannot start up, its tray icon at
// the end, and a folder where the database should be.
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_tray.h"
#include "monitor_harness.h"
#include "win/monitor_ids.h"
#include "ui_driver.h"

namespace {

using Words = std::vector<std::string>;

const char kEmptyDatabase[] = "[FilesData]\r\nNumberOfFiles=0\r\nDirs=\r\nExts=\r\nMade=test\r\n";

// A database whose one recorded file is missing: the pass shows the
// deleted-files alert, and "Close" lets it end without further alerts.
std::string DatabaseWithMissingFile(const MonitorRun& run) {
  return FileSectionText("", ".exe;", {{run.PathOf("gone.exe"), 10}});
}

// Sends a command to this monitor's window, as the scanner does, and
// returns once the monitor has handled it.
void SendCommand(HWND form, const std::string& word) {
  COPYDATASTRUCT cds{};
  cds.cbData = static_cast<DWORD>(word.size() + 1);
  cds.lpData = const_cast<char*>(word.c_str());
  SendMessageA(form, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

class MonitorLifecycleTest : public testing::Test {
 protected:
  void SetUp() override { ClearMonitorSettings(); }
  void TearDown() override { ClearMonitorSettings(); }

  MonitorRun run_;
};

// The scanner's "startscan", sent while the monitor waits for "waiting" to
// be delivered, runs after start-up: one pass, and no "1" box (which would
// have been announced by "closed" before the pass). Active is not stored, so
// a tick run inside start-up would have switched it off there.
TEST_F(MonitorLifecycleTest, StartScanAnsweredToWaitingRunsAfterStartUp) {
  SetMonitorSetting("ScanEvery", 600000);
  run_.WriteFile("FileBase.dts", kEmptyDatabase);
  StandInOptions scanner;
  scanner.answerWord = "waiting";
  scanner.answerReply = "startscan";
  ASSERT_TRUE(run_.StartScanner(scanner).Running());
  ASSERT_TRUE(run_.Start());
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "waiting", "scanning", "scanstop", "closed"}));
  EXPECT_TRUE(run_.OtherMonitors().empty());
}

// Two copies of one executable: each sets its own priority class, idle from
// the start and normal at its first alert, and leaves the other's alone.
TEST_F(MonitorLifecycleTest, PriorityClassIsSetOnTheMonitorsOwnProcess) {
  SetMonitorSetting("ScanEvery", 600000);
  MonitorRun older;  // same file name, another folder
  older.WriteFile("FileBase.dts", kEmptyDatabase);
  ASSERT_TRUE(older.StartScanner().Running());
  ASSERT_TRUE(older.Start());
  ASSERT_TRUE(older.WaitForWords(1));
  ASSERT_EQ(GetPriorityClass(older.Process()), static_cast<DWORD>(IDLE_PRIORITY_CLASS));

  run_.WriteFile("FileBase.dts", DatabaseWithMissingFile(run_));
  ASSERT_TRUE(run_.Start());
  ASSERT_TRUE(older.WaitForWords(2));  // the newer one's "waiting"
  EXPECT_EQ(GetPriorityClass(run_.Process()), static_cast<DWORD>(IDLE_PRIORITY_CLASS));

  HWND form = run_.Form();
  ASSERT_NE(form, nullptr);
  SendCommand(form, "startscan");
  ASSERT_TRUE(WaitVisible(form, true, 20000));
  EXPECT_EQ(GetPriorityClass(run_.Process()), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  EXPECT_EQ(GetPriorityClass(older.Process()), static_cast<DWORD>(IDLE_PRIORITY_CLASS));
  run_.AnswerAlert(form, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

// A FirstTime that cannot be written back to false would make every monitor
// scan 2 s after its start; the timer keeps ScanEvery instead.
TEST_F(MonitorLifecycleTest, FirstTimeThatCannotBeClearedLeavesTheIntervalAtScanEvery) {
  SetMonitorSetting("FirstTime", 1);
  SetMonitorSetting("ScanEvery", 600000);
  ReadOnlyMonitorSettings readOnly;
  ASSERT_TRUE(readOnly.Applied());
  run_.WriteFile("FileBase.dts", kEmptyDatabase);
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.Start());
  ASSERT_TRUE(run_.WaitForWords(1));
  // A 2000 ms tick would have started the pass well within this time.
  EXPECT_FALSE(WaitUntil([&] { return run_.Words().size() > 1; }, 5000)) << "the pass started";
  EXPECT_EQ(MonitorSetting("FirstTime"), 1);
  EXPECT_EQ(run_.Send("terminate"), 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "closed"}));
}

// A scanner whose window has not handled messages for more than 5 s counts
// as hung; the monitor's word still waits for it instead of being dropped.
TEST_F(MonitorLifecycleTest, WordToAHungScannerWaitsUntilItAnswers) {
  SetMonitorSetting("ScanEvery", 600000);
  run_.WriteFile("FileBase.dts", kEmptyDatabase);
  StandInOptions scanner;
  scanner.stallWord = "waiting";
  ASSERT_TRUE(run_.StartScanner(scanner).Running());
  ASSERT_TRUE(run_.Start());
  ASSERT_TRUE(run_.WaitForWords(1));
  HWND scannerWindow = run_.Scanner()->Window();
  ASSERT_TRUE(WaitUntil([&] { return IsHungAppWindow(scannerWindow) != FALSE; }, 20000));
  HWND form = run_.Form();
  ASSERT_NE(form, nullptr);
  // A close request ends the monitor with "closed", sent to the hung scanner.
  ASSERT_TRUE(PostMessageA(form, WM_CLOSE, 0, 0));
  EXPECT_EQ(run_.WaitExit(40000), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "closed"}));
}

TEST_F(MonitorLifecycleTest, FolderNamedLikeTheDatabaseEndsStartUp) {
  ASSERT_TRUE(CreateDirectoryA(run_.PathOf("FileBase.dts").c_str(), nullptr));
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.Start());
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), Words{"closed"});
}

TEST_F(MonitorLifecycleTest, DatabaseReplacedByAFolderBeforeTheTickSendsOnlyClosed) {
  SetMonitorSetting("ScanEvery", 600000);
  run_.WriteFile("FileBase.dts", kEmptyDatabase);
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.Start());
  ASSERT_TRUE(run_.WaitForWords(1));
  ASSERT_TRUE(DeleteFileA(run_.PathOf("FileBase.dts").c_str()));
  ASSERT_TRUE(CreateDirectoryA(run_.PathOf("FileBase.dts").c_str(), nullptr));
  ASSERT_TRUE(run_.Tick());
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "closed"}));
}

// A command that comes while a monitor hands over to the next (after its
// "closed", before it ends) reaches a monitor: "terminate" ends both, any
// other command is carried out by the next one. Sent back to the ending
// monitor's window, or by title once its handler returned.
struct HandOverCommandCase {
  const char* name;
  bool byTitle;
  const char* command;
};

class MonitorHandOverCommandTest : public MonitorLifecycleTest,
                                   public testing::WithParamInterface<HandOverCommandCase> {};

TEST_P(MonitorHandOverCommandTest, CommandDuringTheHandOverReachesAMonitor) {
  SetMonitorSetting("Active", 1);
  SetMonitorSetting("FirstTime", 1);
  SetMonitorSetting("ScanEvery", 600000);
  run_.WriteFile("FileBase.dts", kEmptyDatabase);
  StandInOptions scanner;
  if (GetParam().byTitle) {
    scanner.afterWord = "closed";
    scanner.afterReply = GetParam().command;
    scanner.afterByTitle = true;
  } else {
    scanner.answerWord = "closed";
    scanner.answerReply = GetParam().command;
  }
  ASSERT_TRUE(run_.StartScanner(scanner).Running());
  ASSERT_TRUE(run_.Start());
  EXPECT_EQ(run_.WaitExit(), 1);
  if (std::string(GetParam().command) == "terminate") {
    EXPECT_TRUE(WaitUntil([&] { return run_.OtherMonitors().empty(); }, 20000))
        << "the next monitor runs on: " << testing::PrintToString(run_.Words());
  } else {
    // The next monitor's pass, long before its ScanEvery.
    EXPECT_TRUE(WaitUntil(
        [&] {
          const Words words = run_.Words();
          return std::count(words.begin(), words.end(), "scanning") == 2;
        },
        20000))
        << testing::PrintToString(run_.Words());
  }
  run_.EndMonitors();
}

INSTANTIATE_TEST_SUITE_P(Commands, MonitorHandOverCommandTest,
                         testing::Values(HandOverCommandCase{"TerminateToTheEndingWindow", false, "terminate"},
                                         HandOverCommandCase{"TerminateByTitle", true, "terminate"},
                                         HandOverCommandCase{"StartScanToTheEndingWindow", false, "startscan"},
                                         HandOverCommandCase{"StartScanByTitle", true, "startscan"}),
                         [](const testing::TestParamInfo<HandOverCommandCase>& info) { return info.param.name; });

// A next monitor that cannot start up (a setting of the wrong type written
// while the pass ran) says so at once: the ending monitor does not wait for
// its watches, and the next one waits idle.
TEST_F(MonitorLifecycleTest, NextMonitorThatCannotStartUpDoesNotHoldTheEndingOne) {
  SetMonitorSetting("Active", 1);
  SetMonitorSetting("FirstTime", 1);
  SetMonitorSetting("ScanEvery", 600000);
  run_.WriteFile("FileBase.dts", DatabaseWithMissingFile(run_));
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.Start());
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  SetMonitorSettingText("ScanEvery", "600000");
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.OtherMonitors().size(), 1u) << "the next monitor waits idle";
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "palert", "scanstop", "closed"}));
  run_.EndMonitors();
}

// Under its usual name the monitor ends inside its own termination walk, so
// its icon must be gone from the tray before the walk starts.
TEST(MonitorLifecycleNamedQuellant, TrayIconIsRemovedBeforeTheTerminationWalk) {
  ClearMonitorSettings();
  SetMonitorSetting("ScanEvery", 600000);
  FakeTray tray;
  ASSERT_TRUE(tray.Ready());
  MonitorRun run("Quellant.exe");
  run.WriteFile("FileBase.dts", DatabaseWithMissingFile(run));
  ASSERT_TRUE(run.StartScanner().Running());
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.WaitForWords(1));
  ASSERT_TRUE(run.Tick());
  HWND alert = run.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  run.AnswerAlert(alert, 0);
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(run.Words(), (Words{"waiting", "scanning", "palert", "scanstop", "closed"}));
  EXPECT_EQ(tray.Calls(), (Words{FakeTray::Call("add", alert, 1), FakeTray::Call("delete", alert, 1)}));
  ClearMonitorSettings();
}

}  // namespace
