// A replace of a data file cut short between setting the old file aside
// ("~") and moving the new one in: the next start puts the old file back
// under its name before it is read, and the pass goes on as usual.
#include <gtest/gtest.h>

#include "monitor_harness.h"
#include "process_utils.h"
#include "ui_driver.h"

namespace {

using Words = std::vector<std::string>;

class MonitorReplaceCutShortTest : public testing::Test {
 protected:
  void SetUp() override {
    ClearMonitorSettings();
    SetMonitorSetting("FirstTime", 1);
    watched_ = run_.Folder() + "w";
    ASSERT_TRUE(CreateDirectoryA(watched_.c_str(), nullptr));
    known_ = watched_ + "\\known.exe";
    fresh_ = watched_ + "\\fresh.exe";
    ASSERT_TRUE(WriteFileBytes(known_, std::string(10, 'k')));
    ASSERT_TRUE(WriteFileBytes(fresh_, std::string(5, 'f')));
    database_ = FileSectionText(watched_ + ";", ".exe;", {{known_, 10}});
  }
  void TearDown() override { ClearMonitorSettings(); }

  // The file ignore list that keeps fresh.exe out of the new-files alert.
  std::string IgnoreFresh() const { return "1\r\n" + fresh_ + "\r\n" + fresh_ + ";\r\n\r\n5\r\n0\r\n1\r\n0\r\n"; }

  MonitorRun run_;
  std::string watched_, known_, fresh_, database_;
};

// Only the set-aside database and ignore list are there: both are put back,
// the pass reads them (fresh.exe is ignored: no alert) and ends quietly.
TEST_F(MonitorReplaceCutShortTest, FilesLeftOnlyAsideArePutBackAndThePassGoesOn) {
  run_.WriteFile("FileBase.dts~", database_);
  run_.WriteFile("FileIgnoreL.fil~", IgnoreFresh());
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.Start());
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "scanstop", "closed"}));
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), database_);
  EXPECT_EQ(run_.ReadFile("FileIgnoreL.fil"), IgnoreFresh());
  EXPECT_FALSE(FileExists(run_.PathOf("FileBase.dts~")));
  EXPECT_FALSE(FileExists(run_.PathOf("FileIgnoreL.fil~")));
}

// Beside a present database the set-aside file is no one's to touch: it
// stays, and the database in force is the present one.
TEST_F(MonitorReplaceCutShortTest, ASetAsideFileBesideThePresentOneStays) {
  const std::string other = FileSectionText(watched_ + ";", ".exe;", {{known_, 10}, {fresh_, 5}});
  run_.WriteFile("FileBase.dts", other);
  run_.WriteFile("FileBase.dts~", database_);
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.Start());
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "scanstop", "closed"})) << "fresh.exe is recorded";
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), other);
  EXPECT_EQ(run_.ReadFile("FileBase.dts~"), database_);
}

}  // namespace
