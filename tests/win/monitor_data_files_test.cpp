// The data layer on real Windows files: one-step replaces, sharing, sizes
// of 2 GiB and more, attributes and the root key handles.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <functional>

#include "files/data_files.h"
#include "store/delete_list.h"
#include "store/file_database.h"
#include "files/file_head.h"
#include "files/file_size.h"
#include "files/win/root_key.h"
#include "test_env.h"

namespace {

// The two heads differ only in NumberOfFiles, which adding and deleting keep in step with the
// entries.
const std::string kHead = "[FilesData]\r\nNumberOfFiles=1\r\nDirs=C:\\A\\;\r\nExts=.exe;\r\nMade=x\r\n";
const std::string kHeadOf2 = "[FilesData]\r\nNumberOfFiles=2\r\nDirs=C:\\A\\;\r\nExts=.exe;\r\nMade=x\r\n";
const std::string kEntry =
    "[C:\\A\\x.exe]\r\nFileName=C:\\A\\x.exe\r\nFileSize=5\r\nFileDate=d\r\nInfected=0\r\nBufferSize=128\r\n"
    "Buffer1=\r\nBuffer2=\r\n";

class WinDataFilesTest : public testing::Test {
 protected:
  // The database path inside the per-test folder.
  std::string Db() { return folder_ / "FileBase.dts"; }
  TempFolder folder_{"data"};
};

// Adding sets NumberOfFiles=2 and appends the new entry after x.exe; deleting restores the exact
// bytes and leaves no "_" file. A missing database is neither changed nor created.
TEST_F(WinDataFilesTest, AddAndDeleteReplaceTheDatabase) {
  ASSERT_TRUE(WriteFileBytes(Db(), kHead + kEntry));
  ASSERT_TRUE(AddFileToDatabase(Db(), "C:\\A\\y.exe", "d", 7, HeadSize, "", ""));
  EXPECT_EQ(ReadFileBytes(Db()), kHeadOf2 + kEntry +
                                     "[C:\\A\\y.exe]\r\nFileName=C:\\A\\y.exe\r\nFileSize=7\r\nFileDate=d\r\n"
                                     "Infected=0\r\nBufferSize=128\r\nBuffer1=\r\nBuffer2=\r\n");
  ASSERT_TRUE(DeleteFileFromDatabase(Db(), "C:\\A\\y.exe"));
  EXPECT_EQ(ReadFileBytes(Db()), kHead + kEntry);
  EXPECT_FALSE(FileExists(Db() + "_"));
  EXPECT_FALSE(AddFileToDatabase(folder_ / "none.dts", "C:\\A\\y.exe", "d", 7, HeadSize, "", ""));
  EXPECT_FALSE(FileExists(folder_ / "none.dts"));
}

// A reader that shares read and write but not delete blocks the replace, so both changes fail, and
// the original bytes survive with no "_" file left.
TEST_F(WinDataFilesTest, DatabaseHeldWithoutDeleteSharingStaysWhole) {
  ASSERT_TRUE(WriteFileBytes(Db(), kHead + kEntry));
  UniqueFileHandle held(CreateFileA(Db().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  EXPECT_FALSE(DeleteFileFromDatabase(Db(), "C:\\A\\x.exe"));
  EXPECT_FALSE(AddFileToDatabase(Db(), "C:\\A\\y.exe", "d", 7, HeadSize, "", ""));
  held.Reset();
  EXPECT_EQ(ReadFileBytes(Db()), kHead + kEntry);
  EXPECT_FALSE(FileExists(Db() + "_"));
}

// What another program does to the database between its stamp and the
// guarded replace decides whether the replace happens.
struct Meanwhile {
  const char* name;
  // Returns a handle to hold across the replace, or none.
  std::function<UniqueFileHandle(const std::string& db, const FileStamp& stamp)> act;
  // expected is the result of ReplaceIfUnchanged, and dbAfter is the database's bytes after it.
  GuardedReplace expected;
  std::string dbAfter;
};

// Each case writes "old", stamps it, prepares "new" in the "_" file, lets act interfere, and then
// asks for a replace that may happen only if the stamp still matches.
TEST_F(WinDataFilesTest, GuardedReplaceHappensOnlyOnTheVersionStamped) {
  const Meanwhile cases[] = {
      {"nothing", [](const std::string&, const FileStamp&) { return UniqueFileHandle(); }, GuardedReplace::Replaced,
       "new\r\n"},
      {"a write that grows it",
       [](const std::string& db, const FileStamp&) {
         // Appending one byte changes the size, so the stamp no longer matches.
         UniqueFileHandle writer(CreateFileA(db.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
         DWORD put = 0;
         EXPECT_TRUE(WriteFile(writer.Get(), "x", 1, &put, nullptr));
         return UniqueFileHandle();
       },
       GuardedReplace::Changed, "old\r\nx"},
      // The same bytes and times in another file put in its place.
      {"another file in its place",
       [](const std::string& db, const FileStamp& stamp) {
         const std::string other = db + ".scanner";
         EXPECT_TRUE(WriteFileBytes(other, "old\r\n"));
         UniqueFileHandle file(
             CreateFileA(other.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
         // The 64-bit stamp time is split into low and high DWORDs in FILETIME order, so only the
         // file's identity differs from the stamp.
         FILETIME time{static_cast<DWORD>(stamp.lastWrite), static_cast<DWORD>(stamp.lastWrite >> 32)};
         EXPECT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &time));
         file.Reset();
         EXPECT_TRUE(MoveFileExA(other.c_str(), db.c_str(), MOVEFILE_REPLACE_EXISTING));
         return UniqueFileHandle();
       },
       GuardedReplace::Changed, "old\r\n"},
      {"a writer that has it open",
       [](const std::string& db, const FileStamp&) {
         // An open writer handle, returned so it stays held across the replace, is enough to
         // refuse it, even with full sharing.
         const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
         return UniqueFileHandle(
             CreateFileA(db.c_str(), GENERIC_WRITE, shareAll, nullptr, OPEN_EXISTING, 0, nullptr));
       },
       GuardedReplace::Changed, "old\r\n"},
  };
  DataFiles& fs = SystemDataFiles();
  const std::string next = Db() + "_";
  for (const Meanwhile& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFileBytes(Db(), "old\r\n"));
    const std::optional<FileStamp> stamp = fs.Stamp(Db());
    ASSERT_TRUE(stamp);
    ASSERT_TRUE(WriteFileBytes(next, "new\r\n"));
    {
      // held lives until the block ends, so a handle from act stays open during ReplaceIfUnchanged
      // and is closed before the bytes are read.
      const UniqueFileHandle held = c.act(Db(), *stamp);
      EXPECT_EQ(fs.ReplaceIfUnchanged(next, Db(), *stamp), c.expected);
    }
    EXPECT_EQ(ReadFileBytes(Db()), c.dbAfter);
    EXPECT_EQ(FileExists(next), c.expected != GuardedReplace::Replaced) << "the source stays unless it replaced";
    EXPECT_FALSE(FileExists(Db() + "~")) << "nothing left aside";
    // Removes any leftover source so the next case starts clean.
    DeleteFileA(next.c_str());
  }
}

// A read-only (and hidden) database: each replace keeps those attributes on
// the new database and leaves nothing aside, so the next replace works too,
// also over a read-only copy an older replace left aside.
TEST_F(WinDataFilesTest, ReadOnlyDatabaseKeepsItsAttributesAndLeavesNothingAside) {
  const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  // The "~" name is where a set-aside copy would sit; every step checks that none remains.
  const std::string aside = Db() + "~";
  auto attributesOf = [](const std::string& path) {
    return GetFileAttributesA(path.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  };
  ASSERT_TRUE(WriteFileBytes(Db(), kHead + kEntry));
  ASSERT_TRUE(SetFileAttributesA(Db().c_str(), kept));
  // Two rounds of add then delete show the attributes carry over to each new database, so
  // read-only does not block the next replace.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(AddFileToDatabase(Db(), "C:\\A\\y.exe", "d", 7, HeadSize, "", ""));
    EXPECT_FALSE(FileExists(aside));
    EXPECT_EQ(attributesOf(Db()), kept);
    ASSERT_TRUE(DeleteFileFromDatabase(Db(), "C:\\A\\y.exe"));
    EXPECT_FALSE(FileExists(aside));
    EXPECT_EQ(attributesOf(Db()), kept);
  }
  EXPECT_EQ(ReadFileBytes(Db()), kHead + kEntry);
  // A read-only "~" copy left beforehand must not stop the next add: it is gone afterwards, and
  // the new entry is present.
  ASSERT_TRUE(WriteFileBytes(aside, "left by an older replace"));
  ASSERT_TRUE(SetFileAttributesA(aside.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(AddFileToDatabase(Db(), "C:\\A\\y.exe", "d", 7, HeadSize, "", ""));
  EXPECT_FALSE(FileExists(aside));
  EXPECT_EQ(attributesOf(Db()), kept);
  EXPECT_NE(ReadFileBytes(Db())->find("FileName=C:\\A\\y.exe\r\n"), std::string::npos);
  EXPECT_FALSE(FileExists(Db() + "_"));
}

// The stamp tells versions apart: a change of size or of identity (a file
// put in the place of another) changes it; reading does not.
TEST_F(WinDataFilesTest, StampFollowsSizeAndIdentity) {
  // The stamp holds the size and an index. Reading leaves it equal, moving another file of the
  // same size over the database changes the index, and a missing file gives no stamp.
  DataFiles& fs = SystemDataFiles();
  ASSERT_TRUE(WriteFileBytes(Db(), "abc"));
  const std::optional<FileStamp> first = fs.Stamp(Db());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size, 3u);
  ASSERT_TRUE(ReadFileBytes(Db()));
  EXPECT_EQ(fs.Stamp(Db()), first);
  const std::string other = folder_ / "other.dts";
  ASSERT_TRUE(WriteFileBytes(other, "abc"));
  ASSERT_TRUE(MoveFileExA(other.c_str(), Db().c_str(), MOVEFILE_REPLACE_EXISTING));
  const std::optional<FileStamp> second = fs.Stamp(Db());
  ASSERT_TRUE(second);
  EXPECT_NE(second->index, first->index);
  EXPECT_FALSE(fs.Stamp(folder_ / "missing.dts"));
}

// A reader that shares only read blocks the save: the old list keeps its bytes and no "_" is left.
// Once the handle closes, the save works and loads back one entry.
TEST_F(WinDataFilesTest, ListSaveKeepsThePreviousListWhenItCannotReplaceIt) {
  const std::string list = folder_ / "FileDeleteL.fil";
  ASSERT_TRUE(WriteFileBytes(list, "0\r\n"));
  DeleteList entries;
  AddToDeleteList(entries, "C:\\a.exe", "", 1);
  {
    UniqueFileHandle held(CreateFileA(list.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    EXPECT_FALSE(SaveDeleteList(entries, list));
  }
  EXPECT_EQ(ReadFileBytes(list), "0\r\n");
  EXPECT_FALSE(FileExists(list + "_"));
  ASSERT_TRUE(SaveDeleteList(entries, list));
  DeleteList loaded;
  ASSERT_TRUE(LoadDeleteList(loaded, list));
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].FileName, "C:\\a.exe");
}

// Another handle holds the file open for writing with read and write sharing, and ReadFileHead
// must still read it. Since every byte is 0xAB, HeadSize bytes come back as "AB" repeated, and the
// second buffer equals the first wherever it is taken from.
TEST_F(WinDataFilesTest, ReadFileHeadWhileAnotherProgramWritesTheFile) {
  const std::string path = folder_ / "busy.bin";
  ASSERT_TRUE(WriteFileBytes(path, std::string(256, '\xAB')));
  UniqueFileHandle writer(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(writer);
  FileHead head;
  ASSERT_TRUE(ReadFileHead(path, HeadSize, head));
  std::string hex;
  for (int i = 0; i < HeadSize; ++i) hex += "AB";
  EXPECT_EQ(head.HeadBuffer1, hex);
  EXPECT_EQ(head.HeadBuffer2, head.HeadBuffer1);
}

// GetSizeOfFile gives -1 for a missing file, 0 for an empty one and the full 64-bit size
// otherwise; FileSizeField turns this 4 GiB + 5 size into -1.
TEST_F(WinDataFilesTest, SizesAreNeverCutTo32Bits) {
  const std::string empty = folder_ / "empty.txt";
  const std::string big = folder_ / "big.bin";
  ASSERT_TRUE(WriteFileBytes(empty, ""));
  {
    // A sparse file of 4 GiB + 5 bytes: its low 32 bits alone would say 5.
    UniqueFileHandle file(CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD unused = 0;
    // The sparse flag lets a 4 GiB file be made without writing its data.
    DeviceIoControl(file.Get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = 4LL * 1024 * 1024 * 1024 + 5;
    ASSERT_TRUE(SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file.Get()));
  }
  EXPECT_EQ(GetSizeOfFile(folder_ / "missing.txt"), -1);
  EXPECT_EQ(GetSizeOfFile(empty), 0);
  EXPECT_EQ(GetSizeOfFile(big), 4LL * 1024 * 1024 * 1024 + 5);
  EXPECT_EQ(FileSizeField(GetSizeOfFile(big)), -1);
  // Removes the large file at once rather than leaving it to the folder's cleanup.
  DeleteFileA(big.c_str());
}

// Each operation must take '?' and '*' literally. With abc.exe present, every wildcard path fails,
// and abc.exe keeps its bytes, including when it is the source of Replace.
TEST_F(WinDataFilesTest, PathsWithWildcardsReachNoOtherFile) {
  // How the ANSI listing spells a name outside the code page: each "?"
  // would match any one letter of another file's name.
  const std::string other = folder_ / "abc.exe";
  ASSERT_TRUE(WriteFileBytes(other, "12345"));
  DataFiles& fs = SystemDataFiles();
  for (const std::string& wild : {folder_ / "a?c.exe", folder_ / "???.exe", folder_ / "*.exe"}) {
    SCOPED_TRACE(wild);
    EXPECT_EQ(GetSizeOfFile(wild), -1);
    EXPECT_FALSE(fs.FileExists(wild));
    EXPECT_EQ(fs.OpenRead(wild), nullptr);
    EXPECT_FALSE(fs.SetNormalAttributes(wild));
    EXPECT_FALSE(fs.RemoveFile(wild));
    EXPECT_EQ(fs.Create(wild), nullptr);
    EXPECT_FALSE(fs.Replace(other, wild));
    EXPECT_EQ(ReadFileBytes(other), std::optional<std::string>("12345"));
  }
}

// Indexes 0 to 4 map to the five predefined root keys in this order; 5 and -1 give null.
TEST(RootKeyHandleTest, IndexesZeroToFour) {
  EXPECT_EQ(RootKeyHandle(0), HKEY_CLASSES_ROOT);
  EXPECT_EQ(RootKeyHandle(1), HKEY_CURRENT_USER);
  EXPECT_EQ(RootKeyHandle(2), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(RootKeyHandle(3), HKEY_USERS);
  EXPECT_EQ(RootKeyHandle(4), HKEY_CURRENT_CONFIG);
  EXPECT_EQ(RootKeyHandle(5), nullptr);
  EXPECT_EQ(RootKeyHandle(-1), nullptr);
}

}  // namespace
