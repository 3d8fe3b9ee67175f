// The new-files check: the walk of the watched folders and the alert with
// its actions, driven end to end.
#include <gtest/gtest.h>

#include <algorithm>

#include "host_links.h"
#include "monitor_fixture.h"
#include "monitor_harness.h"
#include "win/monitor_ids.h"
#include "process_utils.h"
#include "ui_driver.h"

namespace {

using Lines = std::vector<std::string>;
using Words = std::vector<std::string>;

using Entry = DatabaseEntry;

std::string Database(const std::string& folders, const std::string& extensions, const std::vector<Entry>& entries) {
  return FileSectionText(folders, extensions, entries);
}

// The alert's memo and the monitor's saved files end lines with "\r\n", so text is cut at each
// CRLF; an unsplit bare "\n" would leave two paths joined in one line and break the path
// comparisons.
Lines SplitLines(const std::string& text) { return SplitCrLf(text); }

class MonitorNewFilesTest : public MonitorPassTest {
 protected:
  // Fills the file with size copies of 'n' and returns the path spelled from watched_, the same
  // spelling the walk lists; the default of 10 bytes matches the size the tests record for known
  // files, so those count as unchanged.
  std::string File(const std::string& relative, size_t size = 10) {
    const std::string path = watched_ + "\\" + relative;
    WriteFileBytes(path, std::string(size, 'n'));
    return path;
  }
  // Makes one level only, so a nested folder needs its parent first, as with "tools" before
  // "tools\\deep".
  void Folder(const std::string& relative) { CreateDirectoryA((watched_ + "\\" + relative).c_str(), nullptr); }

  // The paths the new-files alert lists, after its three head lines and
  // the two empty ones.
  Lines ReportedPaths(HWND alert) {
    const Lines lines = SplitLines(ControlText(alert, kMemo1));
    // With four or fewer lines no path follows the head, so an empty list is returned instead of
    // building a range that starts past the end.
    return lines.size() > 4 ? Lines(lines.begin() + 4, lines.end()) : Lines{};
  }

  // Runs a pass, answers the new-files alert with choice and returns the
  // paths it listed.
  Lines PassAnswering(const std::string& database, int choice) {
    StartPass(database);
    HWND alert = run_.WaitForAlert();
    // Returns a marker line instead of failing, so the caller's equality check prints "(no alert)"
    // as the listed paths.
    if (!alert) return {"(no alert)"};
    // The paths are read before answering, since the answer takes the alert away.
    const Lines paths = ReportedPaths(alert);
    run_.AnswerAlert(alert, choice);
    EXPECT_EQ(run_.WaitExit(), 1);
    return paths;
  }
};

// Of the six files, the recorded one, the ".txt" one and the one under ".cache" stay unlisted; the
// hidden one is listed, so three are expected.
TEST_F(MonitorNewFilesTest, AlertListsNewFilesOnlyWithWatchedExtensions) {
  const std::string a = File("a.exe");
  const std::string known = File("known.exe");
  Folder("sub");
  const std::string b = File("sub\\B.DLL");
  File("notes.txt");
  Folder(".cache");
  File(".cache\\hidden-away.exe");
  const std::string hidden = File("hidden.exe");
  // Hidden and system attributes do not keep a file from the walk: it is among the expected paths.
  SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  const std::string db = Database(watched_ + ";", ".exe;.dll;", {{known, 10}});
  StartPass(db);
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  const Lines lines = SplitLines(ControlText(alert, kMemo1));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "You have 3 new file-s in your computer.");
  EXPECT_EQ(lines[1], "Please scan your disk now with Tarvisk scan tool for details.");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "");
  Lines paths(lines.begin() + 4, lines.end());
  // Both lists are sorted because the order of the walk is not asserted, only which files it
  // found.
  std::sort(paths.begin(), paths.end());
  Lines expected{a, b, hidden};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(paths, expected);
  EXPECT_EQ(ComboItems(alert, kCb1),
            (Lines{"Close", "Scan your computer now", "Add new files to database", "Delete new files psihically",
                   "Add files to ignore list", "Add files to program ignore list"}));
  // Index 2 of the six items, "Add new files to database", is preselected when the alert opens.
  EXPECT_EQ(ComboSelection(alert, kCb1), 2);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "palert"}));
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "palert", "scanstop", "closed"}));
  // "Close" leaves the database byte for byte as the test wrote it.
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), db);
}

