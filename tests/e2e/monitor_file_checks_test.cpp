// The recorded-files checks of a pass: changed sizes with their alert and
// actions, deleted files, and the delete list, driven end to end.
#include <gtest/gtest.h>

#include "monitor_fixture.h"
#include "monitor_harness.h"
#include "win/monitor_ids.h"
#include "process_utils.h"
#include "ui_driver.h"

namespace {

using Lines = std::vector<std::string>;
using Words = std::vector<std::string>;

using Entry = DatabaseEntry;

std::string EntryText(const Entry& e) { return DatabaseEntryText(e); }

// Builds a database of the given entries with the .exe extension list. The tests that expect a
// new-files alert pass the watched folder as folders; the others leave it empty, so only the
// recorded entries give findings.
std::string Database(const std::vector<Entry>& entries, const std::string& folders = "") {
  return FileSectionText(folders, ".exe;", entries);
}

Lines SplitLines(const std::string& text) { return SplitCrLf(text); }

// The first two memo lines of every changed-size alert, split at the same place the alert splits
// its text.
const char kHeadPart1[] = "You have some suspicious file-s in your computer that can be infected ";
const char kHeadPart2[] = "with virus, Please scan your disk now with Tarvisk scan tool for details.";

class MonitorFileChecksTest : public MonitorPassTest {
 protected:
  // Writes size bytes of 'x' under the watched folder and returns the path. The 'x' fill is why
  // the update test expects the hex pair 78 throughout the head buffers. The write's result is not
  // checked.
  std::string File(const std::string& name, size_t size) {
    const std::string path = watched_ + "\\" + name;
    WriteFileBytes(path, std::string(size, 'x'));
    return path;
  }

  // A copy of the sleeper as the locker, counting its starts.
  void InstallLocker() {
    // The sleeper copied as Ostrel.exe in the run folder stands in for the locker; the starts file
    // is emptied first so that only the starts of this test are counted.
    CopyFileA((BinFolder() + "TestSleeper.exe").c_str(), run_.PathOf("Ostrel.exe").c_str(), FALSE);
    run_.WriteFile("Ostrel.exe.starts", "");
  }
  // Subtracts one because splitting at CRLF leaves one piece more than there are starts: the empty
  // file counts 0, and one line ending in CRLF counts 1.
  size_t LockerStarts() { return SplitLines(run_.ReadFile("Ostrel.exe.starts")).size() - 1; }

  // Records a non-fatal failure when no alert comes. Callers still ASSERT_NE on the result,
  // because EXPECT alone does not stop the test before the null window is used.
  HWND Alert() {
    HWND alert = run_.WaitForAlert();
    EXPECT_NE(alert, nullptr);
    return alert;
  }

};

TEST_F(MonitorFileChecksTest, LargerFileAlertShowsTheFindingAndClosesWithoutChanges) {
  const std::string a = File("a.exe", 300);
  const std::string db = Database({{a, 100}});
  StartPass(db);
  HWND alert = Alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(MemoLines(alert), (Lines{kHeadPart1, kHeadPart2, "", "File: " + a, "Has new size of 300 bytes",
                                     "Old size is 100 bytes", "It may have virus body size of 200 bytes"}));
  EXPECT_EQ(ComboItems(alert, kCb1),
            (Lines{"Close", "Scan your computer now", "Update file", "Delete suspicious file from database",
                   "Delete file psihically", "Add file to ignore list"}));
  // Index 2, "Update file", is the preselected choice.
  EXPECT_EQ(ComboSelection(alert, kCb1), 2);
  // A "+" on the button goes with a hidden delete-list check box; the check-box test shows that
  // clicking it turns the button to "-" and shows the box.
  EXPECT_EQ(ControlText(alert, kButton2), "+");
  EXPECT_FALSE(IsWindowVisible(Control(alert, kC1)));
  // The size alert comes without a "palert" word, unlike the deleted-files and new-files alerts.
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning"})) << "no palert before this alert";
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "scanstop", "closed"}));
  // Close leaves the database byte for byte as written and creates no delete list.
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), db);
  EXPECT_FALSE(FileExists(run_.PathOf("FileDeleteL.fil")));
}

