// Comparing a recorded file's first bytes with the database's copy, and
// the cache of heads that matched.
#include "head_check.h"

#include <gtest/gtest.h>

#include <cctype>

#include "file_head.h"
#include "memory_data_files.h"

namespace {

const std::string kCache = "C:\\Q\\HeadCheck.dat";

std::string Bytes(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i * 37 + 5);
  return out;
}

std::string Hex(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) out += ByteToHex(b);
  return out;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// An entry as the scanner records a file of size bytes whose content is
// Bytes(size): BufferSize 128 and both blocks in upper case.
FileEntryValues Recorded(const std::string& path, size_t size) {
  FileEntryValues entry;
  entry.fileName = path;
  entry.fileSize = static_cast<int32_t>(size);
  entry.bufferSize = "128";
  entry.buffer1 = Hex(Bytes(size).substr(0, 128));
  entry.buffer2 = Hex(Bytes(size).substr(128, 128));
  return entry;
}

TEST(HeadCheckTest, WhichEntriesAreCompared) {
  const FileEntryValues good = Recorded("C:\\a.exe", 1000);
  const struct {
    const char* name;
    void (*change)(FileEntryValues&);
    bool comparable;
  } cases[] = {
      {"as recorded", [](FileEntryValues&) {}, true},
      {"lower case", [](FileEntryValues& e) { e.buffer1 = Lower(e.buffer1); e.buffer2 = Lower(e.buffer2); }, true},
      {"size of 0 recorded", [](FileEntryValues& e) { e.fileSize = 0; }, true},
      {"no size recorded", [](FileEntryValues& e) { e.fileSize = -1; }, false},
      {"buffer size 1", [](FileEntryValues& e) { e.bufferSize = "1"; e.buffer1 = "4d"; e.buffer2 = "5A"; }, true},
      {"buffer size 0, buffers empty", [](FileEntryValues& e) { e.bufferSize = "0"; e.buffer1 = e.buffer2 = ""; },
       false},
      // Digits for 129 bytes each: the size alone rules it out.
      {"buffer size 129", [](FileEntryValues& e) { e.bufferSize = "129"; e.buffer1 += "00"; e.buffer2 += "00"; },
       false},
      {"buffer size -128", [](FileEntryValues& e) { e.bufferSize = "-128"; }, false},
      {"buffer size empty", [](FileEntryValues& e) { e.bufferSize = ""; }, false},
      {"buffer size not a number", [](FileEntryValues& e) { e.bufferSize = "128x"; }, false},
      {"Buffer1 empty (file under 256 bytes)", [](FileEntryValues& e) { e.buffer1.clear(); e.buffer2.clear(); }, false},
      {"Buffer2 empty", [](FileEntryValues& e) { e.buffer2.clear(); }, false},
      {"Buffer1 a digit short", [](FileEntryValues& e) { e.buffer1.pop_back(); }, false},
      {"Buffer2 a digit long", [](FileEntryValues& e) { e.buffer2 += "0"; }, false},
      {"Buffer1 not hexadecimal", [](FileEntryValues& e) { e.buffer1[7] = 'G'; }, false},
      {"Buffer2 with a blank", [](FileEntryValues& e) { e.buffer2[0] = ' '; }, false},
  };
  for (const auto& c : cases) {
    FileEntryValues entry = good;
    c.change(entry);
    EXPECT_EQ(IsHeadComparable(entry), c.comparable) << c.name;
  }
}

