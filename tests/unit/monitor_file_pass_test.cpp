// The file part of a scan pass against files held in memory and a fake of
// the windows: what each check finds, what the alerts say, what the choices
// do to the database and the lists, and that no folder is listed twice.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "baseline_format.h"
#include "pass/file_findings.h"
#include "files/file_lookup.h"
#include "pass/file_pass.h"
#include "store/head_check.h"
#include "files/memory_data_files.h"
#include "pass/new_files.h"
#include "files/responsive_data_files.h"
#include "store/quarantine.h"
#include "store/text_lines.h"

namespace {

constexpr char kDatabase[] = "C:\\Q\\FileBase.dts";
constexpr char kProgramFolder[] = "C:\\Q\\";

struct ShownAlert {
  std::string message;
  std::string choices;
  int defaultIndex;
};

// The windows, answering each alert from a queue (0, closed, once it is
// empty); duringAlert runs while an alert waits, as the user's other work.
class FakeWindows : public PassSurface {
 public:
  std::deque<Answer> answers;
  std::function<void()> duringAlert;
  std::string programName;
  std::vector<ShownAlert> alerts;
  std::vector<std::string> hints;
  std::vector<std::string> errorBoxes;

  Answer ShowAlert(const std::string& message, const std::string& choices, int defaultIndex) override {
    alerts.push_back({message, choices, defaultIndex});
    if (duringAlert) duringAlert();
    if (answers.empty()) return {};
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void SetTrayHint(const std::string& hint) override { hints.push_back(hint); }
  std::string AskProgramName() override { return programName; }
  void ShowErrorBox(const std::string& text) override { errorBoxes.push_back(text); }
};

class FilePassTest : public ::testing::Test {
 protected:
  FilePassTest() {
    settings.scanRegistry = false;
    pass = std::make_unique<FilePass>(Through(files));
  }

  // The pass's inputs, its disk seen through fs.
  FilePass Through(DataFiles& fs) {
    return FilePass{fs,
                    windows,
                    settings,
                    ignoreList,
                    deleteList,
                    kDatabase,
                    kProgramFolder,
                    [this](const std::string& word) {
                      words.push_back(word);
                      if (onWord) onWord(word);
                      return true;
                    },
                    [this](MonitorList list) {
                      saved.push_back(list);
                      return listSave;
                    },
                    [this](MonitorSettings&) { ++settingsReads; },
                    [] { return std::string("15.12.2026"); },
                    [this] { return scanStop; },
                    [this] { return walkStop; },
                    [this] { return !watch || watch->Unchanged(); },
                    [this] { return clock; },
                    [this] {
                      if (watch) watch->Restamp();
                    },
                    [this](const FindingRecord& record) { records.push_back(record); }};
  }

  void Put(const std::string& path, const std::string& bytes) { files.files[path] = bytes; }

  // The database: the watched folders and extensions, and each file as it
  // is now on disk (or with the size given).
  void Record(const std::string& folders, const std::vector<BaselineFile>& recorded) {
    files.files[kDatabase] = FormatFileBase(nullptr, folders, ".exe;", "01.01.2026", recorded);
  }
  BaselineFile AsOnDisk(const std::string& path) { return {path, (long long)files.files[path].size(), files.files[path]}; }

  // The pass over the database, the reader past "[FilesData]" as the scan
  // pass leaves it.
  // The database is stamped before it is opened, as the scan pass does.
  void Run() { RunThrough(*pass); }
  void RunThrough(FilePass& through) {
    watch = std::make_unique<DatabaseWatch>(files, kDatabase);
    auto reader = std::make_unique<DatabaseLineReader>(through.files, kDatabase);
    ASSERT_TRUE(reader->Valid());
    std::string line;
    while (line != "[FilesData]") ASSERT_TRUE(reader->ReadLine(line));
    RunFileChecks(through, reader);
    EXPECT_EQ(reader, nullptr);  // closed before any alert or rewrite
  }

  // Folders listed more than once, whatever their letter case.
  std::vector<std::string> ListedTwice() const {
    std::map<std::string, int> count;
    std::vector<std::string> twice;
    for (const std::string& folder : files.listed) {
      std::string key = AsciiLower(folder);
      if (key.empty() || key.back() != '\\') key += '\\';
      if (++count[key] == 2) twice.push_back(folder);
    }
    return twice;
  }

  bool Recorded(const std::string& path) {
    return files.files[kDatabase].find("[" + path + "]\r\n") != std::string::npos;
  }

