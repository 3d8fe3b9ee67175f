// Records of findings and actions: the JSON line with its fields, the event
// ids and texts, and when the JSON-lines file is turned over.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "pass/findings_record.h"

namespace {

// Returns its argument unchanged; passed as the last argument of RecordJsonLine and
// RecordEventTextUtf8 so whatever those functions hand it comes back as is.
std::string Same(const std::string& text) { return text; }

// Builds the JSON line with a fixed time and host, then checks it holds no newline, since a
// JSON-lines file needs each record on exactly one line.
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
  // A single path goes under "path" only, and "action" is left out of a finding.
  EXPECT_FALSE(j.contains("paths"));
  EXPECT_EQ(j["sizeRecorded"], 200);
  EXPECT_EQ(j["sizeNow"], 300);
  EXPECT_EQ(j["reason"], "size");
  EXPECT_FALSE(j.contains("action"));

  // Resetting the optional must still write the key, with null in place of a number.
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
  // The byte 0xFF is not valid UTF-8, and nlohmann's dump throws on such input by default, so this
  // checks RecordJsonLine still yields a parsable line.
  record.paths = {"C:\\\xff.exe"};
  EXPECT_NO_THROW(Parsed(record));
}

// Collects the id of every pairing of the two events with the six kinds in a set, which drops
// duplicates.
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
  // Two events times six kinds gives 12, so any shared id would leave fewer entries.
  EXPECT_EQ(ids.size(), 12u);
}

// What collectors filter on: each kind's string in the JSON line and its
// Event Log ids, as the README documents them.
TEST(FindingsRecordTest, EachKindHasItsDocumentedStringAndEventIds) {
  // Finding ids run 101 to 105 and action ids 201 to 205; FileUnreadable's 106 is checked in its
  // own test above.
  const struct {
    RecordKind kind;
    const char* name;
    uint32_t findingId;
    uint32_t actionId;
  } cases[] = {
      {RecordKind::FileChanged, "file-changed", 101, 201},
      {RecordKind::FilesMissing, "files-missing", 102, 202},
      {RecordKind::FilesNew, "files-new", 103, 203},
      {RecordKind::RegistryValueNew, "registry-value-new", 104, 204},
      {RecordKind::RegistryValueDeleted, "registry-value-deleted", 105, 205},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FindingRecord record;
    record.kind = c.kind;
    EXPECT_EQ(Parsed(record)["kind"], c.name);
    EXPECT_EQ(RecordEventId(record), c.findingId);
    // The same record is reused, so only the event changes: the kind string must stay the same
    // while the id moves to the 2xx range.
    record.event = RecordEvent::Action;
    EXPECT_EQ(Parsed(record)["kind"], c.name);
    EXPECT_EQ(Parsed(record)["event"], "action");
    EXPECT_EQ(RecordEventId(record), c.actionId);
  }
}

