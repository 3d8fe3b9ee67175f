// Comparing a recorded file's first bytes with the database's copy, and
// the cache of heads that matched.
#include "store/head_check.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "files/file_head.h"
#include "files/memory_data_files.h"
#include "files/responsive_data_files.h"
#include "monitor_data_printers.h"

namespace {

// The cache file of the load and save tests; its ".bad" and "_" siblings are built from this text.
const std::string kCache = "C:\\Q\\HeadCheck.dat";

// Byte i is the low 8 bits of i×37+5; prefixes of longer results equal shorter results, so
// Recorded's blocks match any file built from Bytes.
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

// Used to show that hex digits in either case are accepted.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A version whose change time is its last-write time and whose id is 0:
// what the tests of sizes and last-write times need.
FileVersion At(int64_t size, uint64_t lastWrite) { return {size, lastWrite, lastWrite, 0}; }

// An entry as the scanner records a file of size bytes whose content is
// Bytes(size): BufferSize 128 and both blocks in upper case.
FileEntryValues Recorded(const std::string& path, size_t size) {
  // For a 1000-byte file the blocks hold bytes 0–127 and 128–255, 256 digits each; below 256 bytes
  // substr leaves shorter or empty blocks.
  FileEntryValues entry;
  entry.fileName = path;
  // fileSize is 32-bit here, while FileVersion sizes are 64-bit.
  entry.fileSize = static_cast<int32_t>(size);
  entry.bufferSize = "128";
  entry.buffer1 = Hex(Bytes(size).substr(0, 128));
  entry.buffer2 = Hex(Bytes(size).substr(128, 128));
  return entry;
}

// Taken together the cases require a size of 0 or more, a decimal block size accepted at 1 and 128
// but refused at 0, 129 and below 0, and two blocks each exactly twice the block size in hex
// digits of either case.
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
    // Each case changes a fresh copy of good, so changes never add up.
    FileEntryValues entry = good;
    c.change(entry);
    EXPECT_EQ(IsHeadComparable(entry), c.comparable) << c.name;
  }
}

// HeadMatches needs the bytes to be exactly the two blocks' length, 128 + 128 against 256 digits
// each, so 255 or 257 bytes fail even with an equal prefix.
TEST(HeadCheckTest, BytesAreComparedWithBothBlocksInEitherCase) {
  const std::string bytes = Bytes(256);
  const std::string b1 = Hex(bytes.substr(0, 128));
  const std::string b2 = Hex(bytes.substr(128));
  std::string firstChanged = bytes;
  // Flipping the low bit of the first byte changes its low digit.
  firstChanged[0] ^= 1;
  std::string lastChanged = bytes;
  // XOR with 0x10 changes the high digit of the last byte, the first digit of the last pair.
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
  // Swapped blocks fail because the first block is compared with the first half of the bytes only.
  for (const auto& c : cases) EXPECT_EQ(HeadMatches(c.bytes, c.buffer1, c.buffer2), c.matches) << c.name;
}

// ReadHeadBytes gives exactly the count asked or nothing: 1000 and 256 bytes both give the first
// 256, while 255 bytes, a missing file and a failing read give nullopt.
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

// CompareRecordedHead compares the recorded blocks with the file's first 256 bytes, and only when
// the listed size equals the recorded one.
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
  // Fresh files and cache per case, so no match is carried from one case to the next.
  for (const auto& c : cases) {
    MemoryDataFiles fs;
    if (!c.missing) fs.files[path] = c.content;
    fs.failRead = c.failRead;
    HeadCheckCache cache;
    // The listed version takes its size from the case and last-write time 7; a size of 999 against
    // the recorded 1000 gives NotCompared though the first byte differs, so the bytes are not
    // compared.
    EXPECT_EQ(CompareRecordedHead(fs, cache, Recorded(path, 1000), At(c.listedSize, 7)), c.expected) << c.name;
    // Only a match is remembered.
    EXPECT_EQ(RememberedHead(cache, path) != nullptr, c.expected == HeadCompare::Same) << c.name;
  }
}

TEST(HeadCheckTest, EntriesThatAreNotComparableAreNeverRead) {
  MemoryDataFiles fs;
  // The changed first byte would give Differs if the file were compared, so NotCompared below
  // shows empty blocks or a size of -1 stop the check first.
  fs.files["C:\\a.exe"] = "Z" + Bytes(999);  // would differ if read
  FileEntryValues entry = Recorded("C:\\a.exe", 1000);
  entry.buffer1.clear();
  entry.buffer2.clear();
  HeadCheckCache cache;
  EXPECT_EQ(CompareRecordedHead(fs, cache, entry, At(1000, 7)), HeadCompare::NotCompared);
  entry = Recorded("C:\\a.exe", 1000);
  entry.fileSize = -1;
  EXPECT_EQ(CompareRecordedHead(fs, cache, entry, At(1000, 7)), HeadCompare::NotCompared);
}

