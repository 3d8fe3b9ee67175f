// Recorded files whose size is unchanged: the SHA-256 digest of the whole
// content against the one HeadCheck.dat kept from the last check, the alert
// for a difference, and the file's version (size, last-write time, change
// time, file id) that decides whether it is read again.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "baseline_format.h"
#include "monitor_harness.h"
#include "win/monitor_ids.h"
#include "files/sha256.h"
#include "ui_driver.h"

namespace {

using Lines = std::vector<std::string>;
using Words = std::vector<std::string>;

const char kHeadPart1[] = "You have some suspicious file-s in your computer that can be infected ";
const char kHeadPart2[] = "with virus, Please scan your disk now with Tarvisk scan tool for details.";
const Words kQuietPass{"waiting", "scanning", "scanstop", "closed"};
const Lines kChoices{"Close",
                     "Scan your computer now",
                     "Update file",
                     "Delete suspicious file from database",
                     "Delete file psihically",
                     "Add file to ignore list"};
constexpr size_t kSize = 5000;

std::string Bytes(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 11 + seed * 29 + (i >> 8)) & 0xFF);
  return bytes;
}

std::string ChangedAt(std::string bytes, size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
  return bytes;
}

std::string Digest(const std::string& bytes) { return DigestHex(Sha256Of(bytes)); }


struct Times {
  FILETIME creation{}, lastAccess{}, lastWrite{};
};

Times TimesOf(const std::string& path) {
  Times times;
  UniqueFileHandle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  if (file) GetFileTime(file.Get(), &times.creation, &times.lastAccess, &times.lastWrite);
  return times;
}

