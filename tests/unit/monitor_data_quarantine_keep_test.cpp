// Keeping files and values in the quarantine, listing and dropping items,
// on the in-memory file layer (which can stop the program at any call).
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "files/memory_data_files.h"
#include "store/quarantine.h"

namespace {

// 2026-12-17T14:05:12Z as a FILETIME.
constexpr uint64_t kNow = 134419899120000000ull;
// Names, Content and VerifiedItem spell the quarantine's narrow paths as "C:\\Q\\..." by hand, so
// they must stay in step with this folder.
const std::u16string kFolder = u"C:\\Q";
const std::string kAction = "Delete new files psihically";

// Thrown from the file layer's hook to act as the program stopping inside a call. Only the test
// that throws it catches it.
struct StoppedHere {};

// The clock stands still unless moved; the draws come from a list, then count up.
struct Place {
  MemoryDataFiles fs;
  std::deque<uint32_t> draws;
  uint32_t next = 0x100;
  uint64_t clock = kNow;
  // The clock and the draws are read through lambdas that capture this, so a Place must stay where
  // it was built: a copy's place would still read the first one's members.
  QuarantinePlace place{fs, kFolder, [this] { return clock; }, [this] {
                          // Listed draws are used first, front to back. After that the counter
                          // hands out 0x100, 0x101 and so on, so an unlisted draw never repeats a
                          // listed one below 0x100.
                          if (draws.empty()) return next++;
                          const uint32_t d = draws.front();
                          draws.pop_front();
                          return d;
                        }};
};

// Each char16_t is built from one char, which is correct only for ASCII input.
std::u16string Wide16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A linear congruential step whose bits 16 and up give each byte. The same size and seed always
// give the same content, so a test can rebuild its original to compare.
std::string Bytes(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    out[i] = static_cast<char>(seed >> 16);
  }
  return out;
}

// The names the folder holds (ASCII ones as they are).
std::vector<std::string> Names(MemoryDataFiles& fs) {
  std::vector<std::u16string> wide;
  fs.ListFilesExact(kFolder, wide);
  std::vector<std::string> names;
  // Each wide name is narrowed one unit at a time, which keeps ASCII names exact but garbles any
  // other name.
  for (const std::u16string& name : wide) names.emplace_back(name.begin(), name.end());
  std::sort(names.begin(), names.end());
  return names;
}

std::string* Content(MemoryDataFiles& fs, const std::string& path) {
  // Only the narrow map is searched, so this finds the quarantine's own files, whose names are all
  // ASCII, but not files kept under exactFiles.
  const auto found = fs.files.find(path);
  return found == fs.files.end() ? nullptr : &found->second;
}

// The original bytes of a stored content, by the header's key; nothing when
// the header is not one or its size is not the content's.
std::optional<std::string> Decoded(const std::string& stored) {
  const std::optional<QuarantineHeaderFields> header = ParseQuarantineHeader(stored);
  // The stored content must be exactly the header plus the size the header records. For "abc" that
  // is 28 + 3 = 31 bytes, and one byte more or less gives nothing.
  if (!header || stored.size() != kQuarantineHeaderSize + header->size) return std::nullopt;
  std::string bytes = stored.substr(kQuarantineHeaderSize);
  // The transform is an XOR with the key, so applying it again from offset 0 restores the original
  // bytes.
  QuarantineTransform(header->key, 0, &bytes[0], bytes.size());
  return bytes;
}

