// The registry section of FileBase.dts and the watched keys of RegBase.rgk.
#include <gtest/gtest.h>

#include "files/memory_data_files.h"
#include "store/registry_database.h"
#include "store/watched_keys.h"

namespace {

// The database's path in the in-memory files. The tests also check that no file named kDb + "_" is
// left behind after any add or delete, whether it succeeds or fails.
const std::string kDb = "C:\\Q\\FileBase.dts";
// A minimal files section with one entry, appended after the registry section in most cases. Add
// needs a "[FilesData]" line after the registry entries; the case that leaves it out fails.
const std::string kFiles =
    "[FilesData]\r\nNumberOfFiles=1\r\nDirs=C:\\;\r\nExts=.exe;\r\nMade=x\r\n[C:\\a.exe]\r\nFileName=C:\\a.exe\r\n"
    "FileSize=1\r\nFileDate=d\r\nInfected=0\r\nBufferSize=128\r\nBuffer1=\r\nBuffer2=\r\n";

// Builds one entry as three CR LF lines in the fixed order HKey, Path, Value. For example,
// Triple(2, "Software\\Run", "Tool") gives "HKey=2\r\nPath=Software\\Run\r\nValue=Tool\r\n".
std::string Triple(int root, const std::string& path, const std::string& value) {
  return "HKey=" + std::to_string(root) + "\r\nPath=" + path + "\r\nValue=" + value + "\r\n";
}

// The count is written as given, not counted from the triples. This lets a case state more entries
// than it holds, e.g. Section(3, ...) with a single triple.
std::string Section(int count, const std::string& triples) {
  return "[Registry]\r\nNumberOfRegs=" + std::to_string(count) + "\r\n" + triples;
}

class RegistryDatabaseTest : public testing::Test {
 protected:
  // operator[] inserts an empty entry when kDb is absent, so call Db() only after the test has
  // stored the database.
  const std::string& Db() { return fs_.files[kDb]; }
  MemoryDataFiles fs_;
};

// Each add inserts the new triple just before "[FilesData]" and raises NumberOfRegs by one. The
// same triple added twice is listed twice, and an empty value is accepted.
TEST_F(RegistryDatabaseTest, AddPutsTheTripleAtTheEndOfTheSection) {
  fs_.files[kDb] = Section(0, "") + kFiles;
  ASSERT_TRUE(AddRegValueToDatabase(kDb, "Software\\Run", "Tool", 2, fs_));
  EXPECT_EQ(Db(), Section(1, Triple(2, "Software\\Run", "Tool")) + kFiles);
  ASSERT_TRUE(AddRegValueToDatabase(kDb, "Software\\Run", "Tool", 2, fs_));  // twice lists it twice
  ASSERT_TRUE(AddRegValueToDatabase(kDb, "Environment", "", 1, fs_));
  EXPECT_EQ(Db(), Section(3, Triple(2, "Software\\Run", "Tool") + Triple(2, "Software\\Run", "Tool") +
                                 Triple(1, "Environment", "")) +
                      kFiles);
  EXPECT_FALSE(fs_.FileExists(kDb + "_"));
}

// Each malformed database makes Add return false with the bytes unchanged. The "[Registry]" line
// is matched exactly, including its letter case, and the count must be a decimal number.
TEST_F(RegistryDatabaseTest, AddFailsAndChangesNothing) {
  const std::string cases[] = {
      kFiles,                                          // no registry section
      "[registry]\r\nNumberOfRegs=0\r\n" + kFiles,     // the section line is exact
      "[Registry]\r\nNumberOfRegs=x\r\n" + kFiles,     // count no number
      Section(1, Triple(2, "Software", "v")),          // no [FilesData]
      "",
  };
  for (const std::string& db : cases) {
    fs_.files[kDb] = db;
    EXPECT_FALSE(AddRegValueToDatabase(kDb, "K", "V", 1, fs_));
    EXPECT_EQ(Db(), db);
    EXPECT_FALSE(fs_.FileExists(kDb + "_"));
  }
  fs_.files[kDb] = Section(0, "") + kFiles;
  // A CR or LF inside the path or the value would split an entry across lines, so Add refuses
  // both.
  EXPECT_FALSE(AddRegValueToDatabase(kDb, "K", "line\rbreak", 1, fs_));
  EXPECT_FALSE(AddRegValueToDatabase(kDb, "K\nX", "V", 1, fs_));
  // With the replace step failing, Add reports false and the stored bytes stay as they were before
  // the call.
  fs_.failReplace = true;
  EXPECT_FALSE(AddRegValueToDatabase(kDb, "K", "V", 1, fs_));
  EXPECT_EQ(Db(), Section(0, "") + kFiles);
  fs_.files.clear();
  EXPECT_FALSE(AddRegValueToDatabase(kDb, "K", "V", 1, fs_));
}

// The first entry whose root key is equal and whose path and value match ignoring case is removed,
// and the count drops by one. For example, deleting (2, "SOFTWARE\\run", "tOOL") skips the root-1
// entry, removes the first root-2 entry, and turns count 3 into 2.
TEST_F(RegistryDatabaseTest, DeleteRemovesTheFirstMatchIgnoringCaseButNotIndex) {
  const std::string triples = Triple(1, "Software\\Run", "Tool") + Triple(2, "Software\\Run", "Tool") +
                              Triple(2, "Software\\Run", "Tool");
  fs_.files[kDb] = Section(3, triples) + kFiles;
  ASSERT_TRUE(DeleteRegValueFromDatabase(kDb, "SOFTWARE\\run", "tOOL", 2, fs_));
  EXPECT_EQ(Db(), Section(2, Triple(1, "Software\\Run", "Tool") + Triple(2, "Software\\Run", "Tool")) + kFiles);
  ASSERT_TRUE(DeleteRegValueFromDatabase(kDb, "Software\\Run", "Tool", 1, fs_));
  EXPECT_EQ(Db(), Section(1, Triple(2, "Software\\Run", "Tool")) + kFiles);
  const std::string before = Db();
  // A root key or value that matches no entry gives false and leaves the database unchanged.
  EXPECT_FALSE(DeleteRegValueFromDatabase(kDb, "Software\\Run", "Tool", 3, fs_));
  EXPECT_FALSE(DeleteRegValueFromDatabase(kDb, "Software\\Run", "Other", 2, fs_));
  EXPECT_EQ(Db(), before);
  EXPECT_FALSE(fs_.FileExists(kDb + "_"));
}

// Delete reads every counted entry. Here a non-numeric HKey, an empty count, or a count of 3 over
// one triple (which puts "[FilesData]" where an HKey line is expected) each make it fail without
// writing.
TEST_F(RegistryDatabaseTest, DeleteFailsOnMalformedSections) {
  const std::string cases[] = {
      kFiles,
      Section(1, "HKey=two\r\nPath=K\r\nValue=V\r\n") + kFiles,
      Section(3, Triple(1, "K", "X")) + kFiles,  // count beyond the triples reaches "[FilesData]"
      "[Registry]\r\nNumberOfRegs=\r\n" + kFiles,
  };
  for (const std::string& db : cases) {
    fs_.files[kDb] = db;
    EXPECT_FALSE(DeleteRegValueFromDatabase(kDb, "K", "V", 1, fs_));
    EXPECT_EQ(Db(), db);
    EXPECT_FALSE(fs_.FileExists(kDb + "_"));
  }
}

// The readers are used in order. The first ReadLine consumes "[Registry]", ReadRegistryCount takes
// the count line, and each ReadRegistryEntry takes one triple. "HKey=x" yields Malformed.
TEST_F(RegistryDatabaseTest, SectionReaders) {
  fs_.files[kDb] = Section(2, Triple(4, "System\\Key", "Val") + "HKey=x\r\nPath=\r\nValue=\r\n") + kFiles;
  DatabaseLineReader reader(fs_, kDb);
  std::string line;
  reader.ReadLine(line);
  int32_t count = 0;
  ASSERT_EQ(ReadRegistryCount(reader, count), ReadStatus::Ok);
  EXPECT_EQ(count, 2);
  TDatRegList value;
  ASSERT_EQ(ReadRegistryEntry(reader, value), ReadStatus::Ok);
  EXPECT_EQ(value.RootKey, 4);
  EXPECT_EQ(value.KeyPath, "System\\Key");
  EXPECT_EQ(value.ValueName, "Val");
  EXPECT_EQ(ReadRegistryEntry(reader, value), ReadStatus::Malformed);
  RegDatabaseList list;
  AddToRegDatabaseList(list, 2, "K", "V");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].KeyPath, "K");
}

