// What keeps a pass from acting on the wrong thing or going deaf: a
// database another program rewrote before an alert, a "scanstop" that comes
// while a large database is read, "startscan" answered to every "waiting",
// and a delete-list file that cannot be deleted, driven end to end.
#include <gtest/gtest.h>

#include "monitor_harness.h"
#include "process_utils.h"
#include "ui_driver.h"

namespace {

using Words = std::vector<std::string>;

class MonitorPassGuardsTest : public testing::Test {
 protected:
  void SetUp() override {
    ClearMonitorSettings();
    SetMonitorSetting("FirstTime", 1);  // the first tick after 2 s
  }
  void TearDown() override {
    KillProcessByName("Ostrel.exe");
    ClearMonitorSettings();
  }
};

// The scanner writes its database while it takes "palert", the word that
// comes before the deleted-files alert and before new files are added:
// nothing found is acted on, the pass ends as one without findings, and
// the scanner's database stays as it wrote it.
TEST_F(MonitorPassGuardsTest, ADatabaseRewrittenBeforeAnAlertOrAQuietAdditionIsNotActedOn) {
  struct Case {
    const char* name;
    bool byRename;
    bool newFilesQuietly;  // else a missing file, warned of
  } cases[] = {
      {"rewritten in place before the deleted-files alert", false, false},
      {"replaced by rename before the deleted-files alert", true, false},
      {"rewritten in place before new files are added quietly", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearMonitorSettings();
    SetMonitorSetting("FirstTime", 1);
    MonitorRun run;
    const std::string watched = run.Folder() + "w";
    ASSERT_TRUE(CreateDirectoryA(watched.c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(watched + "\\kept.exe", "kept"));
    std::string database;
    if (c.newFilesQuietly) {
      SetMonitorSetting("QuelAddNewFilesWithoutWarning", 1);
      ASSERT_TRUE(WriteFileBytes(watched + "\\new.exe", "new"));
      database = FileSectionText(watched + ";", ".exe;", {{watched + "\\kept.exe", 4}});
    } else {
      SetMonitorSetting("QuelDetectNewFiles", 0);
      database = FileSectionText(watched + ";", ".exe;", {{watched + "\\kept.exe", 4}, {watched + "\\gone.exe", 9}});
    }
    run.WriteFile("FileBase.dts", database);
    const std::string rescanned = FileSectionText(
        watched + ";", ".exe;", {{watched + "\\kept.exe", 4}, {watched + "\\other.exe", 12}, {watched + "\\gone.exe", 9}});
    run.WriteFile("rescanned.dts", rescanned);

    StandInOptions scanner;
    scanner.rewriteWord = "palert";
    scanner.rewriteFile = run.PathOf("FileBase.dts");
    scanner.rewriteSource = run.PathOf("rescanned.dts");
    scanner.rewriteByRename = c.byRename;
    ASSERT_TRUE(run.StartScanner(scanner).Running());
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(run.WaitExit(), 1) << "an alert would wait for an answer";
    EXPECT_EQ(run.Words(), (Words{"waiting", "scanning", "palert", "scanstop", "closed"}));
    EXPECT_EQ(run.ReadFile("FileBase.dts"), rescanned);
  }
}

// A command sent by the scanner the moment it has taken "scanning" reaches
// a pass that is reading a large database: "scanstop" ends the pass and
// "terminate" the monitor there, before the files found missing are looked
// up again and alerted (a command taken only while "palert" is sent, or
// while the alert waits, would leave "palert" in the log).
TEST_F(MonitorPassGuardsTest, CommandsDuringTheRecordedFileCheckAreTakenAtOnce) {
  struct Case {
    const char* command;
    Words words;
  } cases[] = {
      {"scanstop", {"waiting", "scanning", "scanstop", "closed"}},
      {"terminate", {"waiting", "scanning", "closed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ClearMonitorSettings();
    SetMonitorSetting("FirstTime", 1);
    SetMonitorSetting("QuelDetectNewFiles", 0);
    MonitorRun run;
    const std::string folder = run.Folder() + "w";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    std::vector<DatabaseEntry> entries;
    // Missing files in folders of their own: each one is looked up.
    for (int i = 0; i < 40000; ++i) entries.push_back({folder + "\\gone" + std::to_string(i) + "\\x.exe", 1});
    const std::string database = FileSectionText("", ".exe;", entries);
    run.WriteFile("FileBase.dts", database);

    StandInOptions scanner;
    scanner.afterWord = "scanning";
    scanner.afterReply = c.command;
    ASSERT_TRUE(run.StartScanner(scanner).Running());
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(run.WaitExit(60000), 1) << "an alert would wait for an answer";
    EXPECT_EQ(run.Words(), c.words);
    EXPECT_TRUE(run.ReadFile("FileBase.dts") == database);
  }
}

// A scanner that answers every "waiting" with "startscan": start-up runs
// once more for the first, the pass starts, and the one that comes during
// the pass does not run start-up again; the pass ends.
TEST_F(MonitorPassGuardsTest, StartScanAnsweredToEveryWaitingStillLetsThePassEnd) {
  SetMonitorSetting("ScanEvery", 600000);
  MonitorRun run;
  const std::string watched = run.Folder() + "w";
  ASSERT_TRUE(CreateDirectoryA(watched.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(watched + "\\kept.exe", "kept"));
  run.WriteFile("FileBase.dts", FileSectionText(watched + ";", ".exe;", {{watched + "\\kept.exe", 4}}));
  StandInOptions scanner;
  scanner.answerEveryWord = "waiting";
  scanner.answerEveryReply = "startscan";
  ASSERT_TRUE(run.StartScanner(scanner).Running());
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(run.WaitExit(), 1);
  EXPECT_EQ(run.Words(), (Words{"waiting", "waiting", "scanning", "scanstop", "closed"}));
}

// A listed file held open without delete sharing: the first pass tries it
// and starts the locker again; the passes after it, one a second, leave the
// file and the locker alone while the file is as it was.
TEST_F(MonitorPassGuardsTest, AnUndeletableListedFileRestartsTheLockerOnlyOnce) {
  SetMonitorSetting("FirstTime", 0);
  SetMonitorSetting("ScanEvery", 1000);
  MonitorRun run;
  CopyFileA((BinFolder() + "TestSleeper.exe").c_str(), run.PathOf("Ostrel.exe").c_str(), FALSE);
  run.WriteFile("Ostrel.exe.starts", "");
  auto lockerStarts = [&] { return SplitCrLf(run.ReadFile("Ostrel.exe.starts")).size() - 1; };
  const std::string watched = run.Folder() + "w";
  ASSERT_TRUE(CreateDirectoryA(watched.c_str(), nullptr));
  const std::string elsewhere = run.Folder() + "elsewhere";  // not watched: no new file
  ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
  const std::string stuck = elsewhere + "\\stuck.exe";
  ASSERT_TRUE(WriteFileBytes(stuck, "stuck"));
  ASSERT_TRUE(WriteFileBytes(watched + "\\kept.exe", "kept"));
  UniqueFileHandle hold(CreateFileA(stuck.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(hold);
  const std::string deleteList = "1\r\n" + stuck + "\r\n\r\n5\r\n";
  run.WriteFile("FileDeleteL.fil", deleteList);
  run.WriteFile("FileBase.dts", FileSectionText(watched + ";", ".exe;", {{watched + "\\kept.exe", 4}}));
  ASSERT_TRUE(run.StartScanner().Running());

  // Three monitors, one pass each ("Active" is not stored: none restarts).
  for (int pass = 1; pass <= 3; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(run.WaitExit(), 1);
    // The first pass's locker records its start a moment after it began.
    if (pass == 1) EXPECT_TRUE(WaitUntil([&] { return lockerStarts() >= 1; }));
  }
  const Words words = run.Words();
  EXPECT_EQ(std::count(words.begin(), words.end(), "scanstop"), 3);
  EXPECT_EQ(lockerStarts(), 1u);
  EXPECT_TRUE(FileExists(stuck));
  EXPECT_EQ(run.ReadFile("FileDeleteL.fil"), deleteList) << "the entry keeps its place";
}

}  // namespace