TEST_F(MonitorFileChecksTest, LongPathLineIsSplitOnceAfterSeventyCharacters) {
  const std::string deep = watched_ + "\\" + std::string(60, 'd');
  CreateDirectoryA(deep.c_str(), nullptr);
  const std::string path = deep + "\\" + std::string(80, 'n') + ".exe";
  WriteFileBytes(path, "grown");
  StartPass(Database({{path, 1}}));
  HWND alert = Alert();
  ASSERT_NE(alert, nullptr);
  const Lines lines = MemoLines(alert);
  const std::string fileLine = "File: " + path;
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[3], fileLine.substr(0, 70));
  EXPECT_EQ(lines[4], fileLine.substr(70));
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

TEST_F(MonitorFileChecksTest, SmallerFileAndOwnerLines) {
  const std::string a = File("a.exe", 10);
  // Ignore-list text: a count of 1, then one entry made of the owner name, its file list ending in
  // ';', a blank line and four numbers.
  run_.WriteFile("FileIgnoreL.fil", "1\r\nEditor\r\n" + a + ";\r\n\r\n0\r\n0\r\n1\r\n0\r\n");
  SetMonitorSetting("QuelUseFIgnoreList", 0);  // checked although listed
  StartPass(Database({{a, 100}}));
  HWND alert = Alert();
  ASSERT_NE(alert, nullptr);
  // The owner's name comes between the File line and the size line. A shrunk file gets no old-size
  // or body-size lines, only the smaller-than line.
  EXPECT_EQ(MemoLines(alert), (Lines{kHeadPart1, kHeadPart2, "", "File: " + a, "File is from program with name:",
                                     "Editor", "Has new size of 10 bytes", "It is smaller then file in database!"}));
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

TEST_F(MonitorFileChecksTest, IgnoredAndUnchangedFilesGiveNoFinding) {
  const std::string listed = File("listed.exe", 10);
  const std::string inFolder = File("folder.exe", 10);
  const std::string same = File("same.exe", 100);
  // Two entries: one naming listed.exe, and one naming the whole watched folder, which covers
  // folder.exe.
  run_.WriteFile("FileIgnoreL.fil", "2\r\nEditor\r\n" + listed + ";\r\n\r\n0\r\n0\r\n1\r\n0\r\n" + "Folder\r\n" +
                                        watched_ + ";\r\n\r\n0\r\n0\r\n0\r\n0\r\n");
  // same.exe is recorded twice, with its true size 100 and with -5; neither record gives a
  // finding, and neither do the two shrunk files, since both are ignored.
  StartPass(Database({{listed, 100}, {inFolder, 100}, {same, 100}, {same, -5}}));
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "scanstop", "closed"}));
}

TEST_F(MonitorFileChecksTest, SizeRestrictionsChooseWhatIsReported) {
  const std::string small = File("small.exe", 10);
  const std::string big = File("big.exe", 500);
  // small.exe comes first in the database yet is skipped: with larger-only set, only the grown
  // big.exe is reported.
  SetMonitorSetting("QuelWarnLargerFilesOnly", 1);
  StartPass(Database({{small, 100}, {big, 100}}));
  HWND alert = Alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(MemoLines(alert)[3], "File: " + big);
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

TEST_F(MonitorFileChecksTest, SmallerOnlySkipsGrownFiles) {
  const std::string big = File("big.exe", 500);
  const std::string small = File("small.exe", 10);
  SetMonitorSetting("QuelWarnSmallerFilesOnly", 1);
  // The mirror case: big.exe comes first and has grown, but smaller-only skips it and reports
  // small.exe.
  StartPass(Database({{big, 100}, {small, 100}}));
  HWND alert = Alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(MemoLines(alert)[3], "File: " + small);
  // Index 5, since a file with no owner has no owner lines before its size line.
  EXPECT_EQ(MemoLines(alert)[5], "It is smaller then file in database!");
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

TEST_F(MonitorFileChecksTest, OnlyTheFirstChangedFileIsReported) {
  const std::string first = File("first.exe", 200);
  const std::string second = File("second.exe", 200);
  // Both files grew; only the first in database order is reported, and the pass then ends without
  // a second size alert.
  StartPass(Database({{first, 100}, {second, 100}}));
  HWND alert = Alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(MemoLines(alert)[3], "File: " + first);
  run_.AnswerAlert(alert, 1);  // "Scan your computer now"
  EXPECT_EQ(run_.WaitExit(), 1);
  // "Scan your computer now" shows up as the extra "startscan" word before "scanstop".
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "startscan", "scanstop", "closed"}));
}

