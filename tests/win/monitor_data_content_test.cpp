// Whole-content digests through Windows' own SHA-256, and the versions
// (size, last-write time, change time, file id) that a folder listing, a
// per-file look-up and a content read give for the same file.
#include <gtest/gtest.h>
#include <windows.h>

#include "files/data_files.h"
#include "handles.h"
#include "files/sha256.h"
#include "test_env.h"

namespace {


// Reads the last-write time straight from the file's attributes, apart from DataFiles, so
// SetLastWrite can put it back later.
FILETIME LastWriteOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

// Opens with write-attributes access only and passes null for the creation and access times, so
// only the last-write time changes; returns false if the open or the set fails.
bool SetLastWrite(const std::string& path, const FILETIME& time) {
  UniqueFileHandle file(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  return file && SetFileTime(file.Get(), nullptr, nullptr, &time);
}

// Deterministic bytes that vary across block ends: for i = 600, 600 * 131 = 78600 and 600 >> 9 =
// 1, so 78600 ^ 1 = 78601, whose low byte is 9.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
  return bytes;
}

class WinContentTest : public testing::Test {
 protected:
  // files is the system DataFiles; folder_ is a TempFolder built anew for each test, since gtest
  // makes a fixture per test.
  DataFiles& files = SystemDataFiles();
  TempFolder folder_{"content"};