  MemoryDataFiles files;
  FakeWindows windows;
  MonitorSettings settings;
  FileIgnoreList ignoreList;
  DeleteList deleteList;
  std::vector<std::string> words;
  std::vector<MonitorList> saved;
  ListSave listSave = ListSave::Saved;  // what every save of a list comes to
  int settingsReads = 0;
  bool scanStop = false;
  bool walkStop = false;
  std::function<void(const std::string&)> onWord;  // the scanner's turn as it takes a word
  std::unique_ptr<DatabaseWatch> watch;
  uint64_t clock = 0;
  std::vector<FindingRecord> records;
  std::unique_ptr<FilePass> pass;
};

TEST_F(FilePassTest, QuietPassListsEachFolderOnceAndAsksNothing) {
  std::vector<BaselineFile> recorded;
  for (const char* path : {"C:\\W\\a.exe", "C:\\W\\b.exe", "C:\\W\\sub\\c.exe", "C:\\W\\sub\\d.exe",
                           "C:\\W\\sub\\deeper\\e.exe", "C:\\Elsewhere\\f.exe", "C:\\Elsewhere\\g.exe",
                           "C:\\Alone\\h.exe"}) {
    Put(path, std::string(300, 'x'));
    recorded.push_back(AsOnDisk(path));
  }
  Put("C:\\W\\notes.txt", "not watched");
  Record("C:\\W;", recorded);
  const std::string before = files.files[kDatabase];

  Run();
  EXPECT_TRUE(windows.alerts.empty());
  EXPECT_TRUE(windows.hints.empty());
  EXPECT_TRUE(words.empty());
  EXPECT_EQ(files.files[kDatabase], before);
  EXPECT_EQ(ListedTwice(), std::vector<std::string>{});
  // Every walked folder, and the one outside with two recorded files.
  for (const char* folder : {"C:\\W\\", "C:\\W\\sub\\", "C:\\W\\sub\\deeper\\", "C:\\Elsewhere\\"})
    EXPECT_NE(std::find(files.listed.begin(), files.listed.end(), folder), files.listed.end()) << folder;
  // A folder with one recorded file is not worth a listing.
  EXPECT_EQ(std::find(files.listed.begin(), files.listed.end(), "C:\\Alone\\"), files.listed.end());
}

TEST_F(FilePassTest, FirstChangeInDatabaseOrderIsReportedAndUpdateRecordsTheNewSize) {
  Put("C:\\W\\same.exe", std::string(300, 's'));
  Put("C:\\W\\grown.exe", std::string(300, 'g'));
  Put("C:\\W\\shrunk.exe", std::string(100, 'k'));
  Record("C:\\W;", {AsOnDisk("C:\\W\\same.exe"), {"C:\\W\\grown.exe", 200, std::string(200, 'g')},
                    {"C:\\W\\shrunk.exe", 150, ""}});
  // The owner's name shows, also with the ignore list not in use.
  settings.useFileIgnoreList = false;
  AddFileIgnore(ignoreList, "Editor", "C:\\W\\grown.exe;", "", 0, 0, true, false);
  windows.answers.push_back({2, false});

  Run();
  ASSERT_EQ(windows.alerts.size(), 1u);
  EXPECT_EQ(windows.alerts[0].message,
            std::string(kSuspiciousFileHead) +
                "File: C:\\W\\grown.exe\rFile is from program with name:\rEditor\rHas new size of 300 bytes\r"
                "Old size is 200 bytes\rIt may have virus body size of 100 bytes");
  EXPECT_EQ(windows.alerts[0].choices, kSuspiciousFileChoices);
  EXPECT_EQ(windows.alerts[0].defaultIndex, 2);
  EXPECT_EQ(windows.hints, std::vector<std::string>{kSuspiciousFileHint});
  const std::string& db = files.files[kDatabase];
  EXPECT_NE(db.find("[C:\\W\\grown.exe]\r\nFileName=C:\\W\\grown.exe\r\nFileSize=300\r\nFileDate=15.12.2026"),
            std::string::npos);
  EXPECT_EQ(db.find("FileSize=200"), std::string::npos);
  EXPECT_TRUE(Recorded("C:\\W\\shrunk.exe"));  // the pass ended at the first finding
  EXPECT_TRUE(words.empty());
}

TEST_F(FilePassTest, EachChoiceOnAChangedFile) {
  struct Case {
    int choice;
    bool addToDeleteList;
    std::vector<std::string> words;
    bool stillRecorded;
    bool stillOnDisk;
    std::vector<MonitorList> saved;
  };
  const Case cases[] = {
      {0, false, {}, true, true, {}},
      {1, false, {"startscan"}, true, true, {}},
      {3, false, {}, false, true, {}},
      {4, false, {}, true, false, {}},
      {5, false, {}, true, true, {MonitorList::FileIgnore}},
      {1, true, {"startscan"}, true, true, {MonitorList::Delete}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    files = MemoryDataFiles();
    windows = FakeWindows();
    words.clear();
    saved.clear();
    ignoreList = FileIgnoreList();
    deleteList = DeleteList();
    Put("C:\\W\\x.exe", std::string(10, 'x'));
    Record("C:\\W;", {{"C:\\W\\x.exe", 20, ""}});
    windows.answers.push_back({c.choice, c.addToDeleteList});

    Run();
    ASSERT_EQ(windows.alerts.size(), 1u);
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(Recorded("C:\\W\\x.exe"), c.stillRecorded);
    EXPECT_EQ(files.files.count("C:\\W\\x.exe") == 1, c.stillOnDisk);
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(IsInDeleteList(deleteList, "C:\\W\\x.exe"), c.addToDeleteList);
    EXPECT_EQ(IsFileIgnored(ignoreList, "C:\\W\\x.exe", "C:\\W\\x.exe"), c.choice == 5);
    if (c.choice == 4) {
      EXPECT_EQ(files.events, (std::vector<std::string>{"stop Ostrel.exe", "stop running C:\\W\\x.exe",
                                                         "attributes C:\\W\\x.exe", "delete C:\\W\\x.exe",
                                                         "start C:\\Q\\Ostrel.exe"}));
    }
    EXPECT_TRUE(windows.errorBoxes.empty());
  }
}

TEST_F(FilePassTest, MissingFilesAreReportedTogetherAndDeletedFromTheDatabaseOnRequest) {
  Put("C:\\W\\kept.exe", "kept");
  Record("C:\\W;", {{"C:\\W\\gone1.exe", 5, ""}, AsOnDisk("C:\\W\\kept.exe"), {"C:\\Other\\gone2.exe", 5, ""}});
  windows.answers.push_back({2, false});

  Run();
  ASSERT_EQ(windows.alerts.size(), 1u);
  EXPECT_EQ(windows.alerts[0].message,
            std::string(kDeletedFilesHead) + "\rC:\\W\\gone1.exe\rC:\\Other\\gone2.exe");
  EXPECT_EQ(words, std::vector<std::string>{"palert"});
  EXPECT_FALSE(Recorded("C:\\W\\gone1.exe"));
  EXPECT_FALSE(Recorded("C:\\Other\\gone2.exe"));
  EXPECT_TRUE(Recorded("C:\\W\\kept.exe"));
}

TEST_F(FilePassTest, MissingFilesGoQuietlyWhenTheWarningIsOffAndTheWalkGoesOn) {
  settings.warnFileNotExistsPhysically = false;
  settings.compareFileHeads = false;  // so only the database is written
  settings.compareFileContents = false;
  Put("C:\\W\\new.exe", "new");
  Record("C:\\W;", {{"C:\\W\\gone.exe", 5, ""}, {"C:\\X\\gone2.exe", 5, ""}});

  Run();
  EXPECT_FALSE(Recorded("C:\\W\\gone.exe"));
  EXPECT_FALSE(Recorded("C:\\X\\gone2.exe"));
  EXPECT_EQ(files.replaces, 1);  // both in one rewrite
  ASSERT_EQ(windows.alerts.size(), 1u);  // the new file's
  EXPECT_EQ(windows.alerts[0].message, NewFilesAlertMessage({"C:\\W\\new.exe"}));
}

TEST_F(FilePassTest, AFileBackBeforeTheAlertIsNotReported) {
  Record("C:\\W;", {{"C:\\W\\back.exe", 4, ""}, {"C:\\W\\gone.exe", 4, ""}});
  settings.detectNewFiles = false;
  RecordedFiles recorded;
  {
    auto reader = std::make_unique<DatabaseLineReader>(files, kDatabase);
    std::string line;
    while (line != "[FilesData]") ASSERT_TRUE(reader->ReadLine(line));
    FileLookups lookups(files);
    recorded = CheckRecordedFiles(*pass, *reader, lookups);
  }
  EXPECT_EQ(recorded.missing, (std::vector<std::string>{"C:\\W\\back.exe", "C:\\W\\gone.exe"}));
  Put("C:\\W\\back.exe", "back");  // back between the look-up and the alert
  FileLookups lookups(files);
  EXPECT_EQ(ActOnMissingFiles(*pass, recorded.missing, lookups), PhaseOutcome::GoOn);
  ASSERT_EQ(windows.alerts.size(), 1u);
  EXPECT_EQ(windows.alerts[0].message, std::string(kDeletedFilesHead) + "\rC:\\W\\gone.exe");
}

TEST_F(FilePassTest, TheWalkAfterAnAlertSeesTheFilesAsTheyAreThen) {
  Put("C:\\W\\a.exe", "a");
  Put("C:\\W\\b.exe", "b");
  Record("C:\\W;", {AsOnDisk("C:\\W\\a.exe"), AsOnDisk("C:\\W\\b.exe"), {"C:\\W\\gone.exe", 1, ""}});
  windows.duringAlert = [this] {
    if (windows.alerts.size() == 1) Put("C:\\W\\arrived.exe", "arrived");
  };
  windows.answers.push_back({0, false});  // closed: the pass goes on

  Run();
  ASSERT_EQ(windows.alerts.size(), 2u);
  EXPECT_EQ(windows.alerts[1].message, NewFilesAlertMessage({"C:\\W\\arrived.exe"}));
}

TEST_F(FilePassTest, NewFilesAreFoundOnceAndAddedInOneRewrite) {
  Put("C:\\W\\known.exe", "known");
  Put("C:\\W\\new1.exe", std::string(300, '1'));
  Put("C:\\W\\sub\\new2.exe", "2");
  Put("C:\\W\\sub\\readme.txt", "not watched");
  Put("C:\\W\\.hidden\\skip.exe", "in a dot folder");
  Put("C:\\W\\ignored\\i.exe", "ignored folder");
  AddFileIgnore(ignoreList, "Folder", "C:\\W\\ignored;", "", 0, 0, true, false);
  Record("C:\\W;C:\\W\\sub;c:\\w\\;", {AsOnDisk("C:\\W\\known.exe")});
  windows.answers.push_back({2, false});

  Run();
  ASSERT_EQ(windows.alerts.size(), 1u);
  EXPECT_EQ(windows.alerts[0].message, NewFilesAlertMessage({"C:\\W\\new1.exe", "C:\\W\\sub\\new2.exe"}));
  EXPECT_EQ(windows.alerts[0].choices, kNewFilesChoices);
  EXPECT_EQ(words, std::vector<std::string>{"palert"});
  EXPECT_EQ(settingsReads, 1);
  EXPECT_EQ(windows.hints.back(), NewFilesAlertHint(2));
  EXPECT_TRUE(Recorded("C:\\W\\new1.exe"));
  EXPECT_TRUE(Recorded("C:\\W\\sub\\new2.exe"));
  EXPECT_NE(files.files[kDatabase].find("NumberOfFiles=3"), std::string::npos);
  std::string head;
  for (int i = 0; i < 128; ++i) head += "31";
  EXPECT_NE(files.files[kDatabase].find("Buffer1=" + head + "\r\n"), std::string::npos);
  EXPECT_EQ(ListedTwice(), std::vector<std::string>{});
}

// "sub." is not "sub" to the disk, but a plain path drops the dot: its
// files go by the "\\?\" form, which reaches them and nothing else.
TEST_F(FilePassTest, NamesEndingInADotOrABlankGoByTheVerbatimFormOfTheirPath) {
  Put("C:\\W\\sub\\good.exe", "good");
  Put("C:\\W\\sub.\\evil.exe", "evil");
  Put("C:\\W\\blank \\b.exe", "b");
  Record("C:\\W;", {AsOnDisk("C:\\W\\sub\\good.exe")});
  windows.answers.push_back({3, false});

  Run();
  ASSERT_EQ(windows.alerts.size(), 1u);
  EXPECT_EQ(windows.alerts[0].message,
            NewFilesAlertMessage({"\\\\?\\C:\\W\\blank \\b.exe", "\\\\?\\C:\\W\\sub.\\evil.exe"}));
  EXPECT_EQ(files.events,
            (std::vector<std::string>{"stop Ostrel.exe", "stop running \\\\?\\C:\\W\\blank \\b.exe",
                                      "attributes \\\\?\\C:\\W\\blank \\b.exe", "delete \\\\?\\C:\\W\\blank \\b.exe",
                                      "stop running \\\\?\\C:\\W\\sub.\\evil.exe",
                                      "attributes \\\\?\\C:\\W\\sub.\\evil.exe", "delete \\\\?\\C:\\W\\sub.\\evil.exe",
                                      "start C:\\Q\\Ostrel.exe"}));
}

// A file whose name the code page cannot spell, on a volume without short
// names, beside a plain new file: the alert shows it by its "\\?\" path
// with \x{HHHH}, the deletion acts on its exact path, and the choices that
// write ANSI files add the plain file and name this one in one error box.
TEST_F(FilePassTest, ANameTheCodePageCannotSpellIsShownDeletedExactlyAndNeverWrittenHalf) {
  const std::string shown = "\\\\?\\C:\\W\\\\x{0422}\\x{0435}\\x{0441}\\x{0442}.exe";
  const std::string reason = ": their names hold characters the code page cannot spell.\r\n";
  struct Case {
    int choice;
    std::vector<std::string> events;
    bool plainRecorded;
    bool plainIgnored;  // by itself, or for the program "Tool"
    std::vector<std::string> errorBoxes;
  };
  const Case cases[] = {
      {2, {}, true, false, {"These files cannot be written to FileBase.dts" + reason + shown}},
      {3,
       {"stop Ostrel.exe", "delete exact " + shown, "stop running C:\\W\\plain.exe", "attributes C:\\W\\plain.exe",
        "delete C:\\W\\plain.exe", "start C:\\Q\\Ostrel.exe"},
       false,
       false,
       {}},
      {4, {}, false, true, {"These files cannot be written to FileIgnoreL.fil" + reason + shown}},
      {5, {}, false, true, {"These files cannot be written to FileIgnoreL.fil" + reason + shown}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    files.files.clear();
    deleteList = DeleteList();
    files.exactFiles = {{u"C:\\W\\\u0422\u0435\u0441\u0442.exe", "planted"}};
    files.events.clear();
    windows.alerts.clear();
    windows.errorBoxes.clear();
    windows.programName = "Tool";
    ignoreList = FileIgnoreList();
    records.clear();
    Put("C:\\W\\plain.exe", "plain");
    Record("C:\\W;", {});
    windows.answers.push_back({c.choice, false});

    Run();
    ASSERT_EQ(windows.alerts.size(), 1u);
    EXPECT_EQ(windows.alerts[0].message, NewFilesAlertMessage({shown, "C:\\W\\plain.exe"}));
    EXPECT_EQ(files.events, c.events);
    EXPECT_EQ(files.exactFiles.empty(), c.choice == 3);
    EXPECT_EQ(Recorded("C:\\W\\plain.exe"), c.plainRecorded);
    EXPECT_EQ(IsFileIgnored(ignoreList, c.choice == 5 ? "Tool" : "C:\\W\\plain.exe", "C:\\W\\plain.exe"),
              c.plainIgnored);
    EXPECT_EQ(files.files[kDatabase].find("x{0422}"), std::string::npos);
    EXPECT_EQ(windows.errorBoxes, c.errorBoxes);
    // Recorded with the exact name, in UTF-8.
    ASSERT_EQ(records.size(), 2u);
    const auto identity = [](const std::string& text) { return text; };
    const std::string exactUtf8 = "\\\\?\\C:\\W\\\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82.exe";
    const nlohmann::json line = nlohmann::json::parse(RecordJsonLine(records[0], "t", "h", identity));
    EXPECT_EQ(line["paths"], nlohmann::json::array({exactUtf8, "C:\\W\\plain.exe"}));
    EXPECT_EQ(RecordEventTextUtf8(records[0], identity), exactUtf8 + "\r\nC:\\W\\plain.exe");
    EXPECT_EQ(RecordEventTextUtf8(records[1], identity).find("x{0422}"), std::string::npos);
  }
}

// A folder whose name the code page cannot spell, on a volume without
// short names: the walk enters it by its exact path and reports the files
// below it, at any depth, by their "\\?\" paths with \x{HHHH}; the deletion
// takes their exact paths, the records their exact names, and the choices
// that write ANSI files add the plain file and name these in one box.
TEST_F(FilePassTest, AFolderTheCodePageCannotSpellIsEnteredAndItsFilesShownDeletedExactly) {
  const std::string shownDeep = "\\\\?\\C:\\W\\\\x{0422}\\sub\\\\x{0435}.exe";
  const std::string shownNear = "\\\\?\\C:\\W\\\\x{0422}\\x.exe";
  const std::string exactDeep = "\\\\?\\C:\\W\\\xD0\xA2\\sub\\\xD0\xB5.exe";
  const std::string exactNear = "\\\\?\\C:\\W\\\xD0\xA2\\x.exe";
  const std::string refused = ": their names hold characters the code page cannot spell.\r\n" + shownDeep + "\r\n" +
                              shownNear;
  struct Case {
    int choice;
    std::vector<std::string> events;
    bool plainRecorded;
    bool plainIgnored;  // by itself, or for the program "Tool"
    std::vector<std::string> errorBoxes;
  };
  const Case cases[] = {
      {2, {}, true, false, {"These files cannot be written to FileBase.dts" + refused}},
      {3,
       {"stop Ostrel.exe", "delete exact " + shownDeep, "delete exact " + shownNear,
        "stop running C:\\W\\plain.exe", "attributes C:\\W\\plain.exe", "delete C:\\W\\plain.exe",
        "start C:\\Q\\Ostrel.exe"},
       false,
       false,
       {}},
      {4, {}, false, true, {"These files cannot be written to FileIgnoreL.fil" + refused}},
      {5, {}, false, true, {"These files cannot be written to FileIgnoreL.fil" + refused}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    files.files.clear();
    files.exactFiles = {{u"C:\\W\\\u0422\\x.exe", "near"},
                        {u"C:\\W\\\u0422\\sub\\\u0435.exe", "deep"},
                        {u"C:\\W\\\u0422\\notes.txt", "not watched"}};
    files.events.clear();
    windows.alerts.clear();
    windows.errorBoxes.clear();
    windows.programName = "Tool";
    ignoreList = FileIgnoreList();
    records.clear();
    Put("C:\\W\\plain.exe", "plain");
    Record("C:\\W;", {});
    windows.answers.push_back({c.choice, false});

    Run();
    ASSERT_EQ(windows.alerts.size(), 1u);
    EXPECT_EQ(windows.alerts[0].message, NewFilesAlertMessage({shownDeep, shownNear, "C:\\W\\plain.exe"}));
    EXPECT_EQ(files.events, c.events);
    const size_t left = c.choice == 3 ? 1 : 3;  // the file of another extension stays
    EXPECT_EQ(files.exactFiles.size(), left);
    EXPECT_EQ(files.exactFiles.count(u"C:\\W\\\u0422\\notes.txt"), 1u);
    EXPECT_EQ(Recorded("C:\\W\\plain.exe"), c.plainRecorded);
    EXPECT_EQ(IsFileIgnored(ignoreList, c.choice == 5 ? "Tool" : "C:\\W\\plain.exe", "C:\\W\\plain.exe"),
              c.plainIgnored);
    EXPECT_EQ(files.files[kDatabase].find("x{0422}"), std::string::npos);
    EXPECT_EQ(windows.errorBoxes, c.errorBoxes);
    ASSERT_EQ(records.size(), 2u);
    const auto identity = [](const std::string& text) { return text; };
    const nlohmann::json line = nlohmann::json::parse(RecordJsonLine(records[0], "t", "h", identity));
    EXPECT_EQ(line["paths"], nlohmann::json::array({exactDeep, exactNear, "C:\\W\\plain.exe"}));
  }
}

// The alert's check box lists the other files for deletion and names the
// one the delete list cannot hold.
TEST_F(FilePassTest, TheDeleteListTakesOnlyNamesTheCodePageSpells) {
  files.exactFiles = {{u"C:\\W\\\u0422.exe", "planted"}};
  Put("C:\\W\\plain.exe", "plain");
  Record("C:\\W;", {});
  windows.answers.push_back({0, true});
  Run();
  EXPECT_TRUE(IsInDeleteList(deleteList, "C:\\W\\plain.exe"));
  EXPECT_EQ(deleteList.size(), 1u);
  EXPECT_EQ(windows.errorBoxes,
            std::vector<std::string>{"These files cannot be written to FileDeleteL.fil: their names hold characters "
                                     "the code page cannot spell.\r\n\\\\?\\C:\\W\\\\x{0422}.exe"});
}

TEST_F(FilePassTest, NewFilesWithoutWarningAreAddedAndProgramIgnoreAsksForTheName) {
  settings.addNewFilesWithoutWarning = true;
  Put("C:\\W\\n.exe", "n");
  Record("C:\\W;", {});
  Run();
  EXPECT_TRUE(windows.alerts.empty());
  EXPECT_TRUE(Recorded("C:\\W\\n.exe"));

  files.files.erase(kDatabase);
  settings.addNewFilesWithoutWarning = false;
  Record("C:\\W;", {});
  windows.programName = "Tool";
  windows.answers.push_back({5, false});
  Run();
  EXPECT_TRUE(IsFileIgnored(ignoreList, "Tool", "C:\\W\\n.exe"));
  EXPECT_EQ(saved, std::vector<MonitorList>{MonitorList::FileIgnore});
  EXPECT_FALSE(Recorded("C:\\W\\n.exe"));
}

TEST_F(FilePassTest, StopsAndErrors) {
  Put("C:\\W\\new.exe", "n");
  Record("C:\\W;", {{"C:\\W\\gone1.exe", 5, ""}, {"C:\\W\\gone2.exe", 5, ""}});

  scanStop = true;  // ends the check after the first entry, and the pass with it
  Run();
  EXPECT_TRUE(windows.alerts.empty());

  scanStop = false;
  walkStop = true;  // the new-files walk ends the pass as an error
  settings.warnFileNotExistsPhysically = false;
  EXPECT_THROW(Run(), PassError);
  EXPECT_TRUE(windows.alerts.empty());

  files.files[kDatabase] = "[FilesData]\r\nNumberOfFiles=many\r\n";
  EXPECT_THROW(Run(), PassError);
}

// What another program's rewrite of the database, at a known point of the
// pass, must leave: no word, no alert, no list saved, the new database as
// it was written. The pass itself ends as one without findings.
class DatabaseChangeTest;
struct ChangeCase {
  const char* name;
  std::function<void(DatabaseChangeTest&)> arrange;
};

class DatabaseChangeTest : public FilePassTest {
 protected:
  static const std::vector<ChangeCase>& FindingCases();
  std::string NewDatabase() {
    return FormatFileBase(nullptr, "C:\\W;", ".exe;", "02.01.2026", {{"C:\\W\\rescanned.exe", 1, ""}});
  }
  void Reset() {
    files = MemoryDataFiles();
    windows.alerts.clear();
    windows.answers.clear();
    words.clear();
    saved.clear();
    onWord = nullptr;
    settings = MonitorSettings();
    settings.scanRegistry = false;
    settings.compareFileHeads = false;  // so only the database could be written
    settings.compareFileContents = false;
  }
  // Present files recorded ahead of the finding, outside the watched
  // folder: their look-ups come while the section is read.
  std::vector<BaselineFile> Ahead() {
    std::vector<BaselineFile> ahead;
    for (const char* path : {"C:\\Other\\k1.exe", "C:\\Else\\k2.exe", "C:\\More\\k3.exe"}) {
      Put(path, "k");
      ahead.push_back(AsOnDisk(path));
    }
    return ahead;
  }
  std::vector<BaselineFile> AheadAnd(const BaselineFile& file) {
    std::vector<BaselineFile> all = Ahead();
    all.push_back(file);
    return all;
  }
  void ExpectNothingActedOn(const std::string& newDatabase, const std::vector<std::string>& wordsSent) {
    EXPECT_TRUE(windows.alerts.empty());
    EXPECT_EQ(words, wordsSent);
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(files.files[kDatabase], newDatabase);
    EXPECT_EQ(files.replaces, 0);
  }
};

// The findings of each kind, each dropped when the database was replaced
// while the pass read it.
const std::vector<ChangeCase>& DatabaseChangeTest::FindingCases() {
  static const std::vector<ChangeCase> cases{
      {"changed file",
       [](DatabaseChangeTest& t) {
         t.Put("C:\\W\\grown.exe", "grown");
         t.Record("C:\\W;", t.AheadAnd({"C:\\W\\grown.exe", 2, ""}));
       }},
      {"missing files, warned of",
       [](DatabaseChangeTest& t) { t.Record("C:\\W;", t.AheadAnd({"C:\\W\\gone.exe", 2, ""})); }},
      {"missing files, removed quietly",
       [](DatabaseChangeTest& t) {
         t.settings.warnFileNotExistsPhysically = false;
         t.settings.detectNewFiles = false;
         t.Record("C:\\W;", t.AheadAnd({"C:\\W\\gone.exe", 2, ""}));
       }},
      {"new files, warned of",
       [](DatabaseChangeTest& t) {
         t.Put("C:\\W\\a.exe", "a");
         t.Put("C:\\W\\new.exe", "new");
         t.Record("C:\\W;", t.AheadAnd(t.AsOnDisk("C:\\W\\a.exe")));
       }},
      {"new files, added without warning",
       [](DatabaseChangeTest& t) {
         t.settings.addNewFilesWithoutWarning = true;
         t.Put("C:\\W\\a.exe", "a");
         t.Put("C:\\W\\new.exe", "new");
         t.Record("C:\\W;", t.AheadAnd(t.AsOnDisk("C:\\W\\a.exe")));
       }},
  };
  return cases;
}

// Replaced after the first look-up, while the reader still reads the old
// content: whatever was read is not acted on.
TEST_F(DatabaseChangeTest, ADatabaseReplacedDuringTheReadIsNotActedOn) {
  for (const ChangeCase& c : FindingCases()) {
    SCOPED_TRACE(c.name);
    Reset();
    c.arrange(*this);
    const std::string newDatabase = NewDatabase();
    bool replaced = false;
    ResponsiveDataFiles duringRead(files, [&] {
      if (!replaced && (files.lookups > 0 || !files.listed.empty())) {
        files.files[kDatabase] = newDatabase;
        files.identities[kDatabase] = 99;
        replaced = true;
      }
    });
    FilePass through = Through(duringRead);
    RunThrough(through);
    EXPECT_TRUE(replaced);
    ExpectNothingActedOn(newDatabase, {});
  }
}

// Rewritten in place (same file, other bytes) while the scanner takes the
// word that comes before an alert: the check comes after the word.
TEST_F(DatabaseChangeTest, ADatabaseRewrittenAsTheScannerTakesPalertIsNotActedOn) {
  for (const ChangeCase& c : FindingCases()) {
    if (std::string(c.name).find("removed quietly") != std::string::npos) continue;  // no word before it
    if (std::string(c.name) == "changed file") continue;                              // no word before it
    SCOPED_TRACE(c.name);
    Reset();
    c.arrange(*this);
    const std::string newDatabase = NewDatabase();
    onWord = [&](const std::string& word) {
      if (word == "palert") files.files[kDatabase] = newDatabase;
    };
    Run();
    ExpectNothingActedOn(newDatabase, {"palert"});
  }
}

// Replaced once the read is over, while the missing files are looked up
// again: the quiet removal must not rewrite the scanner's new database,
// though it records the same missing file.
TEST_F(DatabaseChangeTest, ADatabaseReplacedAfterTheReadIsNotRewrittenByTheQuietRemoval) {
  Reset();
  records.clear();
  settings.warnFileNotExistsPhysically = false;
  settings.detectNewFiles = false;
  Record("C:\\W;", AheadAnd({"C:\\W\\gone.exe", 2, ""}));
  const std::string newDatabase = FormatFileBase(nullptr, "C:\\W;", ".exe;", "02.01.2026",
                                                 {{"C:\\W\\gone.exe", 2, ""}, {"C:\\W\\rescanned.exe", 1, ""}});
  std::unique_ptr<DatabaseLineReader> reader;
  bool opened = false;
  bool replaced = false;
  ResponsiveDataFiles afterRead(files, [&] {
    if (opened && !reader && !replaced) {
      files.files[kDatabase] = newDatabase;
      files.identities[kDatabase] = 99;
      replaced = true;
    }
  });
  FilePass through = Through(afterRead);
  watch = std::make_unique<DatabaseWatch>(files, kDatabase);
  reader = std::make_unique<DatabaseLineReader>(afterRead, kDatabase);
  opened = true;
  std::string line;
  while (line != "[FilesData]") ASSERT_TRUE(reader->ReadLine(line));
  RunFileChecks(through, reader);
  EXPECT_TRUE(replaced);
  ExpectNothingActedOn(newDatabase, {});
  EXPECT_TRUE(records.empty());
}

// The pass's own rewrite is no change: after the quiet removal the walk
// goes on to its alert (as in MissingFilesGoQuietlyWhenTheWarningIsOffAndTheWalkGoesOn),
// and an unchanged database is acted on.
TEST_F(DatabaseChangeTest, AnUnchangedDatabaseIsActedOn) {
  for (const ChangeCase& c : FindingCases()) {
    SCOPED_TRACE(c.name);
    Reset();
    c.arrange(*this);
    const std::string before = files.files[kDatabase];
    Run();
    EXPECT_TRUE(!windows.alerts.empty() || files.files[kDatabase] != before);
  }
}

TEST_F(FilePassTest, DeleteListRunsOncePerPassWhateverTheEntries) {
  settings.useFileDeleteList = true;
  AddToDeleteList(deleteList, "C:\\D\\doomed.exe", "", 1);
  const std::string head = "[FilesData]\r\nNumberOfFiles=";
  const std::string rest = "\r\nDirs=\r\nExts=.exe;\r\nMade=x\r\n";
  struct Case {
    const char* name;
    std::string database;
  } cases[] = {
      {"no entries", head + "0" + rest},
      {"a first entry that does not read", head + "2" + rest + "[C:\\W\\a.exe]\r\nFileName=C:\\W\\a.exe\r\n"},
      {"a head that does not read", "[FilesData]\r\nNumberOfFiles=x\r\n"},
      {"three entries",
       FormatFileBase(nullptr, "", ".exe;", "01.01.2026",
                      {{"C:\\W\\a.exe", 1, ""}, {"C:\\W\\b.exe", 1, ""}, {"C:\\W\\c.exe", 1, ""}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files.events.clear();
    Put("C:\\D\\doomed.exe", "d");
    files.files[kDatabase] = c.database;
    try {
      Run();
    } catch (const PassError&) {
      // a section that does not read ends the pass; the list ran before
    }
    EXPECT_EQ(std::count(files.events.begin(), files.events.end(), "delete C:\\D\\doomed.exe"), 1);
    EXPECT_EQ(std::count(files.events.begin(), files.events.end(), "start C:\\Q\\Ostrel.exe"), 1);
    EXPECT_FALSE(files.FileExists("C:\\D\\doomed.exe"));
  }
}

// A stop that arrives during the look-ups of the missing files, or during a
// run of ignored entries, ends the pass before any alert.
TEST_F(FilePassTest, ScanStopDuringMissingFileLookupsOrIgnoredEntriesRaisesNoAlert) {
  Record("C:\\W;", {{"C:\\W\\gone.exe", 2, ""}});
  scanStop = true;
  FileLookups lookups(files);
  EXPECT_EQ(ActOnMissingFiles(*pass, {"C:\\W\\gone.exe"}, lookups), PhaseOutcome::EndPass);
  EXPECT_TRUE(windows.alerts.empty());
  EXPECT_TRUE(words.empty());
  EXPECT_TRUE(Recorded("C:\\W\\gone.exe"));

  settings.useFileIgnoreList = true;
  AddFileIgnore(ignoreList, "Folder", "C:\\W;", "", 0, 0, false, false);
  Record("C:\\W;", {{"C:\\W\\a.exe", 2, ""}, {"C:\\W\\b.exe", 2, ""}});
  auto reader = std::make_unique<DatabaseLineReader>(files, kDatabase);
  std::string line;
  while (line != "[FilesData]") ASSERT_TRUE(reader->ReadLine(line));
  const RecordedFiles recorded = CheckRecordedFiles(*pass, *reader, lookups);
  EXPECT_TRUE(recorded.stopped);
  EXPECT_FALSE(recorded.wholeDatabaseRead);
}

}  // namespace

namespace {

class FileHeadPassTest : public FilePassTest {
 protected:
  static constexpr char kHeadCheck[] = "C:\\Q\\HeadCheck.dat";
  FileHeadPassTest() {
    settings.detectNewFiles = false;
    Put("C:\\W\\same.exe", std::string(300, 'a'));
    Put("C:\\W\\patched.exe", std::string(300, 'p'));
    Put("C:\\W\\small.exe", "tiny");
    Record("C:\\W;", {AsOnDisk("C:\\W\\same.exe"), AsOnDisk("C:\\W\\patched.exe"), AsOnDisk("C:\\W\\small.exe")});
    Put("C:\\W\\patched.exe", std::string(100, 'p') + std::string(200, 'X'));  // same size, other bytes
    Put("C:\\W\\small.exe", "TINY");  // under 256 bytes: no recorded head to compare
  }
};

TEST_F(FileHeadPassTest, SameSizeWithOtherFirstBytesIsAFindingAndUpdateRecordsTheNewHead) {
  windows.answers.push_back({2, false});
  Run();
  ASSERT_EQ(windows.alerts.size(), 1u);
  EXPECT_EQ(windows.alerts[0].message, std::string(kSuspiciousFileHead) +
                                           "File: C:\\W\\patched.exe\rHas the same size of 300 bytes\r"
                                           "Its first bytes differ from the database!");

  windows = FakeWindows();
  Run();  // the new head is recorded: quiet
  EXPECT_TRUE(windows.alerts.empty());
  const std::string cache = files.files[kHeadCheck];
  EXPECT_EQ(cache.find("Quellant HeadCheck 3\r\n"), 0u);
  EXPECT_NE(cache.find(" H =" + DigestHex(Sha256Of(files.files["C:\\W\\same.exe"])) + " C:\\W\\same.exe\r\n"),
            std::string::npos);
  EXPECT_NE(cache.find(" H =" + DigestHex(Sha256Of(files.files["C:\\W\\patched.exe"])) + " C:\\W\\patched.exe\r\n"),
            std::string::npos);
  // No head to compare: only its digest is kept.
  EXPECT_NE(cache.find(" - =" + DigestHex(Sha256Of("TINY")) + " C:\\W\\small.exe\r\n"), std::string::npos);
}

TEST_F(FileHeadPassTest, AFileRememberedWithItsSizeAndTimeIsNotReadAgain) {
  windows.answers.push_back({0, false});
  Run();
  ASSERT_EQ(windows.alerts.size(), 1u);
  // Remembered as matching with its size and time as they are now: trusted.
  HeadCheckCache cache = LoadHeadCheckCache(files, kHeadCheck);
  const FolderEntry now = *files.DirectoryEntry("C:\\W\\patched.exe");
  RememberMatchedHead(cache, "C:\\W\\patched.exe", VersionOf(now));
  ASSERT_TRUE(SaveHeadCheckCache(files, kHeadCheck, cache, false));
  windows = FakeWindows();
  Run();
  EXPECT_TRUE(windows.alerts.empty());
}

TEST_F(FileHeadPassTest, NothingIsComparedWithTheSettingsOff) {
  settings.compareFileHeads = false;
  settings.compareFileContents = false;
  Run();
  EXPECT_TRUE(windows.alerts.empty());
  EXPECT_EQ(files.files.count(kHeadCheck), 0u);
}

TEST_F(FileHeadPassTest, ADamagedCacheIsRebuilt) {
  Put(kHeadCheck, "Quellant HeadCheck 2\r\nnot a number C:\\W\\patched.exe\r\n");
  windows.answers.push_back({2, false});
  Run();
  ASSERT_EQ(windows.alerts.size(), 1u);
  windows = FakeWindows();
  Run();
  EXPECT_TRUE(windows.alerts.empty());
  EXPECT_EQ(files.files[kHeadCheck].find("not a number"), std::string::npos);
  EXPECT_NE(files.files[kHeadCheck].find("C:\\W\\patched.exe"), std::string::npos);
}

}  // namespace

namespace {

// Whole contents: a digest recorded when a file is first met, compared
// when its version moved, read only after a change check without finding.
class ContentPassTest : public FilePassTest {
 protected:
  static constexpr char kChecks[] = "C:\\Q\\HeadCheck.dat";
  static constexpr char kDll[] = "C:\\W\\lib.dll";
  ContentPassTest() {
    settings.detectNewFiles = false;
    original = std::string(4000, 'm');
    for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<char>(i * 7 + 1);
    Put(kDll, original);
    Record("C:\\W;", {AsOnDisk(kDll)});
  }

  // Writes bytes into the file as a program would, then puts its last-write
  // time back: the change time still moves.
  void PatchKeepingTime(const std::string& path, const std::string& bytes) {
    const uint64_t lastWrite = files.DirectoryEntry(path)->lastWrite;
    Put(path, bytes);
    files.lastWrites[path] = lastWrite;
  }

  static std::string ChangedAt(std::string bytes, size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return bytes;
  }

  std::string ContentFinding(const std::string& path, size_t size) {
    return std::string(kSuspiciousFileHead) + "File: " + path + "\rHas the same size of " + std::to_string(size) +
           " bytes\rIts content differs from the last check!";
  }

  std::string Checks() { return files.files[kChecks]; }

  std::string original;
};

// Update file accepts a content finding whether or not heads are compared.
class ContentAcceptTest : public ContentPassTest, public testing::WithParamInterface<bool> {};

TEST_P(ContentAcceptTest, ASameSizeChangePastTheHeadIsFoundAndUpdateFileAcceptsIt) {
  settings.compareFileHeads = GetParam();
  Run();  // first met: the database vouches for it
  EXPECT_TRUE(windows.alerts.empty());
  EXPECT_NE(Checks().find(std::string(GetParam() ? " H =" : " - =") + DigestHex(Sha256Of(original)) +
                          " C:\\W\\lib.dll\r\n"),
            std::string::npos)
      << Checks();

  const std::string patched = ChangedAt(original, 3000);
  PatchKeepingTime(kDll, patched);
  windows.answers.push_back({2, false});
  Run();
  ASSERT_EQ(windows.alerts.size(), 1u);
  EXPECT_EQ(windows.alerts[0].message, ContentFinding(kDll, 4000));
  EXPECT_EQ(windows.alerts[0].choices, kSuspiciousFileChoices);
  EXPECT_EQ(windows.alerts[0].defaultIndex, 2);
  EXPECT_EQ(windows.hints, std::vector<std::string>{kSuspiciousFileHint});
  EXPECT_NE(Checks().find("=" + DigestHex(Sha256Of(patched)) + " C:\\W\\lib.dll\r\n"), std::string::npos)
      << "Update file records the new digest: " << Checks();

  windows = FakeWindows();
  files.digested.clear();
  Run();
  EXPECT_TRUE(windows.alerts.empty());
  EXPECT_TRUE(files.digested.empty()) << "trusted at its version: not read";
}

INSTANTIATE_TEST_SUITE_P(Heads, ContentAcceptTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "HeadsCompared" : "HeadsNotCompared";
                         });

TEST_F(ContentPassTest, TheFindingComesBackUntilTheFileIsAccepted) {
  Run();
  PatchKeepingTime(kDll, ChangedAt(original, 3999));
  for (int pass = 0; pass < 2; ++pass) {
    windows = FakeWindows();
    windows.answers.push_back({1, false});  // scan: the file stays as it is
    Run();
    ASSERT_EQ(windows.alerts.size(), 1u) << pass;
    EXPECT_EQ(windows.alerts[0].message, ContentFinding(kDll, 4000));
  }
}

// Each change of the version sends the file to be read again.
struct VersionChange {
  const char* name;
  void (*change)(MemoryDataFiles& files, const std::string& path, const std::string& bytes);
  bool headChanged;  // the first bytes differ too: the head finding comes first
};

class ContentVersionTest : public ContentPassTest, public testing::WithParamInterface<VersionChange> {};

TEST_P(ContentVersionTest, AChangedFileIsReadAgainAndReported) {
  const VersionChange& c = GetParam();
  Run();
  ASSERT_TRUE(windows.alerts.empty());
  const std::string changed = ChangedAt(original, c.headChanged ? 10 : 2000);
  c.change(files, kDll, changed);
  Run();
  ASSERT_EQ(windows.alerts.size(), 1u);
  if (c.headChanged)
    EXPECT_EQ(windows.alerts[0].message, std::string(kSuspiciousFileHead) +
                                             "File: C:\\W\\lib.dll\rHas the same size of 4000 bytes\r"
                                             "Its first bytes differ from the database!");
  else
    EXPECT_EQ(windows.alerts[0].message, ContentFinding(kDll, 4000));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentVersionTest,
    testing::Values(
        VersionChange{"LastWriteTimePutBack",
                      [](MemoryDataFiles& f, const std::string& p, const std::string& b) {
                        const uint64_t lastWrite = f.DirectoryEntry(p)->lastWrite;
                        f.files[p] = b;
                        f.lastWrites[p] = lastWrite;
                      },
                      false},
        VersionChange{"HeadChangedAndLastWriteTimePutBack",
                      [](MemoryDataFiles& f, const std::string& p, const std::string& b) {
                        const uint64_t lastWrite = f.DirectoryEntry(p)->lastWrite;
                        f.files[p] = b;
                        f.lastWrites[p] = lastWrite;
                      },
                      true},
        // Both times as they were: only the file id tells the new file.
        VersionChange{"ReplacedByAnotherFileOfTheSameSizeAndTimes",
                      [](MemoryDataFiles& f, const std::string& p, const std::string& b) {
                        const FolderEntry before = *f.DirectoryEntry(p);
                        f.files[p + ".new"] = b;
                        f.identities[p + ".new"] = 77;
                        ASSERT_TRUE(f.Replace(p + ".new", p));
                        f.lastWrites[p] = before.lastWrite;
                        f.changeTimes[p] = before.changeTime;
                      },
                      false}),
    [](const testing::TestParamInfo<VersionChange>& info) { return info.param.name; });

TEST_F(ContentPassTest, ASizeOrHeadFindingAnywhereComesFirstAndNoContentIsRead) {
  Put("C:\\W\\z.exe", std::string(300, 'z'));
  Record("C:\\W;", {AsOnDisk(kDll), AsOnDisk("C:\\W\\z.exe")});
  Put("C:\\W\\z.exe", std::string(301, 'z'));  // recorded after the dll
  windows.answers.push_back({0, false});
  Run();
  ASSERT_EQ(windows.alerts.size(), 1u);
  EXPECT_NE(windows.alerts[0].message.find("Has new size of 301 bytes"), std::string::npos);
  EXPECT_TRUE(files.digested.empty());
  EXPECT_EQ(Checks().find("=" + DigestHex(Sha256Of(original))), std::string::npos);
}

TEST_F(ContentPassTest, NothingIsReadKeptOrDroppedWithTheSettingOff) {
  Run();
  const std::string before = Checks();
  ASSERT_NE(before.find("=" + DigestHex(Sha256Of(original))), std::string::npos);
  settings.compareFileContents = false;
  PatchKeepingTime(kDll, ChangedAt(original, 3000));
  files.digested.clear();
  Run();
  EXPECT_TRUE(windows.alerts.empty());
  EXPECT_TRUE(files.digested.empty());
  // The head still matched at the new version; the digest waits to be checked.
  EXPECT_NE(Checks().find("?" + DigestHex(Sha256Of(original)) + " C:\\W\\lib.dll"), std::string::npos) << Checks();
  settings.compareFileContents = true;
  windows.answers.push_back({0, false});
  Run();
  ASSERT_EQ(windows.alerts.size(), 1u);
  EXPECT_EQ(windows.alerts[0].message, ContentFinding(kDll, 4000));
}

TEST_F(ContentPassTest, AFileThatCannotBeReadIsNeitherComparedNorRemembered) {
  files.unreadable.insert(kDll);
  Run();
  EXPECT_TRUE(windows.alerts.empty());
  EXPECT_EQ(files.digested, std::vector<std::string>{kDll});
  EXPECT_EQ(Checks().find('='), std::string::npos) << Checks();
  // Read once it can be: then recorded.
  files.unreadable.clear();
  Run();
  EXPECT_NE(Checks().find("=" + DigestHex(Sha256Of(original))), std::string::npos);
  // Changed, and unreadable again: no finding, and the old digest stays.
  PatchKeepingTime(kDll, ChangedAt(original, 3000));
  files.unreadable.insert(kDll);
  Run();
  EXPECT_TRUE(windows.alerts.empty());
  EXPECT_NE(Checks().find("?" + DigestHex(Sha256Of(original))), std::string::npos) << Checks();
}

// Grown or cut short between the listing and the read: not read to the end
// it was listed with, so neither compared nor remembered.
struct ListedSizeCase {
  const char* name;
  std::string (*asRead)(const std::string& listed);  // the bytes the read meets
};

class ListedSizeTest : public ContentPassTest, public testing::WithParamInterface<ListedSizeCase> {};

TEST_P(ListedSizeTest, AFileNotOfItsListedSizeWhenReadIsNotCompared) {
  const auto asRead = GetParam().asRead;
  files.reportedSizes[kDll] = 4000;  // the listing's size; the bytes differ from it
  Put(kDll, asRead(original));
  Run();
  EXPECT_TRUE(windows.alerts.empty());
  EXPECT_EQ(files.digested, std::vector<std::string>{kDll});
  EXPECT_TRUE(Checks().find(" H - C:\\W\\lib.dll\r\n") != std::string::npos) << Checks();

  files.reportedSizes.clear();
  Put(kDll, original);
  Run();
  ASSERT_NE(Checks().find("=" + DigestHex(Sha256Of(original))), std::string::npos);
  files.reportedSizes[kDll] = 4000;
  Put(kDll, asRead(ChangedAt(original, 3000)));
  Run();
  EXPECT_TRUE(windows.alerts.empty());
  EXPECT_NE(Checks().find("?" + DigestHex(Sha256Of(original))), std::string::npos) << Checks();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListedSizeTest,
    testing::Values(ListedSizeCase{"OneByteMore", [](const std::string& b) { return b + "x"; }},
                    ListedSizeCase{"OneByteLess", [](const std::string& b) { return b.substr(0, b.size() - 1); }}),
    [](const testing::TestParamInfo<ListedSizeCase>& info) { return info.param.name; });

// A file of 5 GiB whose bytes are not held: the listing gives its size,
// and a read digests a short text standing for its content, as read to the
// end. Everything else goes to the files in memory.
class HugeFileRead : public ResponsiveDataFiles {
 public:
  HugeFileRead(MemoryDataFiles& inner, std::string path) : ResponsiveDataFiles(inner, {}), inner_(inner), path_(path) {
    inner_.reportedSizes[path_] = kSize;
  }
  static constexpr int64_t kSize = 5LL << 30;
  std::string content = "as recorded";

  ContentRead ReadContentDigest(const std::string& path, const std::function<bool()>& stop) override {
    if (path != path_) return ResponsiveDataFiles::ReadContentDigest(path, stop);
    inner_.digested.push_back(path);
    ContentRead read;
    read.status = ContentRead::Status::Read;
    read.digest = Sha256Of(content);
    read.bytesRead = static_cast<uint64_t>(inner_.reportedSizes[path_]);
    return read;
  }

 private:
  MemoryDataFiles& inner_;
  std::string path_;
};

// Recorded with the size field -1, so neither size nor head is compared;
// the content is, at the size the listing gives.
TEST_F(ContentPassTest, AFileOfFiveGibibytesHasItsContentComparedAtTheListedSize) {
  constexpr char kImage[] = "C:\\W\\disk.vhd";
  struct Case {
    const char* name;
    std::string content;  // the content now
    int64_t size;         // the listing's size now
    const char* sizeLine;
  } cases[] = {
      {"changed at 3 GiB", "changed at 3 GiB", 5368709120,
       "Has a size of 5368709120 bytes, not recorded in the database"},
      {"grown by a byte", "grown by a byte", 5368709121,
       "Has a size of 5368709121 bytes, not recorded in the database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files.files.erase(kChecks);
    Put(kImage, "placeholder");
    HugeFileRead huge(files, kImage);
    Record("C:\\W;", {{kImage, HugeFileRead::kSize, std::string(300, 'v')}});
    ASSERT_NE(files.files[kDatabase].find("FileSize=-1\r\n"), std::string::npos);
    FilePass through = Through(huge);
    windows = FakeWindows();
    RunThrough(through);
    EXPECT_TRUE(windows.alerts.empty());
    EXPECT_NE(Checks().find(" - =" + DigestHex(Sha256Of("as recorded")) + " C:\\W\\disk.vhd\r\n"), std::string::npos)
        << Checks();

    // Changed in place with the last-write time put back, or grown.
    records.clear();
    PatchKeepingTime(kImage, "placeholder, changed");
    files.reportedSizes[kImage] = c.size;
    huge.content = c.content;
    RunThrough(through);
    ASSERT_EQ(windows.alerts.size(), 1u);
    EXPECT_EQ(windows.alerts[0].message, std::string(kSuspiciousFileHead) + "File: C:\\W\\disk.vhd\r" + c.sizeLine +
                                             "\rIts content differs from the last check!");
    // The record holds no recorded size either: the database has none.
    ASSERT_FALSE(records.empty());
    const FindingRecord& finding = records.front();
    EXPECT_EQ(finding.event, RecordEvent::Finding);
    EXPECT_EQ(finding.reason, "content");
    EXPECT_EQ(finding.sizeRecorded, std::nullopt);
    EXPECT_EQ(finding.sizeNow, std::optional<int64_t>(c.size));
  }
}

TEST_F(ContentPassTest, DeleteFromDatabaseAndIgnoreForgetTheDigest) {
  for (int choice : {3, 5}) {
    files.files.erase(kChecks);
    Put(kDll, original);
    files.lastWrites.clear();
    Record("C:\\W;", {AsOnDisk(kDll)});
    ignoreList = FileIgnoreList();
    windows = FakeWindows();
    Run();
    PatchKeepingTime(kDll, ChangedAt(original, 3000));
    windows.answers.push_back({choice, false});
    Run();
    ASSERT_EQ(windows.alerts.size(), 1u) << choice;
    EXPECT_EQ(Checks().find("C:\\W\\lib.dll"), std::string::npos) << choice << ": " << Checks();
  }
}

TEST_F(ContentPassTest, AtMostTheBudgetIsReadInOnePassAndTheRestInTheNext) {
  settings.contentMegabytesPerPass = 2;
  std::vector<BaselineFile> recorded;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    const std::string path = std::string("C:\\W\\") + name + ".dll";
    Put(path, std::string(kContentBlockSize - 10, name[0]));
    recorded.push_back(AsOnDisk(path));
  }
  Put("C:\\W\\big.dll", std::string(3 * kContentBlockSize, 'B'));  // larger than the whole budget
  recorded.insert(recorded.begin() + 1, AsOnDisk("C:\\W\\big.dll"));
  Record("C:\\W;", recorded);
  files.files.erase(kDll);
  Run();
  EXPECT_EQ(files.digested, (std::vector<std::string>{"C:\\W\\a.dll", "C:\\W\\b.dll"})) << "the big one does not fit";
  files.digested.clear();
  Run();
  EXPECT_EQ(files.digested, (std::vector<std::string>{"C:\\W\\big.dll"})) << "alone, as the first of its pass";
  files.digested.clear();
  Run();
  EXPECT_EQ(files.digested, (std::vector<std::string>{"C:\\W\\c.dll", "C:\\W\\d.dll"}));
  files.digested.clear();
  Run();
  EXPECT_EQ(files.digested, (std::vector<std::string>{"C:\\W\\e.dll"}));
  files.digested.clear();
  Run();
  EXPECT_TRUE(files.digested.empty());
  EXPECT_TRUE(windows.alerts.empty());
}

// Changed in place with its size, both times and its id as they were: what
// timestamp-forging tools, a write through another hard link or a volume
// without change times leave. Only reading the file again finds it.
void PatchKeepingAllFacts(MemoryDataFiles& files, const std::string& path, const std::string& bytes) {
  const FolderEntry before = *files.DirectoryEntry(path);
  files.files[path] = bytes;
  files.lastWrites[path] = before.lastWrite;
  files.changeTimes[path] = before.changeTime;
  ASSERT_TRUE(VersionOf(*files.DirectoryEntry(path)) == VersionOf(before));
}

constexpr uint64_t kDay = 24ull * 60 * 60 * 10'000'000;  // in 100-ns ticks

struct Recheck {
  const char* name;
  uint32_t days;      // QuelContentRecheckDays
  int foundOnDay;     // the daily pass that reports the change; 0: none in 30 days
};

class ContentRecheckTest : public ContentPassTest, public testing::WithParamInterface<Recheck> {};

TEST_P(ContentRecheckTest, AChangeKeepingAllFourFactsIsFoundWithinThePeriod) {
  const Recheck& c = GetParam();
  settings.contentRecheckDays = c.days;
  clock = 133000000000000000u;
  Run();
  ASSERT_NE(Checks().find("=" + DigestHex(Sha256Of(original))), std::string::npos) << Checks();
  PatchKeepingAllFacts(files, kDll, ChangedAt(original, 3000));
  int foundOnDay = 0;
  for (int day = 1; day <= 30 && foundOnDay == 0; ++day) {
    clock += kDay;
    windows = FakeWindows();
    files.digested.clear();
    windows.answers.push_back({0, false});
    Run();
    if (!windows.alerts.empty()) {
      EXPECT_EQ(windows.alerts[0].message, ContentFinding(kDll, 4000));
      foundOnDay = day;
    } else {
      EXPECT_TRUE(files.digested.empty()) << "read on day " << day << " without a finding";
    }
  }
  EXPECT_EQ(foundOnDay, c.foundOnDay);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContentRecheckTest,
                         testing::Values(Recheck{"EveryWeek", 7, 4}, Recheck{"EveryDay", 1, 1},
                                         Recheck{"EveryTenDays", 10, 6}, Recheck{"Off", 0, 0}),
                         [](const testing::TestParamInfo<Recheck>& info) { return info.param.name; });

// Daily passes after a change keeping all four facts; before each, the
// pass may move a large file's version (its own times set onto it again)
// and hold the patched file so it cannot be read. Returns the day whose
// pass reports the change (0: none in 30 days).
struct DailyRecheck {
  const char* name;
  bool bigChangedEveryPass;
  int unreadableFrom, unreadableTo;  // days the patched file cannot be read
  int foundOnDay;
  int unreadableRecordOnDay;          // 0: none
};

class DailyRecheckTest : public ContentPassTest, public testing::WithParamInterface<DailyRecheck> {};

TEST_P(DailyRecheckTest, ACheckDueIsNeitherHeldOffByChangedFilesNorTakenAsDoneWhenUnread) {
  const DailyRecheck& c = GetParam();
  const std::string big = "C:\\W\\big.dll";
  Put(big, std::string(2 * kContentBlockSize, 'B'));
  Record("C:\\W;", {AsOnDisk(kDll), AsOnDisk(big)});  // ahead of big among equals
  settings.contentRecheckDays = 7;
  clock = 133000000000000000u;
  Run();
  ASSERT_NE(Checks().find("=" + DigestHex(Sha256Of(original))), std::string::npos) << Checks();
  settings.contentMegabytesPerPass = 1;
  PatchKeepingAllFacts(files, kDll, ChangedAt(original, 3000));
  int foundOnDay = 0, recordOnDay = 0;
  for (int day = 1; day <= 30 && foundOnDay == 0; ++day) {
    clock += kDay;
    if (c.bigChangedEveryPass) files.changeTimes[big] = clock;
    if (day >= c.unreadableFrom && day <= c.unreadableTo)
      files.unreadable.insert(kDll);
    else
      files.unreadable.clear();
    windows = FakeWindows();
    windows.answers.push_back({0, false});
    records.clear();
    Run();
    if (!windows.alerts.empty()) {
      EXPECT_EQ(windows.alerts[0].message, ContentFinding(kDll, 4000));
      foundOnDay = day;
    }
    for (const FindingRecord& r : records)
      if (r.kind == RecordKind::FileUnreadable && r.paths == std::vector<std::string>{kDll}) recordOnDay = day;
  }
  EXPECT_EQ(foundOnDay, c.foundOnDay);
  EXPECT_EQ(recordOnDay, c.unreadableRecordOnDay);
}

// Due from day 4 (half the period); overdue, and among the changed files,
// from day 6 (three quarters).
INSTANTIATE_TEST_SUITE_P(Cases, DailyRecheckTest,
                         testing::Values(DailyRecheck{"Alone", false, 0, 0, 4, 0},
                                         DailyRecheck{"BigFileChangedBeforeEveryPass", true, 0, 0, 6, 0},
                                         DailyRecheck{"UnreadableWhenDue", false, 4, 4, 5, 0},
                                         DailyRecheck{"UnreadableThreeDaysWhenDue", false, 4, 6, 7, 6}),
                         [](const testing::TestParamInfo<DailyRecheck>& info) { return info.param.name; });

// Read when the clock was ahead, then put back: the time of that read says
// nothing, so the file is due at once rather than years later.
TEST_F(ContentPassTest, AFileReadWhileTheClockWasAheadIsDueOnceItIsPutBack) {
  settings.contentRecheckDays = 7;
  clock = 133000000000000000u + 3650 * kDay;
  Run();
  PatchKeepingAllFacts(files, kDll, ChangedAt(original, 3000));
  clock = 133000000000000000u;
  windows.answers.push_back({0, false});
  Run();
  ASSERT_EQ(windows.alerts.size(), 1u);
  EXPECT_EQ(windows.alerts[0].message, ContentFinding(kDll, 4000));
}

TEST_F(ContentPassTest, ACheckDueGoesAfterTheChangedFilesAndEachReadGoesToTheBack) {
  settings.contentRecheckDays = 2;
  settings.contentMegabytesPerPass = 1;
  const std::string files3[] = {"C:\\W\\a.dll", "C:\\W\\b.dll", "C:\\W\\c.dll"};
  std::vector<BaselineFile> recorded;
  for (const std::string& path : files3) {
    Put(path, std::string(kContentBlockSize - 10, path[5]));
    recorded.push_back(AsOnDisk(path));
  }
  Record("C:\\W;", recorded);
  files.files.erase(kDll);
  // Each read alone: a, then b, then c, a day apart.
  for (const std::string& path : files3) {
    clock += kDay;
    files.digested.clear();
    Run();
    EXPECT_EQ(files.digested, std::vector<std::string>{path});
  }
  // All three due (checked over a day ago) and b changed: b first, though
  // a was checked longer ago. Accepted as it is now.
  clock += 2 * kDay;
  Put("C:\\W\\b.dll", std::string(kContentBlockSize - 10, 'B'));
  windows.answers.push_back({2, false});
  files.digested.clear();
  Run();
  ASSERT_EQ(windows.alerts.size(), 1u);
  ASSERT_FALSE(files.digested.empty());
  EXPECT_EQ(files.digested.front(), "C:\\W\\b.dll");
  // Then the checks due, the one checked longest ago first; b, read just
  // now, is not due.
  for (const char* path : {"C:\\W\\a.dll", "C:\\W\\c.dll"}) {
    clock += 1;
    files.digested.clear();
    Run();
    EXPECT_EQ(files.digested, std::vector<std::string>{path});
  }
  clock += 1;
  files.digested.clear();
  Run();
  EXPECT_TRUE(files.digested.empty());
  EXPECT_EQ(windows.alerts.size(), 1u);
}

// A never-digested file read only partway: a read tried like any other,
// to the back of the next passes' reads, whether or not a head is kept.
class FailsPartway : public ResponsiveDataFiles {
 public:
  FailsPartway(MemoryDataFiles& inner, std::string path) : ResponsiveDataFiles(inner, {}), inner_(inner), path_(path) {}
  bool shrinks = false;  // Read, short of the listed end; else an error midway

  ContentRead ReadContentDigest(const std::string& path, const std::function<bool()>& stop) override {
    if (path != path_) return ResponsiveDataFiles::ReadContentDigest(path, stop);
    inner_.digested.push_back(path);
    ContentRead read;
    read.status = shrinks ? ContentRead::Status::Read : ContentRead::Status::Failed;
    read.bytesRead = kContentBlockSize / 2;
    return read;
  }

 private:
  MemoryDataFiles& inner_;
  std::string path_;
};

TEST_F(ContentPassTest, ANeverDigestedFileReadOnlyPartwayGoesToTheBack) {
  const struct {
    const char* name;
    bool shrinks;
    bool headsCompared;  // with entries recorded without a head copy
  } cases[] = {{"error midway, heads not compared", false, false},
               {"shrunk, heads not compared", true, false},
               {"error midway, no head copy", false, true},
               {"shrunk, no head copy", true, true}};
  settings.contentMegabytesPerPass = 1;  // one file a pass
  const std::string paths[] = {"C:\\W\\a.dll", "C:\\W\\b.dll", "C:\\W\\c.dll"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.compareFileHeads = c.headsCompared;
    files.files.erase(kChecks);
    files.files.erase(kDll);
    std::vector<BaselineFile> recorded;
    for (const std::string& path : paths) {
      Put(path, std::string(kContentBlockSize - 10, path[5]));
      recorded.push_back({path, static_cast<long long>(kContentBlockSize - 10), ""});
    }
    Record("C:\\W;", recorded);
    FailsPartway faulty(files, paths[0]);
    faulty.shrinks = c.shrinks;
    FilePass through = Through(faulty);
    for (const std::string& expected : {paths[0], paths[1], paths[2], paths[0]}) {
      clock += 1000;
      files.digested.clear();
      RunThrough(through);
      EXPECT_EQ(files.digested, std::vector<std::string>{expected});
    }
    EXPECT_TRUE(windows.alerts.empty());
  }
}

// The order itself: waiting files before checks due, each by its last read.
TEST(ContentOrderTest, WaitingFilesFirstThenChecksDueEachTheLongestUnreadFirst) {
  const struct {
    const char* path;
    uint64_t checked;
    bool recheck;
  } input[] = {{"due late", 50, true},  {"changed late", 40, false}, {"due early", 10, true},
               {"never read", 0, false}, {"changed early", 20, false}, {"never read 2", 0, false}};
  ContentReads reads;
  for (const auto& f : input) reads.Add(f.path, {}, f.checked, f.recheck, true);
  OrderContentReads(reads.files);
  std::vector<std::string> order;
  for (const ContentToRead& f : reads.files) order.push_back(reads.PathOf(f));
  EXPECT_EQ(order, (std::vector<std::string>{"never read", "never read 2", "changed early", "changed late",
                                             "due early", "due late"}));
}

// A large file whose version moves before every pass took the whole budget
// at every pass when it came first in the database.
TEST_F(ContentPassTest, ALargeFileChangedBeforeEveryPassDoesNotKeepAChangedFileWaiting) {
  const std::string big = "C:\\W\\big.dll";
  Put(big, std::string(2 * kContentBlockSize, 'B'));
  Record("C:\\W;", {AsOnDisk(big), AsOnDisk(kDll)});
  clock = 1000;
  Run();  // both digested: the budget takes them
  ASSERT_NE(Checks().find("=" + DigestHex(Sha256Of(original))), std::string::npos) << Checks();
  settings.contentMegabytesPerPass = 1;
  PatchKeepingTime(kDll, ChangedAt(original, 3000));
  int reportedAtPass = 0;
  for (int pass = 2; pass <= 5 && reportedAtPass == 0; ++pass) {
    clock += 1000;
    files.changeTimes[big] = clock;  // its own times set onto it again
    windows = FakeWindows();
    windows.answers.push_back({0, false});
    Run();
    if (!windows.alerts.empty()) reportedAtPass = pass;
  }
  EXPECT_EQ(reportedAtPass, 3) << "after one pass of the big file, the dll's turn";
}

// A file missing at one pass keeps its digest while its entry stays: a
// changed copy put back is compared with it, not taken as the new baseline.
TEST_F(ContentPassTest, AFileAwayForAPassKeepsItsDigest) {
  settings.warnFileNotExistsPhysically = true;
  for (bool backBeforeTheLookUp : {false, true}) {
    SCOPED_TRACE(backBeforeTheLookUp ? "back before the missing-files look-up" : "away for a pass");
    files.files.erase(kChecks);
    Put(kDll, original);
    files.lastWrites.clear();
    Record("C:\\W;", {AsOnDisk(kDll)});
    windows = FakeWindows();
    Run();
    ASSERT_NE(Checks().find("=" + DigestHex(Sha256Of(original))), std::string::npos) << Checks();
    const std::string patched = ChangedAt(original, 3000);
    files.files.erase(kDll);
    if (backBeforeTheLookUp) {
      // Listed as missing, back (changed) before the look-up: no alert.
      RecordedFiles recorded;
      HeadCheckCache checks = LoadHeadCheckCache(files, kChecks);
      {
        auto reader = std::make_unique<DatabaseLineReader>(files, kDatabase);
        std::string line;
        while (line != "[FilesData]") ASSERT_TRUE(reader->ReadLine(line));
        FileLookups lookups(files);
        recorded = CheckRecordedFiles(*pass, *reader, lookups, &checks);
      }
      ASSERT_EQ(recorded.missing, std::vector<std::string>{kDll});
      ASSERT_TRUE(SaveHeadCheckCache(files, kChecks, checks, recorded.wholeDatabaseRead));
      Put(kDll, patched);
      FileLookups lookups(files);
      EXPECT_EQ(ActOnMissingFiles(*pass, recorded.missing, lookups), PhaseOutcome::GoOn);
      EXPECT_TRUE(windows.alerts.empty());
    } else {
      windows.answers.push_back({0, false});  // the missing-files alert: Close
      Run();
      ASSERT_EQ(windows.alerts.size(), 1u);
      Put(kDll, patched);
    }
    windows = FakeWindows();
    windows.answers.push_back({0, false});
    Run();
    ASSERT_EQ(windows.alerts.size(), 1u);
    EXPECT_EQ(windows.alerts[0].message, ContentFinding(kDll, 4000));
  }
}

// A changed file that cannot be read: never a finding, recorded once its
// version could not be read at three passes in a row, once per version.
TEST_F(ContentPassTest, AChangedFileUnreadableAtThreePassesInARowIsRecordedOncePerVersion) {
  Run();
  PatchKeepingTime(kDll, ChangedAt(original, 3000));
  files.unreadable.insert(kDll);
  const auto unreadableRecords = [&] {
    std::vector<std::string> texts;
    for (const FindingRecord& r : records)
      if (r.kind == RecordKind::FileUnreadable) texts.push_back(r.text);
    return texts;
  };
  const std::vector<std::string> once{"File: C:\\W\\lib.dll\rIts changed content could not be read at 3 passes in a row"};
  for (int pass = 1; pass <= 5; ++pass) {
    Run();
    EXPECT_TRUE(windows.alerts.empty()) << pass;
    EXPECT_EQ(unreadableRecords().size(), pass < 3 ? 0u : 1u) << pass;
  }
  EXPECT_EQ(unreadableRecords(), once);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].event, RecordEvent::Finding);
  EXPECT_EQ(records[0].paths, std::vector<std::string>{kDll});
  // Another version, unreadable again: recorded once more after three passes.
  PatchKeepingTime(kDll, ChangedAt(original, 3001));
  for (int pass = 1; pass <= 3; ++pass) Run();
  EXPECT_EQ(unreadableRecords().size(), 2u);
  // A read between breaks the run: two failures, a read, two failures.
  records.clear();
  PatchKeepingTime(kDll, ChangedAt(original, 3002));
  Run();
  Run();
  files.unreadable.clear();
  windows.answers.push_back({0, false});
  Run();
  ASSERT_EQ(windows.alerts.size(), 1u);
  files.unreadable.insert(kDll);
  Run();
  Run();
  EXPECT_TRUE(unreadableRecords().empty());
}

TEST_F(ContentPassTest, ReadingIsAtBackgroundPriorityAndStopsBetweenBlocks) {
  Put(kDll, std::string(3 * kContentBlockSize, 'x'));
  Record("C:\\W;", {AsOnDisk(kDll)});
  int blocksAsked = 0;
  bool backgroundWhileRead = false;
  pass->scanStopRequested = [&] {
    if (files.digested.empty()) return false;  // the change check's questions
    backgroundWhileRead = files.backgroundReading;
    return ++blocksAsked == 2;
  };
  Run();
  EXPECT_TRUE(backgroundWhileRead);
  EXPECT_FALSE(files.backgroundReading);
  EXPECT_EQ(blocksAsked, 2);
  EXPECT_NE(Checks().find(" H - C:\\W\\lib.dll"), std::string::npos) << "stopped midway: no digest; " << Checks();

  blocksAsked = 0;
  pass->scanStopRequested = {};
  pass->walkStopRequested = [&] { return !files.digested.empty() && ++blocksAsked == 1; };
  files.digested.clear();
  EXPECT_THROW(Run(), PassError) << "the tray icon double-clicked ends the pass as the walk does";
  EXPECT_FALSE(files.backgroundReading);
}

}  // namespace

// Records: one per finding, one per action, with or without an alert.

TEST_F(FilePassTest, AGrownFileUpdatedGivesAFindingAndAnActionRecord) {
  Put("C:\\W\\grown.exe", std::string(300, 'g'));
  Record("C:\\W;", {{"C:\\W\\grown.exe", 200, std::string(200, 'g')}});
  windows.answers.push_back({2, false});
  Run();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].event, RecordEvent::Finding);
  EXPECT_EQ(records[0].kind, RecordKind::FileChanged);
  EXPECT_EQ(records[0].paths, std::vector<std::string>{"C:\\W\\grown.exe"});
  EXPECT_EQ(records[0].sizeRecorded, std::optional<int64_t>(200));
  EXPECT_EQ(records[0].sizeNow, std::optional<int64_t>(300));
  EXPECT_EQ(records[0].reason, "size");
  EXPECT_EQ(kSuspiciousFileHead + records[0].text, windows.alerts.at(0).message);
  EXPECT_EQ(records[1].event, RecordEvent::Action);
  EXPECT_EQ(records[1].action, "Update file");
  EXPECT_EQ(records[1].result, "done");
}

// Warned of smaller files only, a file whose size cannot be told is a
// finding; its record has no current size rather than a made-up one.
TEST_F(FilePassTest, AFileChangeWithNoCurrentSizeIsRecordedWithoutOne) {
  settings.warnSmallerFilesOnly = true;
  Put("C:\\W\\unsized.exe", std::string(200, 'u'));
  Record("C:\\W;", {AsOnDisk("C:\\W\\unsized.exe")});
  files.reportedSizes["C:\\W\\unsized.exe"] = -1;
  Run();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, RecordKind::FileChanged);
  EXPECT_EQ(records[0].sizeRecorded, std::optional<int64_t>(200));
  EXPECT_EQ(records[0].sizeNow, std::nullopt);
  EXPECT_EQ(records[0].reason, "size");
}

TEST_F(FilePassTest, AnActionThatFailedRecordsTheErrorBoxAndCloseIsAnAction) {
  Put("C:\\W\\grown.exe", std::string(300, 'g'));
  Record("C:\\W;", {{"C:\\W\\grown.exe", 200, std::string(200, 'g')}});
  files.failReplace = true;
  windows.answers.push_back({3, false});
  Run();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].action, "Delete suspicious file from database");
  EXPECT_EQ(records[1].result, kCannotDeleteFileFromDatabase);

  records.clear();
  files.failReplace = false;
  Run();  // the alert closes without a choice
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].action, "Close");
  EXPECT_EQ(records[1].result, "done");
}