TEST_F(MonitorFileChecksTest, UpdateFileMovesTheEntryToTheEndWithTheNewSizeAndHead) {
  const std::string a = File("a.exe", 300);
  const std::string b = File("b.exe", 50);
  StartPass(Database({{a, 100}, {b, 50}}));
  HWND alert = Alert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 2);
  EXPECT_EQ(run_.WaitExit(), 1);
  const std::string text = run_.ReadFile("FileBase.dts");
  // The header stays first, then b's untouched entry, then a's entry rewritten at the end with the
  // current size of 300.
  const std::string expectedStart = "[FilesData]\r\nNumberOfFiles=2\r\nDirs=\r\nExts=.exe;\r\nMade=test\r\n" +
                                    EntryText({b, 50}) + "[" + a + "]\r\nFileName=" + a + "\r\nFileSize=300\r\n";
  EXPECT_EQ(text.substr(0, expectedStart.size()), expectedStart);
  std::string hex128;
  // 128 'x' bytes become 128 pairs of "78", and both buffers are expected to hold that same text.
  for (int i = 0; i < 128; ++i) hex128 += "78";  // 'x'
  EXPECT_NE(text.find("\r\nInfected=0\r\nBufferSize=128\r\nBuffer1=" + hex128 + "\r\nBuffer2=" + hex128 + "\r\n"),
            std::string::npos);
  // The rewritten file still ends with CRLF after the moved entry.
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// A read-only database stays read-only and is rewritten again at the next
// pass: the set-aside copy must not stay behind to refuse that replace.
TEST_F(MonitorFileChecksTest, ReadOnlyDatabaseIsUpdatedPassAfterPassAndStaysReadOnly) {
  const std::string a = File("a.exe", 300);
  const std::string b = File("b.exe", 20);
  // a (grown from 100 to 300) is reported in this pass; b (10 recorded, 20 on disk) can only be
  // reported once a's entry matches, in the next pass.
  StartPass(Database({{a, 100}, {b, 10}}));
  const std::string database = run_.PathOf("FileBase.dts");
  // Made read-only while the first alert is still open, so the first update already has to replace
  // a read-only file.
  ASSERT_TRUE(SetFileAttributesA(database.c_str(), FILE_ATTRIBUTE_READONLY));
  const auto updateAndCheck = [&](const std::string& newSize) {
    HWND alert = Alert();
    ASSERT_NE(alert, nullptr);
    run_.AnswerAlert(alert, 2);  // Update file
    EXPECT_EQ(run_.WaitExit(), 1);
    EXPECT_NE(run_.ReadFile("FileBase.dts").find(newSize), std::string::npos);
    EXPECT_EQ(GetFileAttributesA(database.c_str()) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
    // No copy with a trailing "~" may remain beside the database after either update.
    EXPECT_FALSE(FileExists(database + "~"));
  };
  updateAndCheck("FileSize=300\r\n");
  StartNextPass();
  updateAndCheck("FileSize=20\r\n");
  // Clears the attribute so that the run folder can be removed after the test.
  SetFileAttributesA(database.c_str(), FILE_ATTRIBUTE_NORMAL);  // so the folder can go
}

TEST_F(MonitorFileChecksTest, UpdateFileOfAShortFileWritesEmptyHeads) {
  const std::string a = File("a.exe", 20);
  StartPass(Database({{a, 10}}));
  HWND alert = Alert();
  ASSERT_NE(alert, nullptr);
  // A 20-byte file is shorter than the 128-byte head, so both buffers are written empty while
  // BufferSize stays 128.
  run_.AnswerAlert(alert, 2);
  EXPECT_EQ(run_.WaitExit(), 1);
  const std::string text = run_.ReadFile("FileBase.dts");
  EXPECT_NE(text.find("FileSize=20\r\n"), std::string::npos);
  EXPECT_NE(text.find("BufferSize=128\r\nBuffer1=\r\nBuffer2=\r\n"), std::string::npos);
}

TEST_F(MonitorFileChecksTest, DeleteFromDatabaseRemovesOnlyThatEntry) {
  const std::string a = File("a.exe", 300);
  const std::string bak = File("a.exe.bak", 5);
  // a.exe.bak starts with a's path. Only the exact entry is removed, and the file itself stays on
  // disk.
  StartPass(Database({{a, 100}, {bak, 5}}));
  HWND alert = Alert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 3);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), Database({{bak, 5}}));
  EXPECT_TRUE(FileExists(a));
}

