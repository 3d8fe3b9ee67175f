// The monitor's start-up, exits, settings, commands and restart, driven
// with the scanner stand-in.
#include <gtest/gtest.h>

#include "monitor_harness.h"
#include "ui_driver.h"

namespace {

using Words = std::vector<std::string>;

const char kEmptyDatabase[] = "[FilesData]\r\nNumberOfFiles=0\r\nDirs=\r\nExts=\r\nMade=test\r\n";

class MonitorShellTest : public testing::Test {
 protected:
  void SetUp() override { ClearMonitorSettings(); }
  void TearDown() override { ClearMonitorSettings(); }

  // A monitor waiting for its tick: scanner up, empty database, long interval.
  void StartWaitingMonitor() {
    run_.WriteFile("FileBase.dts", kEmptyDatabase);
    SetMonitorSetting("ScanEvery", 600000);
    ASSERT_TRUE(run_.StartScanner().Running());
    ASSERT_TRUE(run_.Start());
    ASSERT_TRUE(run_.WaitForWords(1));
    ASSERT_EQ(run_.Words(), Words{"waiting"});
  }

  MonitorRun run_;
};

TEST_F(MonitorShellTest, NoScannerEndsAtOnceWithCodeZero) {
  SetMonitorSetting("FirstTime", 1);
  run_.WriteFile("FileBase.dts", kEmptyDatabase);
  ASSERT_TRUE(run_.StartScanner({"Tarvisk", /*semaphore=*/false}).Running());
  ASSERT_TRUE(run_.Start());
  EXPECT_EQ(run_.WaitExit(), 0);
  EXPECT_EQ(run_.Words(), Words{"closed"});
  EXPECT_EQ(MonitorSetting("FirstTime"), 1) << "no setting is read before the scanner check";
}

TEST_F(MonitorShellTest, MissingDatabaseEndsWithCodeOneAfterReadingSettings) {
  SetMonitorSetting("FirstTime", 1);
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.Start());
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), Words{"closed"});
  EXPECT_EQ(MonitorSetting("FirstTime"), 0);
}

TEST_F(MonitorShellTest, ActiveOffShowsOneAndEndsAfterItIsDismissed) {
  SetMonitorSetting("Active", 0);
  run_.WriteFile("FileBase.dts", kEmptyDatabase);
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.Start());
  HWND box = FindMessageBox("Quellant", run_.Pid(), 20000);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box), "1");
  EXPECT_EQ(run_.Words(), (Words{"waiting", "closed"}));
  EXPECT_TRUE(run_.Running()) << "the box must be answered first";
  AnswerMessageBox(box, IDOK);
  EXPECT_EQ(run_.WaitExit(), 1);
}

TEST_F(MonitorShellTest, SettingOfTheWrongTypeLeavesTheMonitorIdleUntilACommand) {
  SetMonitorSettingText("Active", "yes");
  SetMonitorSetting("FirstTime", 1);
  run_.WriteFile("FileBase.dts", kEmptyDatabase);
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.Start());
  ASSERT_TRUE(WaitUntil([&] { return FindTopWindow("Quellant", run_.Pid(), 0) != nullptr; }));
  Sleep(3000);  // longer than the 2000 ms first tick would take
  EXPECT_TRUE(run_.Running());
  EXPECT_TRUE(run_.Words().empty());
  EXPECT_EQ(MonitorSetting("FirstTime"), 1);
  EXPECT_EQ(run_.Send("terminate"), 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), Words{"closed"});
}

TEST_F(MonitorShellTest, PassWithoutFindingsRestartsWhenActive) {
  SetMonitorSetting("Active", 1);
  SetMonitorSetting("FirstTime", 1);
  run_.WriteFile("FileBase.dts", kEmptyDatabase);
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.Start());
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(MonitorSetting("FirstTime"), 0);
  // The new monitor starts up and waits (FirstTime is off now: 20 s).
  ASSERT_TRUE(run_.WaitForWords(5));
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "scanstop", "closed", "waiting"}));
  const auto others = run_.OtherMonitors();
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(run_.Send("terminate"), 0);
  ASSERT_TRUE(run_.WaitForWords(6));
  EXPECT_EQ(run_.Words().back(), "closed");
  EXPECT_TRUE(WaitUntil([&] { return run_.OtherMonitors().empty(); }));
}

TEST_F(MonitorShellTest, PassDoesNotRestartWhenActiveIsNotStored) {
  SetMonitorSetting("FirstTime", 1);
  run_.WriteFile("FileBase.dts", kEmptyDatabase);
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.Start());
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "scanstop", "closed"}));
  Sleep(1000);
  EXPECT_TRUE(run_.OtherMonitors().empty());
}