// The texts of an action that did not work, as the user's box and the
// record's result give them.
TEST_F(FilePassTest, AnActionThatDidNotWorkShowsAndRecordsItsText) {
  const struct {
    const char* name;
    std::function<void()> arrange;
    int choice;
    std::vector<std::string> boxes;
    const char* action;
    const char* result;
  } cases[] = {
      {"update file refused",
       [this] {
         Put("C:\\W\\grown.exe", std::string(300, 'g'));
         Record("", {{"C:\\W\\grown.exe", 200, ""}});
         files.failReplace = true;
       },
       2, {"Cannot delete file from database!"}, "Update file", "Cannot delete file from database!"},
      {"deletion of a changed file's entry refused",
       [this] {
         Put("C:\\W\\grown.exe", std::string(300, 'g'));
         Record("", {{"C:\\W\\grown.exe", 200, ""}});
         files.failReplace = true;
       },
       3, {"Cannot delete file from database!"}, "Delete suspicious file from database",
       "Cannot delete file from database!"},
      {"deletion of missing files refused",
       [this] {
         Record("", {{"C:\\W\\gone.exe", 2, ""}});
         files.failReplace = true;
       },
       2, {"Some files cannot be deleted from database!"}, "Delete files from database",
       "Some files cannot be deleted from database!"},
      {"quiet removal of missing files refused",
       [this] {
         settings.warnFileNotExistsPhysically = false;
         Record("", {{"C:\\W\\gone.exe", 2, ""}});
         files.failReplace = true;
       },
       0, {}, "Delete files from database", "Some files cannot be deleted from database!"},
      {"new files not added",
       [this] {
         Put("C:\\W\\new.exe", "n");
         Record("C:\\W;", {});
         files.failReplace = true;
       },
       2, {}, "Add new files to database", "The files could not be added to the database"},
      {"scan request not taken",
       [this] {
         Record("", {{"C:\\W\\gone.exe", 2, ""}});
         pass->sendToScanner = [](const std::string&) { return false; };
       },
       1, {}, "Scan your computer now", "The scanner did not take the word"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files = MemoryDataFiles();
    windows = FakeWindows();
    records.clear();
    settings = MonitorSettings();
    settings.scanRegistry = false;
    pass = std::make_unique<FilePass>(Through(files));
    c.arrange();
    windows.answers.push_back({c.choice, false});
    Run();
    EXPECT_EQ(windows.errorBoxes, c.boxes);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().event, RecordEvent::Action);
    EXPECT_EQ(records.back().action, c.action);
    EXPECT_EQ(records.back().result, c.result);
  }
}