TEST_F(MonitorFileChecksTest, DeletePhysicallyStopsProgramsDeletesAndRestartsTheLocker) {
  InstallLocker();
  // A running locker is started before the pass, so the test can see it stopped and then started
  // again by the monitor.
  ChildProcess oldLocker = StartProcess("\"" + run_.PathOf("Ostrel.exe") + "\" 120");
  ASSERT_TRUE(oldLocker.process);
  // The suspicious file is a running program.
  const std::string a = watched_ + "\\qsvictim.exe";
  ASSERT_TRUE(CopyFileA((BinFolder() + "TestSleeper.exe").c_str(), a.c_str(), FALSE));
  ChildProcess victim = StartProcess("\"" + a + "\" 120");
  ASSERT_TRUE(victim.process);
  // Read-only and hidden, and in use as a running program: the delete has to get past all three
  // for the file to be gone.
  SetFileAttributesA(a.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  const std::string db = Database({{a, 10}});
  StartPass(db);
  HWND alert = Alert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 4);
  EXPECT_EQ(run_.WaitExit(), 1);
  // Both the old locker and the program using the file exit within ten seconds, and both with exit
  // code 0.
  EXPECT_EQ(WaitExitCode(oldLocker.process.Get(), 10000), std::optional<DWORD>(0));
  EXPECT_EQ(WaitExitCode(victim.process.Get(), 10000), std::optional<DWORD>(0));
  EXPECT_FALSE(FileExists(a));
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), db) << "the entry stays";
  EXPECT_TRUE(WaitUntil([&] { return LockerStarts() == 2; })) << "started by the test, then by the monitor";
}

TEST_F(MonitorFileChecksTest, AddToIgnoreListWritesTheEntry) {
  const std::string a = File("a.exe", 300);
  StartPass(Database({{a, 100}}));
  HWND alert = Alert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 5);
  EXPECT_EQ(run_.WaitExit(), 1);
  // The entry is named by the file's own path; after the path list and blank line come the size
  // 300 and three zeros.
  EXPECT_EQ(run_.ReadFile("FileIgnoreL.fil"), "1\r\n" + a + "\r\n" + a + ";\r\n\r\n300\r\n0\r\n0\r\n0\r\n");
}

// An ignore list whose count the monitor could not read keeps the user's
// entries: it is not saved over, the user is told, and the rest of the
// action (the check box's delete list) still happens.
TEST_F(MonitorFileChecksTest, IgnoreListThatCouldNotBeReadIsNotSavedOver) {
  const std::string a = File("a.exe", 300);
  // "1x" is not a plain count, so the monitor cannot read the list, although the entry after it is
  // well formed.
  const std::string unreadable = "1x\r\nEditor\r\nC:\\kept.exe;\r\n\r\n0\r\n0\r\n0\r\n0\r\n";
  run_.WriteFile("FileIgnoreL.fil", unreadable);
  StartPass(Database({{a, 100}}));
  HWND alert = Alert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 5, /*addToDeleteList=*/true);  // "Add file to ignore list"
  HWND box = FindMessageBox("Error", run_.Pid(), 20000);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box), "Cannot save FileIgnoreL.fil: the file could not be read.");
  AnswerMessageBox(box, IDOK);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "scanstop", "closed"}));
  // The unreadable list is left byte for byte as it was.
  EXPECT_EQ(run_.ReadFile("FileIgnoreL.fil"), unreadable);
  // Delete-list text: a count, then the path, a blank line and the file's current size.
  EXPECT_EQ(run_.ReadFile("FileDeleteL.fil"), "1\r\n" + a + "\r\n\r\n300\r\n");
}