TEST(HeadCheckTest, BytesAreComparedWithBothBlocksInEitherCase) {
  const std::string bytes = Bytes(256);
  const std::string b1 = Hex(bytes.substr(0, 128));
  const std::string b2 = Hex(bytes.substr(128));
  std::string firstChanged = bytes;
  firstChanged[0] ^= 1;
  std::string lastChanged = bytes;
  lastChanged[255] ^= 0x10;
  const struct {
    const char* name;
    std::string bytes, buffer1, buffer2;
    bool matches;
  } cases[] = {
      {"upper case", bytes, b1, b2, true},
      {"lower case", bytes, Lower(b1), Lower(b2), true},
      {"mixed case", bytes, Lower(b1), b2, true},
      {"first byte differs", firstChanged, b1, b2, false},
      {"last byte differs", lastChanged, b1, b2, false},
      {"blocks swapped", bytes, b2, b1, false},
      {"a byte short", bytes.substr(0, 255), b1, b2, false},
      {"a byte more", bytes + "x", b1, b2, false},
      {"one-byte blocks", "\x4D\x5A", "4D", "5a", true},
      {"one-byte blocks, second differs", "\x4D\x5B", "4D", "5A", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HeadMatches(c.bytes, c.buffer1, c.buffer2), c.matches) << c.name;
}

TEST(HeadCheckTest, HeadBytesComeWholeOrNotAtAll) {
  MemoryDataFiles fs;
  fs.files["C:\\long"] = Bytes(1000);
  fs.files["C:\\exact"] = Bytes(256);
  fs.files["C:\\short"] = Bytes(255);
  EXPECT_EQ(ReadHeadBytes(fs, "C:\\long", 256), Bytes(256));
  EXPECT_EQ(ReadHeadBytes(fs, "C:\\exact", 256), Bytes(256));
  EXPECT_EQ(ReadHeadBytes(fs, "C:\\short", 256), std::nullopt);
  EXPECT_EQ(ReadHeadBytes(fs, "C:\\missing", 256), std::nullopt);
  fs.failRead = true;
  EXPECT_EQ(ReadHeadBytes(fs, "C:\\long", 256), std::nullopt);
}

TEST(HeadCheckTest, ComparingARecordedFile) {
  const std::string path = "C:\\w\\a.exe";
  const struct {
    const char* name;
    std::string content;  // nothing: the file cannot be opened
    bool missing;
    bool failRead;
    int64_t listedSize;
    HeadCompare expected;
  } cases[] = {
      {"unchanged", Bytes(1000), false, false, 1000, HeadCompare::Same},
      {"first byte changed", "Z" + Bytes(1000).substr(1), false, false, 1000, HeadCompare::Differs},
      {"byte 255 changed", Bytes(255) + "Z" + Bytes(1000).substr(256), false, false, 1000, HeadCompare::Differs},
      {"byte 256 changed (not recorded)", Bytes(256) + "Z" + Bytes(1000).substr(257), false, false, 1000,
       HeadCompare::Same},
      {"cannot be opened", "", true, false, 1000, HeadCompare::NotCompared},
      {"cannot be read", Bytes(1000), false, true, 1000, HeadCompare::NotCompared},
      {"shorter than its head", Bytes(200), false, false, 1000, HeadCompare::NotCompared},
      {"listed with another size", "Z" + Bytes(1000).substr(1), false, false, 999, HeadCompare::NotCompared},
  };
  for (const auto& c : cases) {
    MemoryDataFiles fs;
    if (!c.missing) fs.files[path] = c.content;
    fs.failRead = c.failRead;
    HeadCheckCache cache;
    EXPECT_EQ(CompareRecordedHead(fs, cache, Recorded(path, 1000), c.listedSize, 7), c.expected) << c.name;
    // Only a match is remembered.
    EXPECT_EQ(RememberedHead(cache, path) != nullptr, c.expected == HeadCompare::Same) << c.name;
  }
}

TEST(HeadCheckTest, EntriesThatAreNotComparableAreNeverRead) {
  MemoryDataFiles fs;
  fs.files["C:\\a.exe"] = "Z" + Bytes(999);  // would differ if read
  FileEntryValues entry = Recorded("C:\\a.exe", 1000);
  entry.buffer1.clear();
  entry.buffer2.clear();
  HeadCheckCache cache;
  EXPECT_EQ(CompareRecordedHead(fs, cache, entry, 1000, 7), HeadCompare::NotCompared);
  entry = Recorded("C:\\a.exe", 1000);
  entry.fileSize = -1;
  EXPECT_EQ(CompareRecordedHead(fs, cache, entry, 1000, 7), HeadCompare::NotCompared);
}

TEST(HeadCheckTest, ARememberedFileIsReadAgainOnlyWhenItsSizeOrTimeChanged) {
  const struct {
    const char* name;
    std::string path;
    int64_t size;
    uint64_t lastWrite;
    bool readAgain;
  } cases[] = {
      {"same size and time", "C:\\a.exe", 1000, 77, false},
      {"other time", "C:\\a.exe", 1000, 78, true},
      {"other size", "C:\\a.exe", 1001, 77, true},
      {"other path", "C:\\b.exe", 1000, 77, true},
      {"path in other letter case", "C:\\A.EXE", 1000, 77, true},
  };
  for (const auto& c : cases) {
    HeadCheckCache cache;
    RememberMatchedHead(cache, "C:\\a.exe", 1000, 77);
    EXPECT_EQ(MustReadHeadAgain(cache, c.path, c.size, c.lastWrite), c.readAgain) << c.name;
  }
}

TEST(HeadCheckTest, TheCacheSparesTheReadAndADifferenceForgetsTheFile) {
  MemoryDataFiles fs;
  const std::string path = "C:\\w\\a.exe";
  fs.files[path] = Bytes(1000);
  const FileEntryValues entry = Recorded(path, 1000);
  HeadCheckCache cache;
  ASSERT_EQ(CompareRecordedHead(fs, cache, entry, 1000, 7), HeadCompare::Same);
  // Changed in place, time kept: remembered, so not read.
  fs.files[path][0] = 'Z';
  EXPECT_EQ(CompareRecordedHead(fs, cache, entry, 1000, 7), HeadCompare::Same);
  // A new last-write time sends it to the disk again.
  EXPECT_EQ(CompareRecordedHead(fs, cache, entry, 1000, 8), HeadCompare::Differs);
  EXPECT_EQ(RememberedHead(cache, path), nullptr);
  EXPECT_EQ(CompareRecordedHead(fs, cache, entry, 1000, 8), HeadCompare::Differs);
  // A file that can no longer be read is not kept either.
  fs.files[path] = Bytes(1000);
  ASSERT_EQ(CompareRecordedHead(fs, cache, entry, 1000, 9), HeadCompare::Same);
  fs.failRead = true;
  EXPECT_EQ(CompareRecordedHead(fs, cache, entry, 1000, 10), HeadCompare::NotCompared);
  EXPECT_EQ(RememberedHead(cache, path), nullptr);
}

std::string CacheText(const std::string& lines) { return "Quellant HeadCheck 1\r\n" + lines; }

TEST(HeadCheckCacheTest, AValidFileLoadsAsWritten) {
  MemoryDataFiles fs;
  fs.files[kCache] = CacheText(
      "1000 133000000000000000 C:\\Program Files\\a b.exe\r\n"
      "0 0 C:\\empty\r\n"
      "9223372036854775807 18446744073709551615  leading blank\r\n");
  const HeadCheckCache cache = LoadHeadCheckCache(fs, kCache);
  EXPECT_FALSE(cache.changed);
  ASSERT_EQ(RememberedHeadCount(cache), 3u);
  const HeadCheckCache::File& a = *RememberedHead(cache, "C:\\Program Files\\a b.exe");
  EXPECT_EQ(a.size, 1000);
  EXPECT_EQ(a.lastWrite, 133000000000000000u);
  EXPECT_EQ(RememberedHead(cache, "C:\\empty")->size, 0);
  EXPECT_EQ(RememberedHead(cache, " leading blank")->size, INT64_MAX);
  EXPECT_EQ(RememberedHead(cache, " leading blank")->lastWrite, UINT64_MAX);
  fs.files[kCache] = CacheText("");
  HeadCheckCache reloaded = LoadHeadCheckCache(fs, kCache);
  EXPECT_EQ(RememberedHeadCount(reloaded), 0u);
  EXPECT_FALSE(LoadHeadCheckCache(fs, kCache).changed);
}

TEST(HeadCheckCacheTest, AMissingUnreadableOrDamagedFileGivesAnEmptyCacheToWriteAnew) {
  const std::string valid = "1000 7 C:\\a.exe\r\n";
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty file", ""},
      {"other format", "Quellant HeadCheck\r\n" + valid},
      {"other version", "Quellant HeadCheck 2\r\n" + valid},
      {"format line in other case", "quellant headcheck 1\r\n" + valid},
      {"cut in the last line", CacheText(valid + "1000 7 C:\\b.e")},
      {"line feeds only", "Quellant HeadCheck 1\n1000 7 C:\\a.exe\n"},
      {"no path", CacheText(valid + "1000 7\r\n")},
      {"empty path", CacheText(valid + "1000 7 \r\n")},
      {"size not a number", CacheText(valid + "10x0 7 C:\\b.exe\r\n")},
      {"negative size", CacheText(valid + "-1 7 C:\\b.exe\r\n")},
      {"size beyond 63 bits", CacheText(valid + "9223372036854775808 7 C:\\b.exe\r\n")},
      {"time beyond 64 bits", CacheText(valid + "1 18446744073709551616 C:\\b.exe\r\n")},
      {"carriage return in a path", CacheText(valid + "1 7 C:\\b\r.exe\r\n")},
      {"empty line", CacheText(valid + "\r\n")},
  };
  for (const auto& c : cases) {
    MemoryDataFiles fs;
    fs.files[kCache] = c.content;
    const HeadCheckCache cache = LoadHeadCheckCache(fs, kCache);
    EXPECT_EQ(RememberedHeadCount(cache), 0u) << c.name;
    EXPECT_TRUE(cache.changed) << c.name;
  }
  MemoryDataFiles fs;
  HeadCheckCache missing = LoadHeadCheckCache(fs, kCache);
  EXPECT_EQ(RememberedHeadCount(missing), 0u);
  EXPECT_TRUE(missing.changed);
  fs.files[kCache] = CacheText(valid);
  fs.failRead = true;
  HeadCheckCache unreadable = LoadHeadCheckCache(fs, kCache);
  EXPECT_EQ(RememberedHeadCount(unreadable), 0u);
  EXPECT_TRUE(unreadable.changed);
  // Rebuilt: the next save writes the file anew.
  fs.failRead = false;
  EXPECT_TRUE(SaveHeadCheckCache(fs, kCache, unreadable, true));
  EXPECT_EQ(fs.files.at(kCache), CacheText(""));
}