  // Finds name in a full listing of the folder; a failed listing or a missing entry fails the
  // test, and the missing entry returns a default FileVersion.
  FileVersion Listed(const std::string& name) {
    std::vector<FolderEntry> entries;
    EXPECT_EQ(files.ListFolder(folder_.Path(), entries), ListStatus::Listed);
    for (const FolderEntry& entry : entries)
      if (entry.name == name) return VersionOf(entry);
    ADD_FAILURE() << name << " not listed";
    return {};
  }
  // The same version taken from a single-entry look-up, so it can be compared with the listing's.
  FileVersion LookedUp(const std::string& name) {
    const std::optional<FolderEntry> entry = files.DirectoryEntry(folder_ / name);
    EXPECT_TRUE(entry.has_value()) << name;
    return entry ? VersionOf(*entry) : FileVersion{};
  }
};

TEST_F(WinContentTest, DigestsAreThoseOfTheKnownVectors) {
  const struct {
    std::string content;
    std::string digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // Across block ends: as the portable digest says.
      {Pattern(kContentBlockSize), DigestHex(Sha256Of(Pattern(kContentBlockSize)))},
      {Pattern(2 * kContentBlockSize + 1), DigestHex(Sha256Of(Pattern(2 * kContentBlockSize + 1)))},
  };
  // Each case rewrites one file, so the digest and bytesRead describe only its current content.
  // The empty stop function lets the read run to the end. The last two cases, one block and two
  // blocks plus a byte, check the block ends against Sha256Of.
  for (const auto& c : cases) {
    const std::string path = folder_ / "v.bin";
    ASSERT_TRUE(WriteFileBytes(path, c.content));
    const ContentRead read = files.ReadContentDigest(path, {});
    ASSERT_EQ(read.status, ContentRead::Status::Read) << c.content.size();
    EXPECT_EQ(DigestHex(read.digest), c.digest) << c.content.size();
    EXPECT_EQ(read.bytesRead, c.content.size());
  }
}

// 2 * block + 7 bytes take three blocks, and the callback is asked before each one. When it
// returns true on the second ask, the read stops with exactly one block read.
TEST_F(WinContentTest, StopIsAskedBeforeEachBlock) {
  const std::string path = folder_ / "big.bin";
  ASSERT_TRUE(WriteFileBytes(path, Pattern(2 * kContentBlockSize + 7)));
  int asked = 0;
  ContentRead read = files.ReadContentDigest(path, [&] { return ++asked > 99; });
  EXPECT_EQ(read.status, ContentRead::Status::Read);
  EXPECT_EQ(asked, 3) << "before each of the three blocks";
  asked = 0;
  read = files.ReadContentDigest(path, [&] { return ++asked == 2; });
  EXPECT_EQ(read.status, ContentRead::Status::Stopped);
  EXPECT_EQ(read.bytesRead, kContentBlockSize);
}

// Failed, not a digest, for a file held open elsewhere with no sharing, for a missing file, and
// for a path whose '?' must not stand in for "h" and reach held.bin.
TEST_F(WinContentTest, AFileThatCannotBeReadGivesNoDigest) {
  const std::string path = folder_ / "held.bin";
  ASSERT_TRUE(WriteFileBytes(path, "abc"));
  UniqueFileHandle held(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  EXPECT_EQ(files.ReadContentDigest(path, {}).status, ContentRead::Status::Failed);
  EXPECT_EQ(files.ReadContentDigest(folder_ / "missing.bin", {}).status, ContentRead::Status::Failed);
  EXPECT_EQ(files.ReadContentDigest(folder_.Path() + "?eld.bin", {}).status, ContentRead::Status::Failed);
}

// A fresh file has a nonzero change time and file id, and the look-up compares equal to the
// listing.
TEST_F(WinContentTest, ListingAndLookUpGiveOneVersion) {
  const std::string path = folder_ / "a.dll";
  ASSERT_TRUE(WriteFileBytes(path, Pattern(5000)));
  const FileVersion listed = Listed("a.dll");
  EXPECT_EQ(listed.size, 5000);
  EXPECT_NE(listed.changeTime, 0u);
  EXPECT_NE(listed.fileId, 0u);
  EXPECT_EQ(LookedUp("a.dll"), listed);
}

// One byte changes while the size is kept and the last-write time is put back, so only the change
// time tells the versions apart. WaitForTheClockToPass is called first so a new change time can
// differ.
TEST_F(WinContentTest, ALastWriteTimePutBackStillMovesTheChangeTime) {
  const std::string path = folder_ / "a.dll";
  ASSERT_TRUE(WriteFileBytes(path, Pattern(5000)));
  const FileVersion before = Listed("a.dll");
  const FILETIME lastWrite = LastWriteOf(path);
  ASSERT_TRUE(WaitForTheClockToPass(path));
  std::string patched = Pattern(5000);
  patched[3000] ^= 1;
  ASSERT_TRUE(WriteFileBytes(path, patched));
  ASSERT_TRUE(SetLastWrite(path, lastWrite));
  const FileVersion after = Listed("a.dll");
  EXPECT_EQ(after.size, before.size);
  EXPECT_EQ(after.lastWrite, before.lastWrite);
  EXPECT_NE(after.changeTime, before.changeTime);
  EXPECT_EQ(LookedUp("a.dll"), after);
}

// Replacing a.dll with other.dll keeps the name and size, but the file behind the name is another
// one with another id.
TEST_F(WinContentTest, AFilePutInThePlaceOfAnotherHasAnotherId) {
  const std::string path = folder_ / "a.dll";
  ASSERT_TRUE(WriteFileBytes(path, Pattern(5000)));
  ASSERT_TRUE(WriteFileBytes(folder_ / "other.dll", Pattern(5000)));
  const FileVersion before = Listed("a.dll");
  ASSERT_TRUE(MoveFileExA((folder_ / "other.dll").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  const FileVersion after = Listed("a.dll");
  EXPECT_NE(after.fileId, before.fileId);
  EXPECT_EQ(LookedUp("a.dll"), after);
}

TEST_F(WinContentTest, BackgroundReadingIsTurnedOnAndOffAgain) {
  HANDLE thread = GetCurrentThread();
  // Starts above normal so the final check shows that the original priority is restored, not just
  // reset to normal; switching on or off twice must succeed each time.
  ASSERT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_TRUE(files.SetBackgroundReading(true));
  EXPECT_TRUE(files.SetBackgroundReading(true)) << "already on";
  // Background mode, or where that is refused the lowest CPU priority: the
  // thread runs below normal either way.
  EXPECT_LT(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(files.SetBackgroundReading(false));
  EXPECT_TRUE(files.SetBackgroundReading(false));
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_ABOVE_NORMAL);
  // Leaves the thread at normal priority for later tests.
  SetThreadPriority(thread, THREAD_PRIORITY_NORMAL);
}

}  // namespace