TEST_F(MonitorFileChecksTest, CheckBoxAddsTheFileToTheDeleteListWhateverTheChoice) {
  const std::string a = File("a.exe", 300);
  StartPass(Database({{a, 100}}));
  HWND alert = Alert();
  ASSERT_NE(alert, nullptr);
  // The first click shows the check box and turns the button to "-".
  ClickButton(alert, kButton2);
  EXPECT_EQ(ControlText(alert, kButton2), "-");
  EXPECT_TRUE(IsWindowVisible(Control(alert, kC1)));
  run_.AnswerAlert(alert, 0, /*addToDeleteList=*/true);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.ReadFile("FileDeleteL.fil"), "1\r\n" + a + "\r\n\r\n300\r\n");
}

TEST_F(MonitorFileChecksTest, MinusUnchecksAndHidesTheCheckBox) {
  const std::string a = File("a.exe", 300);
  StartPass(Database({{a, 100}}));
  HWND alert = Alert();
  ASSERT_NE(alert, nullptr);
  ClickButton(alert, kButton2);
  SetChecked(alert, kC1, true);
  // The second click hides the box again and clears its check, so no delete list is written
  // although the box had been checked.
  ClickButton(alert, kButton2);
  EXPECT_EQ(ControlText(alert, kButton2), "+");
  EXPECT_FALSE(IsWindowVisible(Control(alert, kC1)));
  EXPECT_FALSE(IsChecked(alert, kC1));
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_FALSE(FileExists(run_.PathOf("FileDeleteL.fil")));
}

TEST_F(MonitorFileChecksTest, DeletedFilesAlertCloseGoesOn) {
  const std::string gone1 = watched_ + "\\gone1.exe";
  const std::string gone2 = watched_ + "\\gone2.exe";
  const std::string here = File("here.exe", 10);
  const std::string db = Database({{gone1, 10}, {here, 10}, {gone2, 10}});
  StartPass(db);
  HWND alert = Alert();
  ASSERT_NE(alert, nullptr);
  // Only the missing files are listed, in database order, after two empty lines; here.exe is not
  // listed.
  EXPECT_EQ(MemoLines(alert), (Lines{"Some files has been deleted from your computer psyhically.",
                                     "Please scan your disk now with Tarvisk scan tool for details.", "", "", gone1,
                                     gone2}));
  EXPECT_EQ(ComboItems(alert, kCb1), (Lines{"Close", "Scan your computer now", "Delete files from database"}));
  // Index 2, "Delete files from database", is preselected, and this alert is preceded by a
  // "palert" word.
  EXPECT_EQ(ComboSelection(alert, kCb1), 2);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "palert"}));
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "palert", "scanstop", "closed"}));
  // Close keeps the missing entries in the database.
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), db);
}

TEST_F(MonitorFileChecksTest, AfterCloseTheNewFilesAlertWaitsForItsOwnAnswer) {
  const std::string gone = watched_ + "\\gone.exe";
  const std::string fresh = File("fresh.exe", 10);
  // The watched folder is passed, so fresh.exe is found as a new file once the deleted-files alert
  // is closed.
  StartPass(Database({{gone, 10}}, watched_ + ";"));
  HWND alert = Alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(MemoLines(alert).back(), gone);
  run_.AnswerAlert(alert, 0);
  // The same window comes back with the new-files alert.
  ASSERT_TRUE(WaitUntil([&] { return MemoLines(alert).back() == fresh && IsWindowVisible(alert); }));
  EXPECT_TRUE(run_.Running());
  // One "palert" for each of the two alerts, and the pass is still running while the second one
  // waits.
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "palert", "palert"}));
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "palert", "palert", "scanstop", "closed"}));
}

TEST_F(MonitorFileChecksTest, DeletedFilesRemovedFromDatabaseAndDeleteListGetsMinusOne) {
  const std::string gone = watched_ + "\\gone.exe";
  const std::string here = File("here.exe", 10);
  StartPass(Database({{gone, 10}, {here, 10}}));
  HWND alert = Alert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 2, /*addToDeleteList=*/true);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), Database({{here, 10}}));
  // A deleted file enters the delete list with -1 where a size would stand.
  EXPECT_EQ(run_.ReadFile("FileDeleteL.fil"), "1\r\n" + gone + "\r\n\r\n-1\r\n");
}