TEST_F(FilePassTest, FindingsActedOnWithoutAnAlertAreRecordedWithTheirAction) {
  settings.warnFileNotExistsPhysically = false;
  settings.addNewFilesWithoutWarning = true;
  Put("C:\\W\\new.exe", "new");
  Record("C:\\W;", {{"C:\\W\\gone.exe", 5, ""}, {"C:\\X\\gone2.exe", 5, ""}});
  Run();
  EXPECT_TRUE(windows.alerts.empty());
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].kind, RecordKind::FilesMissing);
  EXPECT_EQ(records[0].event, RecordEvent::Finding);
  EXPECT_EQ(records[0].paths, (std::vector<std::string>{"C:\\W\\gone.exe", "C:\\X\\gone2.exe"}));
  EXPECT_EQ(records[1].kind, RecordKind::FilesMissing);
  EXPECT_EQ(records[1].action, "Delete files from database");
  EXPECT_EQ(records[1].result, "done");
  EXPECT_EQ(records[2].kind, RecordKind::FilesNew);
  EXPECT_EQ(records[2].paths, std::vector<std::string>{"C:\\W\\new.exe"});
  EXPECT_EQ(records[3].action, "Add new files to database");
  EXPECT_EQ(records[3].result, "done");
}

TEST_F(FilePassTest, AScanRequestIsDoneWhenTheScannerTookTheWord) {
  Record("C:\\W;", {{"C:\\W\\gone.exe", 5, ""}});
  windows.answers.push_back({1, false});
  Run();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].action, "Scan your computer now");
  EXPECT_EQ(records[1].result, "done");
}