// A size the pass could not tell is null in the line, never a number.
TEST(FindingsRecordTest, AnUnknownSizeOfAFileChangeIsNull) {
  const struct {
    const char* name;
    std::optional<int64_t> recorded;
    std::optional<int64_t> now;
  } cases[] = {
      {"no current size", 200, std::nullopt},
      {"no recorded size", std::nullopt, 300},
      {"neither", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FindingRecord record;
    record.paths = {"C:\\W\\a.exe"};
    record.sizeRecorded = c.recorded;
    record.sizeNow = c.now;
    record.reason = "size";
    const nlohmann::json j = Parsed(record);
    // ASSERT rather than EXPECT, because indexing a missing key on a const json is not allowed,
    // and the checks below index it.
    ASSERT_TRUE(j.contains("sizeRecorded"));
    ASSERT_TRUE(j.contains("sizeNow"));
    if (c.recorded)
      EXPECT_EQ(j["sizeRecorded"], *c.recorded);
    else
      EXPECT_TRUE(j["sizeRecorded"].is_null()) << j["sizeRecorded"];
    if (c.now)
      EXPECT_EQ(j["sizeNow"], *c.now);
    else
      EXPECT_TRUE(j["sizeNow"].is_null()) << j["sizeNow"];
  }
}

TEST(FindingsRecordTest, EventTextsAndChoices) {
  FindingRecord record;
  record.kind = RecordKind::FilesMissing;
  record.paths = {"C:\\a", "C:\\b"};
  // The text, not the paths, is what the event text is built from, with each "\r" becoming "\r\n".
  record.text = "C:\\a\rC:\\b";
  EXPECT_EQ(RecordEventText(record), "C:\\a\r\nC:\\b");
  record.event = RecordEvent::Action;
  record.action = "Delete files from database";
  record.result = "done";
  // An action puts "action: result" as its own first line ahead of the listed texts.
  EXPECT_EQ(RecordEventText(record), "Delete files from database: done\r\nC:\\a\r\nC:\\b");
  // Index 0 gives "Close"; indexes from 1 pick that item of the "\r"-separated list, so 3 is the
  // last of three.
  EXPECT_EQ(ChoiceText("One\rTwo\rThree", 0), "Close");
  EXPECT_EQ(ChoiceText("One\rTwo\rThree", 1), "One");
  EXPECT_EQ(ChoiceText("One\rTwo\rThree", 3), "Three");
}

TEST(FindingsRecordTest, TheFileIsTurnedOverOnceItHolds16MiB) {
  // 16 MiB is 16,777,216 bytes: one byte less keeps the file, and reaching the size exactly turns
  // it over.
  EXPECT_FALSE(RotateFindingsLogBefore(16 * 1024 * 1024 - 1));
  EXPECT_TRUE(RotateFindingsLogBefore(16 * 1024 * 1024));
}

}  // namespace

// ReportEventW takes at most 31,839 characters a string: a long list goes
// in parts of whole lines, each within that, together holding every line.
namespace {

// Each path is exactly length characters: for i = 0 and length 40, the prefix "C:\W\0-" is 7
// characters, followed by 29 x's and ".exe". length must exceed the prefix plus four, or the
// size_t subtraction wraps around.
std::vector<std::string> ManyPaths(size_t count, size_t length) {
  std::vector<std::string> paths;
  for (size_t i = 0; i < count; ++i) {
    std::string path = "C:\\W\\" + std::to_string(i) + "-";
    path += std::string(length - path.size() - 4, 'x') + ".exe";
    paths.push_back(path);
  }
  return paths;
}

// Puts between only between items, so the first line has no separator and an empty list gives an
// empty string.
std::string Joined(const std::vector<std::string>& lines, const char* between) {
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : between) + line;
  return out;
}

}  // namespace