TEST_F(MonitorNewFilesTest, FolderListAndExtensionListRules) {
  const std::string a = File("a.exe");
  // With ".exe;;.com" the middle empty item is what lets README, a name without extension, be
  // listed.
  File("b.com");  // last extension item without ";": not watched
  const std::string noExtension = File("README");
  const std::string upper = File("UPPER.EXE");
  const std::string other = run_.Folder() + "other";
  CreateDirectoryA(other.c_str(), nullptr);
  WriteFileBytes(other + "\\x.exe", "x");  // last folder item without ";": not walked
  // The watched folder with a trailing "\": paths are spelled the same.
  const Lines paths = PassAnswering(Database(watched_ + "\\;" + other, ".exe;;.com", {}), 0);
  Lines sorted = paths;
  std::sort(sorted.begin(), sorted.end());
  Lines expected{a, noExtension, upper};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);
}

TEST_F(MonitorNewFilesTest, OverlappingAndRepeatedFoldersMeetEachFileOnce) {
  Folder("sub");
  const std::string known = File("sub\\known.exe");
  const std::string fresh = File("sub\\fresh.exe");
  const std::string top = File("top.exe");
  const std::string sub = watched_ + "\\sub";
  std::string lowered = watched_;
  for (char& c : lowered) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // The inner folder, then the outer one in three spellings, then the inner
  // one again: each file is met in one walk only.
  const std::string folders = sub + "\\;" + watched_ + ";" + lowered + "\\;" + watched_ + "\\;" + sub + ";";
  // Choice 2 adds the listed files, so the saved count is the recorded one plus fresh and top: 1 +
  // 2 = 3.
  Lines paths = PassAnswering(Database(folders, ".exe;", {{known, 10}}), 2);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (Lines{fresh, top}));
  const std::string text = run_.ReadFile("FileBase.dts");
  EXPECT_NE(text.find("NumberOfFiles=3\r\n"), std::string::npos);
  // The first and last match of fresh's entry fall at the same place, so it was written once
  // although five folder items cover it.
  EXPECT_EQ(text.find("FileName=" + fresh + "\r\n"), text.rfind("FileName=" + fresh + "\r\n"));
}

TEST_F(MonitorNewFilesTest, ANameListedTwiceInLetterCasesIsHandledOnce) {
  // UnixPathOf gives an empty result when no host path exists, which the test takes as running
  // outside Wine.
  if (UnixPathOf(watched_).empty()) GTEST_SKIP() << "not under Wine: no host names that differ in case only";
  const std::string known = File("known.exe");
  const std::string fresh = File("fresh.exe");
  // Twins the host tells apart; to a Windows path they are one file.
  ASSERT_TRUE(MakeHostFile(watched_, "KNOWN.EXE", "nnnnnnnnnn"));
  ASSERT_TRUE(MakeHostFile(watched_, "Fresh.Exe", "nnnnnnnnnn"));
  const Lines paths = PassAnswering(Database(watched_ + ";", ".exe;", {{known, 10}}), 0);
  ASSERT_EQ(paths.size(), 1u) << "the recorded file's twin is no new file, the new one is listed once";
  // Either twin may be the one listed, so the name is compared without regard to case.
  EXPECT_EQ(_stricmp(paths[0].c_str(), fresh.c_str()), 0) << paths[0];
}