TEST_F(FilePassTest, ARecordThatCannotBeWrittenStopsNothing) {
  pass->record = [](const FindingRecord&) { throw std::runtime_error("disk full"); };
  Put("C:\\W\\grown.exe", std::string(300, 'g'));
  Record("C:\\W;", {{"C:\\W\\grown.exe", 200, std::string(200, 'g')}});
  windows.answers.push_back({2, false});
  Run();
  EXPECT_EQ(windows.alerts.size(), 1u);
  EXPECT_NE(files.files[kDatabase].find("FileSize=300"), std::string::npos);
}

// A deletion that leaves files, or a list that is not saved, is a failed
// action: the box says so and the record carries the box's text.

TEST_F(FilePassTest, FilesThatStayAfterDeletingFailTheActionWithTheirNames) {
  struct Case {
    const char* name;
    std::vector<std::string> recorded;  // the rest of C:\W are new files
    int choice;
    std::string action;
    std::vector<std::string> left;
    std::string box;  // "" when none
  };
  const Case cases[] = {
      {"changed file held", {"C:\\W\\a.exe"}, 4, "Delete file psihically", {"C:\\W\\a.exe"},
       "1 file could not be deleted:\r\nC:\\W\\a.exe"},
      {"new files, one held", {}, 3, "Delete new files psihically", {"C:\\W\\a.exe"},
       "1 file could not be deleted:\r\nC:\\W\\a.exe"},
      {"new files, both held", {}, 3, "Delete new files psihically", {"C:\\W\\a.exe", "C:\\W\\c.exe"},
       "2 files could not be deleted:\r\nC:\\W\\a.exe\r\nC:\\W\\c.exe"},
      {"new files, none held", {}, 3, "Delete new files psihically", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files = MemoryDataFiles();
    windows = FakeWindows();
    records.clear();
    Put("C:\\W\\a.exe", std::string(10, 'a'));
    Put("C:\\W\\b.exe", std::string(10, 'b'));
    Put("C:\\W\\c.exe", std::string(10, 'c'));
    std::vector<BaselineFile> recorded;
    for (const std::string& path : c.recorded) recorded.push_back({path, 20, ""});  // grown: a finding
    Record("C:\\W;", recorded);
    for (const std::string& path : c.left) files.undeletable.insert(path);
    windows.answers.push_back({c.choice, false});

    Run();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].action, c.action);
    for (const std::string& path : c.left) EXPECT_EQ(files.files.count(path), 1u) << path;
    if (c.box.empty()) {
      EXPECT_EQ(records[1].result, "done");
      EXPECT_EQ(records[1].paths, records[0].paths);
      EXPECT_TRUE(windows.errorBoxes.empty());
    } else {
      EXPECT_EQ(records[1].result, c.box);
      EXPECT_EQ(records[1].paths, c.left);
      EXPECT_EQ(windows.errorBoxes, std::vector<std::string>{c.box});
    }
  }
}