TEST(HeadCheckCacheTest, SaveDropsFilesThisPassDidNotConfirmOnlyAfterTheWholeDatabase) {
  MemoryDataFiles fs;
  fs.files[kCache] =
      CacheText("5 9 C:\\again.exe\r\n10 1 C:\\gone.exe\r\n20 2 C:\\kept.exe\r\n30 3 C:\\new-time.exe\r\n");
  const std::string before = fs.files[kCache];
  for (bool whole : {false, true}) {
    HeadCheckCache cache = LoadHeadCheckCache(fs, kCache);
    RememberMatchedHead(cache, "C:\\again.exe", 5, 9);
    EXPECT_FALSE(MustReadHeadAgain(cache, "C:\\kept.exe", 20, 2));
    EXPECT_TRUE(MustReadHeadAgain(cache, "C:\\new-time.exe", 30, 4));
    RememberMatchedHead(cache, "C:\\new-time.exe", 30, 4);
    RememberMatchedHead(cache, "C:\\added.exe", 40, 5);
    ASSERT_TRUE(SaveHeadCheckCache(fs, kCache, cache, whole));
    if (whole)
      EXPECT_EQ(fs.files.at(kCache), CacheText("40 5 C:\\added.exe\r\n5 9 C:\\again.exe\r\n20 2 C:\\kept.exe\r\n"
                                               "30 4 C:\\new-time.exe\r\n"));
    else
      EXPECT_EQ(fs.files.at(kCache), CacheText("40 5 C:\\added.exe\r\n5 9 C:\\again.exe\r\n10 1 C:\\gone.exe\r\n"
                                               "20 2 C:\\kept.exe\r\n30 4 C:\\new-time.exe\r\n"));
    fs.files[kCache] = before;
  }
}