TEST_F(MonitorFileChecksTest, DeletedFilesLeaveSilentlyWhenTheWarningIsOff) {
  SetMonitorSetting("QuelWarnFileNotExistsPsyhically", 0);
  const std::string gone = watched_ + "\\gone.exe";
  const std::string here = File("here.exe", 10);
  StartPass(Database({{here, 10}, {gone, 10}}));
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "scanstop", "closed"}));
  // The missing entry is dropped with no alert and no "palert" word.
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), Database({{here, 10}}));
}

// The quiet removal is the pass's own rewrite: the new files it finds next
// are still shown in the same pass.
TEST_F(MonitorFileChecksTest, AfterTheQuietRemovalTheNewFilesAlertComesInTheSamePass) {
  SetMonitorSetting("QuelWarnFileNotExistsPsyhically", 0);
  const std::string gone = watched_ + "\\gone.exe";
  const std::string here = File("here.exe", 10);
  const std::string fresh = File("fresh.exe", 10);
  StartPass(Database({{here, 10}, {gone, 10}}, watched_ + ";"));
  HWND alert = Alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(MemoLines(alert).back(), fresh);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "palert"}));
  // The quiet removal is already in the database while the new-files alert is still open.
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), Database({{here, 10}}, watched_ + ";"));
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "palert", "scanstop", "closed"}));
}

TEST_F(MonitorFileChecksTest, ScanStopBeforeThePassStopsAtTheFirstEntry) {
  // With a long ScanEvery and FirstTime 0, the test waits for the first word and then drives the
  // pass with commands.
  SetMonitorSetting("ScanEvery", 600000);
  SetMonitorSetting("FirstTime", 0);
  const std::string here = File("here.exe", 10);
  const std::string grown = File("grown.exe", 99);
  StartPass(Database({{here, 10}, {grown, 10}, {watched_ + "\\gone.exe", 1}}));
  ASSERT_TRUE(run_.WaitForWords(1));
  // "scanstop" is sent before "startscan", so the pass that startscan begins stops at its first
  // entry: neither grown.exe nor the missing gone.exe is reported.
  EXPECT_EQ(run_.Send("scanstop"), 0);
  EXPECT_EQ(run_.Send("startscan"), 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "waiting", "scanning", "scanstop", "closed"}));
}

TEST_F(MonitorFileChecksTest, DeleteListRunsOnceAPassWithOneLockerStopAndStart) {
  InstallLocker();
  const std::string stuck = File("stuck.exe", 4);
  const std::string doomed = File("doomed.exe", 4);
  // Held open without delete sharing: it cannot be deleted.
  UniqueFileHandle hold(CreateFileA(stuck.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(hold);
  // Two entries of size 4: stuck.exe, held open without delete sharing, and doomed.exe, which can
  // be deleted.
  run_.WriteFile("FileDeleteL.fil", "2\r\n" + stuck + "\r\n\r\n4\r\n" + doomed + "\r\n\r\n4\r\n");
  // Three unchanged entries give a pass with no alert, and the delete list still runs in it.
  const std::string a = File("a.exe", 10), b = File("b.exe", 10), c = File("c.exe", 10);
  StartPass(Database({{a, 10}, {b, 10}, {c, 10}}));
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_FALSE(FileExists(doomed));
  EXPECT_TRUE(FileExists(stuck));
  // The started locker records itself a moment later; a start per entry
  // would show three.
  EXPECT_TRUE(WaitUntil([&] { return LockerStarts() >= 1; }));
  // Waits a further second, so that a later second start would also be counted.
  Sleep(1000);
  EXPECT_EQ(LockerStarts(), 1u);
}

TEST_F(MonitorFileChecksTest, DeleteListWithNothingPresentStartsNoLocker) {
  InstallLocker();
  // The only listed file does not exist, so nothing is deleted and no locker is started.
  run_.WriteFile("FileDeleteL.fil", "1\r\n" + watched_ + "\\absent.exe\r\n\r\n4\r\n");
  const std::string a = File("a.exe", 10);
  StartPass(Database({{a, 10}}));
  EXPECT_EQ(run_.WaitExit(), 1);
  // Gives any late start the time to be recorded before the count is read.
  Sleep(500);
  EXPECT_EQ(LockerStarts(), 0u);
}

}  // namespace