// Only indexes 0 through 4 name a root key; anything outside that range gives an empty string.
TEST(RootKeyNameTest, IndexesZeroToFour) {
  EXPECT_EQ(RootKeyName(0), "HKEY_CLASSES_ROOT");
  EXPECT_EQ(RootKeyName(1), "HKEY_CURRENT_USER");
  EXPECT_EQ(RootKeyName(2), "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(RootKeyName(3), "HKEY_USERS");
  EXPECT_EQ(RootKeyName(4), "HKEY_CURRENT_CONFIG");
  EXPECT_EQ(RootKeyName(5), "");
  EXPECT_EQ(RootKeyName(-1), "");
}

// The text holds a count, then for each key a root number, a path and one line of extra text.
// Blank lines before a number are skipped, and text after the number is ignored, so "  1  ignored"
// gives root 1. An empty line counts as the second key's extra text. The third key lies beyond the
// count of 2 and is not loaded.
TEST(WatchedKeysTest, LoadsTheCountedKeys) {
  WatchedKeyList keys;
  ASSERT_EQ(ParseWatchedKeys(keys, "2\r\n2\r\nSoftware\\Run\r\nfree text\r\n\r\n  1  ignored\r\nEnvironment\r\n\r\n"
                                   "0\r\nExtra\r\nx\r\n"),
            WatchedKeysLoad::Loaded);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].RootKey, 2);
  EXPECT_EQ(keys[0].KeyPath, "Software\\Run");
  EXPECT_EQ(keys[0].ExtraText, "free text");
  EXPECT_EQ(keys[1].RootKey, 1);
  EXPECT_EQ(keys[1].KeyPath, "Environment");
  EXPECT_EQ(keys[1].ExtraText, "");
}

