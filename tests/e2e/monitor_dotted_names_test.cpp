// Folders whose names end in "." or " " beside namesakes without: a plain
// path drops that end, so the walk must name their files by paths that
// reach them, and the actions must reach those files and no others.
#include <gtest/gtest.h>

#include <algorithm>

#include "monitor_harness.h"
#include "win/monitor_ids.h"
#include "process_utils.h"
#include "ui_driver.h"

namespace {

using Lines = std::vector<std::string>;

bool ExistsExact(const std::string& path) {
  return GetFileAttributesW(Wide("\\\\?\\" + path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

class MonitorDottedNamesTest : public testing::Test {
 protected:
  void SetUp() override {
    ClearMonitorSettings();
    SetMonitorSetting("FirstTime", 1);
    watched_ = run_.Folder() + "w";
    ASSERT_TRUE(CreateDirectoryA(watched_.c_str(), nullptr));
  }
  void TearDown() override {
    KillProcessByName("Ostrel.exe");
    ClearMonitorSettings();
  }
  MonitorRun run_;
  std::string watched_;
};

// "sub" holds the recorded good.exe, "sub." a planted evil.exe: the alert
// lists evil.exe by a path that reaches it, never good.exe, and "Delete new
// files psihically" deletes the planted file only.
TEST_F(MonitorDottedNamesTest, APlantedFileInAFolderNamedWithATrailingDotIsReportedAndDeletedAlone) {
  const std::string good = watched_ + "\\sub\\good.exe";
  const std::string evil = watched_ + "\\sub.\\evil.exe";
  const std::string blank = watched_ + "\\sub \\blank.exe";
  ASSERT_TRUE(CreateDirectoryA((watched_ + "\\sub").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(Wide("\\\\?\\" + watched_ + "\\sub.").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(Wide("\\\\?\\" + watched_ + "\\sub ").c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(good, "genuine file"));
  ASSERT_TRUE(WriteExact(evil, "planted"));
  ASSERT_TRUE(WriteExact(blank, "blank!"));
  run_.WriteFile("FileBase.dts", FileSectionText(watched_ + ";", ".exe;", {{good, 12}}));
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.Start());
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  const Lines lines = SplitCrLf(ControlText(alert, kMemo1));
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(lines[0], "You have 2 new file-s in your computer.");
  const Lines paths(lines.begin() + 4, lines.end());
  ASSERT_EQ(paths.size(), 2u);
  std::vector<std::string> contents;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(path.find("good.exe"), std::string::npos);
    const std::optional<std::string> content = ReadFileBytes(path);  // the listed path itself
    ASSERT_TRUE(content);
    contents.push_back(*content);
  }
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"blank!", "planted"}));

  run_.AnswerAlert(alert, 3);  // "Delete new files psihically"
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(ReadFileBytes(good), std::optional<std::string>("genuine file"));
  EXPECT_FALSE(ExistsExact(evil));
  EXPECT_FALSE(ExistsExact(blank));
}

}  // namespace