// What a program that hides its change does: one SetFileTime call.
bool PutTimesBack(const std::string& path, const Times& times) {
  UniqueFileHandle file(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  return file && SetFileTime(file.Get(), &times.creation, &times.lastAccess, &times.lastWrite);
}

class MonitorContentChecksTest : public testing::Test {
 protected:
  void SetUp() override {
    ClearMonitorSettings();
    SetMonitorSetting("FirstTime", 1);
    watched_ = run_.Folder() + "w";
    CreateDirectoryA(watched_.c_str(), nullptr);
    original_ = Bytes(kSize, 1);
    dll_ = watched_ + "\\lib.dll";
    ASSERT_TRUE(WriteFileBytes(dll_, original_));
  }
  void TearDown() override { ClearMonitorSettings(); }

  // The database holds the dll as the scanner read it (first 256 bytes).
  void FirstPass() {
    run_.WriteFile("FileBase.dts", FormatFileBase(nullptr, watched_ + ";", ".dll;", "01.01.2026",
                                                  {{dll_, static_cast<long long>(kSize), original_}}));
    ASSERT_TRUE(run_.StartScanner().Running());
    ASSERT_TRUE(run_.Start());
    EXPECT_EQ(run_.WaitExit(), 1);
    EXPECT_EQ(run_.Words(), kQuietPass);
  }
  void StartNextPass() {
    SetMonitorSetting("FirstTime", 1);
    ASSERT_TRUE(run_.Start());
  }
  // The words of the passes after the first `before` ones.
  Words WordsAfter(size_t before) const {
    const Words words = run_.Words();
    const size_t skip = before * kQuietPass.size();
    return skip <= words.size() ? Words(words.begin() + static_cast<long>(skip), words.end()) : Words{};
  }
  std::string Checks() const { return ReadFileBytes(run_.PathOf("HeadCheck.dat")).value_or("(none)"); }
  // The marks and path HeadCheck.dat ends the dll's line with.
  bool ChecksHold(const std::string& marks) const {
    return Checks().find(" " + marks + " " + dll_ + "\r\n") != std::string::npos;
  }

  // Writes bytes over the dll in place, its size kept.
  void Patch(const std::string& bytes) {
    ASSERT_TRUE(WaitForTheClockToPass(dll_));
    UniqueFileHandle file(
        CreateFileA(dll_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(written, bytes.size());
  }

  Lines Finding(const std::string& last) const {
    return {kHeadPart1, kHeadPart2, "", "File: " + dll_, "Has the same size of " + std::to_string(kSize) + " bytes",
            last};
  }

  MonitorRun run_;
  std::string watched_;
  std::string dll_;
  std::string original_;
};

TEST_F(MonitorContentChecksTest, AChangePastTheHeadIsReportedThenAcceptedByUpdateFile) {
  FirstPass();
  EXPECT_TRUE(ChecksHold("H =" + Digest(original_))) << Checks();

  const std::string patched = ChangedAt(original_, 4000);
  Patch(patched);
  StartNextPass();
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(SplitCrLf(ControlText(alert, kMemo1)), Finding("Its content differs from the last check!"));
  EXPECT_EQ(ComboItems(alert, kCb1), kChoices);
  EXPECT_EQ(ComboSelection(alert, kCb1), 2);
  EXPECT_EQ(WordsAfter(1), (Words{"waiting", "scanning"}));
  run_.AnswerAlert(alert, 2);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(WordsAfter(1), kQuietPass);
  EXPECT_TRUE(ChecksHold("- =" + Digest(patched))) << "Update file records the new digest: " << Checks();
  const std::string database = run_.ReadFile("FileBase.dts");
  EXPECT_NE(database.find("FileName=" + dll_ + "\r\nFileSize=5000\r\n"), std::string::npos) << database;

  StartNextPass();
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(WordsAfter(2), kQuietPass);
  EXPECT_TRUE(ChecksHold("H =" + Digest(patched))) << Checks();
}

// Changes that keep the size and put the last-write time back, or bring
// another file with the same size and times: the version still moves.
struct HiddenChange {
  const char* name;
  size_t changedAt;
  bool replaced;  // another file renamed over the dll
  const char* lastLine;
};

class HiddenChangeTest : public MonitorContentChecksTest, public testing::WithParamInterface<HiddenChange> {};

TEST_P(HiddenChangeTest, IsReported) {
  const HiddenChange& c = GetParam();
  FirstPass();
  const Times times = TimesOf(dll_);
  const std::string changed = ChangedAt(original_, c.changedAt);
  if (c.replaced) {
    const std::string other = watched_ + "\\lib.new";
    ASSERT_TRUE(WaitForTheClockToPass(dll_));
    ASSERT_TRUE(WriteFileBytes(other, changed));
    ASSERT_TRUE(MoveFileExA(other.c_str(), dll_.c_str(), MOVEFILE_REPLACE_EXISTING));
  } else {
    Patch(changed);
  }
  ASSERT_TRUE(PutTimesBack(dll_, times));
  WIN32_FILE_ATTRIBUTE_DATA now{};
  ASSERT_TRUE(GetFileAttributesExA(dll_.c_str(), GetFileExInfoStandard, &now));
  ASSERT_EQ(CompareFileTime(&now.ftLastWriteTime, &times.lastWrite), 0);
  ASSERT_EQ(now.nFileSizeLow, kSize);

  StartNextPass();
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(SplitCrLf(ControlText(alert, kMemo1)), Finding(c.lastLine));
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HiddenChangeTest,
    testing::Values(HiddenChange{"ContentWithTheTimePutBack", 3000, false, "Its content differs from the last check!"},
                    HiddenChange{"HeadWithTheTimePutBack", 5, false, "Its first bytes differ from the database!"},
                    HiddenChange{"ReplacedByAFileOfTheSameSizeAndTimes", 3000, true,
                                 "Its content differs from the last check!"}),
    [](const testing::TestParamInfo<HiddenChange>& info) { return info.param.name; });

TEST_F(MonitorContentChecksTest, WithTheSettingAtZeroNoContentIsReadKeptOrDropped) {
  FirstPass();
  ASSERT_TRUE(ChecksHold("H =" + Digest(original_))) << Checks();
  SetMonitorSetting("QuelCompareFileContents", 0);
  const Times times = TimesOf(dll_);
  Patch(ChangedAt(original_, 3000));
  ASSERT_TRUE(PutTimesBack(dll_, times));
  StartNextPass();
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(WordsAfter(1), kQuietPass);
  // The head matched again at the new version; the digest waits.
  EXPECT_TRUE(ChecksHold("H ?" + Digest(original_))) << Checks();

  SetMonitorSetting("QuelCompareFileContents", 1);
  StartNextPass();
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(SplitCrLf(ControlText(alert, kMemo1)), Finding("Its content differs from the last check!"));
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

TEST_F(MonitorContentChecksTest, AFileThatCannotBeReadIsNeitherReportedNorRemembered) {
  FirstPass();
  const Times times = TimesOf(dll_);
  Patch(ChangedAt(original_, 3000));
  ASSERT_TRUE(PutTimesBack(dll_, times));
  {
    // Open without read sharing for the whole pass.
    UniqueFileHandle held(CreateFileA(dll_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    StartNextPass();
    EXPECT_EQ(run_.WaitExit(), 1);
  }
  EXPECT_EQ(WordsAfter(1), kQuietPass);
  // The old digest stays, to be compared once the file can be read.
  EXPECT_TRUE(ChecksHold("- ?" + Digest(original_))) << Checks();
  StartNextPass();
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(SplitCrLf(ControlText(alert, kMemo1)), Finding("Its content differs from the last check!"));
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

TEST_F(MonitorContentChecksTest, AFileUnreadableWhenFirstMetGetsNoDigest) {
  UniqueFileHandle held(CreateFileA(dll_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  FirstPass();
  // Only the time of the read tried, so the next passes read the others first.
  const std::string checks = Checks();
  EXPECT_TRUE(ChecksHold("0 - -")) << checks;
  EXPECT_EQ(std::count(checks.begin(), checks.end(), '\n'), 2) << checks;
}

// A large recorded file whose times are set onto it again before every
// pass, first in the database, with a budget smaller than it: the patched
// dll after it is still read at the pass after the large file's read.
TEST_F(MonitorContentChecksTest, ALargeFileChangedBeforeEveryPassLeavesTheNextFileItsTurn) {
  const std::string big = watched_ + "\\big.dll";
  const std::string bigBytes = Bytes(2 << 20, 3);
  ASSERT_TRUE(WriteFileBytes(big, bigBytes));
  run_.WriteFile("FileBase.dts",
                 FormatFileBase(nullptr, watched_ + ";", ".dll;", "01.01.2026",
                                {{big, static_cast<long long>(bigBytes.size()), bigBytes},
                                 {dll_, static_cast<long long>(kSize), original_}}));
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.Start());
  EXPECT_EQ(run_.WaitExit(), 1);
  ASSERT_TRUE(ChecksHold("H =" + Digest(original_))) << Checks();

  SetMonitorSetting("QuelContentMegabytesPerPass", 1);
  Patch(ChangedAt(original_, 4000));
  const auto touchBig = [&] {
    ASSERT_TRUE(WaitForTheClockToPass(big));
    ASSERT_TRUE(PutTimesBack(big, TimesOf(big)));  // its version moves, its content stays
  };
  touchBig();
  StartNextPass();  // the big file's turn: it takes the budget
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(WordsAfter(1), kQuietPass);
  touchBig();
  StartNextPass();  // the dll's, read longer ago
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(SplitCrLf(ControlText(alert, kMemo1)), Finding("Its content differs from the last check!"));
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

// Renamed away for a pass (the missing-files alert closed), patched at the
// same size, renamed back: compared with the digest of before.
TEST_F(MonitorContentChecksTest, AFileAwayForAPassIsComparedWithItsDigestWhenBack) {
  FirstPass();
  const std::string away = watched_ + "\\lib.away";
  ASSERT_TRUE(MoveFileExA(dll_.c_str(), away.c_str(), 0));
  StartNextPass();
  HWND missing = run_.WaitForAlert();
  ASSERT_NE(missing, nullptr);
  run_.AnswerAlert(missing, 0);  // Close
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_TRUE(ChecksHold("H =" + Digest(original_))) << "kept while the entry is: " << Checks();

  ASSERT_TRUE(MoveFileExA(away.c_str(), dll_.c_str(), 0));
  Patch(ChangedAt(original_, 3000));
  StartNextPass();
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(SplitCrLf(ControlText(alert, kMemo1)), Finding("Its content differs from the last check!"));
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

// Changed and held open without read sharing: quiet at every pass, and one
// line in the findings file once three passes in a row could not read it.
TEST_F(MonitorContentChecksTest, AChangedFileHeldUnreadableIsRecordedOnceAfterThreePasses) {
  const std::string log = run_.PathOf("findings.jsonl");
  SetMonitorSetting("QuelEventLog", 0);
  SetMonitorSettingText("QuelFindingsLog", log);
  FirstPass();
  Patch(ChangedAt(original_, 3000));
  UniqueFileHandle held(CreateFileA(dll_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  for (size_t pass = 1; pass <= 4; ++pass) {
    StartNextPass();
    EXPECT_EQ(run_.WaitExit(), 1) << pass;
    EXPECT_EQ(WordsAfter(pass), kQuietPass) << pass;
    const std::string lines = ReadFileBytes(log).value_or("");
    if (pass < 3) {
      EXPECT_EQ(lines, "") << pass;
      continue;
    }
    ASSERT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << pass << ": " << lines;
    const nlohmann::json line = nlohmann::json::parse(lines, nullptr, false);
    ASSERT_FALSE(line.is_discarded()) << lines;
    EXPECT_EQ(line.value("event", ""), "finding");
    EXPECT_EQ(line.value("kind", ""), "file-unreadable");
    EXPECT_EQ(line.value("path", ""), dll_);
  }
}

// A file being digested may be renamed or deleted meanwhile (a scanner's
// quarantine, an updater replacing it): every open for delete, what a
// rename or delete needs, is granted while the monitor reads it.
TEST_F(MonitorContentChecksTest, AFileBeingDigestedCanBeOpenedForDelete) {
  const std::string big = watched_ + "\\big.dll";
  std::string bytes = Bytes(kSize, 2);
  bytes.resize(size_t{128} << 20, 'b');  // a read that spans many tries
  ASSERT_TRUE(WriteFileBytes(big, bytes));
  run_.WriteFile("FileBase.dts", FormatFileBase(nullptr, watched_ + ";", ".dll;", "01.01.2026",
                                                {{big, static_cast<long long>(bytes.size()), bytes},
                                                 {dll_, static_cast<long long>(kSize), original_}}));
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.Start());
  ASSERT_TRUE(run_.WaitForWords(2));  // "scanning"
  int tries = 0, refused = 0;
  WaitUntil(
      [&] {
        const bool ended = !run_.Running();
        UniqueFileHandle forDelete(CreateFileA(big.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                               nullptr, OPEN_EXISTING, 0, nullptr));
        ++tries;
        if (!forDelete) ++refused;
        return ended;
      },
      120000);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), kQuietPass);
  EXPECT_EQ(refused, 0) << "of " << tries << " opens for delete";
  // Read to its end while the opens were tried.
  EXPECT_NE(Checks().find(" =" + Digest(bytes) + " " + big + "\r\n"), std::string::npos) << Checks();
}

// HeadCheck.dat of 400 MiB of line feeds: set aside at once; the pass goes
// on to the alert for a grown file and ends as ever, and the file is
// written anew.
TEST_F(MonitorContentChecksTest, AHeadCheckFileOfLineFeedsIsSetAsideAndThePassGoesOn) {
  const std::string grown = watched_ + "\\grown.dll";
  ASSERT_TRUE(WriteFileBytes(grown, Bytes(kSize, 3)));
  run_.WriteFile("FileBase.dts", FormatFileBase(nullptr, watched_ + ";", ".dll;", "01.01.2026",
                                                {{dll_, static_cast<long long>(kSize), original_},
                                                 {grown, static_cast<long long>(kSize) - 1, Bytes(kSize, 3)}}));
  run_.WriteFile("HeadCheck.dat", std::string(size_t{400} << 20, '\n'));
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.Start());
  HWND alert = run_.WaitForAlert(60000);
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(SplitCrLf(ControlText(alert, kMemo1)),
            (Lines{kHeadPart1, kHeadPart2, "", "File: " + grown, "Has new size of 5000 bytes", "Old size is 4999 bytes",
                   "It may have virus body size of 1 bytes"}));
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), kQuietPass);
  const std::string checks = Checks();
  EXPECT_EQ(checks.rfind("Quellant HeadCheck 3\r\n", 0), 0u) << checks.substr(0, 200);
  EXPECT_EQ(std::count(checks.begin(), checks.end(), '\n'), 2) << "the dll's line alone";
  EXPECT_TRUE(ChecksHold("H -")) << checks.substr(0, 200);
  WIN32_FILE_ATTRIBUTE_DATA aside{};
  ASSERT_TRUE(GetFileAttributesExA(run_.PathOf("HeadCheck.dat.bad").c_str(), GetFileExInfoStandard, &aside));
  EXPECT_EQ((uint64_t{aside.nFileSizeHigh} << 32) | aside.nFileSizeLow, uint64_t{400} << 20);
}

}  // namespace
