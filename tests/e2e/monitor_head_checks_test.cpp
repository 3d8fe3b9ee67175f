// Recorded files whose size is unchanged: their first bytes against the
// database's Buffer1 and Buffer2, the alert for a difference, and
// HeadCheck.dat, which spares reading heads that matched before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "baseline_format.h"
#include "monitor_fixture.h"
#include "monitor_harness.h"
#include "files/sha256.h"
#include "win/monitor_ids.h"
#include "ui_driver.h"

namespace {

using Lines = std::vector<std::string>;
using Words = std::vector<std::string>;

const char kHeadPart1[] = "You have some suspicious file-s in your computer that can be infected ";
const char kHeadPart2[] = "with virus, Please scan your disk now with Tarvisk scan tool for details.";
const char kCacheFormatLine[] = "Quellant HeadCheck 3\r\n";
const Words kQuietPass{"waiting", "scanning", "scanstop", "closed"};

// size bytes that differ from one offset to the next, so that a changed
// byte anywhere is a real difference.
std::string Bytes(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed * 31 + 0xA0) & 0xFF);
  return bytes;
}

std::string ChangedAt(std::string bytes, size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
  return bytes;
}

// "size lastWrite changeTime fileId" as the monitor's listing gives them.
struct FileVersionText {
  long long size = 0;
  unsigned long long lastWrite = 0;
  unsigned long long changeTime = 0;
  unsigned long long fileId = 0;
};