TEST_F(MonitorNewFilesTest, BlankFolderItemsWalkNothing) {
  // A new file at the root of the monitor's drive: an empty folder item
  // would walk that root.
  const std::string root = run_.Folder().substr(0, 3);
  // Holds only for a path of the form "X:\\...", so root is a drive root such as "C:\\".
  ASSERT_EQ(root.substr(1), ":\\");
  // The process id keeps the root file's name unique to this run.
  const std::string atRoot = root + "qs_root_" + std::to_string(GetCurrentProcessId()) + ".qsroot";
  ASSERT_TRUE(WriteFileBytes(atRoot, "r"));
  const std::string inWatched = File("a.qsroot");
  // The folder list has an empty item, a space, a tab and trailing empties; only watched_ may be
  // walked, so the file at the root must stay unlisted.
  const Lines paths = PassAnswering(Database(";; ;\t;" + watched_ + ";;", ".qsroot;", {}), 0);
  // Removed before the check, since a failed EXPECT does not stop the test and the file would stay
  // at the drive root.
  DeleteFileA(atRoot.c_str());
  EXPECT_EQ(paths, Lines{inWatched});
}

TEST_F(MonitorNewFilesTest, NamesOutsideTheCodePageGoByTheirShortNamesAndAreRecordedOnce) {
  // Each char is widened as it is, which gives the right wide path only while watched_ is plain
  // ASCII.
  const std::wstring wideWatched(watched_.begin(), watched_.end());
  const std::wstring cyrillic = wideWatched + L"\\\x043f\x0440\x0438\x0432\x0435\x0442.exe";
  const std::wstring cyrillicFolder = wideWatched + L"\\\x043f\x0430\x043f\x043a\x0430";
  ASSERT_TRUE(CreateDirectoryW(cyrillicFolder.c_str(), nullptr));
  for (const std::wstring& path : {cyrillic, cyrillicFolder + L"\\inner.exe"}) {
    // CREATE_NEW fails on an existing path, and the handle closes at the end of each loop turn,
    // leaving an empty file.
    UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(file);
  }
  // The only spellings of these paths in the code page.
  auto shortPath = [](const std::wstring& path) {
    wchar_t wide[MAX_PATH];
    char ansi[MAX_PATH * 2] = {};
    // A result of zero or of MAX_PATH or more means no short name fits the buffer; the lambda then
    // returns an empty string.
    const DWORD n = GetShortPathNameW(path.c_str(), wide, MAX_PATH);
    if (n > 0 && n < MAX_PATH) WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, sizeof ansi, nullptr, nullptr);
    return std::string(ansi);
  };
  const std::string shortFile = shortPath(cyrillic);
  const std::string shortInner = shortPath(cyrillicFolder + L"\\inner.exe");
  ASSERT_FALSE(shortFile.empty());
  // A '?' would mean a character the code page cannot hold, so the short name would not be a
  // usable spelling.
  ASSERT_EQ(shortFile.find('?'), std::string::npos) << shortFile;
  ASSERT_EQ(shortInner.find('?'), std::string::npos) << shortInner;
  // The walk spells the watched folder as listed, then the short names.
  const std::string expectedFile = watched_ + shortFile.substr(shortFile.rfind('\\'));
  // The second rfind starts one before the last backslash, so the kept tail is the folder's short
  // name plus "\\inner.exe".
  const std::string expectedInner =
      watched_ + shortInner.substr(shortInner.rfind('\\', shortInner.rfind('\\') - 1));

  Lines paths = PassAnswering(Database(watched_ + ";", ".exe;", {}), 2);
  std::sort(paths.begin(), paths.end());
  Lines expected{expectedFile, expectedInner};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(paths, expected);
  const std::string text = run_.ReadFile("FileBase.dts");
  // The files were created empty, so the recorded size is 0.
  EXPECT_NE(text.find("FileName=" + expectedFile + "\r\nFileSize=0\r\n"), std::string::npos);

  // Recorded under those paths, they are known to the next pass.
  MonitorRun next;
  next.WriteFile("FileBase.dts", text);
  ASSERT_TRUE(next.StartScanner().Running());
  // FirstTime makes the next monitor run its pass soon after start instead of waiting for
  // ScanEvery.
  SetMonitorSetting("FirstTime", 1);
  ASSERT_TRUE(next.Start());
  EXPECT_EQ(next.WaitExit(), 1);
  // No "palert" in the words means both short paths matched their recorded entries.
  EXPECT_EQ(next.Words(), (Words{"waiting", "scanning", "scanstop", "closed"}));
}

