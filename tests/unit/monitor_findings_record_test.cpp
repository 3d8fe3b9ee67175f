// Records of findings and actions: the JSON line with its fields, the event
// ids and texts, and when the JSON-lines file is turned over.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "pass/findings_record.h"

namespace {

std::string Same(const std::string& text) { return text; }

nlohmann::json Parsed(const FindingRecord& record) {
  const std::string line = RecordJsonLine(record, "2026-12-15T17:00:00Z", "HOST", Same);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  return nlohmann::json::parse(line);
}

TEST(FindingsRecordTest, AFileChangeFindingHasItsPathSizesAndReason) {
  FindingRecord record;
  record.paths = {"C:\\W\\grown.exe"};
  record.sizeRecorded = 200;
  record.sizeNow = 300;
  record.reason = "size";
  const nlohmann::json j = Parsed(record);
  EXPECT_EQ(j["time"], "2026-12-15T17:00:00Z");
  EXPECT_EQ(j["host"], "HOST");
  EXPECT_EQ(j["event"], "finding");
  EXPECT_EQ(j["kind"], "file-changed");
  EXPECT_EQ(j["path"], "C:\\W\\grown.exe");
  EXPECT_FALSE(j.contains("paths"));
  EXPECT_EQ(j["sizeRecorded"], 200);
  EXPECT_EQ(j["sizeNow"], 300);
  EXPECT_EQ(j["reason"], "size");
  EXPECT_FALSE(j.contains("action"));

  record.sizeRecorded.reset();
  EXPECT_TRUE(Parsed(record)["sizeRecorded"].is_null());
}

TEST(FindingsRecordTest, AnUnreadableFileHasItsPathItsOwnEventIdAndItsText) {
  FindingRecord record;
  record.kind = RecordKind::FileUnreadable;
  record.paths = {"C:\\W\\held.dll"};
  record.text = "File: C:\\W\\held.dll\rIts changed content could not be read at 3 passes in a row";
  const nlohmann::json j = Parsed(record);
  EXPECT_EQ(j["event"], "finding");
  EXPECT_EQ(j["kind"], "file-unreadable");
  EXPECT_EQ(j["path"], "C:\\W\\held.dll");
  EXPECT_FALSE(j.contains("paths"));
  EXPECT_FALSE(j.contains("reason"));
  EXPECT_EQ(RecordEventId(record), 106u);
  EXPECT_EQ(RecordEventText(record),
            "File: C:\\W\\held.dll\r\nIts changed content could not be read at 3 passes in a row");
}

TEST(FindingsRecordTest, AnActionOnSeveralFilesHasThePathsInOrderAndItsResult) {
  FindingRecord record;
  record.event = RecordEvent::Action;
  record.kind = RecordKind::FilesNew;
  record.paths = {"C:\\b.exe", "C:\\a.exe"};
  record.action = "Delete new files psihically";
  record.result = "done";
  const nlohmann::json j = Parsed(record);
  EXPECT_EQ(j["event"], "action");
  EXPECT_EQ(j["kind"], "files-new");
  EXPECT_EQ(j["paths"], nlohmann::json::array({"C:\\b.exe", "C:\\a.exe"}));
  EXPECT_EQ(j["action"], "Delete new files psihically");
  EXPECT_EQ(j["result"], "done");
  EXPECT_FALSE(j.contains("reason"));
}

TEST(FindingsRecordTest, ARegistryValueNameKeepsItsExactSpellingAsValidJson) {
  FindingRecord record;
  record.kind = RecordKind::RegistryValueNew;
  record.root = "HKEY_CURRENT_USER";
  record.key = "Software\\Test";
  record.value = "a\"b\\c\\x{0416}";
  record.exactValue = u"a\"b\\c\u0416\U0001F600";
  const nlohmann::json j = Parsed(record);
  EXPECT_EQ(j["root"], "HKEY_CURRENT_USER");
  EXPECT_EQ(j["key"], "Software\\Test");
  EXPECT_EQ(j["value"], "a\"b\\c\xD0\x96\xF0\x9F\x98\x80");
}

TEST(FindingsRecordTest, TextsThatAreNotUtf8StillGiveALine) {
  FindingRecord record;
  record.paths = {"C:\\\xff.exe"};
  EXPECT_NO_THROW(Parsed(record));
}

TEST(FindingsRecordTest, EachKindAndEventHasItsOwnEventId) {
  std::set<uint32_t> ids;
  for (RecordEvent event : {RecordEvent::Finding, RecordEvent::Action})
    for (RecordKind kind : {RecordKind::FileChanged, RecordKind::FilesMissing, RecordKind::FilesNew,
                            RecordKind::RegistryValueNew, RecordKind::RegistryValueDeleted,
                            RecordKind::FileUnreadable}) {
      FindingRecord record;
      record.event = event;
      record.kind = kind;
      ids.insert(RecordEventId(record));
    }
  EXPECT_EQ(ids.size(), 12u);
}

TEST(FindingsRecordTest, EventTextsAndChoices) {
  FindingRecord record;
  record.kind = RecordKind::FilesMissing;
  record.paths = {"C:\\a", "C:\\b"};
  record.text = "C:\\a\rC:\\b";
  EXPECT_EQ(RecordEventText(record), "C:\\a\r\nC:\\b");
  record.event = RecordEvent::Action;
  record.action = "Delete files from database";
  record.result = "done";
  EXPECT_EQ(RecordEventText(record), "Delete files from database: done\r\nC:\\a\r\nC:\\b");
  EXPECT_EQ(ChoiceText("One\rTwo\rThree", 0), "Close");
  EXPECT_EQ(ChoiceText("One\rTwo\rThree", 1), "One");
  EXPECT_EQ(ChoiceText("One\rTwo\rThree", 3), "Three");
}

TEST(FindingsRecordTest, TheFileIsTurnedOverOnceItHolds16MiB) {
  EXPECT_FALSE(RotateFindingsLogBefore(16 * 1024 * 1024 - 1));
  EXPECT_TRUE(RotateFindingsLogBefore(16 * 1024 * 1024));
}

}  // namespace