FileVersionText VersionOfFile(const std::string& path) {
  FileVersionText version;
  UniqueFileHandle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
  FILE_BASIC_INFO basic{};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || !GetFileInformationByHandleEx(file.Get(), FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandle(file.Get(), &info))
    return version;
  version.size = static_cast<long long>((static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  version.lastWrite = static_cast<unsigned long long>(basic.LastWriteTime.QuadPart);
  version.changeTime = static_cast<unsigned long long>(basic.ChangeTime.QuadPart);
  version.fileId = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return version;
}

// A line of HeadCheck.dat: the version, the time of the last read ("T":
// any, see WithAnyReadTime), the unread passes (none), the marks for head
// ("H" or "-") and content ("-", "=" or "?" and a digest), the path.
std::string CacheLine(const std::string& path, const FileVersionText& v, const std::string& marks) {
  return std::to_string(v.size) + " " + std::to_string(v.lastWrite) + " " + std::to_string(v.changeTime) + " " +
         std::to_string(v.fileId) + " T 0 " + marks + " " + path + "\r\n";
}

// The text with each file line's time of the last read, which the clock
// decides, replaced by "T".
std::string WithAnyReadTime(const std::string& text) {
  std::string out;
  size_t start = 0;
  for (size_t end = text.find("\r\n"); end != std::string::npos; start = end + 2, end = text.find("\r\n", start)) {
    std::string line = text.substr(start, end - start);
    size_t at = 0;
    for (int field = 0; field < 4 && at != std::string::npos; ++field) {
      at = line.find(' ', at);
      if (at != std::string::npos) ++at;
    }
    const size_t fieldEnd = start == 0 || at == std::string::npos ? std::string::npos : line.find(' ', at);
    if (fieldEnd != std::string::npos) line.replace(at, fieldEnd - at, "T");
    out += line + "\r\n";
  }
  return out + text.substr(start);
}

// A line of CacheLine as written for the monitor to read: read just now, so
// not yet due to be checked again.
std::string Written(std::string line) {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return line.replace(line.find(" T "), 3, " " + std::to_string(ticks) + " ");
}

// The marks of a file whose head matched and whose content has the digest
// of bytes.
std::string HeadAndDigest(const std::string& bytes) { return "H =" + DigestHex(Sha256Of(bytes)); }

// The buffer lines of a database text in lower case.
std::string LowerCaseBuffers(const std::string& text) {
  std::string out;
  for (const std::string& line : SplitCrLf(text)) {
    std::string copy = line;
    if (copy.rfind("Buffer1=", 0) == 0 || copy.rfind("Buffer2=", 0) == 0)
      std::transform(copy.begin(), copy.end(), copy.begin(), [](unsigned char c) { return std::tolower(c); });
    out += copy + "\r\n";
  }
  return out.substr(0, out.size() - 2);  // SplitCrLf gave the empty piece after the last CR LF
}

class MonitorHeadChecksTest : public MonitorPassTest {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = watched_ + "\\" + name;
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return path;
  }

  // recorded heads: the file's bytes as the scanner read them (shorter
  // than 256 bytes gives empty buffers).
  static std::string Database(const std::vector<BaselineFile>& files) {
    return FormatFileBase(nullptr, "", ".exe;", "01.01.2026", files);
  }

  // The words since the pass before the last one ended.
  Words LastPassWords(size_t passesBefore) const {
    const Words words = run_.Words();
    const size_t skip = passesBefore * kQuietPass.size();
    return skip <= words.size() ? Words(words.begin() + static_cast<long>(skip), words.end()) : Words{};
  }

  std::optional<std::string> Cache() const {
    const std::optional<std::string> text = ReadFileBytes(run_.PathOf("HeadCheck.dat"));
    return text ? std::optional<std::string>(WithAnyReadTime(*text)) : std::nullopt;
  }

};

// A changed head with the size kept: the suspicious-file alert, in
// database order with the size findings.
struct AlertCase {
  const char* name;
  size_t changedAt;
  bool owned;           // listed under a program in FileIgnoreL.fil, that list not used
  bool grownFileAfter;  // a file of another size recorded after it
};

class HeadChangeAlertTest : public MonitorHeadChecksTest, public testing::WithParamInterface<AlertCase> {};

TEST_P(HeadChangeAlertTest, ShowsTheFindingAndCloseChangesNothing) {
  const AlertCase& c = GetParam();
  const std::string original = Bytes(300, 1);
  const std::string a = Write("a.exe", ChangedAt(original, c.changedAt));
  std::vector<BaselineFile> recorded{{a, 300, original}};
  if (c.grownFileAfter) recorded.push_back({Write("grown.exe", Bytes(400, 2)), 300, Bytes(300, 2)});
  if (c.owned) {
    run_.WriteFile("FileIgnoreL.fil", "1\r\nEditor\r\n" + a + ";\r\n\r\n0\r\n0\r\n1\r\n0\r\n");
    SetMonitorSetting("QuelUseFIgnoreList", 0);  // checked although listed
  }
  const std::string db = Database(recorded);
  StartPass(db);
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  Lines expected{kHeadPart1, kHeadPart2, "", "File: " + a};
  if (c.owned) expected.insert(expected.end(), {"File is from program with name:", "Editor"});
  expected.insert(expected.end(), {"Has the same size of 300 bytes", "Its first bytes differ from the database!"});
  EXPECT_EQ(MemoLines(alert), expected);
  EXPECT_EQ(ComboItems(alert, kCb1),
            (Lines{"Close", "Scan your computer now", "Update file", "Delete suspicious file from database",
                   "Delete file psihically", "Add file to ignore list"}));
  EXPECT_EQ(ComboSelection(alert, kCb1), 2);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning"}));
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), kQuietPass);
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), db);
  EXPECT_EQ(Cache(), std::optional<std::string>(kCacheFormatLine)) << "a differing head is not remembered";
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadChangeAlertTest,
                         testing::Values(AlertCase{"FirstByte", 0, false, false},
                                         AlertCase{"LastByteOfTheHeadWithOwnerLines", 255, true, false},
                                         AlertCase{"BeforeAGrownFile", 128, false, true}),
                         [](const testing::TestParamInfo<AlertCase>& info) { return info.param.name; });

TEST_F(MonitorHeadChecksTest, UpdateFileRecordsTheNewHeadAndTheNextPassIsQuiet) {
  const std::string original = Bytes(300, 3);
  const std::string changed = ChangedAt(original, 130);
  const std::string a = Write("a.exe", changed);
  StartPass(Database({{a, 300, original}}));
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 2);
  EXPECT_EQ(run_.WaitExit(), 1);
  const std::string text = run_.ReadFile("FileBase.dts");
  EXPECT_NE(text.find("[" + a + "]\r\nFileName=" + a + "\r\nFileSize=300\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nBufferSize=128\r\nBuffer1=" + HexOf(changed.substr(0, 128)) +
                      "\r\nBuffer2=" + HexOf(changed.substr(128, 128)) + "\r\n"),
            std::string::npos)
      << text;

  StartNextPass();
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(LastPassWords(1), kQuietPass);
  EXPECT_EQ(Cache(), std::optional<std::string>(kCacheFormatLine + CacheLine(a, VersionOfFile(a), HeadAndDigest(changed))));
}