TEST_F(FilePassTest, TheBoxOfManyFilesLeftNamesTheFirstTenAndCountsTheRest) {
  std::vector<std::string> left;
  for (int i = 1; i <= 12; ++i) left.push_back("C:\\W\\" + std::to_string(i) + ".exe");
  EXPECT_EQ(FilesNotDeletedText(left),
            "12 files could not be deleted:\r\nC:\\W\\1.exe\r\nC:\\W\\2.exe\r\nC:\\W\\3.exe\r\nC:\\W\\4.exe\r\n"
            "C:\\W\\5.exe\r\nC:\\W\\6.exe\r\nC:\\W\\7.exe\r\nC:\\W\\8.exe\r\nC:\\W\\9.exe\r\nC:\\W\\10.exe\r\n"
            "and 2 more");
}

TEST_F(FilePassTest, AListNotSavedFailsTheActionWithItsBox) {
  struct Case {
    ListSave save;
    bool addToDeleteList;
    std::vector<std::string> boxes;  // the last is the action's result
  };
  const Case cases[] = {
      {ListSave::Saved, false, {}},
      {ListSave::Refused, false, {"Cannot save FileIgnoreL.fil: the file could not be read."}},
      {ListSave::Failed, false, {"Cannot save FileIgnoreL.fil: the file could not be written."}},
      {ListSave::Refused,
       true,
       {"Cannot save FileDeleteL.fil: the file could not be read.",
        "Cannot save FileIgnoreL.fil: the file could not be read."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.boxes));
    files = MemoryDataFiles();
    windows = FakeWindows();
    records.clear();
    ignoreList = FileIgnoreList();
    deleteList = DeleteList();
    listSave = c.save;
    Put("C:\\W\\x.exe", std::string(10, 'x'));
    Record("C:\\W;", {{"C:\\W\\x.exe", 20, ""}});
    windows.answers.push_back({5, c.addToDeleteList});

    Run();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].action, "Add file to ignore list");
    EXPECT_EQ(records[1].result, c.boxes.empty() ? "done" : c.boxes.back());
    EXPECT_EQ(windows.errorBoxes, c.boxes);
  }
}