TEST_F(MonitorShellTest, DatabaseRemovedBeforeTheTickSendsOnlyClosed) {
  StartWaitingMonitor();
  ASSERT_TRUE(DeleteFileA(run_.PathOf("FileBase.dts").c_str()));
  ASSERT_TRUE(run_.Tick());
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "closed"}));
}

TEST_F(MonitorShellTest, ActiveSwitchedOffBeforeTheTickEndsTheMonitorThere) {
  SetMonitorSetting("Active", 1);
  StartWaitingMonitor();
  SetMonitorSetting("Active", 0);  // read again at the tick
  ASSERT_TRUE(run_.Tick());
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "closed"}));
}

TEST_F(MonitorShellTest, TerminateEndsAWaitingMonitor) {
  StartWaitingMonitor();
  EXPECT_EQ(run_.Send("terminate"), 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "closed"}));
}

TEST_F(MonitorShellTest, MalformedCommandsAreIgnored) {
  StartWaitingMonitor();
  const char* ignored[] = {
      "terminate --dwdata 1",          "Terminate",       "\"terminate \"", "terminate --cbdata 4",
      "terminate --null-data",         "terminate --cbdata 0", "startscan --dwdata 7",
      "scanstopx",
  };
  for (const char* arguments : ignored) EXPECT_EQ(run_.Send(arguments), 0) << arguments;
  EXPECT_EQ(run_.Send(std::string(150, 'a')), 0);
  EXPECT_EQ(run_.Send("terminate" + std::string(140, 'e')), 0);
  Sleep(500);
  EXPECT_TRUE(run_.Running());
  EXPECT_EQ(run_.Words(), Words{"waiting"});
  // A NUL and more bytes after the word: obeyed.
  EXPECT_EQ(run_.Send("terminate --cbdata 40"), 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

TEST_F(MonitorShellTest, StartScanRereadsSettingsAndStartsThePassAtOnce) {
  StartWaitingMonitor();
  SetMonitorSetting("Active", 1);
  SetMonitorSetting("FirstTime", 1);
  EXPECT_EQ(run_.Send("startscan"), 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  const Words words = run_.Words();
  ASSERT_GE(words.size(), 5u);
  EXPECT_EQ(Words(words.begin(), words.begin() + 5), (Words{"waiting", "waiting", "scanning", "scanstop", "closed"}));
  EXPECT_EQ(MonitorSetting("FirstTime"), 0);
}

TEST_F(MonitorShellTest, ScannerTitleSettingNamesTheScannerWindow) {
  SetMonitorSettingText("ScannerTitle", "Other Scanner");
  run_.WriteFile("FileBase.dts", kEmptyDatabase);
  SetMonitorSetting("ScanEvery", 600000);
  ASSERT_TRUE(run_.StartScanner({"Other Scanner", true}).Running());
  ASSERT_TRUE(run_.Start());
  ASSERT_TRUE(run_.WaitForWords(1));
  EXPECT_EQ(run_.Send("terminate"), 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "closed"}));
}

TEST_F(MonitorShellTest, WordsArriveWithTheirLengthPlusOne) {
  StartWaitingMonitor();
  EXPECT_EQ(run_.Scanner()->Lines(), Words{"dwData=0 cbData=8 text=waiting"});
  EXPECT_EQ(run_.Send("terminate"), 0);
  ASSERT_TRUE(run_.WaitForWords(2));
  EXPECT_EQ(run_.Scanner()->Lines()[1], "dwData=0 cbData=7 text=closed");
}

TEST(MonitorNamedQuellant, EndsInsideItsOwnTerminationWalk) {
  ClearMonitorSettings();
  MonitorRun run("Quellant.exe");
  run.WriteFile("FileBase.dts", kEmptyDatabase);
  ASSERT_TRUE(run.StartScanner({"Tarvisk", false}).Running());
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(run.Words(), Words{"closed"});
}

TEST(MonitorNamedQuellant, NewMonitorSurvivesTheEndOfThePass) {
  ClearMonitorSettings();
  SetMonitorSetting("Active", 1);
  SetMonitorSetting("FirstTime", 1);
  MonitorRun run("Quellant.exe");
  run.WriteFile("FileBase.dts", kEmptyDatabase);
  ASSERT_TRUE(run.StartScanner().Running());
  ASSERT_TRUE(run.Start());
  // Killed by its own walk (code 0); the new one was left out of it.
  EXPECT_EQ(run.WaitExit(), 0);
  ASSERT_TRUE(run.WaitForWords(5));
  EXPECT_EQ(run.Words(), (Words{"waiting", "scanning", "scanstop", "closed", "waiting"}));
  EXPECT_EQ(run.OtherMonitors().size(), 1u);
  EXPECT_EQ(run.Send("terminate"), 0);
  EXPECT_TRUE(WaitUntil([&] { return run.OtherMonitors().empty(); }));
  ClearMonitorSettings();
}

}  // namespace