TEST(HeadCheckTest, ARememberedFileIsReadAgainOnlyWhenItsVersionChanged) {
  // FileVersion fields are size, last-write time, change time and file id; any field differing, or
  // any other path text, even in case only, must make the head be read again.
  const FileVersion remembered{1000, 77, 88, 99};
  const struct {
    const char* name;
    std::string path;
    FileVersion version;
    bool readAgain;
  } cases[] = {
      {"same version", "C:\\a.exe", remembered, false},
      {"other last-write time", "C:\\a.exe", {1000, 78, 88, 99}, true},
      {"other size", "C:\\a.exe", {1001, 77, 88, 99}, true},
      {"last-write time put back, change time moved", "C:\\a.exe", {1000, 77, 89, 99}, true},
      {"another file in its place", "C:\\a.exe", {1000, 77, 88, 100}, true},
      {"other path", "C:\\b.exe", remembered, true},
      {"path in other letter case", "C:\\A.EXE", remembered, true},
  };
  for (const auto& c : cases) {
    HeadCheckCache cache;
    RememberMatchedHead(cache, "C:\\a.exe", remembered);
    EXPECT_EQ(MustReadHeadAgain(cache, c.path, c.version), c.readAgain) << c.name;
    // A matched head alone does not trust the content; a digest is needed.
    EXPECT_EQ(ContentTrusted(cache, c.path, c.version), false) << c.name << ": no digest yet";
    // The first digest for a.exe at the remembered version is recorded, trusting the content at
    // that exact path and version only.
    CompareContent(cache, "C:\\a.exe", remembered, Sha256Of("x"));
    EXPECT_EQ(ContentTrusted(cache, c.path, c.version), !c.readAgain) << c.name;
  }
}

TEST(HeadCheckTest, TheCacheSparesTheReadAndADifferenceForgetsTheFile) {
  MemoryDataFiles fs;
  const std::string path = "C:\\w\\a.exe";
  fs.files[path] = Bytes(1000);
  const FileEntryValues entry = Recorded(path, 1000);
  HeadCheckCache cache;
  ASSERT_EQ(CompareRecordedHead(fs, cache, entry, At(1000, 7)), HeadCompare::Same);
  // Changed in place, time kept: remembered, so not read.
  fs.files[path][0] = 'Z';
  // The bytes changed but the version did not, so the remembered match answers Same without
  // reading.
  EXPECT_EQ(CompareRecordedHead(fs, cache, entry, At(1000, 7)), HeadCompare::Same);
  // A new last-write time sends it to the disk again.
  EXPECT_EQ(CompareRecordedHead(fs, cache, entry, At(1000, 8)), HeadCompare::Differs);
  // A difference removes the entry, so the next call at the same version reads again and finds
  // Differs again rather than Same.
  EXPECT_EQ(RememberedHead(cache, path), nullptr);
  EXPECT_EQ(CompareRecordedHead(fs, cache, entry, At(1000, 8)), HeadCompare::Differs);
  // A file that can no longer be read is not kept either.
  fs.files[path] = Bytes(1000);
  // Restored bytes at the new time 9 match and are remembered once more.
  ASSERT_EQ(CompareRecordedHead(fs, cache, entry, At(1000, 9)), HeadCompare::Same);
  fs.failRead = true;
  EXPECT_EQ(CompareRecordedHead(fs, cache, entry, At(1000, 10)), HeadCompare::NotCompared);
  // NotCompared from a failing read also drops the remembered match.
  EXPECT_EQ(RememberedHead(cache, path), nullptr);
}

// The current format line, version 3, ended by CR LF as every line must be.
std::string CacheText(const std::string& lines) { return "Quellant HeadCheck 3\r\n" + lines; }