TEST_F(MonitorNewFilesTest, NoNewFileOrDetectionOffGivesNoAlert) {
  const std::string known = File("known.exe");
  // Every watched file is already recorded, so the pass ends without "palert".
  StartPass(Database(watched_ + ";", ".exe;", {{known, 10}}));
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "scanstop", "closed"}));
}

TEST_F(MonitorNewFilesTest, DetectionOffLooksForNothing) {
  // With detection off the unrecorded new.exe raises no alert either.
  SetMonitorSetting("QuelDetectNewFiles", 0);
  File("new.exe");
  StartPass(Database(watched_ + ";", ".exe;", {}));
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "scanstop", "closed"}));
}

TEST_F(MonitorNewFilesTest, IgnoreListFolderEntriesAndTheSetting) {
  Folder("tools");
  Folder("tools\\deep");
  File("tools\\t.exe");
  const std::string deep = File("tools\\deep\\d.exe");
  const std::string single = File("single.exe");
  const std::string keep = File("keep.exe");
  // A folder entry without partial match covers the folder itself only; a
  // single file by its own entry.
  run_.WriteFile("FileIgnoreL.fil", "2\r\nFolder\r\n" + watched_ + "\\tools;\r\n\r\n0\r\n0\r\n0\r\n0\r\n" + single +
                                        "\r\n" + single + ";\r\n\r\n0\r\n0\r\n0\r\n0\r\n");
  // t.exe sits directly in the folder entry and single.exe has its own entry, so only the file one
  // level deeper and keep.exe are listed.
  Lines paths = PassAnswering(Database(watched_ + ";", ".exe;", {}), 0);
  std::sort(paths.begin(), paths.end());
  Lines expected{deep, keep};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(paths, expected);
}

TEST_F(MonitorNewFilesTest, PartialFolderEntryCoversSubFolders) {
  Folder("tools");
  Folder("tools\\deep");
  File("tools\\t.exe");
  File("tools\\deep\\d.exe");
  const std::string keep = File("keep.exe");
  // The last number set to 1 makes "\\TOOLS;" match by part of the path and regardless of case,
  // covering tools and its subfolder.
  run_.WriteFile("FileIgnoreL.fil", "1\r\nFolder\r\n\\TOOLS;\r\n\r\n0\r\n0\r\n0\r\n1\r\n");
  EXPECT_EQ(PassAnswering(Database(watched_ + ";", ".exe;", {}), 0), Lines{keep});
}

TEST_F(MonitorNewFilesTest, IgnoreListOffReportsListedFiles) {
  SetMonitorSetting("QuelUseFIgnoreList", 0);
  const std::string single = File("single.exe");
  run_.WriteFile("FileIgnoreL.fil", "1\r\n" + single + "\r\n" + single + ";\r\n\r\n0\r\n0\r\n0\r\n0\r\n");
  // With the setting off, the file's own entry no longer keeps it out of the alert.
  EXPECT_EQ(PassAnswering(Database(watched_ + ";", ".exe;", {}), 0), Lines{single});
}

TEST_F(MonitorNewFilesTest, AddToDatabaseAppendsEveryFileInOrderWithOneCount) {
  const std::string known = File("known.exe", 10);
  const std::string a = File("a.exe", 300);
  const std::string b = File("b.exe", 20);
  const std::string db = Database(watched_ + ";", ".exe;", {{known, 10}});
  // Choice 2 writes both new files after the known entry, raising the count to 3.
  const Lines paths = PassAnswering(db, 2);
  ASSERT_EQ(paths.size(), 2u);
  const std::string text = run_.ReadFile("FileBase.dts");
  EXPECT_NE(text.find("NumberOfFiles=3\r\n"), std::string::npos);
  // Appended in the order listed, with sizes and heads.
  const size_t first = text.find("[" + paths[0] + "]");
  const size_t second = text.find("[" + paths[1] + "]");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_GT(first, text.find("[" + known + "]"));
  EXPECT_NE(text.find("FileName=" + a + "\r\nFileSize=300\r\n"), std::string::npos);
  EXPECT_NE(text.find("FileName=" + b + "\r\nFileSize=20\r\n"), std::string::npos);
  // 'n' is byte 0x6E, so the head of a file made by File starts "6E6E6E" in hex.
  EXPECT_NE(text.find("Buffer1=6E6E6E"), std::string::npos);
}

