// The quarantine's keeping side, end to end: what the delete choices and the
// delete list remove is kept first, byte for byte under its exact path; a
// file that stays keeps nothing; the setting at 0; the limits at start; the
// folder inside a watched one; the monitor ended at each step of a keeping.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "files/sha256.h"
#include "monitor_fixture.h"
#include "monitor_harness.h"
#include "store/quarantine_item.h"

namespace {

using Lines = std::vector<std::string>;
using Json = nlohmann::json;

std::string Bytes(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  for (char& c : out) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return out;
}

std::u16string Utf16(const std::string& ansi) {
  const std::wstring wide = Wide(ansi);
  return std::u16string(wide.begin(), wide.end());
}

// The names of the files in folder, sorted.
Lines FileNames(const std::string& folder) {
  Lines names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An item as the folder holds it: its metadata, and its stored content
// decoded by the header's key.
struct Kept {
  std::string id;
  std::optional<QuarantineItem> item;
  std::optional<std::string> bytes;  // nothing: no content, or a header not ours
};

std::vector<Kept> ItemsIn(const std::string& folder) {
  std::vector<Kept> items;
  for (const std::string& name : FileNames(folder)) {
    if (!EndsWith(name, ".json")) continue;
    Kept kept;
    kept.id = name.substr(0, name.size() - 5);
    kept.item = ParseQuarantineMetadata(ReadFileBytes(folder + "\\" + name).value_or(""));
    if (const std::optional<std::string> stored = ReadFileBytes(folder + "\\" + kept.id + ".bin")) {
      if (const std::optional<QuarantineHeaderFields> header = ParseQuarantineHeader(*stored)) {
        std::string bytes = stored->substr(kQuarantineHeaderSize);
        QuarantineTransform(header->key, 0, &bytes[0], bytes.size());
        if (bytes.size() == header->size) kept.bytes = bytes;
      }
    }
    items.push_back(std::move(kept));
  }
  return items;
}

// What a keeping cut short leaves: parts, and content without metadata.
Lines LeftoversIn(const std::string& folder) {
  const Lines names = FileNames(folder);
  Lines left;
  for (const std::string& name : names) {
    const bool orphan = EndsWith(name, ".bin") &&
                        !std::binary_search(names.begin(), names.end(), name.substr(0, name.size() - 4) + ".json");
    if (EndsWith(name, ".part") || orphan) left.push_back(name);
  }
  return left;
}

// The item holds original's bytes, its digest and its exact path.
::testing::AssertionResult Verified(const Kept& kept, const std::string& path, const std::string& original) {
  if (!kept.item) return ::testing::AssertionFailure() << kept.id << ": metadata damaged";
  if (!kept.bytes || *kept.bytes != original) return ::testing::AssertionFailure() << kept.id << ": content differs";
  if (kept.item->sha256 != DigestHex(Sha256Of(original)))
    return ::testing::AssertionFailure() << kept.id << ": digest differs";
  if (kept.item->path != Utf16("\\\\?\\" + path)) return ::testing::AssertionFailure() << kept.id << ": path differs";
  return ::testing::AssertionSuccess();
}

// FILETIME now, less some days, as an item's id time and "when".
struct ItemTime {
  std::string compact;
  std::string iso;
};
ItemTime DaysAgo(int days) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t;
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  t.QuadPart -= static_cast<ULONGLONG>(days) * 864000000000ull;
  FILETIME then{t.LowPart, t.HighPart};
  SYSTEMTIME s;
  FileTimeToSystemTime(&then, &s);
  char compact[32], iso[32];
  wsprintfA(compact, "%04u%02u%02uT%02u%02u%02uZ", s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute, s.wSecond);
  wsprintfA(iso, "%04u-%02u-%02uT%02u:%02u:%02uZ", s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute, s.wSecond);
  return {compact, iso};
}

// Writes an item of a file as keeping does.
std::string PlantItem(const std::string& folder, int daysAgo, uint32_t random, const std::string& path,
                      const std::string& bytes) {
  const ItemTime when = DaysAgo(daysAgo);
  QuarantineItem item;
  item.id = QuarantineId(when.compact, random);
  item.when = when.iso;
  item.path = Utf16("\\\\?\\" + path);
  item.size = bytes.size();
  item.sha256 = DigestHex(Sha256Of(bytes));
  item.findingKind = "files-new";
  item.action = "Delete new files psihically";
  const QuarantineKey key{1, 2, 3, 4, 5, 6, 7, 8};
  std::string stored = bytes;
  QuarantineTransform(key, 0, &stored[0], stored.size());
  EXPECT_TRUE(WriteFileBytes(folder + "\\" + item.id + ".bin", QuarantineHeader(key, bytes.size()) + stored));
  EXPECT_TRUE(WriteFileBytes(folder + "\\" + item.id + ".json", QuarantineMetadataJson(item)));
  return item.id;
}

class MonitorQuarantineTest : public MonitorPassTest {
 protected:
  std::string Quarantine() const { return run_.Folder() + "Quarantine"; }
  std::string Database(const std::vector<DatabaseEntry>& entries = {}, const std::string& extensions = ".exe;") {
    return FileSectionText(watched_ + ";", extensions, entries);
  }
  std::vector<Json> Records() const {
    std::vector<Json> out;
    const std::string text = ReadFileBytes(log_).value_or("");
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string::npos) break;
      out.push_back(Json::parse(text.substr(start, end - start), nullptr, false));
    }
    return out;
  }
  void SetUp() override {
    MonitorPassTest::SetUp();
    log_ = run_.Folder() + "records.jsonl";
    SetMonitorSetting("QuelEventLog", 0);
    SetMonitorSettingText("QuelFindingsLog", log_);
  }
  void TearDown() override {
    SetEnvironmentVariableA("QUELLANT_TEST_END_KEEPING_AT", nullptr);
    MonitorPassTest::TearDown();
  }
  std::string log_;
};

