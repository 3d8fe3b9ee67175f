/*
 * Tests the pure pieces of the quarantine format without any file system: metadata JSON writing
 * and strict parsing, the rules for ids and item file names, the content header and byte
 * transform, the age and size limits, and the fixed result codes. The items built here carry hard
 * cases: a non-ASCII path, and a registry value name with a NUL and an unpaired surrogate.
 * ExpectSameItem compares every field, so a round trip may drop nothing.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "store/quarantine_item.h"

namespace {

QuarantineItem FileItem() {
  QuarantineItem item;
  item.id = "20261217T140512Z-3f2a9c01";
  item.when = "2026-12-17T14:05:12Z";
  item.kind = QuarantineKind::File;
  item.path = u"C:\\Tools\\\u0422\u0435\u0441\u0442.exe";
  // The size and digest need not match any content, since only the metadata round trip is tested.
  item.size = 65536;
  item.attributes = 0x21;
  item.creationTime = 133000000000000000ull;
  item.lastAccessTime = 133000000000000001ull;
  item.lastWriteTime = 133000000000000002ull;
  item.sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  item.findingKind = "files-new";
  item.action = "Delete new files psihically";
  return item;
}

QuarantineItem ValueItem() {
  QuarantineItem item;
  item.id = "20261217T140513Z-00000001";
  item.when = "2026-12-17T14:05:13Z";
  item.kind = QuarantineKind::RegistryValue;
  item.root = "HKEY_LOCAL_MACHINE";
  item.view = 32;
  item.key = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  item.name = std::u16string(u"Ev\0il\xD800", 6);  // a NUL and an unpaired surrogate
  item.type = 1;
  item.data = std::string("c\0:\0\\\0x\0\0\0", 10);
  item.findingKind = "registry-value-new";
  item.action = "Delete new value from registry";
  return item;
}

// Compares the fields of both kinds, so a field lost from the JSON shows up even when it is unused
// by the item's kind.
void ExpectSameItem(const QuarantineItem& a, const QuarantineItem& b) {
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.when, b.when);
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.path, b.path);
  EXPECT_EQ(a.size, b.size);
  EXPECT_EQ(a.attributes, b.attributes);
  EXPECT_EQ(a.creationTime, b.creationTime);
  EXPECT_EQ(a.lastAccessTime, b.lastAccessTime);
  EXPECT_EQ(a.lastWriteTime, b.lastWriteTime);
  EXPECT_EQ(a.sha256, b.sha256);
  EXPECT_EQ(a.root, b.root);
  EXPECT_EQ(a.view, b.view);
  EXPECT_EQ(a.key, b.key);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.data, b.data);
  EXPECT_EQ(a.findingKind, b.findingKind);
  EXPECT_EQ(a.action, b.action);
}

TEST(QuarantineMetadata, AFileItemComesBackExactly) {
  const QuarantineItem item = FileItem();
  const std::string json = QuarantineMetadataJson(item);
  // The metadata must come out on a single line.
  EXPECT_EQ(json.find('\n'), std::string::npos);
  const auto parsed = ParseQuarantineMetadata(json);
  ASSERT_TRUE(parsed);
  ExpectSameItem(*parsed, item);
}

TEST(QuarantineMetadata, AValueWithANulAndAnUnpairedSurrogateComesBackExactly) {
  const QuarantineItem item = ValueItem();
  const auto parsed = ParseQuarantineMetadata(QuarantineMetadataJson(item));
  ASSERT_TRUE(parsed);
  ExpectSameItem(*parsed, item);
  ASSERT_EQ(parsed->name.size(), 6u);
  // The NUL survives as one unit of the name instead of ending it.
  EXPECT_EQ(parsed->name[2], u'\0');
}

// What a reader of the metadata relies on: the documented fields and
// their spelling.
TEST(QuarantineMetadata, FieldsAsDocumented) {
  // Fields are read with a generic JSON parser to pin their names and types independently of
  // ParseQuarantineMetadata.
  const nlohmann::json file = nlohmann::json::parse(QuarantineMetadataJson(FileItem()));
  EXPECT_EQ(file["format"], 1);
  EXPECT_EQ(file["kind"], "file");
  EXPECT_EQ(file["path"], "C:\\Tools\\\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82.exe");
  EXPECT_EQ(file["pathUtf16"], "0043003a005c0054006f006f006c0073005c0422043504410442002e006500780065");
  EXPECT_EQ(file["size"], 65536);
  EXPECT_EQ(file["attributes"], 33);
  EXPECT_EQ(file["sha256"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(file["findingKind"], "files-new");
  EXPECT_EQ(file["action"], "Delete new files psihically");

  // The value item adds the registry fields; its name is checked only through the hex field,
  // because the raw name holds a NUL and an unpaired surrogate.
  const nlohmann::json value = nlohmann::json::parse(QuarantineMetadataJson(ValueItem()));
  EXPECT_EQ(value["kind"], "registry-value");
  EXPECT_EQ(value["root"], "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(value["view"], 32);
  EXPECT_EQ(value["nameUtf16"], "0045007600000069006cd800");
  EXPECT_EQ(value["type"], 1);
  EXPECT_EQ(value["data"], "63003a005c0078000000");
}

TEST(QuarantineMetadata, DamagedMetadataIsNoItem) {
  const std::string good = QuarantineMetadataJson(FileItem());
  const nlohmann::json base = nlohmann::json::parse(good);
  struct Case {
    const char* what;
    std::string text;
  };
  // with replaces one field and without drops one, each starting from a good document, so every
  // case carries exactly one defect.
  auto with = [&](const char* field, nlohmann::json v) {
    nlohmann::json j = base;
    j[field] = std::move(v);
    return j.dump();
  };
  auto without = [&](const char* field) {
    nlohmann::json j = base;
    j.erase(field);
    return j.dump();
  };
  // The cases cover broken JSON, another format number, a missing or path-like id, an unknown
  // kind, malformed digests including upper case, malformed or empty path hex, and numbers of the
  // wrong sign, type or width.
  const Case cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() / 2)},
      {"not an object", "[1,2]"},
      {"other format", with("format", 2)},
      {"no id", without("id")},
      {"id that is a path", with("id", "..\\..\\Windows\\x")},
      {"unknown kind", with("kind", "folder")},
      {"no digest", without("sha256")},
      {"short digest", with("sha256", "ba7816bf")},
      {"upper-case digest", with("sha256", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD")},
      {"odd path hex", with("pathUtf16", "004")},
      {"empty path", with("pathUtf16", "")},
      {"negative size", with("size", -1)},
      {"size as text", with("size", "65536")},
      {"attributes beyond 32 bits", with("attributes", 4294967296ull)},
  };
  // Every case must yield no item at all, not a partial one.
  for (const Case& c : cases) EXPECT_FALSE(ParseQuarantineMetadata(c.text)) << c.what;
}

TEST(QuarantineId, Spelling) {
  // An id joins the timestamp, a hyphen and eight lower-case hex digits, zero-padded: 0 becomes
  // 00000000.
  EXPECT_EQ(QuarantineId("20261217T140512Z", 0x3f2a9c01u), "20261217T140512Z-3f2a9c01");
  EXPECT_EQ(QuarantineId("20261217T140512Z", 0u), "20261217T140512Z-00000000");
  struct Case {
    const char* id;
    bool valid;
  };
  const Case cases[] = {
      {"20261217T140512Z-3f2a9c01", true},
      {"20261217T140512Z-3F2A9C01", false},
      {"20261217T140512Z-3f2a9c0", false},
      {"20261217X140512Z-3f2a9c01", false},
      {"..\\20261217T140512Z-3f2a9c01", false},
      {"20261217T140512Z-3f2a9c01.json", false},
      {"", false},
  };
  // Validation is strict: upper-case hex, seven digits, a wrong separator letter, a path prefix,
  // an extension or an empty string each fail.
  for (const Case& c : cases) EXPECT_EQ(IsQuarantineId(c.id), c.valid) << c.id;
}

TEST(QuarantineContent, HeaderAndTransform) {
  const QuarantineKey key = {1, 2, 3, 4, 5, 6, 7, 8};
  // The header is 28 bytes: an eight-byte tag, the four-byte format number 1, the eight key bytes,
  // then the size as eight little-endian bytes; 300 is 0x012c, hence 2c 01 followed by six zeros.
  const std::string header = QuarantineHeader(key, 300);
  ASSERT_EQ(header.size(), 28u);
  EXPECT_EQ(header.substr(0, 8), "QUELQUAR");
  EXPECT_EQ(header.substr(8, 4), std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(header.substr(12, 8), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
  EXPECT_EQ(header.substr(20, 8), std::string("\x2c\x01\x00\x00\x00\x00\x00\x00", 8));
  const auto fields = ParseQuarantineHeader(header);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->key, key);
  EXPECT_EQ(fields->size, 300u);
  // A header one byte short, or one with a different tag, is refused.
  EXPECT_FALSE(ParseQuarantineHeader(header.substr(0, 27)));
  EXPECT_FALSE(ParseQuarantineHeader("MZ" + header.substr(2)));

  // "MZ" stored is no longer "MZ"; stored in two pieces at any split, the
  // bytes come back whole.
  const std::string original = "MZ\x90\0\x03\0\0\0\x04\0\0\0\xff\xff" + std::string(50, 'x');
  std::string stored = original;
  // Two pieces, the second told its offset 5, must give the same bytes as one pass; applying the
  // transform again from offset 0 restores the original.
  QuarantineTransform(key, 0, stored.data(), 5);
  QuarantineTransform(key, 5, stored.data() + 5, stored.size() - 5);
  EXPECT_NE(stored.substr(0, 2), "MZ");
  std::string restored = stored;
  QuarantineTransform(key, 0, restored.data(), restored.size());
  EXPECT_EQ(restored, original);
}

TEST(QuarantineLimits, OldestBeyondAgeOrRoomGo) {
  // now is day 100 in seconds; each use gives a name, a time and a byte count, while the limits
  // are in days and megabytes.
  const int64_t day = 86400;
  const int64_t now = 100 * day;
  const uint64_t mb = 1u << 20;
  struct Case {
    const char* what;
    std::vector<QuarantineUse> items;
    uint32_t days;
    uint32_t megabytes;
    std::vector<std::string> removed;
  };
  // The age limit is inclusive: exactly 30 days stays, one second more goes, and 0 days disables
  // it. In the mixed case, old goes for age, leaving 3010 MB against 2048, so the oldest remaining
  // item, big, goes and 10 MB stays.
  const Case cases[] = {
      {"30 days less a second stays", {{"a", now - 30 * day + 1, 1}}, 30, 2048, {}},
      {"30 days exactly stays", {{"a", now - 30 * day, 1}}, 30, 2048, {}},
      {"30 days and a second goes", {{"a", now - 30 * day - 1, 1}}, 30, 2048, {"a"}},
      {"no age limit at 0 days", {{"a", now - 3650 * day, 1}}, 0, 2048, {}},
      {"within room", {{"a", now - 2, 1024 * mb}, {"b", now - 1, 1024 * mb}}, 30, 2048, {}},
      {"one byte over: the oldest goes",
       {{"b", now - 1, 1024 * mb}, {"a", now - 2, 1024 * mb + 1}},
       30,
       2048,
       {"a"}},
      {"both limits: old first, then the oldest until it fits",
       {{"old", now - 40 * day, 1}, {"big", now - 2 * day, 3000 * mb}, {"new", now - day, 10 * mb}},
       30,
       2048,
       {"old", "big"}},
  };
  // In the one-byte-over case b is listed first yet a goes because it is older, so removal follows
  // age, not list order.
  for (const Case& c : cases)
    EXPECT_EQ(QuarantineItemsBeyondLimits(c.items, now, c.days, c.megabytes), c.removed) << c.what;
}

// Pins each result to a fixed number, so anything that reads the numbers keeps their meaning.
TEST(QuarantineExit, CodesAsDocumented) {
  EXPECT_EQ(kQuarantineDone, 0);
  EXPECT_EQ(kQuarantineUsage, 2);
  EXPECT_EQ(kQuarantineNoSuchItem, 3);
  EXPECT_EQ(kQuarantineDamaged, 4);
  EXPECT_EQ(kQuarantineTargetExists, 5);
  EXPECT_EQ(kQuarantineFailed, 6);
}

}  // namespace

// The accepted names are exactly an id with .json or .bin, optionally followed by .part; a
// different case, an extra or other suffix, a short id or a prefix makes a name foreign.
TEST(QuarantineItemName, OnlyTheNamesTheQuarantineWrites) {
  struct Case {
    const char* name;
    bool item;
  };
  for (const Case& c : {Case{"20261217T140512Z-3f2a9c01.json", true}, Case{"20261217T140512Z-3f2a9c01.bin", true},
                        Case{"20261217T140512Z-3f2a9c01.json.part", true}, Case{"20261217T140512Z-3f2a9c01.bin.part", true},
                        Case{"20261217T140512Z-3f2a9c01.exe", false}, Case{"20261217T140512Z-3f2a9c01.json.exe", false},
                        Case{"20261217T140512Z-3f2a9c01.JSON", false}, Case{"evil.bin", false}, Case{".json", false},
                        Case{"20261217T140512Z-3f2a9c0.json", false}, Case{"x20261217T140512Z-3f2a9c01.bin", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsQuarantineItemName(c.name), c.item);
  }
}