TEST_F(MonitorNewFilesTest, AddedFilesAreKnownToTheNextPass) {
  File("a.exe");
  const Lines paths = PassAnswering(Database(watched_ + ";", ".exe;", {}), 2);
  ASSERT_EQ(paths.size(), 1u);
  MonitorRun next;
  // The database the first run saved is handed unchanged to a fresh monitor.
  next.WriteFile("FileBase.dts", run_.ReadFile("FileBase.dts"));
  ASSERT_TRUE(next.StartScanner().Running());
  SetMonitorSetting("FirstTime", 1);
  ASSERT_TRUE(next.Start());
  EXPECT_EQ(next.WaitExit(), 1);
  EXPECT_EQ(next.Words(), (Words{"waiting", "scanning", "scanstop", "closed"}));
}

TEST_F(MonitorNewFilesTest, DeletePhysicallyEndsOnlyTheProcessesRunningThoseFiles) {
  // A copy of the sleeper stands in as Ostrel.exe, and the empty ".starts" file takes one line for
  // each time it is started.
  CopyFileA((BinFolder() + "TestSleeper.exe").c_str(), run_.PathOf("Ostrel.exe").c_str(), FALSE);
  run_.WriteFile("Ostrel.exe.starts", "");
  const std::string a = watched_ + "\\qsnewvictim.exe";
  const std::string b = File("b.exe");
  ASSERT_TRUE(CopyFileA((BinFolder() + "TestSleeper.exe").c_str(), a.c_str(), FALSE));
  ChildProcess victim = StartProcess("\"" + a + "\" 120");
  // Other programs must survive, one of them of the same file name.
  const std::string bystanderPath = run_.PathOf("qsbystander.exe");
  ASSERT_TRUE(CopyFileA((BinFolder() + "TestSleeper.exe").c_str(), bystanderPath.c_str(), FALSE));
  ChildProcess bystander = StartProcess("\"" + bystanderPath + "\" 120");
  const std::string namesakePath = run_.PathOf("qsnewvictim.exe");
  ASSERT_TRUE(CopyFileA((BinFolder() + "TestSleeper.exe").c_str(), namesakePath.c_str(), FALSE));
  // This copy has the victim's file name but sits in the monitor's folder, so ending processes
  // must go by full path, not by name.
  ChildProcess namesake = StartProcess("\"" + namesakePath + "\" 120");
  ASSERT_TRUE(victim.process && bystander.process && namesake.process);
  // Choice 3 deletes the listed files, which needs the running victim ended first.
  PassAnswering(Database(watched_ + ";", ".exe;", {}), 3);
  EXPECT_FALSE(FileExists(a));
  EXPECT_FALSE(FileExists(b));
  // An exit code of 0 here is what the harness's WaitExitCode returns for the victim ended by the
  // monitor within ten seconds.
  EXPECT_EQ(WaitExitCode(victim.process.Get(), 10000), std::optional<DWORD>(0));
  // A zero-timeout wait still timing out means the process is alive.
  EXPECT_EQ(WaitForSingleObject(bystander.process.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(namesake.process.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(FileExists(namesakePath));
  EndProcess(bystander);
  EndProcess(namesake);
  // Started once after the loop, though it was not running before.
  EXPECT_TRUE(WaitUntil([&] { return run_.ReadFile("Ostrel.exe.starts").size() > 0; }));
  Sleep(1000);
  EXPECT_EQ(SplitLines(run_.ReadFile("Ostrel.exe.starts")).size(), 2u) << "one start and the final line end";
}

// A delete list with a malformed number in its second entry loads only
// the first: saved, it would lose the rest. It stays as it is, the user is
// told, and the files still go into the database.
TEST_F(MonitorNewFilesTest, DeleteListThatCouldNotBeReadIsNotSavedOver) {
  const std::string a = File("a.exe", 30);
  // The second entry's number is "five", so reading stops after the first entry.
  const std::string partly = "2\r\nC:\\first.exe\r\n\r\n5\r\nC:\\second.exe\r\n\r\nfive\r\n";
  run_.WriteFile("FileDeleteL.fil", partly);
  StartPass(Database(watched_ + ";", ".exe;", {}));
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  // Choice 2 with the delete-list box ticked, so the monitor tries to save FileDeleteL.fil as
  // well.
  run_.AnswerAlert(alert, 2, /*addToDeleteList=*/true);  // "Add new files to database"
  HWND box = FindMessageBox("Error", run_.Pid(), 20000);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box), "Cannot save FileDeleteL.fil: the file could not be read.");
  AnswerMessageBox(box, IDOK);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.ReadFile("FileDeleteL.fil"), partly);
  const std::string db = run_.ReadFile("FileBase.dts");
  // The database is still written: the one new file is recorded with its 30 bytes.
  EXPECT_NE(db.find("NumberOfFiles=1\r\n"), std::string::npos);
  EXPECT_NE(db.find("FileName=" + a + "\r\nFileSize=30\r\n"), std::string::npos);
}