TEST(HeadCheckCacheTest, SaveWritesThroughTheTemporaryFileAndOnlyWhenSomethingChanged) {
  MemoryDataFiles fs;
  fs.files[kCache] = CacheText("10 1 C:\\a.exe\r\n");
  HeadCheckCache cache = LoadHeadCheckCache(fs, kCache);
  // Everything confirmed as it was: nothing to write.
  EXPECT_FALSE(MustReadHeadAgain(cache, "C:\\a.exe", 10, 1));
  RememberMatchedHead(cache, "C:\\a.exe", 10, 1);
  EXPECT_TRUE(SaveHeadCheckCache(fs, kCache, cache, true));
  EXPECT_EQ(fs.replaces, 0);
  // A change goes to the temporary file, which then takes the name.
  RememberMatchedHead(cache, "C:\\b.exe", 20, 2);
  std::string atReplace;
  fs.beforeReplace = [&] { atReplace = fs.files.count(kCache + "_") ? fs.files.at(kCache + "_") : "none"; };
  EXPECT_TRUE(SaveHeadCheckCache(fs, kCache, cache, true));
  const std::string written = CacheText("10 1 C:\\a.exe\r\n20 2 C:\\b.exe\r\n");
  EXPECT_EQ(atReplace, written);
  EXPECT_EQ(fs.files.at(kCache), written);
  EXPECT_EQ(fs.files.count(kCache + "_"), 0u);
  EXPECT_FALSE(cache.changed);
  // A failed replace keeps the previous file and leaves no temporary file.
  ForgetHead(cache, "C:\\a.exe");
  fs.failReplace = true;
  EXPECT_FALSE(SaveHeadCheckCache(fs, kCache, cache, true));
  EXPECT_EQ(fs.files.at(kCache), written);
  EXPECT_EQ(fs.files.count(kCache + "_"), 0u);
  EXPECT_TRUE(cache.changed);
  fs.failReplace = false;
  EXPECT_TRUE(SaveHeadCheckCache(fs, kCache, cache, true));
  EXPECT_EQ(fs.files.at(kCache), CacheText("20 2 C:\\b.exe\r\n"));
}

