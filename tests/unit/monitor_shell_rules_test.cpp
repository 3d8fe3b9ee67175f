#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "scanner_commands.h"
#include "settings.h"

namespace {

TEST(MonitorSettings, StartValues) {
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
  EXPECT_EQ(s.scannerTitle, "Tarvisk");
  EXPECT_TRUE(s.eventLog);
  EXPECT_TRUE(s.findingsLogPath.empty());
}

TEST(MonitorSettings, ValuesAreReadInTheirOrderIntoTheirSettings) {
  const char* expected[] = {"Active", "ScanRegistry", "InformForDeletedValues", "ScanEvery",
                            "QuelWarnLargerFilesOnly", "QuelWarnSmallerFilesOnly", "ScanRegSubFolders",
                            "QuelWarnFileNotExistsPsyhically", "QuelUseFIgnoreList", "QuelUseRegIgnoreList",
                            "QuelDetectNewFiles", "QuelUseFDeleteList", "QuelAddNewFilesWithoutWarning",
                            "FirstTime", "Scanner64Bit", "QuelCompareFileHeads",
                            "QuelCompareFileContents", "QuelContentMegabytesPerPass", "QuelPassOnChange",
                            "QuelEventLog"};
  static_assert(std::size(kSettingValues) == std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_STREQ(kSettingValues[i].name, expected[i]);
    EXPECT_NE(kSettingValues[i].flag == nullptr, kSettingValues[i].number == nullptr) << expected[i];
  }
  // Each boolean goes to its own member: flip one at a time.
  for (const SettingValue& v : kSettingValues) {
    if (!v.flag) continue;
    MonitorSettings a, b;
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
    b.*(v.number) = a.*(v.number) + 1;
    int differing = 0;
    for (const SettingValue& w : kSettingValues)
      if (w.number) differing += a.*(w.number) != b.*(w.number);
    EXPECT_EQ(differing, 1) << v.name;
  }
}

TEST(MonitorSettings, ScanIntervalsBelowOneSecondAreReadAsOneSecond) {
  const SettingValue* scanEvery = nullptr;
  for (const SettingValue& v : kSettingValues)
    if (v.number == &MonitorSettings::scanEvery) scanEvery = &v;
  ASSERT_NE(scanEvery, nullptr);
  const struct {
    uint32_t stored, read;
  } cases[] = {{0, 1000}, {1, 1000}, {20, 1000}, {999, 1000}, {1000, 1000}, {1001, 1001},
               {20000, 20000}, {600000, 600000}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
  for (const auto& c : cases) EXPECT_EQ(NumberSettingValue(*scanEvery, c.stored), c.read) << c.stored;
  EXPECT_EQ(kShortestScanEvery, 1000u);
}

TEST(MonitorSettings, SizeRestrictionsCancelOnlyWhenBothAreOn) {
  const struct {
    bool larger, smaller, expectLarger, expectSmaller;
  } cases[] = {{true, true, false, false}, {true, false, true, false}, {false, true, false, true},
               {false, false, false, false}};
  for (const auto& c : cases) {
    MonitorSettings s;
    s.warnLargerFilesOnly = c.larger;
    s.warnSmallerFilesOnly = c.smaller;
    ReconcileWarnRestrictions(s);
    EXPECT_EQ(s.warnLargerFilesOnly, c.expectLarger);
    EXPECT_EQ(s.warnSmallerFilesOnly, c.expectSmaller);
  }
}

struct CommandCase {
  uint64_t dwData;
  std::string bytes;  // what lpData points at
  size_t cbData;
  bool nullData;
  ScannerCommand expected;
};

TEST(ScannerCommands, ParsesOnlyExactWordsWithDwDataZero) {
  const std::string t("terminate\0", 10);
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
    std::memcpy(heap, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(ParseScannerCommand(c.dwData, c.nullData ? nullptr : heap, c.cbData), c.expected)
        << c.bytes.c_str() << " cbData " << c.cbData;
    delete[] heap;
  }
}

}  // namespace