namespace {

// The deletions with the quarantine (QuelQuarantine): each file is kept
// before it goes, and only while it goes.
class QuarantinePassTest : public FilePassTest {
 protected:
  QuarantinePassTest() {
    pass->quarantinePlace = [this]() -> std::optional<QuarantinePlace> {
      return QuarantinePlace{files, kQuarantine, [] { return 134419899120000000ull; }, [this] { return ++draws; }};
    };
  }
  // The items, each with its stored content decoded.
  struct Kept {
    QuarantineItem item;
    std::string bytes;
  };
  std::vector<Kept> Items() {
    std::vector<Kept> kept;
    for (const QuarantineEntry& entry : ListQuarantine(files, kQuarantine)) {
      EXPECT_TRUE(entry.item) << entry.id;
      if (!entry.item) continue;
      std::string stored = files.files["C:\\Q\\Quarantine\\" + entry.id + ".bin"];
      const std::optional<QuarantineHeaderFields> header = ParseQuarantineHeader(stored);
      EXPECT_TRUE(header);
      std::string bytes = stored.substr(std::min(stored.size(), kQuarantineHeaderSize));
      if (header) QuarantineTransform(header->key, 0, &bytes[0], bytes.size());
      kept.push_back({*entry.item, bytes});
    }
    return kept;
  }
  std::vector<const FindingRecord*> RecordsOf(RecordKind kind) {
    std::vector<const FindingRecord*> out;
    for (const FindingRecord& record : records)
      if (record.kind == kind && record.event == RecordEvent::Quarantine) out.push_back(&record);
    return out;
  }
  const std::u16string kQuarantine = u"C:\\Q\\Quarantine";
  uint32_t draws = 0;
};

TEST_F(QuarantinePassTest, EachDeletionKeepsTheFileFirstUnlessTheSettingIsOff) {
  struct Case {
    const char* name;
    bool quarantine;
    std::vector<std::string> recorded;  // grown files: a change finding; the rest of C:\W is new
    int choice;
    std::vector<std::string> held;      // cannot be deleted
    std::vector<std::string> kept;      // items, by their paths
    std::string findingKind;
    std::string action;
    std::vector<std::string> gone;
  };
  const Case cases[] = {
      {"changed file", true, {"C:\\W\\a.exe"}, 4, {}, {"C:\\W\\a.exe"}, "file-changed", "Delete file psihically",
       {"C:\\W\\a.exe"}},
      {"new files", true, {}, 3, {}, {"C:\\W\\a.exe", "C:\\W\\b.exe"}, "files-new", "Delete new files psihically",
       {"C:\\W\\a.exe", "C:\\W\\b.exe"}},
      {"new files, one held", true, {}, 3, {"C:\\W\\a.exe"}, {"C:\\W\\b.exe"}, "files-new",
       "Delete new files psihically", {"C:\\W\\b.exe"}},
      {"changed file held", true, {"C:\\W\\a.exe"}, 4, {"C:\\W\\a.exe"}, {}, "", "", {}},
      {"changed file, setting off", false, {"C:\\W\\a.exe"}, 4, {}, {}, "", "", {"C:\\W\\a.exe"}},
      {"new files, setting off", false, {}, 3, {}, {}, "", "", {"C:\\W\\a.exe", "C:\\W\\b.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files = MemoryDataFiles();
    windows = FakeWindows();
    records.clear();
    settings.quarantine = c.quarantine;
    Put("C:\\W\\a.exe", std::string(10, 'a'));
    Put("C:\\W\\b.exe", std::string(10, 'b'));
    std::vector<BaselineFile> recorded;
    for (const std::string& path : c.recorded) recorded.push_back({path, 20, ""});
    if (c.choice == 4) recorded.push_back(AsOnDisk("C:\\W\\b.exe"));
    Record("C:\\W;", recorded);
    for (const std::string& path : c.held) files.undeletable.insert(path);
    windows.answers.push_back({c.choice, false});

    Run();
    for (const std::string& path : c.gone) EXPECT_FALSE(files.FileExists(path)) << path;
    for (const std::string& path : c.held) EXPECT_TRUE(files.FileExists(path)) << path;
    const std::vector<Kept> items = Items();
    ASSERT_EQ(items.size(), c.kept.size());
    const std::vector<const FindingRecord*> quarantined = RecordsOf(RecordKind::FileQuarantined);
    ASSERT_EQ(quarantined.size(), c.kept.size());
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string& path = c.kept[i];
      EXPECT_EQ(items[i].item.path, std::u16string(path.begin(), path.end()));
      EXPECT_EQ(items[i].bytes, std::string(10, path[5]));
      EXPECT_EQ(items[i].item.findingKind, c.findingKind);
      EXPECT_EQ(items[i].item.action, c.action);
      EXPECT_EQ(quarantined[i]->quarantineId, items[i].item.id);
      EXPECT_EQ(quarantined[i]->paths, std::vector<std::string>{path});
      EXPECT_EQ(quarantined[i]->action, c.action);
    }
    EXPECT_TRUE(RecordsOf(RecordKind::FileNotKept).empty());
    // A file that stays fails the action as without the quarantine.
    EXPECT_EQ(windows.errorBoxes.size(), c.held.size());
  }
}

// The room left is looked at once per action, however many files go.
TEST_F(QuarantinePassTest, ManyNewFilesLookAtTheQuarantineOnce) {
  for (int i = 0; i < 50; ++i) Put("C:\\W\\" + std::to_string(i) + ".exe", std::to_string(i));
  Record("C:\\W;", {});
  int listings = 0;
  files.beforeExactCall = [&](const std::string& call) { listings += call == "list"; };
  windows.answers.push_back({3, false});
  Run();
  files.beforeExactCall = nullptr;
  EXPECT_EQ(listings, 1);
  EXPECT_EQ(Items().size(), 50u);
  EXPECT_EQ(RecordsOf(RecordKind::FileQuarantined).size(), 50u);
}

// A file larger than the room left is deleted as without the quarantine,
// and its record says it was not kept and why; the next, smaller, is kept.
TEST_F(QuarantinePassTest, AFileWithoutRoomIsDeletedAndRecordedAsNotKept) {
  settings.quarantineMegabytes = 1;
  Put("C:\\W\\a.exe", std::string(1 << 20, 'a'));
  Put("C:\\W\\b.exe", std::string(10, 'b'));
  Record("C:\\W;", {});
  windows.answers.push_back({3, false});
  Run();
  EXPECT_FALSE(files.FileExists("C:\\W\\a.exe"));
  EXPECT_FALSE(files.FileExists("C:\\W\\b.exe"));
  const std::vector<Kept> items = Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].item.path, u"C:\\W\\b.exe");
  const std::vector<const FindingRecord*> notKept = RecordsOf(RecordKind::FileNotKept);
  ASSERT_EQ(notKept.size(), 1u);
  EXPECT_EQ(notKept[0]->paths, std::vector<std::string>{"C:\\W\\a.exe"});
  EXPECT_EQ(notKept[0]->why, "it is larger than the room left in the quarantine (1048576 bytes)");
  EXPECT_EQ(notKept[0]->action, "Delete new files psihically");
  EXPECT_EQ(records.back().result, "done");
}