TEST(FindingsRecordTest, EventTextsStayWithinTheEventLogsLimitAndSayWhichPartTheyAre) {
  struct Case {
    const char* name;
    RecordEvent event;
    size_t paths;
    size_t length;
    size_t parts;
  };
  // Part counts follow from the 31,839-character limit: 700 paths of 60 characters plus "\r\n"
  // make about 43,400 characters, which needs 2 parts. 2,000 paths of 202 characters fit about 157
  // lines a part, which needs 13 parts.
  const Case cases[] = {
      {"a short list is one event as it is", RecordEvent::Finding, 3, 40, 1},
      {"700 new files", RecordEvent::Finding, 700, 60, 2},
      {"the action on them", RecordEvent::Action, 700, 60, 2},
      {"2,000 long paths", RecordEvent::Finding, 2000, 200, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FindingRecord record;
    record.event = c.event;
    record.kind = RecordKind::FilesNew;
    record.paths = ManyPaths(c.paths, c.length);
    record.text = Joined(record.paths, "\r");
    record.action = "Delete new files psihically";
    record.result = "done";
    const std::vector<std::string> texts = RecordEventTexts(record);
    ASSERT_EQ(texts.size(), c.parts);
    // A text that fits is not split and carries no "(part k of n)" header.
    if (c.parts == 1) {
      EXPECT_EQ(texts[0], RecordEventText(record));
      continue;
    }
    std::vector<std::string> lines;
    for (size_t k = 0; k < texts.size(); ++k) {
      EXPECT_LE(texts[k].size(), 31839u);
      // Each part starts with its 1-based number and the total; an action also repeats "action:
      // result " ahead of that header on every part.
      const std::string head = (c.event == RecordEvent::Action ? "Delete new files psihically: done " : "") +
                               std::string("(part ") + std::to_string(k + 1) + " of " + std::to_string(c.parts) +
                               ")\r\n";
      ASSERT_EQ(texts[k].compare(0, head.size(), head), 0) << texts[k].substr(0, 80);
      size_t start = head.size();
      // Splits the part's body on "\r\n"; the last line has no separator after it, so the search
      // ends at npos.
      for (;;) {
        const size_t end = texts[k].find("\r\n", start);
        lines.push_back(texts[k].substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
      }
    }
    // Putting the parts' lines back together must give every path once, in order, which shows no
    // line was lost, duplicated or split across parts.
    EXPECT_EQ(lines, record.paths);
  }
}

TEST(FindingsRecordTest, ALineLongerThanAnEventIsCutToFit) {
  FindingRecord record;
  record.kind = RecordKind::FilesMissing;
  // The middle path, about 40,000 characters, is longer than one event can hold, so it gets a part
  // of its own and is truncated.
  record.paths = {"C:\\W\\a.exe", "C:\\W\\" + std::string(40000, 'y') + ".exe", "C:\\W\\b.exe"};
  record.text = Joined(record.paths, "\r");
  const std::vector<std::string> texts = RecordEventTexts(record);
  ASSERT_EQ(texts.size(), 3u);
  for (const std::string& text : texts) EXPECT_LE(text.size(), 31839u);
  EXPECT_EQ(texts[0], "(part 1 of 3)\r\nC:\\W\\a.exe");
  // Only the start of part 2 is checked, because the truncated line's exact length is not fixed
  // here.
  EXPECT_EQ(texts[1].compare(0, 20, "(part 2 of 3)\r\nC:\\W\\"), 0);
  EXPECT_EQ(texts[2], "(part 3 of 3)\r\nC:\\W\\b.exe");
}

namespace {

// What the quarantine did: each kind's name, event id, event text and JSON
// fields (the item's id, the path or the value, why).
TEST(FindingsRecordTest, QuarantineRecordsHaveTheirKindsIdsTextsAndFields) {
  struct Case {
    RecordKind kind;
    // Picks whether the record carries root/key/value or a single path.
    bool value;  // a registry value, else a file
    const char* action;
    const char* why;
    const char* kindName;
    uint32_t eventId;
    const char* text;
  };
  const Case cases[] = {
      {RecordKind::FileQuarantined, false, "Delete file psihically", "", "file-quarantined", 401,
       "Kept in the quarantine as 20261217T140512Z-3f2a9c01 (Delete file psihically)\r\nC:\\W\\gone.exe"},
      {RecordKind::ValueQuarantined, true, "Delete new value from registry", "", "value-quarantined", 402,
       "Kept in the quarantine as 20261217T140512Z-3f2a9c01 (Delete new value from registry)\r\n"
       "HKEY_LOCAL_MACHINE\\Software\\Run\r\nEvil"},
      {RecordKind::FileNotKept, false, "Delete new files psihically",
       "it is larger than the room left in the quarantine (1028 bytes)", "file-not-kept", 403,
       "Not kept in the quarantine (Delete new files psihically): it is larger than the room left in the "
       "quarantine (1028 bytes)\r\nC:\\W\\gone.exe"},
      {RecordKind::QuarantineRestored, false, "", "", "quarantine-restored", 404,
       "Restored from the quarantine: 20261217T140512Z-3f2a9c01\r\nC:\\W\\gone.exe"},
      {RecordKind::QuarantineRestored, true, "", "", "quarantine-restored", 404,
       "Restored from the quarantine: 20261217T140512Z-3f2a9c01\r\nHKEY_LOCAL_MACHINE\\Software\\Run\r\nEvil"},
      {RecordKind::QuarantineRemoved, false, "", "limits", "quarantine-removed", 405,
       "Removed from the quarantine for good (limits): 20261217T140512Z-3f2a9c01\r\nC:\\W\\gone.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FindingRecord record;
    record.event = RecordEvent::Quarantine;
    record.kind = c.kind;
    if (c.kind != RecordKind::FileNotKept) record.quarantineId = "20261217T140512Z-3f2a9c01";
    record.action = c.action;
    record.why = c.why;
    if (c.value) {
      record.root = "HKEY_LOCAL_MACHINE";
      record.key = "Software\\Run";
      record.value = "Evil";
      // The length of 6 keeps the embedded NUL and the "x" after it. The JSON value must keep all
      // six characters, while the event text shows the value field "Evil".
      record.exactValue = std::u16string(u"Evil\0x", 6);
    } else {
      record.paths = {"C:\\W\\gone.exe"};
    }
    // RecordKindName is called without a record, so the kind's name depends on the kind alone.
    EXPECT_STREQ(RecordKindName(c.kind), c.kindName);
    EXPECT_EQ(RecordEventId(record), c.eventId);
    EXPECT_EQ(RecordEventText(record), c.text);
    const nlohmann::json j = Parsed(record);
    EXPECT_EQ(j["event"], "quarantine");
    EXPECT_EQ(j["kind"], c.kindName);
    EXPECT_EQ(j["quarantineId"], c.kind == RecordKind::FileNotKept ? "" : "20261217T140512Z-3f2a9c01");
    if (c.value) {
      EXPECT_EQ(j["root"], "HKEY_LOCAL_MACHINE");
      EXPECT_EQ(j["key"], "Software\\Run");
      EXPECT_EQ(j["value"], std::string("Evil\0x", 6));
      EXPECT_FALSE(j.contains("path"));
    } else {
      EXPECT_EQ(j["path"], "C:\\W\\gone.exe");
      EXPECT_FALSE(j.contains("paths"));
    }
    // "action" and "why" appear in the JSON only when non-empty; dereferencing the C string tests
    // whether it is empty.
    EXPECT_EQ(j.contains("action"), *c.action != 0);
    if (*c.action) {
      EXPECT_EQ(j["action"], c.action);
    }
    EXPECT_EQ(j.contains("why"), *c.why != 0);
    if (*c.why) {
      EXPECT_EQ(j["why"], c.why);
    }
    // A quarantine record never writes "result", even though it shares the record type with
    // actions.
    EXPECT_FALSE(j.contains("result"));
  }
}

// A kept file's exact name reaches the JSON and the event's UTF-8 text.
TEST(FindingsRecordTest, AQuarantinedFileHasItsExactPath) {
  FindingRecord record;
  record.event = RecordEvent::Quarantine;
  record.kind = RecordKind::FileQuarantined;
  record.quarantineId = "20261217T140512Z-3f2a9c01";
  record.action = "Delete file psihically";
  // paths holds an escaped display form, and exactPaths holds the real name that both the JSON and
  // the UTF-8 event text are expected to use.
  record.paths = {"C:\\W\\\\x{0422}.exe"};
  record.exactPaths = {u"C:\\W\\\u0422.exe"};
  EXPECT_EQ(Parsed(record)["path"], "C:\\W\\\xD0\xA2.exe");
  EXPECT_EQ(RecordEventTextUtf8(record, Same),
            "Kept in the quarantine as 20261217T140512Z-3f2a9c01 (Delete file psihically)\r\nC:\\W\\\xD0\xA2.exe");
}

}  // namespace