// Each line holds size, last-write time, change time, file id, time of the last read, unread
// count, "H" or "-" for the head match, then "-", "=digest" or "?digest" for the content, then one
// blank and the path to the end of the line.
TEST(HeadCheckCacheTest, AValidFileLoadsAsWritten) {
  MemoryDataFiles fs;
  const std::string digest(64, 'a');
  const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
  fs.files[kCache] = CacheText(
      "1000 133000000000000000 133000000000000001 42 0 0 H - C:\\Program Files\\a b.exe\r\n"
      "0 0 0 0 0 0 H =" + digest + " C:\\empty\r\n"
      "5 1 2 3 133000000000000077 2 - ?" + upper + " C:\\to check\r\n"
      "9223372036854775807 18446744073709551615 18446744073709551615 18446744073709551615 0 0 H -  leading blank\r\n");
  const HeadCheckCache cache = LoadHeadCheckCache(fs, kCache);
  // A file that loads as written leaves changed false, so a save has nothing to write.
  EXPECT_FALSE(cache.changed);
  ASSERT_EQ(RememberedHeadCount(cache), 4u);
  const HeadCheckCache::File& a = *RememberedHead(cache, "C:\\Program Files\\a b.exe");
  EXPECT_EQ(a.version, (FileVersion{1000, 133000000000000000u, 133000000000000001u, 42}));
  EXPECT_TRUE(a.headMatched);
  EXPECT_EQ(a.content, HeadCheckCache::Content::None);
  const HeadCheckCache::File& empty = *RememberedHead(cache, "C:\\empty");
  EXPECT_EQ(empty.version, FileVersion{});
  // "=" marks a current digest, "?" one still to check; an upper-case digest loads as well.
  EXPECT_EQ(empty.content, HeadCheckCache::Content::Current);
  EXPECT_EQ(DigestHex(empty.digest), digest);
  const HeadCheckCache::File& toCheck = *RememberedHead(cache, "C:\\to check");
  EXPECT_FALSE(toCheck.headMatched);
  EXPECT_EQ(toCheck.content, HeadCheckCache::Content::ToCheck);
  EXPECT_EQ(toCheck.digest, Sha256Of("abc"));
  EXPECT_EQ(toCheck.checked, 133000000000000077u);
  EXPECT_EQ(toCheck.unread, 2);
  EXPECT_EQ(a.checked, 0u);
  // The largest values the fields hold load unchanged, and the second blank after "-" belongs to
  // the path " leading blank".
  EXPECT_EQ(RememberedHead(cache, " leading blank")->version,
            (FileVersion{INT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX}));
  // A file of the format line alone is valid: empty and not changed.
  fs.files[kCache] = CacheText("");
  HeadCheckCache reloaded = LoadHeadCheckCache(fs, kCache);
  EXPECT_EQ(RememberedHeadCount(reloaded), 0u);
  EXPECT_FALSE(LoadHeadCheckCache(fs, kCache).changed);
}

// The format before the times of the reads: its digests hold, each file
// as never read, and the next save writes the current format.
TEST(HeadCheckCacheTest, ThePreviousFormatLoadsWithEveryFileNeverRead) {
  // Format 2 lines lack the read time and unread count; the digest still trusts the content at the
  // same version, and the read time starts at 0.
  MemoryDataFiles fs;
  const std::string digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  fs.files[kCache] = "Quellant HeadCheck 2\r\n1000 7 8 9 H =" + digest + " C:\\a b.exe\r\n";
  HeadCheckCache cache = LoadHeadCheckCache(fs, kCache);
  ASSERT_EQ(RememberedHeadCount(cache), 1u);
  EXPECT_TRUE(ContentTrusted(cache, "C:\\a b.exe", {1000, 7, 8, 9}));
  EXPECT_EQ(RememberedHead(cache, "C:\\a b.exe")->checked, 0u);
  NoteContentRead(cache, "C:\\a b.exe", {1000, 7, 8, 9}, 55);
  // False as the last argument keeps entries this pass did not confirm; the saved line gains "55
  // 0" in the current format.
  ASSERT_TRUE(SaveHeadCheckCache(fs, kCache, cache, false));
  EXPECT_EQ(fs.files.at(kCache), "Quellant HeadCheck 3\r\n1000 7 8 9 55 0 H =" + digest + " C:\\a b.exe\r\n");
}

// A file neither digested nor its head remembered, its read tried: the time
// alone is kept, and stays when the head is forgotten, so the reads of the
// next passes go to the others first.
TEST(HeadCheckCacheTest, AReadTriedIsKeptWithNothingElse) {
  MemoryDataFiles fs;
  HeadCheckCache cache;
  // This entry has neither head nor digest; "- -" is refused on load with a read time of 0
  // ("nothing remembered" below) but kept here, where the read time is 55.
  NoteContentRead(cache, "C:\\a b.exe", {1000, 7, 8, 9}, 55);
  ASSERT_TRUE(SaveHeadCheckCache(fs, kCache, cache, true));
  EXPECT_EQ(fs.files.at(kCache), "Quellant HeadCheck 3\r\n1000 7 8 9 55 0 - - C:\\a b.exe\r\n");
  HeadCheckCache loaded = LoadHeadCheckCache(fs, kCache);
  ASSERT_NE(RememberedHead(loaded, "C:\\a b.exe"), nullptr);
  EXPECT_EQ(RememberedHead(loaded, "C:\\a b.exe")->checked, 55u);
  // ForgetHead leaves the entry, since its read time is still kept.
  ForgetHead(loaded, "C:\\a b.exe");
  ASSERT_NE(RememberedHead(loaded, "C:\\a b.exe"), nullptr);
  // Only the read time of ContentWaitOf's result is checked here.
  EXPECT_EQ(ContentWaitOf(loaded, "C:\\a b.exe", {1000, 7, 8, 9}, 0, 60).checked, 55u);
}