// The list is cleared before parsing. A bad count loads nothing; a bad root number ("x1") stops
// the load but keeps the keys already read.
TEST(WatchedKeysTest, MalformedNumbersStopTheLoadAndSaySo) {
  WatchedKeyList keys{TRegList{1, "old", ""}};
  EXPECT_EQ(ParseWatchedKeys(keys, "two\r\n1\r\nK\r\n\r\n"), WatchedKeysLoad::MalformedNumber);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(ParseWatchedKeys(keys, "3\r\n1\r\nA\r\n\r\nx1\r\nB\r\n\r\n"), WatchedKeysLoad::MalformedNumber);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].KeyPath, "A");
}

// Running out of text before the count is reached is not an error. A key cut short after its root
// number is not added.
TEST(WatchedKeysTest, FewerKeysThanCountedLoadsThoseThere) {
  WatchedKeyList keys;
  EXPECT_EQ(ParseWatchedKeys(keys, "5\r\n1\r\nA\r\nx\r\n3\r\n"), WatchedKeysLoad::Loaded);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(ParseWatchedKeys(keys, "2147483647\r\n"), WatchedKeysLoad::Loaded);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(ParseWatchedKeys(keys, ""), WatchedKeysLoad::Loaded);
  EXPECT_TRUE(keys.empty());
}

// Unlike ParseWatchedKeys, a file that cannot be opened leaves the existing list untouched; a file
// that opens replaces it.
TEST(WatchedKeysTest, UnreadableFileLeavesTheList) {
  MemoryDataFiles fs;
  WatchedKeyList keys{TRegList{1, "kept", ""}};
  EXPECT_EQ(LoadWatchedKeys(keys, "C:\\Q\\RegBase.rgk", fs), WatchedKeysLoad::NotOpened);
  EXPECT_EQ(keys.size(), 1u);
  fs.files["C:\\Q\\RegBase.rgk"] = "1\r\n4\r\nK\r\nT\r\n";
  EXPECT_EQ(LoadWatchedKeys(keys, "C:\\Q\\RegBase.rgk", fs), WatchedKeysLoad::Loaded);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].RootKey, 4);
}

}  // namespace