// Each delete choice and the delete list leave the original gone and an
// item that holds it; with QuelQuarantine 0 the file goes and nothing is kept.
TEST_F(MonitorQuarantineTest, EachDeleteChoiceAndTheDeleteListKeepTheFileUnlessTheSettingIsOff) {
  struct Case {
    const char* name;
    DWORD quarantine;
    bool recorded;  // a grown recorded file, else a new one
    int choice;     // 0: the delete list takes it, no alert
    const char* findingKind;
    const char* action;
  };
  const Case cases[] = {
      {"changed file", 1, true, 4, "file-changed", "Delete file psihically"},
      {"new files", 1, false, 3, "files-new", "Delete new files psihically"},
      {"delete list", 1, false, 0, "delete-list", "Delete list"},
      {"changed file, setting off", 0, true, 4, "", ""},
      {"new files, setting off", 0, false, 3, "", ""},
      {"delete list, setting off", 0, false, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetMonitorSetting("QuelQuarantine", c.quarantine);
    SetMonitorSetting("FirstTime", 1);
    DeleteFileA(log_.c_str());
    const std::string a = watched_ + "\\a.exe";
    const std::string original = Bytes(300 * 1024 + 7, 5);
    ASSERT_TRUE(WriteFileBytes(a, original));
    if (c.choice == 0)
      run_.WriteFile("FileDeleteL.fil", "1\r\n" + a + "\r\n\r\n" + std::to_string(original.size()) + "\r\n");
    else
      DeleteFileA(run_.PathOf("FileDeleteL.fil").c_str());
    StartPass(Database(c.recorded ? std::vector<DatabaseEntry>{{a, 10}} : std::vector<DatabaseEntry>{}));
    if (c.choice != 0) {
      HWND alert = run_.WaitForAlert();
      ASSERT_NE(alert, nullptr);
      run_.AnswerAlert(alert, c.choice);
    }
    EXPECT_EQ(run_.WaitExit(), 1);
    EXPECT_EQ(GetFileAttributesA(a.c_str()), INVALID_FILE_ATTRIBUTES);
    const std::vector<Kept> items = ItemsIn(Quarantine());
    EXPECT_TRUE(LeftoversIn(Quarantine()).empty());
    const std::vector<Json> records = Records();
    const auto quarantined = std::count_if(records.begin(), records.end(), [](const Json& record) {
      return record["kind"] == "file-quarantined";
    });
    if (!c.quarantine) {
      EXPECT_TRUE(items.empty());
      EXPECT_EQ(quarantined, 0);
      continue;
    }
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(Verified(items[0], a, original));
    EXPECT_EQ(items[0].item->findingKind, c.findingKind);
    EXPECT_EQ(items[0].item->action, c.action);
    ASSERT_EQ(quarantined, 1);
    for (const Json& record : records) {
      if (record["kind"] != "file-quarantined") continue;
      EXPECT_EQ(record["event"], "quarantine");
      EXPECT_EQ(record["quarantineId"], items[0].id);
      EXPECT_EQ(record["path"], a);
      EXPECT_EQ(record["action"], c.action);
    }
    for (const std::string& name : FileNames(Quarantine())) DeleteFileA((Quarantine() + "\\" + name).c_str());
  }
}

// A file held open without delete sharing is not deleted, and nothing of
// it stays in the quarantine.
TEST_F(MonitorQuarantineTest, AHeldFileIsNotDeletedAndLeavesNothingKept) {
  const std::string a = watched_ + "\\held.exe";
  ASSERT_TRUE(WriteFileBytes(a, std::string(4096, 'h')));
  HANDLE held = CreateFileA(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  StartPass(Database());
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 3);
  HWND box = FindMessageBox("Error", run_.Pid(), 20000);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box), "1 file could not be deleted:\r\n" + a);
  AnswerMessageBox(box, IDOK);
  EXPECT_EQ(run_.WaitExit(), 1);
  CloseHandle(held);
  EXPECT_EQ(ReadFileBytes(a), std::string(4096, 'h'));
  EXPECT_EQ(FileNames(Quarantine()), Lines{});
  for (const Json& record : Records()) EXPECT_NE(record["kind"], "file-quarantined");
}