TEST_F(MonitorNewFilesTest, FilesNamedLikeTheMonitorGoWhileTheMonitorRunsOn) {
  // The monitor's folder is watched too, so its own executable is a new
  // file beside a copy of its name that runs in the watched folder.
  const std::string namesake = watched_ + "\\QuellantT.exe";
  ASSERT_TRUE(CopyFileA((BinFolder() + "TestSleeper.exe").c_str(), namesake.c_str(), FALSE));
  ChildProcess running = StartProcess("\"" + namesake + "\" 120");
  ASSERT_TRUE(running.process);
  // run_.Folder() already ends in a backslash, so the folder item needs only the ";".
  StartPass(Database(run_.Folder() + ";", ".exe;", {}));
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  Lines paths = ReportedPaths(alert);
  std::sort(paths.begin(), paths.end());
  // Both the monitor's own executable and the running namesake are listed as new.
  EXPECT_EQ(paths, (Lines{run_.PathOf("QuellantT.exe"), namesake}));
  run_.AnswerAlert(alert, 3);
  // Its own executable, running, stays: the user is told.
  HWND box = FindMessageBox("Error", run_.Pid(), 20000);
  ASSERT_NE(box, nullptr);
  // Only the monitor's own path is reported; the namesake with the same file name is not spared.
  EXPECT_EQ(MessageBoxText(box), "1 file could not be deleted:\r\n" + run_.PathOf("QuellantT.exe"));
  AnswerMessageBox(box, IDOK);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "palert", "scanstop", "closed"}));
  // The namesake process is ended so its file can go, while the monitor itself goes on to
  // "scanstop" and "closed".
  EXPECT_EQ(WaitExitCode(running.process.Get(), 10000), std::optional<DWORD>(0));
  EXPECT_FALSE(FileExists(namesake));
}

TEST_F(MonitorNewFilesTest, IgnoreEachFileUnderItsOwnPath) {
  const std::string a = File("a.exe", 7);
  // Choice 4 writes one entry for each file, named by and covering its own path.
  const Lines paths = PassAnswering(Database(watched_ + ";", ".exe;", {}), 4);
  ASSERT_EQ(paths, Lines{a});
  // The first number after the empty line is the file's size, 7, and the third is 1.
  EXPECT_EQ(run_.ReadFile("FileIgnoreL.fil"), "1\r\n" + a + "\r\n" + a + ";\r\n\r\n7\r\n0\r\n1\r\n0\r\n");
}