TEST(HeadCheckCacheTest, RoundTripKeepsEveryPathTheFormatCanHold) {
  MemoryDataFiles fs;
  HeadCheckCache cache;
  const std::string paths[] = {"C:\\Program Files\\a b.exe", " C:\\leading blank", "C:\\semi;colon 1 2.exe",
                               "C:\\\xE4\xF6\xFC.dll", "C:\\%25\x1A.exe"};
  uint64_t time = UINT64_MAX;
  for (const std::string& path : paths) RememberMatchedHead(cache, path, static_cast<int64_t>(path.size()), time--);
  // Never remembered, so never written: read at every pass instead.
  for (const std::string path : {"C:\\a\r\nb.exe", "C:\\a\nb.exe", "C:\\a\rb.exe", ""})
    RememberMatchedHead(cache, path, 1, 1);
  ASSERT_TRUE(SaveHeadCheckCache(fs, kCache, cache, true));
  const HeadCheckCache loaded = LoadHeadCheckCache(fs, kCache);
  EXPECT_FALSE(loaded.changed);
  ASSERT_EQ(RememberedHeadCount(loaded), std::size(paths));
  time = UINT64_MAX;
  for (const std::string& path : paths) {
    ASSERT_NE(RememberedHead(loaded, path), nullptr) << path;
    EXPECT_EQ(RememberedHead(loaded, path)->size, static_cast<int64_t>(path.size())) << path;
    EXPECT_EQ(RememberedHead(loaded, path)->lastWrite, time--) << path;
  }
}

}  // namespace

namespace {

// Written in path order by the monitor; a file put together by hand is
// taken as it reads, the last line of a path counting, and asked in any order.
TEST(HeadCheckCacheTest, LinesOutOfOrderOrRepeatedLoadAsTheyRead) {
  MemoryDataFiles fs;
  fs.files[kCache] = "Quellant HeadCheck 1\r\n5 1 C:\\b\r\n6 2 C:\\a\r\n7 3 C:\\b\r\n8 4 C:\\c\r\n";
  HeadCheckCache cache = LoadHeadCheckCache(fs, kCache);
  EXPECT_EQ(RememberedHeadCount(cache), 3u);
  EXPECT_FALSE(MustReadHeadAgain(cache, "C:\\c", 8, 4));
  EXPECT_FALSE(MustReadHeadAgain(cache, "C:\\b", 7, 3));
  EXPECT_TRUE(MustReadHeadAgain(cache, "C:\\b", 5, 1));
  EXPECT_FALSE(MustReadHeadAgain(cache, "C:\\a", 6, 2));
  EXPECT_TRUE(MustReadHeadAgain(cache, "C:\\B", 7, 3));  // the exact text only
  ForgetHead(cache, "C:\\a");
  RememberMatchedHead(cache, "C:\\0", 9, 9);
  ASSERT_TRUE(SaveHeadCheckCache(fs, kCache, cache, false));
  EXPECT_EQ(fs.files[kCache], "Quellant HeadCheck 1\r\n9 9 C:\\0\r\n7 3 C:\\b\r\n8 4 C:\\c\r\n");
}

}  // namespace
