// Files under paths longer than the plain-path limit: the walk reports
// them, the deletion reaches them, and a recorded one is checked like any
// other.
#include <gtest/gtest.h>

#include "monitor_fixture.h"
#include "monitor_harness.h"
#include "win/monitor_ids.h"
#include "ui_driver.h"

namespace {

using Lines = std::vector<std::string>;

bool ExistsExact(const std::string& path) {
  return GetFileAttributesW(Wide("\\\\?\\" + path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

class MonitorLongPathsTest : public MonitorPassTest {
 protected:
  // watched_\ddd...\ddd... (five folders of 60 letters), made through the
  // "\\?\" form so the test does not rely on what it tests.
  std::string DeepFolder() {
    std::string folder = watched_;
    for (int i = 0; i < 5; ++i) {
      folder += "\\" + std::string(60, static_cast<char>('a' + i));
      EXPECT_TRUE(CreateDirectoryW(Wide("\\\\?\\" + folder).c_str(), nullptr)) << folder;
    }
    return folder;
  }
};

TEST_F(MonitorLongPathsTest, APlantedFileUnderAPathOfMoreThan300CharactersIsReportedAndDeleted) {
  const std::string deep = DeepFolder() + "\\deep.exe";
  ASSERT_GT(deep.size(), 300u);
  ASSERT_TRUE(WriteExact(deep, "planted"));
  StartPass(FileSectionText(watched_ + ";", ".exe;", {}));
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  const Lines lines = MemoLines(alert);
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(lines[0], "You have 1 new file-s in your computer.");
  std::string listed;  // the alert splits a long path into lines
  for (size_t i = 4; i < lines.size(); ++i) listed += lines[i];
  EXPECT_EQ(listed, deep);
  run_.AnswerAlert(alert, 3);  // "Delete new files psihically"
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_FALSE(ExistsExact(deep));
}

TEST_F(MonitorLongPathsTest, ARecordedFileUnderALongPathIsFoundGrown) {
  const std::string deep = DeepFolder() + "\\grown.exe";
  ASSERT_TRUE(WriteExact(deep, std::string(300, 'x')));
  StartPass(FileSectionText("", ".exe;", {{deep, 100}}));
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  const Lines lines = MemoLines(alert);
  const std::string fileLine = "File: " + deep;  // split once after 70 characters
  EXPECT_EQ(Lines(lines.begin() + 3, lines.end()),
            (Lines{fileLine.substr(0, 70), fileLine.substr(70), "Has new size of 300 bytes", "Old size is 100 bytes",
                   "It may have virus body size of 200 bytes"}));
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

}  // namespace