TEST_F(MonitorNewFilesTest, ProgramIgnoreListAsksForTheName) {
  const std::string a = File("a.exe");
  const std::string b = File("b.exe");
  StartPass(Database(watched_ + ";", ".exe;", {}));
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  const Lines paths = ReportedPaths(alert);
  ASSERT_EQ(paths.size(), 2u);
  // Choice 5 first asks for a name for all the listed files.
  run_.AnswerAlert(alert, 5);
  HWND dialog = run_.WaitForProgramNameDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ControlText(dialog, kPnameLabel1), "Insert program name for selected files:");
  SetControlText(dialog, kPnameEdit1, "Editor");
  ClickButton(dialog, kPnameButton1);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.ReadFile("FileIgnoreL.fil"),
            "1\r\nEditor\r\n" + paths[0] + ";" + paths[1] + ";\r\n\r\n0\r\n0\r\n1\r\n0\r\n");
}

TEST_F(MonitorNewFilesTest, ProgramNameDialogClosedAddsNothingButSavesTheList) {
  File("a.exe");
  // The list starts with zero entries, so the saved text must equal the seed exactly.
  run_.WriteFile("FileIgnoreL.fil", "0\r\n");
  StartPass(Database(watched_ + ";", ".exe;", {}));
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 5);
  HWND dialog = run_.WaitForProgramNameDialog();
  ASSERT_NE(dialog, nullptr);
  PostMessageA(dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.ReadFile("FileIgnoreL.fil"), "0\r\n");
}

TEST_F(MonitorNewFilesTest, AddWithoutWarningSwitchedOnDuringThePass) {
  // The deleted-files alert holds the pass while the setting changes;
  // "Close" lets it go on to the new files.
  const std::string a = File("a.exe", 5);
  // The missing recorded file brings the deleted-files alert first, before the walk's result.
  StartPass(Database(watched_ + ";", ".exe;", {{watched_ + "\\missing.dat", 1}}));
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  SetMonitorSetting("QuelAddNewFilesWithoutWarning", 1);
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  // The second "palert" belongs to the new files, which are added without an alert to answer.
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "palert", "palert", "scanstop", "closed"}));
  EXPECT_NE(run_.ReadFile("FileBase.dts").find("FileName=" + a + "\r\nFileSize=5\r\n"), std::string::npos);
}

TEST_F(MonitorNewFilesTest, TrayDoubleClickStopsTheWalkAndEndsThePass) {
  SetMonitorSetting("FirstTime", 0);
  SetMonitorSetting("ScanEvery", 600000);
  File("a.exe");
  StartPass(Database(watched_ + ";", ".exe;", {}));
  ASSERT_TRUE(run_.WaitForWords(1));
  // The monitor's form is found by title and class within the monitor's own process.
  HWND form = FindTopWindow("Quellant", run_.Pid(), 10000, kAlertWindowClass);
  ASSERT_NE(form, nullptr);
  // The tray callback gets the icon id 1 in wParam and the mouse message in lParam, here a left
  // double click.
  PostMessageA(form, kTrayCallbackMessage, 1, WM_LBUTTONDBLCLK);
  // Sends the scanner's "startscan" after the double click, and the monitor answers 0.
  EXPECT_EQ(run_.Send("startscan"), 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  // Ended through the error path: no alert and no "scanstop".
  EXPECT_EQ(run_.Words(), (Words{"waiting", "waiting", "scanning", "closed"}));
}

TEST_F(MonitorNewFilesTest, LinksBackToAParentAreNotFollowed) {
  if (UnixPathOf(watched_).empty()) GTEST_SKIP() << "not under Wine: no host links to make";
  Folder("sub");
  const std::string a = File("sub\\a.exe");
  // The links point to a parent and to the folder itself; following either would loop the walk.
  ASSERT_TRUE(MakeHostLink(watched_ + "\\sub\\loop", ".."));
  ASSERT_TRUE(MakeHostLink(watched_ + "\\self", "."));
  // a.exe is listed once, so neither link was followed back into a walked folder.
  EXPECT_EQ(PassAnswering(Database(watched_ + ";", ".exe;", {}), 0), Lines{a});
}

}  // namespace