// An item listed undamaged whose stored content decodes to original and
// whose digest is original's.
::testing::AssertionResult VerifiedItem(MemoryDataFiles& fs, const std::string& id, const std::u16string& path,
                                        const std::string& original) {
  // The item is searched by id. An id that is missing, damaged, without content, not decoding, or
  // with a wrong digest, path or size each fails with its own message.
  for (const QuarantineEntry& entry : ListQuarantine(fs, kFolder)) {
    if (entry.id != id) continue;
    if (!entry.item) return ::testing::AssertionFailure() << id << " is listed as damaged";
    const std::string* stored = Content(fs, "C:\\Q\\" + id + ".bin");
    if (!stored) return ::testing::AssertionFailure() << id << " has no content";
    const std::optional<std::string> decoded = Decoded(*stored);
    if (!decoded || *decoded != original) return ::testing::AssertionFailure() << id << " does not decode";
    if (entry.item->sha256 != DigestHex(Sha256Of(original)) || entry.item->path != path ||
        entry.item->size != original.size())
      return ::testing::AssertionFailure() << id << "'s metadata is not the original's";
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << id << " is not listed";
}

TEST(QuarantineKeep, KeepsAFileByteForByteAndLeavesTheOriginal) {
  Place p;
  p.fs.files["C:\\Data\\abc.txt"] = "abc";
  // The attributes and the three times given here are expected back unchanged in the item's
  // metadata.
  p.fs.exactFacts[u"C:\\Data\\abc.txt"] = {false, 3, 0x21, 111, 222, 333};
  // The id is the clock's time to the second followed by this draw as eight lower-case hex digits.
  p.draws = {0x3f2a9c01};
  uint64_t room = 1 << 20;
  const KeepResult kept = KeepFile(p.place, u"C:\\Data\\abc.txt", "files-new", kAction, room);
  ASSERT_TRUE(kept.id) << kept.notKeptWhy;
  EXPECT_EQ(*kept.id, "20261217T140512Z-3f2a9c01");
  EXPECT_EQ(Names(p.fs), (std::vector<std::string>{"20261217T140512Z-3f2a9c01.bin", "20261217T140512Z-3f2a9c01.json"}));
  EXPECT_EQ(p.fs.files["C:\\Data\\abc.txt"], "abc");
  const std::string stored = p.fs.files["C:\\Q\\20261217T140512Z-3f2a9c01.bin"];
  // The stored content opens with an eight-byte marker ahead of the rest of the header.
  EXPECT_EQ(stored.substr(0, 8), "QUELQUAR");
  EXPECT_EQ(stored.find("abc"), std::string::npos);  // never stored as it was
  EXPECT_EQ(Decoded(stored), std::optional<std::string>("abc"));
  const std::vector<QuarantineEntry> listed = ListQuarantine(p.fs, kFolder);
  ASSERT_EQ(listed.size(), 1u);
  ASSERT_TRUE(listed[0].item);
  const QuarantineItem& item = *listed[0].item;
  // The item's digest is the SHA-256 of "abc" in lower-case hex.
  EXPECT_EQ(item.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(item.when, "2026-12-17T14:05:12Z");
  EXPECT_EQ(item.path, u"C:\\Data\\abc.txt");
  EXPECT_EQ(item.size, 3u);
  EXPECT_EQ(item.attributes, 0x21u);
  EXPECT_EQ(item.creationTime, 111u);
  EXPECT_EQ(item.lastAccessTime, 222u);
  EXPECT_EQ(item.lastWriteTime, 333u);
  EXPECT_EQ(item.findingKind, "files-new");
  EXPECT_EQ(item.action, kAction);
  // An item's size counts both of its files: the 28-byte header, the 3 content bytes and the
  // metadata file. The listing, the folder total and the room taken must all agree on it.
  const uint64_t bytes = 28 + 3 + p.fs.files["C:\\Q\\20261217T140512Z-3f2a9c01.json"].size();
  EXPECT_EQ(listed[0].bytes, bytes);
  EXPECT_EQ(QuarantineBytesUsed(p.fs, kFolder), bytes);
  EXPECT_EQ(room, (1u << 20) - bytes);
  EXPECT_GE(p.fs.flushes, 2);  // content and metadata written through
}

TEST(QuarantineKeep, KeepsFilesOfManyBlocksAndNamesOutsideAscii) {
  struct Case {
    std::u16string path;
    size_t size;
  };
  const Case cases[] = {
      {u"C:\\Data\\big.bin", (size_t{5} << 20) / 2 + 7},  // past two blocks
      {u"C:\\Data\\\u0422\u0435\u0441\u0442.exe", 1000},
      {u"C:\\Data\\\xD800odd.dll", 10},  // an unpaired surrogate
      {u"C:\\Data\\empty.txt", 0},
  };
  for (const Case& c : cases) {
    Place p;
    const std::string original = Bytes(c.size, 7);
    // Names containing the Cyrillic letter or the lone surrogate cannot be narrowed, so those
    // originals exist only by exact name.
    if (c.path.find_first_of(u"\u0422\xD800") == std::u16string::npos)
      p.fs.files[std::string(c.path.begin(), c.path.end())] = original;
    else
      p.fs.exactFiles[c.path] = original;
    uint64_t room = uint64_t{1} << 30;
    const KeepResult kept = KeepFile(p.place, c.path, "files-new", kAction, room);
    ASSERT_TRUE(kept.id) << kept.notKeptWhy;
    EXPECT_TRUE(VerifiedItem(p.fs, *kept.id, c.path, original));
  }
}

TEST(QuarantineKeep, ItemsNeverTakeAnothersNames) {
  Place p;
  p.fs.files["C:\\Data\\a.txt"] = "first";
  p.fs.files["C:\\Data\\b.txt"] = "second";
  p.fs.files["C:\\Data\\c.txt"] = "third";
  // A leftover part of an earlier keeping holds the third's draw.
  p.fs.files["C:\\Q\\20261217T140512Z-00000007.bin.part"] = "cut short";
  // Read together with the expected ids: a gets 1, and b draws 1 again, which a already holds, so
  // b ends at 2. The leftover part file already holds c's 7, so c moves on to 8.
  p.draws = {1, 0xa, 0xb, 1, 2, 0xa, 0xb, 7, 8};
  uint64_t room = 1 << 20;
  const KeepResult a = KeepFile(p.place, u"C:\\Data\\a.txt", "files-new", kAction, room);
  const KeepResult b = KeepFile(p.place, u"C:\\Data\\b.txt", "files-new", kAction, room);
  const KeepResult c = KeepFile(p.place, u"C:\\Data\\c.txt", "files-new", kAction, room);
  ASSERT_TRUE(a.id && b.id && c.id);
  EXPECT_EQ(*a.id, "20261217T140512Z-00000001");
  EXPECT_EQ(*b.id, "20261217T140512Z-00000002");
  EXPECT_EQ(*c.id, "20261217T140512Z-00000008");
  EXPECT_TRUE(VerifiedItem(p.fs, *a.id, u"C:\\Data\\a.txt", "first"));
  EXPECT_TRUE(VerifiedItem(p.fs, *b.id, u"C:\\Data\\b.txt", "second"));
  EXPECT_TRUE(VerifiedItem(p.fs, *c.id, u"C:\\Data\\c.txt", "third"));
  // Keeping never removes a leftover part file, even one whose id it skipped.
  EXPECT_EQ(p.fs.files["C:\\Q\\20261217T140512Z-00000007.bin.part"], "cut short");
}

TEST(QuarantineKeep, AFileLargerThanTheRoomLeftIsNotKept) {
  Place p;
  p.fs.files["C:\\Data\\a.txt"] = std::string(1000, 'x');
  // Room for the header and the bytes, not for the metadata too.
  uint64_t room = 1028;
  const KeepResult kept = KeepFile(p.place, u"C:\\Data\\a.txt", "files-new", kAction, room);
  EXPECT_FALSE(kept.id);
  EXPECT_NE(kept.notKeptWhy.find("larger than the room left in the quarantine (1028 bytes)"), std::string::npos)
      << kept.notKeptWhy;
  EXPECT_EQ(room, 1028u);
  EXPECT_TRUE(Names(p.fs).empty());
  EXPECT_EQ(p.fs.files["C:\\Data\\a.txt"], std::string(1000, 'x'));
}

// A read that fails, and a stored copy that does not read back as the
// bytes written: nothing is kept and nothing is left.
TEST(QuarantineKeep, AFileThatDoesNotReadOrReadBackIsNotKept) {
  struct Case {
    const char* name;
    bool failRead;
    bool corruptStored;
    const char* why;
  };
  const Case cases[] = {
      {"read error", true, false, "the file could not be read"},
      {"read back differs", false, true, "the quarantine's copy did not read back as the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place p;
    p.fs.files["C:\\Data\\a.txt"] = "content";
    p.fs.failRead = c.failRead;
    int opens = 0;
    // Only the second exact "open" matters. On it, the last byte of every ".bin.part" file has its
    // low bit flipped, so the copy no longer holds the bytes that were written.
    p.fs.beforeExactCall = [&](const std::string& call) {
      if (call != "open" || ++opens != 2 || !c.corruptStored) return;
      for (auto& [path, bytes] : p.fs.files)
        if (path.size() > 9 && path.compare(path.size() - 9, 9, ".bin.part") == 0) bytes.back() ^= 1;
    };
    uint64_t room = 1 << 20;
    const KeepResult kept = KeepFile(p.place, u"C:\\Data\\a.txt", "files-new", kAction, room);
    EXPECT_FALSE(kept.id);
    EXPECT_EQ(kept.notKeptWhy, c.why);
    // A failed keeping gives back none of the room.
    EXPECT_EQ(room, 1u << 20);
    EXPECT_TRUE(Names(p.fs).empty());
    EXPECT_EQ(p.fs.files["C:\\Data\\a.txt"], "content");
  }
}

TEST(QuarantineKeep, AMissingFileOrAFolderIsNotKept) {
  Place p;
  // The path exists only as a folder, which must be told apart from a missing file.
  p.fs.folders.insert("C:\\Data\\sub");
  uint64_t room = 1 << 20;
  EXPECT_EQ(KeepFile(p.place, u"C:\\Data\\none.txt", "files-new", kAction, room).notKeptWhy,
            "the file was not found");
  EXPECT_EQ(KeepFile(p.place, u"C:\\Data\\sub", "files-new", kAction, room).notKeptWhy, "it is a folder");
  EXPECT_TRUE(Names(p.fs).empty());
}

// The program stopped at every call of keeping a file and then deleting
// the original: the original or a verified item is left (or both), never
// neither, and cleaning up afterwards leaves no leftover.
TEST(QuarantineKeep, StoppedAtAnyCallLeavesTheOriginalOrAVerifiedItem) {
  // One name can be narrowed and one is reachable only by exact name, so both file maps are
  // exercised.
  const std::u16string paths[] = {u"C:\\Data\\a.exe", u"C:\\Data\\\u0422\u0435\u0441\u0442.exe"};
  for (const std::u16string& path : paths) {
    const bool ascii = path.find(u'\u0422') == std::u16string::npos;
    // One byte block plus 100 makes the copy take more than one block.
    const std::string original = Bytes(kContentBlockSize + 100, 3);
    int stoppedRuns = 0;
    // Each run stops at one later call than the run before. The loop ends with the first run that
    // finishes without stopping, which means every call of keeping and deleting has been
    // interrupted once.
    for (int stopAt = 1;; ++stopAt) {
      SCOPED_TRACE("stopped at call " + std::to_string(stopAt));
      Place p;
      if (ascii)
        p.fs.files[std::string(path.begin(), path.end())] = original;
      else
        p.fs.exactFiles[path] = original;
      int calls = 0;
      std::string stoppedCall;
      // Every exact call is counted, including the removal of the original after the keeping.
      p.fs.beforeExactCall = [&](const std::string& call) {
        if (++calls == stopAt) {
          stoppedCall = call;
          throw StoppedHere{};
        }
      };
      std::optional<std::string> id;
      bool stopped = false;
      try {
        uint64_t room = uint64_t{1} << 30;
        id = KeepFile(p.place, path, "files-new", kAction, room).id;
        ASSERT_TRUE(id);
        // Deleting the original after a successful keeping is the step that must never lose both
        // copies.
        p.fs.RemoveExact(path);
      } catch (const StoppedHere&) {
        stopped = true;
      }
      // The hook is cleared so that checking and cleaning up run to the end.
      p.fs.beforeExactCall = nullptr;
      const bool originalLeft = p.fs.FactsExact(path).has_value();
      if (originalLeft) {
        EXPECT_EQ(ascii ? p.fs.files[std::string(path.begin(), path.end())] : p.fs.exactFiles[path], original);
      } else {
        const std::vector<QuarantineEntry> listed = ListQuarantine(p.fs, kFolder);
        ASSERT_EQ(listed.size(), 1u) << "neither the original nor an item, at " << stoppedCall;
        EXPECT_TRUE(VerifiedItem(p.fs, listed[0].id, path, original)) << "at " << stoppedCall;
      }
      // With no age limit and room for 2048 MiB, only leftovers can be removed, so any damaged
      // item left by the stop stays and is caught below.
      CleanUpQuarantine(p.place, 0, 2048);  // no age limit: a damaged item would stay
      for (const std::string& name : Names(p.fs)) {
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
        // Every content file that remains must have its metadata beside it.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0) {
          EXPECT_TRUE(p.fs.files.count("C:\\Q\\" + name.substr(0, name.size() - 4) + ".json")) << name;
        }
      }
      for (const QuarantineEntry& entry : ListQuarantine(p.fs, kFolder))
        EXPECT_TRUE(entry.item) << entry.id << " left damaged, stopped at " << stoppedCall;
      if (p.fs.FactsExact(path)) {
        EXPECT_EQ(ascii ? p.fs.files[std::string(path.begin(), path.end())] : p.fs.exactFiles[path], original);
      } else {
        const std::vector<QuarantineEntry> listed = ListQuarantine(p.fs, kFolder);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_TRUE(VerifiedItem(p.fs, listed[0].id, path, original));
      }
      if (!stopped) break;
      ++stoppedRuns;
    }
    // The count of stopped runs is the number of calls the keeping and deleting made.
    EXPECT_GT(stoppedRuns, 10);  // the table reached the keeping's steps
  }
}

TEST(QuarantineKeep, KeepsARegistryValueExactly) {
  Place p;
  p.draws = {0xc0ffee};
  QuarantineItem value;
  value.root = "HKEY_LOCAL_MACHINE";
  value.view = 32;
  value.key = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  // Both the name and the data contain NUL characters, so their lengths are given explicitly, and
  // the test checks that they come back whole.
  value.name = std::u16string(u"Ev\0il", 5);
  value.type = 1;
  value.data = std::string("c\0:\0\0\0", 6);
  value.findingKind = "registry-value-new";
  value.action = "Delete new value from registry";
  const std::optional<std::string> id = KeepValue(p.place, value);
  ASSERT_TRUE(id);
  // The draw 0xc0ffee is padded to eight hex digits.
  EXPECT_EQ(*id, "20261217T140512Z-00c0ffee");
  // A value is kept as metadata alone, with no content file.
  EXPECT_EQ(Names(p.fs), (std::vector<std::string>{"20261217T140512Z-00c0ffee.json"}));
  const std::vector<QuarantineEntry> listed = ListQuarantine(p.fs, kFolder);
  ASSERT_EQ(listed.size(), 1u);
  ASSERT_TRUE(listed[0].item);
  EXPECT_EQ(listed[0].item->kind, QuarantineKind::RegistryValue);
  EXPECT_EQ(listed[0].item->name, std::u16string(u"Ev\0il", 5));
  EXPECT_EQ(listed[0].item->data, std::string("c\0:\0\0\0", 6));
  EXPECT_EQ(listed[0].item->view, 32);
  EXPECT_EQ(listed[0].item->when, "2026-12-17T14:05:12Z");
}

TEST(QuarantineList, DamagedItemsAreListedAsDamagedAndLeftoversNotAtAll) {
  Place p;
  p.fs.files["C:\\Data\\a.txt"] = "content";
  uint64_t room = 1 << 20;
  // One real keeping supplies a valid header and metadata. Each case then rebuilds the folder from
  // these bytes in a fresh file layer.
  const std::string id = *KeepFile(p.place, u"C:\\Data\\a.txt", "files-new", kAction, room).id;
  const std::string json = p.fs.files["C:\\Q\\" + id + ".json"];
  const std::string bin = p.fs.files["C:\\Q\\" + id + ".bin"];
  p.fs.files.clear();
  const std::string other = "20261217T140512Z-0000000a";
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    bool damaged;
  };
  const Case cases[] = {
      {"whole", {{id + ".json", json}, {id + ".bin", bin}}, false},
      {"content missing", {{id + ".json", json}}, true},
      {"content cut short", {{id + ".json", json}, {id + ".bin", bin.substr(0, bin.size() - 1)}}, true},
      {"header not ours", {{id + ".json", json}, {id + ".bin", "X" + bin.substr(1)}}, true},
      {"metadata not JSON", {{id + ".json", "{"}, {id + ".bin", bin}}, true},
      {"metadata of another id", {{other + ".json", json}, {other + ".bin", bin}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryDataFiles fs;
    for (const auto& [name, bytes] : c.files) fs.files["C:\\Q\\" + name] = bytes;
    // Leftovers and foreign files are never listed, so each case lists exactly its one item, whole
    // or damaged.
    fs.files["C:\\Q\\20261217T140512Z-000000ff.bin"] = bin;  // content alone: a leftover
    fs.files["C:\\Q\\20261217T140512Z-000000fe.json.part"] = json;
    fs.files["C:\\Q\\notes.txt"] = "not ours";
    const std::vector<QuarantineEntry> listed = ListQuarantine(fs, kFolder);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].item.has_value(), !c.damaged);
  }
}

TEST(QuarantineDrop, RemovesTheMetadataFirst) {
  Place p;
  p.fs.files["C:\\Data\\a.txt"] = "content";
  uint64_t room = 1 << 20;
  const std::string id = *KeepFile(p.place, u"C:\\Data\\a.txt", "files-new", kAction, room).id;
  // Content that cannot be removed: the metadata is gone all the same, so
  // no item is listed without its content.
  p.fs.undeletable.insert("C:\\Q\\" + id + ".bin");
  // The metadata is removed even though the drop reports failure, so the item leaves the listing
  // rather than being listed without its content.
  EXPECT_FALSE(DropItem(p.fs, kFolder, id));
  EXPECT_TRUE(ListQuarantine(p.fs, kFolder).empty());
  p.fs.undeletable.clear();
  EXPECT_TRUE(DropItem(p.fs, kFolder, id));
  EXPECT_TRUE(Names(p.fs).empty());
  // Dropping an id that no longer exists counts as done.
  EXPECT_TRUE(DropItem(p.fs, kFolder, id));  // nothing left: done
}

// One day is 86400 seconds × 10,000,000 ticks of 100 ns each.
constexpr uint64_t kDay = 864000000000ull;  // in FILETIME ticks

// Leftovers go, then the oldest items beyond either limit; damaged items
// count by their metadata's file time.
TEST(QuarantineCleanUp, RemovesLeftoversThenItemsBeyondTheLimits) {
  struct Case {
    const char* name;
    uint32_t days;
    uint32_t megabytes;
    std::vector<std::string> removed;  // by the files' names a..e
  };
  // a: 40 days old, 1 MiB; b: 29 days, 1 MiB; c: 10 days, 1 MiB;
  // d: damaged, its file 31 days old; e: now, 1 MiB.
  const Case cases[] = {
      {"age", 30, 2048, {"a", "d"}},
      {"no age limit, room for four MiB", 0, 4, {"a"}},  // each takes a little more than 1 MiB
      {"both", 30, 2, {"a", "d", "b", "c"}},
      {"room for all", 0, 2048, {}},
      {"age 45 days", 45, 2048, {}},
      {"room for none", 0, 0, {"a", "d", "b", "c", "e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place p;
    std::map<std::string, std::string> ids;  // name -> id
    // Moving the clock back by the age stamps the item with that age. The huge room means size
    // never refuses it.
    const auto keep = [&](const std::string& name, uint64_t age) {
      p.clock = kNow - age;
      p.fs.files["C:\\Data\\" + name] = std::string(1 << 20, name[0]);
      uint64_t room = uint64_t{1} << 40;
      ids[name] = *KeepFile(p.place, Wide16("C:\\Data\\" + name), "files-new", kAction, room).id;
    };
    keep("a", 40 * kDay);
    keep("b", 29 * kDay);
    keep("c", 10 * kDay);
    const std::string damaged = "20261115T000000Z-0000000d";
    ids["d"] = damaged;
    // The damaged item's metadata does not parse, so its age comes from the file's last write
    // time, set here to 31 days.
    p.fs.files["C:\\Q\\" + damaged + ".json"] = "{";
    p.fs.exactFacts[u"C:\\Q\\" + Wide16(damaged) + u".json"].lastWriteTime = kNow - 31 * kDay;
    keep("e", 0);
    // The clock is restored so ages are measured from now.
    p.clock = kNow;
    // The part files and the content file without metadata are always removed. They are not
    // returned among the removed ids, and the foreign readme stays.
    p.fs.files["C:\\Q\\20261217T140512Z-000000f1.bin.part"] = "part";
    p.fs.files["C:\\Q\\20261217T140512Z-000000f2.json.part"] = "part";
    p.fs.files["C:\\Q\\20261217T140512Z-000000f3.bin"] = "content alone";
    p.fs.files["C:\\Q\\readme.txt"] = "not ours";
    std::vector<std::string> expected;
    for (const std::string& name : c.removed) expected.push_back(ids[name]);
    // Removed ids come back oldest first. For "both", age removes a (40 days) and d (31 days).
    // That leaves b, c and e, each a little over 1 MiB, so b and then c go until the total is at
    // most 2 MiB.
    EXPECT_EQ(CleanUpQuarantine(p.place, c.days, c.megabytes), expected);
    std::vector<std::string> left;
    for (const char* name : {"a", "b", "c", "d", "e"})
      if (std::find(c.removed.begin(), c.removed.end(), name) == c.removed.end()) {
        left.push_back(ids[name] + ".json");
        // The damaged item has metadata but no content file.
        if (*name != 'd') left.push_back(ids[name] + ".bin");
      }
    left.push_back("readme.txt");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Names(p.fs), left);
  }
}

// The stored bytes are the original's XORed with the key repeated from the
// content's start, whatever the offset and length of a piece.
TEST(QuarantineContent, TheTransformIsTheKeyRepeatedFromTheContentsStart) {
  const QuarantineKey key = {1, 2, 3, 4, 5, 6, 7, 8};
  std::string zeros(21, '\0');
  // Starting at offset 3, byte i of the piece is XORed with key[(3 + i) % 8], so the 21 zero bytes
  // become 4 through 8, then 1, 2, 3, and so on.
  QuarantineTransform(key, 3, &zeros[0], zeros.size());
  EXPECT_EQ(zeros, std::string("\x04\x05\x06\x07\x08\x01\x02\x03\x04\x05\x06\x07\x08\x01\x02\x03\x04\x05\x06\x07\x08", 21));
  const std::string original = Bytes(1000, 17);
  // Splitting at any point, including the ends and the 8-byte boundaries, must give the same bytes
  // as a single pass.
  for (const size_t split : {0, 1, 7, 8, 9, 501, 999, 1000}) {
    std::string stored = original;
    QuarantineTransform(key, 0, &stored[0], split);
    QuarantineTransform(key, split, &stored[0] + split, stored.size() - split);
    for (size_t i = 0; i < original.size(); ++i)
      ASSERT_EQ(static_cast<uint8_t>(stored[i] ^ original[i]), key[i % 8]) << split << " " << i;
  }
}

}  // namespace