// At start: items older than QuelQuarantineDays go, then the oldest until
// the rest hold within QuelQuarantineMegabytes; leftovers go; each item
// removed is recorded.
TEST_F(MonitorQuarantineTest, ItemsBeyondTheLimitsGoWhenAMonitorStarts) {
  ASSERT_TRUE(CreateDirectoryA(Quarantine().c_str(), nullptr));
  const std::string old = PlantItem(Quarantine(), 31, 1, "C:\\old.exe", "old");
  const std::string big = PlantItem(Quarantine(), 2, 2, "C:\\big.exe", Bytes(1536 * 1024, 1));
  const std::string small = PlantItem(Quarantine(), 1, 3, "C:\\small.exe", "small");
  const std::string fresh = PlantItem(Quarantine(), 0, 4, "C:\\fresh.exe", "fresh");
  ASSERT_TRUE(WriteFileBytes(Quarantine() + "\\" + QuarantineId(DaysAgo(0).compact, 5) + ".bin.part", "cut"));
  SetMonitorSetting("QuelQuarantineDays", 30);
  SetMonitorSetting("QuelQuarantineMegabytes", 1);
  StartPass(Database());
  EXPECT_EQ(run_.WaitExit(), 1);
  std::vector<std::string> left;
  for (const Kept& kept : ItemsIn(Quarantine())) left.push_back(kept.id);
  EXPECT_EQ(left, (std::vector<std::string>{small, fresh}));
  EXPECT_TRUE(LeftoversIn(Quarantine()).empty());
  std::vector<std::string> removed;
  for (const Json& record : Records()) {
    if (record["kind"] != "quarantine-removed") continue;
    EXPECT_EQ(record["event"], "quarantine");
    EXPECT_EQ(record["why"], "limits");
    removed.push_back(record["quarantineId"]);
  }
  EXPECT_EQ(removed, (std::vector<std::string>{old, big}));
}