// Any damage empties the cache and sets changed, so the next save replaces the file; lines must
// end in CR LF, the format line must match in case and version, and numbers must fit their fields.
TEST(HeadCheckCacheTest, AMissingUnreadableOrDamagedFileGivesAnEmptyCacheToWriteAnew) {
  const std::string valid = "1000 7 8 9 0 0 H - C:\\a.exe\r\n";
  const std::string digest(64, '0');
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty file", ""},
      {"other format", "Quellant HeadCheck\r\n" + valid},
      {"first version", "Quellant HeadCheck 1\r\n" + valid},
      {"first version's lines", CacheText("1000 7 C:\\a.exe\r\n")},
      {"later version", "Quellant HeadCheck 4\r\n" + valid},
      {"format line in other case", "quellant headcheck 3\r\n" + valid},
      {"cut in the last line", CacheText(valid + "1000 7 8 9 0 0 H - C:\\b.e")},
      {"line feeds only", "Quellant HeadCheck 3\n1000 7 8 9 0 0 H - C:\\a.exe\n"},
      {"no path", CacheText(valid + "1000 7 8 9 0 0 H -\r\n")},
      {"empty path", CacheText(valid + "1000 7 8 9 0 0 H - \r\n")},
      {"size not a number", CacheText(valid + "10x0 7 8 9 0 0 H - C:\\b.exe\r\n")},
      {"negative size", CacheText(valid + "-1 7 8 9 0 0 H - C:\\b.exe\r\n")},
      {"size beyond 63 bits", CacheText(valid + "9223372036854775808 7 8 9 0 0 H - C:\\b.exe\r\n")},
      {"time beyond 64 bits", CacheText(valid + "1 18446744073709551616 8 9 0 0 H - C:\\b.exe\r\n")},
      {"change time not a number", CacheText(valid + "1 7 x 9 0 0 H - C:\\b.exe\r\n")},
      {"file id beyond 64 bits", CacheText(valid + "1 7 8 18446744073709551616 0 0 H - C:\\b.exe\r\n")},
      {"head neither H nor -", CacheText(valid + "1 7 8 9 0 0 h - C:\\b.exe\r\n")},
      {"nothing remembered", CacheText(valid + "1 7 8 9 0 0 - - C:\\b.exe\r\n")},
      {"digest without its mark", CacheText(valid + "1 7 8 9 0 0 H " + digest + " C:\\b.exe\r\n")},
      {"digest a digit short", CacheText(valid + "1 7 8 9 0 0 H =" + digest.substr(1) + " C:\\b.exe\r\n")},
      {"digest not hexadecimal", CacheText(valid + "1 7 8 9 0 0 H =" + digest.substr(1) + "g C:\\b.exe\r\n")},
      {"carriage return in a path", CacheText(valid + "1 7 8 9 0 0 H - C:\\b\r.exe\r\n")},
      {"without the times of the reads", CacheText(valid + "1 7 8 9 H - C:\\b.exe\r\n")},
      {"time of the last read not a number", CacheText(valid + "1 7 8 9 1x 0 H - C:\\b.exe\r\n")},
      {"unread at more passes than are counted", CacheText(valid + "1 7 8 9 0 4 H - C:\\b.exe\r\n")},
      {"previous format with the reads", "Quellant HeadCheck 2\r\n" + valid},
      {"empty line", CacheText(valid + "\r\n")},
  };
  // Each case gets its own files, so damage never carries over.
  for (const auto& c : cases) {
    MemoryDataFiles fs;
    fs.files[kCache] = c.content;
    const HeadCheckCache cache = LoadHeadCheckCache(fs, kCache);
    EXPECT_EQ(RememberedHeadCount(cache), 0u) << c.name;
    EXPECT_TRUE(cache.changed) << c.name;
  }
  // A missing file and a failing read give the same empty, changed cache.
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
  // Rewritten from empty, the file holds the format line alone.
  EXPECT_EQ(fs.files.at(kCache), CacheText(""));
}

// A file of valid lines that never ends: what a file too large to hold
// looks like to the reader, without its bytes held.
class EndlessLines : public InputFile {
 public:
  // Each line is 29 bytes, so lines_ grows to 2260 of them, 65540 bytes.
  EndlessLines() : text_("Quellant HeadCheck 3\r\n") {
    while (lines_.size() < 65536) lines_ += "1000 7 8 9 0 0 H - C:\\a.exe\r\n";
  }
  // Always fills the whole request and reports its full size, so the reader never meets an end of
  // file: first the format line, then lines_ over and over.
  long long Read(char* buffer, size_t size) override {
    size_t done = 0;
    while (done < size) {
      // Once the text is used up, reading restarts at the top of lines_, never at the format line
      // again.
      if (at_ == text_.size()) {
        text_ = lines_;
        at_ = 0;
      }
      // Copies no more than what is left of the request or of the text.
      const size_t n = std::min(size - done, text_.size() - at_);
      std::memcpy(buffer + done, text_.data() + at_, n);
      done += n;
      at_ += n;
    }
    return static_cast<long long>(size);
  }

 private:
  std::string lines_;  // valid lines, read over and over
  std::string text_;   // being read: the format line, then lines_
  size_t at_ = 0;
};