// A file that could not be kept and then stays was not lost: no "not kept"
// record says it went, and the action fails as without the quarantine.
TEST_F(QuarantinePassTest, AFileNotKeptThatStaysHasNoNotKeptRecord) {
  settings.quarantineMegabytes = 1;
  Put("C:\\W\\a.exe", std::string(1 << 20, 'a'));
  files.undeletable.insert("C:\\W\\a.exe");
  Record("C:\\W;", {});
  windows.answers.push_back({3, false});
  Run();
  EXPECT_TRUE(files.FileExists("C:\\W\\a.exe"));
  EXPECT_TRUE(Items().empty());
  EXPECT_TRUE(RecordsOf(RecordKind::FileNotKept).empty());
  EXPECT_EQ(windows.errorBoxes.size(), 1u);
}

// A name the code page cannot spell is kept by its exact path.
TEST_F(QuarantinePassTest, ANameOutsideTheCodePageIsKeptByItsExactPath) {
  files.exactFiles = {{u"C:\\W\\\u0422.exe", "planted"}};
  Record("C:\\W;", {});
  windows.answers.push_back({3, false});
  Run();
  EXPECT_TRUE(files.exactFiles.empty());
  const std::vector<Kept> items = Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].item.path, u"\\\\?\\C:\\W\\\u0422.exe");
  EXPECT_EQ(items[0].bytes, "planted");
  const std::vector<const FindingRecord*> quarantined = RecordsOf(RecordKind::FileQuarantined);
  ASSERT_EQ(quarantined.size(), 1u);
  EXPECT_EQ(quarantined[0]->exactPaths, std::vector<std::u16string>{u"\\\\?\\C:\\W\\\u0422.exe"});
}

TEST_F(QuarantinePassTest, TheDeleteListKeepsWhatItDeletes) {
  for (const bool quarantine : {true, false}) {
    SCOPED_TRACE(quarantine);
    files = MemoryDataFiles();
    records.clear();
    settings.quarantine = quarantine;
    settings.useFileDeleteList = true;
    deleteList = DeleteList();
    AddToDeleteList(deleteList, "C:\\D\\doomed.exe", "", 1);
    Put("C:\\D\\doomed.exe", "doomed");
    Record("", {});
    Run();
    EXPECT_FALSE(files.FileExists("C:\\D\\doomed.exe"));
    const std::vector<Kept> items = Items();
    ASSERT_EQ(items.size(), quarantine ? 1u : 0u);
    if (!quarantine) continue;
    EXPECT_EQ(items[0].item.path, u"C:\\D\\doomed.exe");
    EXPECT_EQ(items[0].bytes, "doomed");
    EXPECT_EQ(items[0].item.findingKind, "delete-list");
    EXPECT_EQ(items[0].item.action, "Delete list");
    ASSERT_EQ(RecordsOf(RecordKind::FileQuarantined).size(), 1u);
    EXPECT_EQ(RecordsOf(RecordKind::FileQuarantined)[0]->action, "Delete list");
  }
}

}  // namespace

namespace {

// The quarantine's items are never new files, even in a watched folder
// whose extensions are theirs; anything else planted in its folder is.
TEST_F(QuarantinePassTest, TheQuarantineFolderInAWatchedFolderHoldsNoNewFiles) {
  pass->quarantinePlace = [this]() -> std::optional<QuarantinePlace> {
    return QuarantinePlace{files, u"C:\\W\\Kept", [] { return 134419899120000000ull; }, [this] { return ++draws; }};
  };
  std::vector<std::string> asked;
  pass->isQuarantine = [&](const std::string& folder) {
    asked.push_back(folder);
    const std::string lower = AsciiLower(folder);
    return lower == "c:\\w\\kept" || lower.rfind("c:\\w\\kept\\", 0) == 0;
  };
  Put("C:\\W\\Kept\\20261217T140512Z-00000001.bin", "stored");
  Put("C:\\W\\Kept\\20261217T140512Z-00000001.json", "{}");
  Put("C:\\W\\Kept\\20261217T140512Z-00000002.bin.part", "stored");
  Put("C:\\W\\Kept\\evil.bin", "planted");
  Put("C:\\W\\Kept\\20261217T140512Z-00000003.json.bin", "planted");
  Put("C:\\W\\Sub\\new.bin", "new");
  files.files[kDatabase] = FormatFileBase(nullptr, "C:\\W;", ".bin;.json;.part;", "01.01.2026", {});
  windows.answers.push_back({0, false});
  Run();
  ASSERT_EQ(windows.alerts.size(), 1u);
  EXPECT_EQ(windows.alerts[0].message,
            NewFilesAlertMessage({"C:\\W\\Kept\\20261217T140512Z-00000003.json.bin", "C:\\W\\Kept\\evil.bin",
                                  "C:\\W\\Sub\\new.bin"}));
  EXPECT_NE(std::find(asked.begin(), asked.end(), "C:\\W\\Kept"), asked.end());
}

}  // namespace
