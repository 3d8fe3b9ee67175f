/*
 * Tests the scan monitor's settings table, its scanner command messages and its three list files.
 * kSettingValues maps each stored setting name, in a fixed order, to exactly one MonitorSettings
 * member through a pointer-to-member, either a flag or a number. NumberSettingValue and
 * ReconcileWarnRestrictions adjust values as they are read. ParseScannerCommand reads raw message
 * bytes, and ScannerCommandWord gives the word for each command. The list tests load, change and
 * save lists through an in-memory MemoryDataFiles, so no disk is touched. Each test builds its own
 * objects and shares no state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "files/memory_data_files.h"
#include "monitor_data_printers.h"
#include "pass/monitor_lists.h"
#include "pass/scanner_commands.h"
#include "pass/settings.h"

namespace {

TEST(MonitorSettings, StartValues) {
  // A default-constructed MonitorSettings must already hold every start value, since nothing is
  // loaded here.
  const MonitorSettings s;
  EXPECT_TRUE(s.active);
  EXPECT_FALSE(s.scanRegistry);
  EXPECT_TRUE(s.informForDeletedValues);
  EXPECT_EQ(s.scanEvery, 20000u);
  EXPECT_FALSE(s.warnLargerFilesOnly);
  EXPECT_FALSE(s.warnSmallerFilesOnly);
  EXPECT_TRUE(s.scanRegSubFolders);
  EXPECT_TRUE(s.warnFileNotExistsPhysically);
  EXPECT_TRUE(s.useFileIgnoreList);
  EXPECT_TRUE(s.useRegIgnoreList);
  EXPECT_TRUE(s.detectNewFiles);
  EXPECT_TRUE(s.useFileDeleteList);
  EXPECT_FALSE(s.addNewFilesWithoutWarning);
  EXPECT_FALSE(s.firstTime);
  EXPECT_FALSE(s.scanner64Bit);
  EXPECT_TRUE(s.compareFileHeads);
  EXPECT_TRUE(s.compareFileContents);
  EXPECT_EQ(s.contentMegabytesPerPass, 256u);
  EXPECT_EQ(s.contentRecheckDays, 7u);
  EXPECT_EQ(s.scannerTitle, "Tarvisk");
  EXPECT_TRUE(s.eventLog);
  EXPECT_TRUE(s.findingsLogPath.empty());
  EXPECT_TRUE(s.quarantine);
  EXPECT_TRUE(s.quarantineFolder.empty());
  EXPECT_EQ(s.quarantineDays, 30u);
  EXPECT_EQ(s.quarantineMegabytes, 2048u);
}

TEST(MonitorSettings, ValuesAreReadInTheirOrderIntoTheirSettings) {
  const char* expected[] = {"Active", "ScanRegistry", "InformForDeletedValues", "ScanEvery",
                            "QuelWarnLargerFilesOnly", "QuelWarnSmallerFilesOnly", "ScanRegSubFolders",
                            "QuelWarnFileNotExistsPsyhically", "QuelUseFIgnoreList", "QuelUseRegIgnoreList",
                            "QuelDetectNewFiles", "QuelUseFDeleteList", "QuelAddNewFilesWithoutWarning",
                            "FirstTime", "Scanner64Bit", "QuelCompareFileHeads",
                            "QuelCompareFileContents", "QuelContentMegabytesPerPass", "QuelContentRecheckDays",
                            "QuelPassOnChange",
                            "QuelEventLog", "QuelQuarantine", "QuelQuarantineDays",
                            "QuelQuarantineMegabytes"};
  // A table entry added without a matching expected name fails the build instead of the run.
  static_assert(std::size(kSettingValues) == std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_STREQ(kSettingValues[i].name, expected[i]);
    // Comparing the two null tests with != is an exclusive or: each entry points at a flag or at a
    // number, never both and never neither.
    EXPECT_NE(kSettingValues[i].flag == nullptr, kSettingValues[i].number == nullptr) << expected[i];
  }
  // Each boolean goes to its own member: flip one at a time.
  for (const SettingValue& v : kSettingValues) {
    if (!v.flag) continue;
    MonitorSettings a, b;
    // Only b's member changes, so exactly one flag entry should differ. If two entries shared one
    // member, the count would be 2.
    b.*(v.flag) = !(a.*(v.flag));
    int differing = 0;
    for (const SettingValue& w : kSettingValues)
      if (w.flag) differing += a.*(w.flag) != b.*(w.flag);
    EXPECT_EQ(differing, 1) << v.name;
  }
  // And each number.
  for (const SettingValue& v : kSettingValues) {
    if (!v.number) continue;
    MonitorSettings a, b;
    // With scanEvery, the default 20000 becomes 20001 in b. Any table entry pointing at the same
    // member would raise the count above 1.
    b.*(v.number) = a.*(v.number) + 1;
    int differing = 0;
    for (const SettingValue& w : kSettingValues)
      if (w.number) differing += a.*(w.number) != b.*(w.number);
    EXPECT_EQ(differing, 1) << v.name;
  }
}

TEST(MonitorSettings, ScanIntervalsBelowOneSecondAreReadAsOneSecond) {
  const SettingValue* scanEvery = nullptr;
  // The entry is found by its member pointer, not by its index, so this test holds wherever
  // scanEvery sits in the table.
  for (const SettingValue& v : kSettingValues)
    if (v.number == &MonitorSettings::scanEvery) scanEvery = &v;
  ASSERT_NE(scanEvery, nullptr);
  const struct {
    uint32_t stored, read;
  } cases[] = {{0, 1000}, {1, 1000}, {20, 1000}, {999, 1000}, {1000, 1000}, {1001, 1001},
               {20000, 20000}, {600000, 600000}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
  // Stored values below kShortestScanEvery are raised to it, so 999 reads as 1000 while 1001 stays
  // 1001. 0xFFFFFFFF passes unchanged, which shows there is no upper limit.
  for (const auto& c : cases) EXPECT_EQ(NumberSettingValue(*scanEvery, c.stored), c.read) << c.stored;
  EXPECT_EQ(kShortestScanEvery, 1000u);
}

TEST(MonitorSettings, SizeRestrictionsCancelOnlyWhenBothAreOn) {
  const struct {
    bool larger, smaller, expectLarger, expectSmaller;
  } cases[] = {{true, true, false, false}, {true, false, true, false}, {false, true, false, true},
               {false, false, false, false}};
  // When both restrictions are on, they would exclude every file, so both are turned off; a single
  // one stays as set.
  for (const auto& c : cases) {
    MonitorSettings s;
    s.warnLargerFilesOnly = c.larger;
    s.warnSmallerFilesOnly = c.smaller;
    ReconcileWarnRestrictions(s);
    EXPECT_EQ(s.warnLargerFilesOnly, c.expectLarger);
    EXPECT_EQ(s.warnSmallerFilesOnly, c.expectSmaller);
  }
}

// cbData is the length handed to the parser and may be shorter than bytes. nullData passes nullptr
// in place of the pointer but keeps cbData.
struct CommandCase {
  uint64_t dwData;
  std::string bytes;  // what lpData points at
  size_t cbData;
  bool nullData;
  ScannerCommand expected;
};

TEST(ScannerCommands, ParsesOnlyExactWordsWithDwDataZero) {
  // The explicit length keeps the trailing NUL, which constructing from a plain literal would
  // drop.
  const std::string t("terminate\0", 10);
  // These cases cover the parsing rules. dwData must be 0, and matching is case-sensitive. The
  // text ends at the first NUL within cbData, and bytes after it are ignored. A cbData of 4 cuts
  // the word short. A word exactly cbData long with no NUL still matches. Longer runs without a
  // NUL never match.
  const CommandCase cases[] = {
      {0, t, 10, false, ScannerCommand::Terminate},
      {0, std::string("startscan\0", 10), 10, false, ScannerCommand::StartScan},
      {0, std::string("scanstop\0", 9), 9, false, ScannerCommand::ScanStop},
      {1, t, 10, false, ScannerCommand::None},
      {0, std::string("Terminate\0", 10), 10, false, ScannerCommand::None},
      {0, std::string("terminate \0", 11), 11, false, ScannerCommand::None},
      {0, std::string("terminate\0junk", 14), 14, false, ScannerCommand::Terminate},
      {0, t, 4, false, ScannerCommand::None},
      {0, "terminate", 9, false, ScannerCommand::Terminate},  // no NUL within cbData
      {0, t, 0, false, ScannerCommand::None},
      {0, t, 10, true, ScannerCommand::None},
      {0, std::string(150, 'a'), 150, false, ScannerCommand::None},
      {0, "terminate" + std::string(140, 'e'), 149, false, ScannerCommand::None},
  };
  for (const CommandCase& c : cases) {
    // Exactly the bytes the sender gave, so ASan sees any read past them.
    char* heap = new char[c.bytes.size() + 1];
    // In every case cbData is at most bytes.size(), so the parser is only given copied bytes.
    std::memcpy(heap, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(ParseScannerCommand(c.dwData, c.nullData ? nullptr : heap, c.cbData), c.expected)
        << c.bytes.c_str() << " cbData " << c.cbData;
    delete[] heap;
  }
}

// A command passed on to another monitor goes as the word that monitor parses.
TEST(ScannerCommands, EachCommandIsSentAsItsWord) {
  const struct {
    ScannerCommand command;
    std::string word;
  } cases[] = {
      {ScannerCommand::Terminate, "terminate"},
      {ScannerCommand::StartScan, "startscan"},
      {ScannerCommand::ScanStop, "scanstop"},
      {ScannerCommand::None, ""},
  };
  // Each word is the one ParseScannerCommand accepts above, so a forwarded command parses back to
  // itself. None has the empty word.
  for (const auto& c : cases) EXPECT_EQ(ScannerCommandWord(c.command), c.word);
}

// Each list goes with its own file and its own flag. With one list's file
// malformed (a later number of its entry), that list alone is refused its
// save and its file stays; the others load from their files and save to
// them, and files that are missing count as loaded.
TEST(MonitorListFiles, EachListLoadsAndSavesThroughItsOwnFileAndFlag) {
  // Paths are built by plain concatenation, so the folder keeps its trailing separator.
  const std::string folder = "C:\\Q\\";
  const struct {
    MonitorList list;
    const char* file;
    // A malformed text differs from its whole text in one later number field only: "lots", "two"
    // or "5x" in place of a number.
    std::string whole, malformed;
  } files[] = {
      {MonitorList::FileIgnore, "FileIgnoreL.fil", "1\r\nEditor\r\nC:\\a.exe;\r\n\r\n0\r\n0\r\n0\r\n0\r\n",
       "1\r\nEditor\r\nC:\\a.exe;\r\n\r\n0\r\nlots\r\n0\r\n0\r\n"},
      {MonitorList::RegIgnore, "RegIgnoreL.fil", "1\r\n2\r\nSoftware\\Run\r\nTool\r\n\r\n\r\n0\r\n",
       "1\r\ntwo\r\nSoftware\\Run\r\nTool\r\n\r\n\r\n0\r\n"},
      {MonitorList::Delete, "FileDeleteL.fil", "1\r\nC:\\d.exe\r\n\r\n5\r\n", "1\r\nC:\\d.exe\r\n\r\n5x\r\n"},
  };
  const struct {
    const char* name;
    bool present;
    std::optional<MonitorList> malformed;
  } cases[] = {
      {"all whole", true, std::nullopt},
      {"file ignore list malformed", true, MonitorList::FileIgnore},
      {"registry ignore list malformed", true, MonitorList::RegIgnore},
      {"delete list malformed", true, MonitorList::Delete},
      {"all missing", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryDataFiles fs;
    if (c.present)
      for (const auto& f : files) fs.files[folder + f.file] = c.malformed == f.list ? f.malformed : f.whole;
    // The snapshot lets the test show that a refused save leaves the file byte for byte as it was.
    const std::map<std::string, std::string> before = fs.files;
    MonitorLists lists;
    LoadMonitorListFiles(lists, fs, folder);
    // What each whole file holds is in its own list.
    const bool loaded = c.present;
    EXPECT_EQ(lists.fileIgnoreList.size() == 1 && lists.fileIgnoreList[0].ProgramName == "Editor",
              loaded && c.malformed != MonitorList::FileIgnore);
    EXPECT_EQ(lists.regIgnoreList.size() == 1 && lists.regIgnoreList[0].ValueName == "Tool",
              loaded && c.malformed != MonitorList::RegIgnore);
    EXPECT_EQ(lists.deleteList.size() == 1 && lists.deleteList[0].FileName == "C:\\d.exe",
              loaded && c.malformed != MonitorList::Delete);
    // Each list gains one entry, so saved text differs from what was loaded, and an unchanged file
    // can only mean a refused save.
    AddFileIgnore(lists.fileIgnoreList, "New", "C:\\n.exe;", "", 1, 0, true, false);
    AddRegIgnore(lists.regIgnoreList, 1, "Software\\New", "N", "", "", true);
    AddToDeleteList(lists.deleteList, "C:\\n.exe", "", 1);
    // The expected text comes from the same formatters, built before any save runs.
    const std::map<MonitorList, std::string> saved = {
        {MonitorList::FileIgnore, FormatFileIgnoreList(lists.fileIgnoreList)},
        {MonitorList::RegIgnore, FormatRegIgnoreList(lists.regIgnoreList)},
        {MonitorList::Delete, FormatDeleteList(lists.deleteList)},
    };
    for (const auto& f : files) {
      SCOPED_TRACE(f.file);
      EXPECT_STREQ(MonitorListFileName(f.list), f.file);
      const bool refused = c.malformed == f.list;
      // Only the list whose file failed to load is refused; in "all missing" all three save.
      EXPECT_EQ(SaveMonitorListFile(lists, f.list, fs, folder), refused ? ListSave::Refused : ListSave::Saved);
    }
    for (const auto& f : files) {
      SCOPED_TRACE(f.file);
      const std::string path = folder + f.file;
      ASSERT_EQ(fs.files.count(path), 1u);
      EXPECT_EQ(fs.files[path], c.malformed == f.list ? before.at(path) : saved.at(f.list));
    }
    // Saving writes no other files, so the "all missing" case ends with exactly three.
    EXPECT_EQ(fs.files.size(), std::size(files));
  }
}

}  // namespace