// Only the cache path opens the endless reader; other paths go through ResponsiveDataFiles to the
// memory files, and every stamp reports 268435457 bytes, 256 MiB and one more.
class EndlessCacheFile : public ResponsiveDataFiles {
 public:
  explicit EndlessCacheFile(MemoryDataFiles& inner) : ResponsiveDataFiles(inner, {}) {}
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    return path == kCache ? std::make_unique<EndlessLines>() : ResponsiveDataFiles::OpenRead(path);
  }
  // As large as the reader takes, and a byte more.
  std::optional<FileStamp> Stamp(const std::string&) override { return FileStamp{(256u << 20) + 1, 1, 1, 1}; }
};

// Line feeds by the million, or more bytes than the format can need: the
// format line is read first, nothing is held for lines that do not read,
// and the file is set aside whole for a look and started again.
TEST(HeadCheckCacheTest, AFileOfLineFeedsOrTooLargeIsSetAsideAndStartedAgain) {
  const std::string valid = "1000 7 8 9 0 0 H - C:\\a.exe\r\n";
  const struct {
    const char* name;
    std::string content;
    bool endless;  // read, the file gives valid lines past 256 MiB
  } cases[] = {
      {"20 MiB of line feeds", std::string(20 << 20, '\n'), false},
      {"a format line, then 20 MiB of line feeds", CacheText(valid) + std::string(20 << 20, '\n'), false},
      {"a damaged line", CacheText(valid + "1 7 8 9 0 0 h - C:\\b.exe\r\n"), false},
      {"lines that read, past 256 MiB", "(its name)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryDataFiles memory;
    memory.files[kCache] = c.content;
    EndlessCacheFile endless(memory);
    // The endless case reads through EndlessCacheFile, while setting aside and saving act on
    // memory directly.
    DataFiles& fs = c.endless ? static_cast<DataFiles&>(endless) : memory;
    HeadCheckCache cache = LoadHeadCheckCache(fs, kCache);
    EXPECT_EQ(RememberedHeadCount(cache), 0u);
    // A capacity of 0 shows no buffer was reserved for the lines, even with 20 MiB of line feeds.
    EXPECT_EQ(cache.loaded.capacity(), 0u) << "nothing held for the lines";
    EXPECT_TRUE(cache.changed);
    // Set aside means moved: the cache's name is freed and ".bad" holds the bytes stored under it,
    // which for the endless case is its name text, not what the reader was given.
    EXPECT_EQ(memory.files.count(kCache), 0u);
    ASSERT_EQ(memory.files.count("C:\\Q\\HeadCheck.dat.bad"), 1u);
    EXPECT_TRUE(memory.files["C:\\Q\\HeadCheck.dat.bad"] == c.content) << "set aside whole";
    // The pass goes on and writes the file anew.
    RememberMatchedHead(cache, "C:\\b.exe", At(5, 6));
    ASSERT_TRUE(SaveHeadCheckCache(memory, kCache, cache, true));
    EXPECT_EQ(memory.files.at(kCache), CacheText("5 6 6 0 0 0 H - C:\\b.exe\r\n"));
  }
}

// The last argument of the save says the pass went through the whole database; only then are
// entries this pass did not confirm dropped.
TEST(HeadCheckCacheTest, SaveDropsFilesThisPassDidNotConfirmOnlyAfterTheWholeDatabase) {
  MemoryDataFiles fs;
  fs.files[kCache] =
      CacheText("5 9 9 0 0 0 H - C:\\again.exe\r\n10 1 1 0 0 0 H - C:\\gone.exe\r\n20 2 2 0 0 0 H - C:\\kept.exe\r\n30 3 3 0 0 0 H - C:\\new-time.exe\r\n");
  const std::string before = fs.files[kCache];
  for (bool whole : {false, true}) {
    HeadCheckCache cache = LoadHeadCheckCache(fs, kCache);
    RememberMatchedHead(cache, "C:\\again.exe", At(5, 9));
    // A false answer here confirms kept.exe for this pass, so it survives the whole save.
    EXPECT_FALSE(MustReadHeadAgain(cache, "C:\\kept.exe", At(20, 2)));
    // The new last-write time 4 makes this a re-read, then a fresh match at time 4.
    EXPECT_TRUE(MustReadHeadAgain(cache, "C:\\new-time.exe", At(30, 4)));
    RememberMatchedHead(cache, "C:\\new-time.exe", At(30, 4));
    RememberMatchedHead(cache, "C:\\added.exe", At(40, 5));
    ASSERT_TRUE(SaveHeadCheckCache(fs, kCache, cache, whole));
    // Lines are written in path order: "added" before "again", as 'd' sorts before 'g'; gone.exe,
    // never confirmed, is dropped only when whole is true.
    if (whole)
      EXPECT_EQ(fs.files.at(kCache), CacheText("40 5 5 0 0 0 H - C:\\added.exe\r\n5 9 9 0 0 0 H - C:\\again.exe\r\n20 2 2 0 0 0 H - C:\\kept.exe\r\n"
                                               "30 4 4 0 0 0 H - C:\\new-time.exe\r\n"));
    else
      EXPECT_EQ(fs.files.at(kCache), CacheText("40 5 5 0 0 0 H - C:\\added.exe\r\n5 9 9 0 0 0 H - C:\\again.exe\r\n10 1 1 0 0 0 H - C:\\gone.exe\r\n"
                                               "20 2 2 0 0 0 H - C:\\kept.exe\r\n30 4 4 0 0 0 H - C:\\new-time.exe\r\n"));
    // Restores the file so the second round loads the same start.
    fs.files[kCache] = before;
  }
}

TEST(HeadCheckCacheTest, SaveWritesThroughTheTemporaryFileAndOnlyWhenSomethingChanged) {
  MemoryDataFiles fs;
  fs.files[kCache] = CacheText("10 1 1 0 0 0 H - C:\\a.exe\r\n");
  HeadCheckCache cache = LoadHeadCheckCache(fs, kCache);
  // Everything confirmed as it was: nothing to write.
  EXPECT_FALSE(MustReadHeadAgain(cache, "C:\\a.exe", At(10, 1)));
  // Remembering the same version again changes nothing, so the save succeeds without a replace.
  RememberMatchedHead(cache, "C:\\a.exe", At(10, 1));
  EXPECT_TRUE(SaveHeadCheckCache(fs, kCache, cache, true));
  EXPECT_EQ(fs.replaces, 0);
  // A change goes to the temporary file, which then takes the name.
  RememberMatchedHead(cache, "C:\\b.exe", At(20, 2));
  std::string atReplace;
  // The hook sees the temporary file, named kCache plus "_", at the moment of the replace, or
  // records "none".
  fs.beforeReplace = [&] { atReplace = fs.files.count(kCache + "_") ? fs.files.at(kCache + "_") : "none"; };
  EXPECT_TRUE(SaveHeadCheckCache(fs, kCache, cache, true));
  const std::string written = CacheText("10 1 1 0 0 0 H - C:\\a.exe\r\n20 2 2 0 0 0 H - C:\\b.exe\r\n");
  EXPECT_EQ(atReplace, written);
  EXPECT_EQ(fs.files.at(kCache), written);
  EXPECT_EQ(fs.files.count(kCache + "_"), 0u);
  // A successful save clears changed.
  EXPECT_FALSE(cache.changed);
  // A failed replace keeps the previous file and leaves no temporary file.
  ForgetHead(cache, "C:\\a.exe");
  fs.failReplace = true;
  // On failure the previous file stays, the temporary one is removed, and changed stays true so a
  // later save tries again.
  EXPECT_FALSE(SaveHeadCheckCache(fs, kCache, cache, true));
  EXPECT_EQ(fs.files.at(kCache), written);
  EXPECT_EQ(fs.files.count(kCache + "_"), 0u);
  EXPECT_TRUE(cache.changed);
  fs.failReplace = false;
  EXPECT_TRUE(SaveHeadCheckCache(fs, kCache, cache, true));
  EXPECT_EQ(fs.files.at(kCache), CacheText("20 2 2 0 0 0 H - C:\\b.exe\r\n"));
}

TEST(HeadCheckCacheTest, RoundTripKeepsEveryPathTheFormatCanHold) {
  MemoryDataFiles fs;
  HeadCheckCache cache;
  // A leading blank, semicolons, blanks before digits, bytes above 127 and control bytes all fit
  // the format.
  const std::string paths[] = {"C:\\Program Files\\a b.exe", " C:\\leading blank", "C:\\semi;colon 1 2.exe",
                               "C:\\\xE4\xF6\xFC.dll", "C:\\%25\x1A.exe"};
  uint64_t time = UINT64_MAX;
  for (const std::string& path : paths) {
    // Each path's size is its length and its times count down from UINT64_MAX, so every line
    // differs and the largest values are written.
    RememberMatchedHead(cache, path, {static_cast<int64_t>(path.size()), time, time - 1, time - 2});
    --time;
  }
  // Never remembered, so never written: read at every pass instead.
  for (const std::string path : {"C:\\a\r\nb.exe", "C:\\a\nb.exe", "C:\\a\rb.exe", ""})
    RememberMatchedHead(cache, path, At(1, 1));
  ASSERT_TRUE(SaveHeadCheckCache(fs, kCache, cache, true));
  const HeadCheckCache loaded = LoadHeadCheckCache(fs, kCache);
  EXPECT_FALSE(loaded.changed);
  // Loading back exactly five entries shows none of the four line-breaking or empty paths reached
  // the file.
  ASSERT_EQ(RememberedHeadCount(loaded), std::size(paths));
  time = UINT64_MAX;
  for (const std::string& path : paths) {
    ASSERT_NE(RememberedHead(loaded, path), nullptr) << path;
    EXPECT_EQ(RememberedHead(loaded, path)->version,
              (FileVersion{static_cast<int64_t>(path.size()), time, time - 1, time - 2}))
        << path;
    --time;
  }
}

}  // namespace

