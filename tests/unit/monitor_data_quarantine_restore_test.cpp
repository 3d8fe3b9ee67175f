/*
 * Drives restore and permanent removal of quarantined items against an in-memory file system and a
 * fake registry, and checks results byte for byte. Helpers write an item the way keeping leaves
 * it: a metadata JSON and, for files, a header followed by transformed content. Each test then
 * calls RestoreItem or RemoveItemForGood and inspects both the target and the quarantine folder. A
 * refusal must leave every stored file untouched. A restore interrupted at any file-system call
 * must leave either the intact item or the whole restored file, and a second restore then finishes
 * the job.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/memory_data_files.h"
#include "files/sha256.h"
#include "store/quarantine.h"

namespace {

const std::u16string kFolder = u"C:\\Quellant\\Quarantine";
// A fixed key, so StoredContent and the restore under test agree on the transformed bytes.
const QuarantineKey kKey = {0x5a, 0x13, 0xc7, 0x01, 0xee, 0x42, 0x99, 0x3d};

// Thrown from the file-system hook to simulate the program stopping mid-restore; its own type lets
// EXPECT_THROW tell it apart from real failures.
struct Stop : std::runtime_error {
  Stop() : std::runtime_error("stopped") {}
};

// Widens byte by byte, so only ASCII input, such as item ids, converts correctly.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Builds file metadata whose size and SHA-256 come from the given content, so a restore that
// checks them accepts the matching stored bytes and rejects any other.
QuarantineItem FileItem(const std::u16string& path, const std::string& content) {
  QuarantineItem item;
  item.id = "20261217T140512Z-3f2a9c01";
  item.when = "2026-12-17T14:05:12Z";
  item.kind = QuarantineKind::File;
  item.path = path;
  item.size = content.size();
  item.attributes = 0x21;  // read-only, archive
  // Each time field gets a distinct value, so a restore that swapped two of them fails the checks
  // in the first test.
  item.creationTime = 133000000000000000ull;
  item.lastAccessTime = 133000000000000001ull;
  item.lastWriteTime = 133000000000000002ull;
  item.sha256 = DigestHex(Sha256Of(content));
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
  // The value name holds an embedded NUL (five units), so its length is given explicitly; the data
  // likewise carries NULs.
  item.name = std::u16string(u"Ev\0il", 5);
  item.type = 1;
  item.data = std::string("c\0:\0\0\0", 6);
  item.findingKind = "registry-value-new";
  item.action = "Delete new value from registry";
  return item;
}

// Mirrors what keeping stores: the content transformed from offset 0, prefixed by a header
// carrying the key and the original length.
std::string StoredContent(const std::string& content) {
  std::string stored = content;
  QuarantineTransform(kKey, 0, &stored[0], stored.size());
  return QuarantineHeader(kKey, content.size()) + stored;
}

std::u16string ItemFile(const std::string& id, const char16_t* ending) { return kFolder + u"\\" + Wide(id) + ending; }

// Writes an item as keeping leaves it: metadata, and for a file its content.
void PutItem(MemoryDataFiles& fs, const QuarantineItem& item, const std::string& content) {
  // CreateNewExact fails if the file exists, so each item is written once; registry values get
  // metadata only.
  auto json = fs.CreateNewExact(ItemFile(item.id, u".json"));
  ASSERT_TRUE(json);
  ASSERT_TRUE(json->Write(QuarantineMetadataJson(item)));
  if (item.kind != QuarantineKind::File) return;
  auto bin = fs.CreateNewExact(ItemFile(item.id, u".bin"));
  ASSERT_TRUE(bin);
  ASSERT_TRUE(bin->Write(StoredContent(content)));
}

// Reads the whole file in 64 KiB chunks until Read returns zero or less; nullopt means the file
// could not be opened, which lets callers tell a missing file from an empty one.
std::optional<std::string> ContentAt(MemoryDataFiles& fs, const std::u16string& path) {
  auto in = fs.OpenReadExact(path);
  if (!in) return std::nullopt;
  std::string bytes;
  static char buffer[1 << 16];
  for (long long got; (got = in->Read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(got));
  return bytes;
}

// True only when both the metadata and the stored content are byte-identical to what PutItem
// wrote.
bool ItemKept(MemoryDataFiles& fs, const QuarantineItem& item, const std::string& content) {
  return ContentAt(fs, ItemFile(item.id, u".json")) == QuarantineMetadataJson(item) &&
         ContentAt(fs, ItemFile(item.id, u".bin")) == StoredContent(content);
}

// Checks only the .json and .bin names, so a leftover with any other name is not seen here; the
// folder listings in the tests cover that.
bool NothingOfItem(MemoryDataFiles& fs, const std::string& id) {
  return !fs.FactsExact(ItemFile(id, u".json")) && !fs.FactsExact(ItemFile(id, u".bin"));
}

// Every file name beside the original's, to see that no temporary one stays.
std::vector<std::u16string> FilesIn(MemoryDataFiles& fs, const std::u16string& folder) {
  std::vector<std::u16string> names;
  fs.ListFilesExact(folder, names);
  return names;
}

// exists is what ValueExists reports: false means the name is free, true means a value of that
// name is present, nullopt means the key cannot be read. When writes is false the write is refused
// and nothing is recorded in written.
struct FakeRegistry : QuarantineRegistry {
  std::optional<bool> exists = false;
  bool writes = true;
  std::vector<QuarantineItem> written;
  std::optional<bool> ValueExists(const QuarantineItem&) override { return exists; }
  bool WriteValue(const QuarantineItem& value) override {
    if (writes) written.push_back(value);
    return writes;
  }
};

struct Fixture {
  MemoryDataFiles fs;
  FakeRegistry registry;
  // Both callbacks return constants, so every restore sees the same values.
  QuarantinePlace place{fs, kFolder, [] { return 133100000000000000ull; }, [] { return 7u; }};
};

using namespace std::string_literals;
// The s suffix keeps the embedded NUL and the trailing 0xff byte, so the content is not cut at the
// NUL and high bytes must round-trip.
const std::string kContent = "MZ\x90\0 a program's bytes, a NUL and all\xff"s;

struct RestoreCase {
  const char* name;
  std::u16string path;
  std::u16string folder;
  bool folderThere;
};

// Each case restores into a fresh fixture; the paths cover a non-ASCII name, the verbatim prefix
// with a trailing dot, and a folder that no longer exists and must be created.
TEST(QuarantineRestore, AFileGoesBackAtItsExactPathWithItsBytesAttributesAndTimes) {
  const std::string content = kContent;
  const RestoreCase cases[] = {
      {"plain path", u"C:\\Tools\\tool.exe", u"C:\\Tools", true},
      {"name outside the code page", u"C:\\Tools\\\u0422\u0435\u0441\u0442 \u2603.exe", u"C:\\Tools", true},
      {"verbatim form", u"\\\\?\\C:\\Tools\\trailing dot.", u"C:\\Tools", true},
      {"folder gone since", u"C:\\Gone\\Deeper\\tool.exe", u"C:\\Gone\\Deeper", false},
  };
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // Puts a file in C:\Tools so that folder exists; the listing later expects this file plus the
    // restored one.
    if (c.folderThere) f.fs.files["C:\\Tools\\neighbour.txt"] = "n";
    const QuarantineItem item = FileItem(c.path, content);
    PutItem(f.fs, item, content);
    std::string message;
    EXPECT_EQ(RestoreItem(f.place, f.registry, item.id, message), kQuarantineDone);
    EXPECT_EQ(ContentAt(f.fs, c.path), content);
    const std::optional<ExactFileFacts> facts = f.fs.FactsExact(c.path);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->size, content.size());
    EXPECT_EQ(facts->attributes, 0x21u);
    EXPECT_EQ(facts->creationTime, 133000000000000000ull);
    EXPECT_EQ(facts->lastAccessTime, 133000000000000001ull);
    EXPECT_EQ(facts->lastWriteTime, 133000000000000002ull);
    // Success consumes the item: neither its metadata nor its content remains.
    EXPECT_TRUE(NothingOfItem(f.fs, item.id));
    // The counts show no temporary file is left beside the restored one: two files with the
    // neighbour, one in the recreated folder.
    EXPECT_EQ(FilesIn(f.fs, c.folder).size(), c.folderThere ? 2u : 1u);
    EXPECT_NE(message.find("Restored"), std::string::npos) << message;
  }
}

struct RefusalCase {
  const char* name;
  // Damages the freshly kept item, or occupies the target, before the restore runs.
  std::function<void(MemoryDataFiles&, const QuarantineItem&)> spoil;
  std::string id;  // empty: the item's
  QuarantineExit exit;
};

TEST(QuarantineRestore, RefusesAndKeepsTheItemWhenTheTargetExistsOrTheItemIsDamagedOrUnknown) {
  const std::string content = kContent;
  const std::u16string path = u"C:\\Tools\\tool.exe";
  // Swaps the .bin for new bytes; it is removed first because CreateNewExact will not overwrite.
  auto replaceStored = [](MemoryDataFiles& fs, const QuarantineItem& item, const std::string& stored) {
    ASSERT_TRUE(fs.RemoveExact(ItemFile(item.id, u".bin")));
    auto out = fs.CreateNewExact(ItemFile(item.id, u".bin"));
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->Write(stored));
  };
  const RefusalCase cases[] = {
      {"a file stands at the path", [](MemoryDataFiles& fs, const QuarantineItem&) { fs.files["C:\\Tools\\tool.exe"] = "new"; },
       "", kQuarantineTargetExists},
      {"a folder stands at the path",
       [](MemoryDataFiles& fs, const QuarantineItem&) { fs.files["C:\\Tools\\tool.exe\\inside"] = "x"; }, "",
       kQuarantineTargetExists},
      {"one stored byte differs",
       [&](MemoryDataFiles& fs, const QuarantineItem& item) {
         std::string stored = StoredContent(content);
         // Flips the low bit of the fourth content byte after the header, so the length and header
         // stay intact and only the digest check can catch it.
         stored[kQuarantineHeaderSize + 3] ^= 1;
         replaceStored(fs, item, stored);
       },
       "", kQuarantineDamaged},
      {"the content is cut short",
       [&](MemoryDataFiles& fs, const QuarantineItem& item) {
         // Keeps the header, which still claims the full length, but only five content bytes.
         replaceStored(fs, item, StoredContent(content).substr(0, kQuarantineHeaderSize + 5));
       },
       "", kQuarantineDamaged},
      {"the header's size differs",
       [&](MemoryDataFiles& fs, const QuarantineItem& item) {
         // Stores the content plus one byte, then drops that last byte: the header claims
         // length+1, while the body holds exactly the original content's transformed bytes,
         // because the transform works position by position from offset 0.
         std::string stored = StoredContent(content + "x");
         replaceStored(fs, item, stored.substr(0, stored.size() - 1));
       },
       "", kQuarantineDamaged},
      {"the content is missing",
       [](MemoryDataFiles& fs, const QuarantineItem& item) { ASSERT_TRUE(fs.RemoveExact(ItemFile(item.id, u".bin"))); },
       "", kQuarantineDamaged},
      {"the metadata is damaged",
       [](MemoryDataFiles& fs, const QuarantineItem& item) {
         ASSERT_TRUE(fs.RemoveExact(ItemFile(item.id, u".json")));
         auto out = fs.CreateNewExact(ItemFile(item.id, u".json"));
         ASSERT_TRUE(out);
         // Writes JSON with no closing brace, so it cannot parse.
         ASSERT_TRUE(out->Write("{\"id\":\"" + item.id + "\""));
       },
       "", kQuarantineDamaged},
      {"another item's metadata under this id",
       [&](MemoryDataFiles& fs, const QuarantineItem& item) {
         // The metadata is valid but names a different id, so it disagrees with the file name it
         // is stored under.
         QuarantineItem other = item;
         other.id = "20261217T140512Z-3f2a9c02";
         ASSERT_TRUE(fs.RemoveExact(ItemFile(item.id, u".json")));
         auto out = fs.CreateNewExact(ItemFile(item.id, u".json"));
         ASSERT_TRUE(out);
         ASSERT_TRUE(out->Write(QuarantineMetadataJson(other)));
       },
       "", kQuarantineDamaged},
      {"an unknown id", [](MemoryDataFiles&, const QuarantineItem&) {}, "20261217T140512Z-3f2a9c02",
       kQuarantineNoSuchItem},
      {"a path for an id", [](MemoryDataFiles&, const QuarantineItem&) {}, "..\\..\\Tools\\tool.exe",
       kQuarantineNoSuchItem},
      {"only content, no metadata",
       [](MemoryDataFiles& fs, const QuarantineItem& item) { ASSERT_TRUE(fs.RemoveExact(ItemFile(item.id, u".json"))); },
       "", kQuarantineNoSuchItem},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // The neighbour makes C:\Tools an existing folder in every case.
    f.fs.files["C:\\Tools\\neighbour.txt"] = "n";
    const QuarantineItem item = FileItem(path, content);
    PutItem(f.fs, item, content);
    c.spoil(f.fs, item);
    // Snapshots both maps after spoiling, so the assertions check that the restore itself changed
    // nothing.
    const auto before = f.fs.files;
    const auto exactBefore = f.fs.exactFiles;
    std::string message;
    // An empty id in the case selects the kept item's own id.
    EXPECT_EQ(RestoreItem(f.place, f.registry, c.id.empty() ? item.id : c.id, message), c.exit);
    EXPECT_EQ(f.fs.files, before);
    EXPECT_EQ(f.fs.exactFiles, exactBefore);
    // Every refusal must still explain itself in the message.
    EXPECT_FALSE(message.empty());
  }
}

// The name has an embedded NUL and the data has NUL bytes, so the value must reach the registry
// unchanged in length.
TEST(QuarantineRestore, AValueIsWrittenExactlyOnlyWhereNoneOfItsNameExists) {
  struct Case {
    const char* name;
    std::optional<bool> exists;
    bool writes;
    QuarantineExit exit;
  };
  const Case cases[] = {
      {"written", false, true, kQuarantineDone},
      {"a value of that name exists", true, true, kQuarantineTargetExists},
      {"the key cannot be read", std::nullopt, true, kQuarantineFailed},
      {"the write is refused", false, false, kQuarantineFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.registry.exists = c.exists;
    f.registry.writes = c.writes;
    const QuarantineItem item = ValueItem();
    PutItem(f.fs, item, "");
    std::string message;
    EXPECT_EQ(RestoreItem(f.place, f.registry, item.id, message), c.exit);
    // Only a successful write consumes the item; every other outcome leaves its metadata in place.
    const bool done = c.exit == kQuarantineDone;
    EXPECT_EQ(NothingOfItem(f.fs, item.id), done);
    ASSERT_EQ(f.registry.written.size(), done ? 1u : 0u);
    if (done) {
      const QuarantineItem& w = f.registry.written[0];
      EXPECT_EQ(w.root, "HKEY_LOCAL_MACHINE");
      EXPECT_EQ(w.view, 32);
      EXPECT_EQ(w.key, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run");
      EXPECT_EQ(w.name, std::u16string(u"Ev\0il", 5));
      EXPECT_EQ(w.type, 1u);
      EXPECT_EQ(w.data, std::string("c\0:\0\0\0", 6));
      // The message shows the NUL as an escape, neither cutting the name short nor embedding a raw
      // NUL.
      EXPECT_NE(message.find("Ev\\x{0000}il"), std::string::npos) << message;
    }
  }
}

// The program stopped at each exact call of a restore in turn: the item or
// the restored file is there (never neither), and the path holds the whole
// file or nothing. A restore run again afterwards ends with the file back.
TEST(QuarantineRestore, StoppedAtAnyCallLeavesTheItemOrTheWholeFile) {
  // With content longer than one block, a stop between the block writes is the case that could
  // leave a partial file at the path.
  const std::string content(kContentBlockSize + 100, 'q');  // two blocks
  const std::u16string path = u"C:\\Tools\\\u0422\u0435\u0441\u0442.exe";
  const QuarantineItem item = FileItem(path, content);
  // A first, full run counts the exact file-system calls; that count sets how many stop points the
  // loop below tries.
  int calls = 0;
  {
    Fixture f;
    PutItem(f.fs, item, content);
    f.fs.beforeExactCall = [&](const std::string&) { ++calls; };
    std::string message;
    ASSERT_EQ(RestoreItem(f.place, f.registry, item.id, message), kQuarantineDone);
  }
  // Ensures the count is large enough for the sweep to cover many distinct steps.
  ASSERT_GT(calls, 10);
  for (int stopAt = 1; stopAt <= calls; ++stopAt) {
    Fixture f;
    PutItem(f.fs, item, content);
    std::string called;
    int count = 0;
    // Throws Stop at exactly the stopAt-th call and records which call it was, for the trace.
    f.fs.beforeExactCall = [&](const std::string& call) {
      if (++count == stopAt) {
        called = call;
        throw Stop();
      }
    };
    std::string message;
    EXPECT_THROW(RestoreItem(f.place, f.registry, item.id, message), Stop);
    // The hook is cleared, so the checks and the second restore run without interruption.
    f.fs.beforeExactCall = nullptr;
    SCOPED_TRACE("stopped at call " + std::to_string(stopAt) + " (" + called + ")");
    const std::optional<std::string> atPath = ContentAt(f.fs, path);
    EXPECT_TRUE(!atPath || *atPath == content) << "a half file at the path";
    EXPECT_TRUE(atPath || ItemKept(f.fs, item, content)) << "neither the file nor the item";
    // If the file already landed, the retry must refuse, either because the target exists or
    // because the item is gone; otherwise it must complete and consume the item.
    const QuarantineExit again = RestoreItem(f.place, f.registry, item.id, message);
    if (atPath) {
      EXPECT_TRUE(again == kQuarantineTargetExists || again == kQuarantineNoSuchItem) << message;
    } else {
      EXPECT_EQ(again, kQuarantineDone) << message;
      EXPECT_TRUE(NothingOfItem(f.fs, item.id));
    }
    // In either branch, the path ends up holding the exact content.
    EXPECT_EQ(ContentAt(f.fs, path), content);
  }
}

// Removal for good succeeds even when the content is gone, refuses unknown and path-like ids, and
// never creates the original path.
TEST(QuarantineRemove, RemovesAnItemForGoodDamagedOrNot) {
  const std::string content = kContent;
  struct Case {
    const char* name;
    bool damage;
    std::string id;  // empty: the item's
    QuarantineExit exit;
  };
  const Case cases[] = {
      {"an item", false, "", kQuarantineDone},
      {"a damaged item", true, "", kQuarantineDone},
      {"an unknown id", false, "20261217T140512Z-3f2a9c02", kQuarantineNoSuchItem},
      {"a path for an id", false, "..\\tool", kQuarantineNoSuchItem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const QuarantineItem item = FileItem(u"C:\\Tools\\tool.exe", content);
    PutItem(f.fs, item, content);
    // Damage here means a missing .bin.
    if (c.damage) {
      ASSERT_TRUE(f.fs.RemoveExact(ItemFile(item.id, u".bin")));
    }
    std::string message;
    EXPECT_EQ(RemoveItemForGood(f.fs, kFolder, c.id.empty() ? item.id : c.id, message), c.exit);
    // The item disappears exactly when removal reports done.
    EXPECT_EQ(NothingOfItem(f.fs, item.id), c.exit == kQuarantineDone);
    EXPECT_FALSE(f.fs.FactsExact(u"C:\\Tools\\tool.exe"));
    EXPECT_FALSE(message.empty());
  }
}

}  // namespace