// Passes without a finding, and what HeadCheck.dat holds after them.
struct QuietCase {
  const char* name;
  std::optional<DWORD> compareHeads;  // QuelCompareFileHeads; unset: the default
  size_t size;
  size_t recordedBytes;  // the head the scanner read: fewer than 256 gives empty buffers
  bool lowerCaseHex;
  std::optional<size_t> changedAt;  // the byte changed on disk after recording
  bool heldExclusively;             // open without read sharing during the pass
  // What HeadCheck.dat holds of the file afterwards: the head's mark and
  // whether the content's digest is kept; null: nothing.
  const char* rememberedHead;
  bool cacheWritten;
  std::optional<DWORD> compareContents;  // QuelCompareFileContents; unset: the default
  // The content could not be read: no digest, only the time of the read
  // tried is kept, so the next passes read the others first.
  bool readTriedOnly = false;
};

class QuietHeadPassTest : public MonitorHeadChecksTest, public testing::WithParamInterface<QuietCase> {};

TEST_P(QuietHeadPassTest, GivesNoFinding) {
  const QuietCase& c = GetParam();
  if (c.compareHeads) SetMonitorSetting("QuelCompareFileHeads", *c.compareHeads);
  if (c.compareContents) SetMonitorSetting("QuelCompareFileContents", *c.compareContents);
  const std::string original = Bytes(c.size, 4);
  const std::string onDisk = c.changedAt ? ChangedAt(original, *c.changedAt) : original;
  const std::string a = Write("a.exe", onDisk);
  const std::string db = Database({{a, static_cast<long long>(c.size), original.substr(0, c.recordedBytes)}});
  UniqueFileHandle hold;
  if (c.heldExclusively) {
    hold.Reset(CreateFileA(a.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(hold);
  }
  StartPass(c.lowerCaseHex ? LowerCaseBuffers(db) : db);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), kQuietPass);
  if (!c.cacheWritten) {
    EXPECT_EQ(Cache(), std::nullopt);
  } else {
    const bool digestKept = (!c.compareContents || *c.compareContents != 0) && !c.readTriedOnly;
    const std::string marks =
        c.rememberedHead ? std::string(c.rememberedHead) + (digestKept ? " =" + DigestHex(Sha256Of(onDisk)) : " -") : "";
    const std::string line = c.rememberedHead ? CacheLine(a, VersionOfFile(a), marks) : "";
    EXPECT_EQ(Cache(), std::optional<std::string>(kCacheFormatLine + line));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuietHeadPassTest,
    testing::Values(
        QuietCase{"UnchangedFile", {}, 300, 300, false, {}, false, "H", true, {}},
        QuietCase{"UnchangedFileRecordedInLowerCase", 1u, 300, 300, true, {}, false, "H", true, {}},
        // Met for the first time: the database vouches for its content.
        QuietCase{"ChangeAfterTheFirst256Bytes", {}, 300, 300, false, 256, false, "H", true, {}},
        QuietCase{"ContentsNotCompared", {}, 300, 300, false, {}, false, "H", true, 0u},
        // Recorded with empty buffers: the head is never compared, the
        // content's digest is kept.
        QuietCase{"EmptyBuffersOfAShortFile", {}, 200, 200, false, 0, false, "-", true, {}},
        QuietCase{"EmptyBuffersOfALongFile", {}, 300, 0, false, 0, false, "-", true, {}},
        QuietCase{"ChangedFileThatCannotBeOpened", {}, 300, 300, false, 0, true, "-", true, {}, true},
        QuietCase{"HeadsOffKeepsTheDigestOnly", 0u, 300, 300, false, 0, false, "-", true, {}},
        QuietCase{"SettingsOffCompareNothing", 0u, 300, 300, false, 0, false, nullptr, false, 0u}),
    [](const testing::TestParamInfo<QuietCase>& info) { return info.param.name; });

// A missing or damaged HeadCheck.dat never stops a pass: it is written anew.
struct CacheCase {
  const char* name;
  // The file's content before the second pass, from what the first one
  // wrote; nothing: deleted.
  std::optional<std::string> (*before)(const std::string& written);
};

class HeadCheckFileTest : public MonitorHeadChecksTest, public testing::WithParamInterface<CacheCase> {};

TEST_P(HeadCheckFileTest, IsRebuiltByTheNextPass) {
  const std::string a = Write("a.exe", Bytes(300, 5));
  StartPass(Database({{a, 300, Bytes(300, 5)}}));
  EXPECT_EQ(run_.WaitExit(), 1);
  const std::string expected = kCacheFormatLine + CacheLine(a, VersionOfFile(a), HeadAndDigest(Bytes(300, 5)));
  ASSERT_EQ(Cache(), std::optional<std::string>(expected));

  const std::optional<std::string> before = GetParam().before(*ReadFileBytes(run_.PathOf("HeadCheck.dat")));
  if (before) {
    run_.WriteFile("HeadCheck.dat", *before);
  } else {
    ASSERT_TRUE(DeleteFileA(run_.PathOf("HeadCheck.dat").c_str()));
  }
  StartNextPass();
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(LastPassWords(1), kQuietPass);
  EXPECT_EQ(Cache(), std::optional<std::string>(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeadCheckFileTest,
    testing::Values(
        CacheCase{"Deleted", [](const std::string&) { return std::optional<std::string>(); }},
        CacheCase{"Garbage",
                  [](const std::string&) { return std::optional<std::string>(std::string("\0\xff\x13garbage\r\n\r\n", 14)); }},
        CacheCase{"Empty", [](const std::string&) { return std::optional<std::string>(""); }},
        CacheCase{"CutShort",
                  [](const std::string& written) { return std::optional<std::string>(written.substr(0, written.size() - 2)); }},
        CacheCase{"OtherVersion",
                  [](const std::string& written) {
                    std::string text = written;
                    text[text.find("3\r\n")] = '4';
                    return std::optional<std::string>(text);
                  }}),
    [](const testing::TestParamInfo<CacheCase>& info) { return info.param.name; });

// A file HeadCheck.dat remembers at its listed version is trusted: neither
// its head nor its content is read, so a change since then would go
// unseen. Any part of the version that differs, or a damaged file, has it
// read.
struct RememberedCase {
  const char* name;
  FileVersionText delta;  // added to the version on disk
  const char* damage;     // a line added after the file's own
  bool alert;
};

class RememberedHeadTest : public MonitorHeadChecksTest, public testing::WithParamInterface<RememberedCase> {};

TEST_P(RememberedHeadTest, IsReadOnlyWhenItsVersionDiffers) {
  const RememberedCase& c = GetParam();
  const std::string original = Bytes(300, 6);
  const std::string a = Write("a.exe", ChangedAt(original, 7));
  FileVersionText remembered = VersionOfFile(a);
  remembered.size += c.delta.size;
  remembered.lastWrite += c.delta.lastWrite;
  remembered.changeTime += c.delta.changeTime;
  remembered.fileId += c.delta.fileId;
  // The digest of the recorded bytes, not of those on disk.
  const std::string digest = "=" + DigestHex(Sha256Of(original));
  const std::string line = CacheLine(a, remembered, "H " + digest);
  run_.WriteFile("HeadCheck.dat", kCacheFormatLine + Written(line) + c.damage);
  StartPass(Database({{a, 300, original}}));
  if (!c.alert) {
    EXPECT_EQ(run_.WaitExit(), 1);
    EXPECT_EQ(run_.Words(), kQuietPass);
    EXPECT_EQ(Cache(), std::optional<std::string>(kCacheFormatLine + line)) << "kept as it was";
    return;
  }
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  const Lines lines = MemoLines(alert);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], "File: " + a);
  EXPECT_EQ(lines.back(), "Its first bytes differ from the database!");
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  // The head is forgotten; a digest stays, to be compared again.
  const std::string after = *c.damage ? "" : CacheLine(a, remembered, "- " + digest);
  EXPECT_EQ(Cache(), std::optional<std::string>(kCacheFormatLine + after));
}

INSTANTIATE_TEST_SUITE_P(Cases, RememberedHeadTest,
                         testing::Values(RememberedCase{"SameVersion", {}, "", false},
                                         RememberedCase{"OtherLastWriteTime", {0, 1, 0, 0}, "", true},
                                         RememberedCase{"OtherSize", {1, 0, 0, 0}, "", true},
                                         RememberedCase{"OtherChangeTime", {0, 0, 1, 0}, "", true},
                                         RememberedCase{"OtherFileId", {0, 0, 0, 1}, "", true},
                                         RememberedCase{"DamagedLineAfterIt", {}, "300 x C:\\y.exe\r\n", true}),
                         [](const testing::TestParamInfo<RememberedCase>& info) { return info.param.name; });

}  // namespace