namespace {

// Written in path order by the monitor; a file put together by hand is
// taken as it reads, the last line of a path counting, and asked in any order.
TEST(HeadCheckCacheTest, LinesOutOfOrderOrRepeatedLoadAsTheyRead) {
  MemoryDataFiles fs;
  // "C:\\b" appears twice; the later line, size 7 and times 3, wins, so three entries load.
  fs.files[kCache] = "Quellant HeadCheck 3\r\n5 1 1 0 0 0 H - C:\\b\r\n6 2 2 0 0 0 H - C:\\a\r\n7 3 3 0 0 0 H - C:\\b\r\n8 4 4 0 0 0 H - C:\\c\r\n";
  HeadCheckCache cache = LoadHeadCheckCache(fs, kCache);
  EXPECT_EQ(RememberedHeadCount(cache), 3u);
  EXPECT_FALSE(MustReadHeadAgain(cache, "C:\\c", At(8, 4)));
  EXPECT_FALSE(MustReadHeadAgain(cache, "C:\\b", At(7, 3)));
  EXPECT_TRUE(MustReadHeadAgain(cache, "C:\\b", At(5, 1)));
  EXPECT_FALSE(MustReadHeadAgain(cache, "C:\\a", At(6, 2)));
  // Look-up needs the exact path text, so "C:\\B" finds nothing and must be read.
  EXPECT_TRUE(MustReadHeadAgain(cache, "C:\\B", At(7, 3)));  // the exact text only
  // ForgetHead removes C:\a entirely here, as it has no digest and no read time: the save writes
  // no line for it.
  ForgetHead(cache, "C:\\a");
  RememberMatchedHead(cache, "C:\\0", At(9, 9));
  // Written in path order whatever the order read: "C:\\0", then "C:\\b", then "C:\\c".
  ASSERT_TRUE(SaveHeadCheckCache(fs, kCache, cache, false));
  EXPECT_EQ(fs.files[kCache], "Quellant HeadCheck 3\r\n9 9 9 0 0 0 H - C:\\0\r\n7 3 3 0 0 0 H - C:\\b\r\n8 4 4 0 0 0 H - C:\\c\r\n");
}

}  // namespace

