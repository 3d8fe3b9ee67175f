// The data layer on real Windows files: one-step replaces, sharing, sizes
// of 2 GiB and more, attributes and the root key handles.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include "delete_list.h"
#include "file_database.h"
#include "file_head.h"
#include "file_size.h"
#include "root_key.h"
#include "test_env.h"

namespace {

const std::string kHead = "[FilesData]\r\nNumberOfFiles=1\r\nDirs=C:\\A\\;\r\nExts=.exe;\r\nMade=x\r\n";
const std::string kHeadOf2 = "[FilesData]\r\nNumberOfFiles=2\r\nDirs=C:\\A\\;\r\nExts=.exe;\r\nMade=x\r\n";
const std::string kEntry =
    "[C:\\A\\x.exe]\r\nFileName=C:\\A\\x.exe\r\nFileSize=5\r\nFileDate=d\r\nInfected=0\r\nBufferSize=128\r\n"
    "Buffer1=\r\nBuffer2=\r\n";

class WinDataFilesTest : public testing::Test {
 protected:
  std::string Db() { return folder_ / "FileBase.dts"; }
  TempFolder folder_{"data"};
};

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

TEST_F(WinDataFilesTest, SizesAreNeverCutTo32Bits) {
  const std::string empty = folder_ / "empty.txt";
  const std::string big = folder_ / "big.bin";
  ASSERT_TRUE(WriteFileBytes(empty, ""));
  {
    // A sparse file of 4 GiB + 5 bytes: its low 32 bits alone would say 5.
    UniqueFileHandle file(CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD unused = 0;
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
  DeleteFileA(big.c_str());
}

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