// The quarantine's folder inside the watched folder, with its extensions
// watched: its items are no new files at the next pass.
TEST_F(MonitorQuarantineTest, TheQuarantineInsideAWatchedFolderBringsNoNewFiles) {
  const std::string kept = watched_ + "\\Kept";
  SetMonitorSettingText("QuelQuarantineFolder", kept);
  const std::string a = watched_ + "\\a.exe";
  ASSERT_TRUE(WriteFileBytes(a, "a new file"));
  const std::string database = Database({}, ".exe;.bin;.json;.part;");
  StartPass(database);
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 3);
  EXPECT_EQ(run_.WaitExit(), 1);
  ASSERT_EQ(ItemsIn(kept).size(), 1u);
  EXPECT_TRUE(Verified(ItemsIn(kept)[0], a, "a new file"));
  // The next pass: the items are there, and the only new file is this one.
  const std::string b = watched_ + "\\b.exe";
  ASSERT_TRUE(WriteFileBytes(b, "another"));
  StartNextPass();
  alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  const Lines lines = MemoLines(alert);
  EXPECT_EQ(Lines(lines.begin() + std::min<size_t>(4, lines.size()), lines.end()), Lines{b});
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

// The monitor ended at each step of keeping a file (a test-only switch ends
// it there): the original stays, or a verified item, or both, never
// neither; the next monitor's start leaves no leftover.
TEST_F(MonitorQuarantineTest, EndedAtAnyStepOfAKeepingLeavesTheOriginalOrAVerifiedItem) {
  struct Case {
    const char* step;
    bool originalLeft;
    bool itemLeft;
    Lines leftovers;  // before the next start: the suffixes
  };
  const Case cases[] = {
      {"content", true, false, {".bin.part"}},
      {"read-back", true, false, {".bin.part"}},
      {"metadata", true, false, {".bin.part", ".json.part"}},
      {"item", true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    for (const std::string& name : FileNames(Quarantine())) DeleteFileA((Quarantine() + "\\" + name).c_str());
    const std::string a = watched_ + "\\a.exe";
    const std::string original = Bytes(2 * 1024 * 1024 + 512 * 1024, 9);
    ASSERT_TRUE(WriteFileBytes(a, original));
    SetEnvironmentVariableA("QUELLANT_TEST_END_KEEPING_AT", c.step);
    SetMonitorSetting("FirstTime", 1);
    StartPass(Database());
    SetEnvironmentVariableA("QUELLANT_TEST_END_KEEPING_AT", nullptr);
    HWND alert = run_.WaitForAlert();
    ASSERT_NE(alert, nullptr);
    run_.AnswerAlert(alert, 3);
    EXPECT_EQ(run_.WaitExit(), 99);  // ended at the step
    run_.EndMonitors();

    const bool originalLeft = ReadFileBytes(a) == original;
    const std::vector<Kept> items = ItemsIn(Quarantine());
    EXPECT_EQ(originalLeft, c.originalLeft);
    ASSERT_EQ(items.size(), c.itemLeft ? 1u : 0u);
    if (c.itemLeft) {
      EXPECT_TRUE(Verified(items[0], a, original));
    }
    EXPECT_TRUE(originalLeft || c.itemLeft);
    Lines suffixes;
    for (const std::string& name : LeftoversIn(Quarantine())) suffixes.push_back(name.substr(name.find('.')));
    EXPECT_EQ(suffixes, c.leftovers);

    // The next monitor cleans up as it starts, and keeps what stood.
    StartNextPass();
    alert = run_.WaitForAlert();
    ASSERT_NE(alert, nullptr);
    run_.AnswerAlert(alert, 0);
    EXPECT_EQ(run_.WaitExit(), 1);
    EXPECT_TRUE(LeftoversIn(Quarantine()).empty());
    EXPECT_EQ(ReadFileBytes(a) == original, c.originalLeft);
    ASSERT_EQ(ItemsIn(Quarantine()).size(), c.itemLeft ? 1u : 0u);
    if (c.itemLeft) {
      EXPECT_TRUE(Verified(ItemsIn(Quarantine())[0], a, original));
    }
  }
}

}  // namespace