namespace {

// The digest of a file's whole content: recorded when first met, compared
// once its version moved, and kept through a head that differs.
TEST(ContentCheckTest, ADigestIsRecordedFirstThenComparedAtEveryNewVersion) {
  HeadCheckCache cache;
  const std::string path = "C:\\a.exe";
  const FileVersion v1{10, 1, 2, 3};
  const FileVersion v2{10, 1, 5, 3};  // last-write time put back; the change time moved
  EXPECT_FALSE(ContentTrusted(cache, path, v1));
  // With no digest yet the first one is recorded and trusts v1, without any head compare.
  EXPECT_EQ(CompareContent(cache, path, v1, Sha256Of("one")), ContentCompare::Recorded);
  EXPECT_TRUE(ContentTrusted(cache, path, v1));
  EXPECT_FALSE(RememberedHead(cache, path)->headMatched) << "the head was not compared";
  // Listed at another version: to be read again, the old digest kept.
  NoteVersion(cache, path, v2);
  // NoteVersion at v2 moved the content to ToCheck, keeping the v1 digest to compare with.
  EXPECT_FALSE(ContentTrusted(cache, path, v2));
  EXPECT_EQ(RememberedHead(cache, path)->content, HeadCheckCache::Content::ToCheck);
  // A different digest leaves the state at ToCheck, so the same finding comes back at the next
  // compare.
  EXPECT_EQ(CompareContent(cache, path, v2, Sha256Of("two")), ContentCompare::Differs);
  // Still to check against the old digest: the finding comes back.
  EXPECT_FALSE(ContentTrusted(cache, path, v2));
  EXPECT_EQ(CompareContent(cache, path, v2, Sha256Of("two")), ContentCompare::Differs);
  // The old digest again clears the finding and trusts the content at v2.
  EXPECT_EQ(CompareContent(cache, path, v2, Sha256Of("one")), ContentCompare::Same) << "put back as it was";
  EXPECT_TRUE(ContentTrusted(cache, path, v2));
  // Accepted as it is now.
  const FileVersion v3{10, 9, 9, 3};
  // RecordContent replaces the digest without a compare, accepting the file as it is.
  RecordContent(cache, path, v3, Sha256Of("three"));
  EXPECT_TRUE(ContentTrusted(cache, path, v3));
  EXPECT_EQ(RememberedHead(cache, path)->digest, Sha256Of("three"));
  // ForgetFile drops the entry with its digest, unlike ForgetHead.
  ForgetFile(cache, path);
  EXPECT_EQ(RememberedHead(cache, path), nullptr);
}

TEST(ContentCheckTest, AHeadMatchAtANewVersionLeavesTheDigestToCheck) {
  HeadCheckCache cache;
  const std::string path = "C:\\a.exe";
  const FileVersion v1{10, 1, 2, 3};
  const FileVersion v2{10, 1, 2, 4};  // another file put in its place
  RememberMatchedHead(cache, path, v1);
  ASSERT_EQ(CompareContent(cache, path, v1, Sha256Of("one")), ContentCompare::Recorded);
  EXPECT_TRUE(RememberedHead(cache, path)->headMatched);
  // Another file id makes v2 a new version: the head match is taken, but the v1 digest is still to
  // check.
  RememberMatchedHead(cache, path, v2);
  EXPECT_FALSE(ContentTrusted(cache, path, v2));
  EXPECT_EQ(RememberedHead(cache, path)->digest, Sha256Of("one"));
  // A head that differs forgets the head only: with the head put back
  // later, the body is still compared with the old digest.
  ForgetHead(cache, path);
  // ForgetHead keeps the entry so its digest stays.
  ASSERT_NE(RememberedHead(cache, path), nullptr);
  EXPECT_FALSE(RememberedHead(cache, path)->headMatched);
  EXPECT_TRUE(MustReadHeadAgain(cache, path, v2));
  RememberMatchedHead(cache, path, v2);
  // The new body's digest differs from v1's, so the change is found though the head matched again.
  EXPECT_EQ(CompareContent(cache, path, v2, Sha256Of("changed body")), ContentCompare::Differs);
}

TEST(ContentCheckTest, DigestsAreSavedAndLoadedWithTheirState) {
  MemoryDataFiles fs;
  HeadCheckCache cache;
  // Three states: head only, a current digest, and a digest to check after its version moved.
  RememberMatchedHead(cache, "C:\\head only.exe", {1, 2, 3, 4});
  CompareContent(cache, "C:\\current.exe", {5, 6, 7, 8}, Sha256Of("abc"));
  RememberMatchedHead(cache, "C:\\to check.exe", {9, 10, 11, 12});
  CompareContent(cache, "C:\\to check.exe", {9, 10, 11, 12}, Sha256Of(""));
  NoteVersion(cache, "C:\\to check.exe", {9, 10, 13, 12});
  ASSERT_TRUE(SaveHeadCheckCache(fs, kCache, cache, true));
  // Lines sorted by path; "H" appears only for a head matched at the saved version, so NoteVersion
  // left to check.exe with "-" though its head had matched earlier.
  EXPECT_EQ(fs.files.at(kCache),
            CacheText("5 6 7 8 0 0 - =ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad C:\\current.exe\r\n"
                      "1 2 3 4 0 0 H - C:\\head only.exe\r\n"
                      "9 10 13 12 0 0 - ?e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 C:\\to check.exe\r\n"));
  HeadCheckCache loaded = LoadHeadCheckCache(fs, kCache);
  EXPECT_FALSE(loaded.changed);
  EXPECT_TRUE(ContentTrusted(loaded, "C:\\current.exe", {5, 6, 7, 8}));
  EXPECT_FALSE(ContentTrusted(loaded, "C:\\to check.exe", {9, 10, 13, 12}));
  // The loaded "?" digest is still compared, so another digest gives Differs.
  EXPECT_EQ(CompareContent(loaded, "C:\\to check.exe", {9, 10, 13, 12}, Sha256Of("x")), ContentCompare::Differs);
  EXPECT_FALSE(MustReadHeadAgain(loaded, "C:\\head only.exe", {1, 2, 3, 4}));
}

TEST(ContentCheckTest, TheDigestOfAFileIsReadInBlocksAskingStopBeforeEach) {
  MemoryDataFiles fs;
  // Two full blocks and 5 bytes, so the file is read in three blocks.
  std::string bytes(2 * kContentBlockSize + 5, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
  fs.files["C:\\big"] = bytes;
  int asked = 0;
  // Stop answers true only past 99 asks, so this read never stops.
  ContentRead read = fs.ReadContentDigest("C:\\big", [&] { return ++asked > 99; });
  ASSERT_EQ(read.status, ContentRead::Status::Read);
  EXPECT_EQ(read.digest, Sha256Of(bytes));
  EXPECT_EQ(read.bytesRead, bytes.size());
  EXPECT_EQ(asked, 4) << "three blocks and the end";
  asked = 0;
  // Stop answers true at its second ask, before the second block: one block read, status Stopped.
  read = fs.ReadContentDigest("C:\\big", [&] { return ++asked == 2; });
  EXPECT_EQ(read.status, ContentRead::Status::Stopped);
  EXPECT_EQ(read.bytesRead, kContentBlockSize);
  // A missing file and a failing read both give Failed.
  EXPECT_EQ(fs.ReadContentDigest("C:\\missing", {}).status, ContentRead::Status::Failed);
  fs.failRead = true;
  EXPECT_EQ(fs.ReadContentDigest("C:\\big", {}).status, ContentRead::Status::Failed);
}

}  // namespace
