// FileBase.dts file section: appends, removals and the count, compared as
// whole files after each operation.
#include "store/file_database.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "store/database_rewrite.h"
#include "files/memory_data_files.h"

namespace {

// The name a rewrite writes to before it replaces the database. The tests expect it to be gone
// after both success and failure.
const std::string kDb = "C:\\Q\\FileBase.dts";
const std::string kTemp = kDb + "_";
const std::string kRegistry =
    "[Registry]\r\nNumberOfRegs=1\r\nHKey=2\r\nPath=Software\\Run\r\nValue=Tool\r\n";

// The count is plain text, so tests can give it a value that does not match the entries that
// follow.
std::string Head(int count, const std::string& folders = "C:\\A\\;") {
  return "[FilesData]\r\nNumberOfFiles=" + std::to_string(count) + "\r\nDirs=" + folders +
         "\r\nExts=.exe;.dll;\r\nMade=by scanner\r\n";
}

// A non-empty header makes the "[...]" line differ from FileName.
std::string Entry(const std::string& path, const std::string& size = "100", const std::string& header = "") {
  return "[" + (header.empty() ? path : header) + "]\r\nFileName=" + path + "\r\nFileSize=" + size +
         "\r\nFileDate=1.2.2024\r\nInfected=0\r\nBufferSize=128\r\nBuffer1=AB\r\nBuffer2=CD\r\n";
}

// The bytes an add writes, given the date, buffers and empty Buffer2 that Add passes.
std::string NewEntry(const std::string& path, const std::string& size) {
  return "[" + path + "]\r\nFileName=" + path + "\r\nFileSize=" + size +
         "\r\nFileDate=5.6.2024\r\nInfected=0\r\nBufferSize=128\r\nBuffer1=0A\r\nBuffer2=\r\n";
}

class FileDatabaseTest : public testing::Test {
 protected:
  // The default size of 300 is why NewEntry is given "300" below.
  bool Add(const std::string& path, int64_t size = 300) {
    return AddFileToDatabase(kDb, path, "5.6.2024", size, 128, "0A", "", fs_);
  }
  // This uses the map's operator[], which inserts an empty file if none exists. Tests that expect
  // no file therefore look at fs_.files directly.
  const std::string& Db() { return fs_.files[kDb]; }
  MemoryDataFiles fs_;
};

TEST_F(FileDatabaseTest, AddAppendsTheEntryAndRaisesOnlyTheCount) {
  // Runs with and without a registry section before the file section. Only the count line changes,
  // and the entry is appended at the end.
  for (const std::string& registry : {std::string(), kRegistry}) {
    fs_.files[kDb] = registry + Head(1) + Entry("C:\\A\\x.exe");
    ASSERT_TRUE(Add("C:\\A\\new.exe"));
    EXPECT_EQ(Db(), registry + Head(2) + Entry("C:\\A\\x.exe") + NewEntry("C:\\A\\new.exe", "300"));
    EXPECT_FALSE(fs_.FileExists(kTemp));
    EXPECT_GE(fs_.flushes, 1);
  }
}

// A key matches in any letter case and keeps its spelling. A value that is not a number reads as
// 0, so the count becomes 1. In "NumberOfFiles = 3 " the text before '=' stays as written, and the
// value is rewritten as 4 without its spaces.
TEST_F(FileDatabaseTest, CountFollowsIniRules) {
  const struct {
    std::string countLine, expected;
  } cases[] = {
      {"NumberOfFiles=9", "NumberOfFiles=10"},
      {"numberoffiles=4", "numberoffiles=5"},  // key names ignore case
      {"NumberOfFiles=abc", "NumberOfFiles=1"},  // no number reads as 0
      {"NumberOfFiles=", "NumberOfFiles=1"},
      {"NumberOfFiles = 3 ", "NumberOfFiles =4"},
  };
  for (const auto& c : cases) {
    fs_.files[kDb] = "[FilesData]\r\n" + c.countLine + "\r\nDirs=\r\nExts=\r\nMade=\r\n";
    ASSERT_TRUE(Add("C:\\n.exe")) << c.countLine;
    EXPECT_EQ(Db(), "[FilesData]\r\n" + c.expected + "\r\nDirs=\r\nExts=\r\nMade=\r\n" + NewEntry("C:\\n.exe", "300"));
  }
}

TEST_F(FileDatabaseTest, AddKeepsEveryOtherByteEvenOddLineEnds) {
  // A lone LF and a lone CR in the head lines stay byte for byte after an add.
  const std::string body = "Dirs=C:\\\nX;\r\nExts=.exe;\rMade=x\r\n" + Entry("C:\\a.exe");
  fs_.files[kDb] = "[FilesData]\r\nNumberOfFiles=1\r\n" + body;
  ASSERT_TRUE(Add("C:\\b.exe"));
  EXPECT_EQ(Db(), "[FilesData]\r\nNumberOfFiles=2\r\n" + body + NewEntry("C:\\b.exe", "300"));
}

TEST_F(FileDatabaseTest, AddEndsAnUnfinishedLastLineFirst) {
  const std::string complete = Head(1) + Entry("C:\\a.exe");
  const std::string unfinished = complete.substr(0, complete.size() - 2);  // "Buffer2=CD"
  const struct {
    std::string tail, fixed;
  } cases[] = {{"", "\r\n"}, {"\r", "\n"}, {"\n", "\r\n"}};
  for (const auto& c : cases) {
    fs_.files[kDb] = unfinished + c.tail;
    ASSERT_TRUE(Add("C:\\b.exe"));
    EXPECT_EQ(Db(), Head(2) + Entry("C:\\a.exe").substr(0, Entry("C:\\a.exe").size() - 2) + c.tail + c.fixed +
                        NewEntry("C:\\b.exe", "300"));
  }
}

TEST_F(FileDatabaseTest, AddRefusesWhatItCannotWriteSoundly) {
  const std::string db = Head(0);
  fs_.files[kDb] = db;
  // A CR in the path or an LF in the date would break the entry's lines, so the add is refused.
  EXPECT_FALSE(Add("C:\\a\rb.exe"));
  EXPECT_FALSE(AddFileToDatabase(kDb, "C:\\a.exe", "1\n2", 1, 128, "", "", fs_));
  // A count of 2147483647 cannot be raised, so the add fails and the file keeps its bytes.
  fs_.files[kDb] = "[FilesData]\r\nNumberOfFiles=2147483647\r\nDirs=\r\n";
  EXPECT_FALSE(Add("C:\\a.exe"));
  EXPECT_EQ(Db(), "[FilesData]\r\nNumberOfFiles=2147483647\r\nDirs=\r\n");
  // Without the count key an add cannot keep the count right.
  for (const std::string& noCount : {std::string("[FilesData]\r\nDirs=\r\n"), std::string("[Other]\r\nNumberOfFiles=1\r\n"),
                                     std::string()}) {
    fs_.files[kDb] = noCount;
    EXPECT_FALSE(Add("C:\\a.exe"));
    EXPECT_EQ(Db(), noCount);
  }
  // With no database at all, the add fails and creates none.
  fs_.files.clear();
  EXPECT_FALSE(Add("C:\\a.exe"));
  EXPECT_TRUE(fs_.files.empty());
  EXPECT_FALSE(fs_.FileExists(kTemp));
}

TEST_F(FileDatabaseTest, SizesOf2GiBAndMoreAreWrittenAsNoSize) {
  fs_.files[kDb] = Head(0);
  // 3 GiB (3221225472) and -1 are written as -1, while 2147483647, the largest value kept, is
  // written as it is.
  ASSERT_TRUE(Add("C:\\big.iso", 3LL * 1024 * 1024 * 1024));
  ASSERT_TRUE(Add("C:\\max.bin", 2147483647LL));
  ASSERT_TRUE(Add("C:\\neg.bin", -1));
  EXPECT_EQ(Db(), Head(3) + NewEntry("C:\\big.iso", "-1") + NewEntry("C:\\max.bin", "2147483647") +
                      NewEntry("C:\\neg.bin", "-1"));
}

TEST_F(FileDatabaseTest, FailedAddLeavesTheExactPreviousBytes) {
  // The database ends partway through an entry, so the add must also end that line.
  const std::string original = kRegistry + Head(1) + Entry("C:\\a.exe").substr(0, 40);
  const size_t full = original.size() + 200;
  // Write budgets go in steps of 7 bytes up to 200 past the file's size. Any add that fails must
  // leave the exact original bytes and no temporary file.
  for (long long budget = 0; budget < static_cast<long long>(full); budget += 7) {
    fs_ = MemoryDataFiles();
    fs_.files[kDb] = original;
    fs_.writeBudget = budget;
    if (Add("C:\\b.exe")) continue;  // the budget was enough
    EXPECT_EQ(Db(), original) << budget;
    EXPECT_FALSE(fs_.FileExists(kTemp)) << budget;
  }
  const struct {
    // A pointer to member lets one loop set each failure flag on a fresh MemoryDataFiles.
    bool MemoryDataFiles::*flag;
  } flags[] = {{&MemoryDataFiles::failReplace}, {&MemoryDataFiles::failFlush}, {&MemoryDataFiles::failRead}};
  for (const auto& f : flags) {
    fs_ = MemoryDataFiles();
    fs_.files[kDb] = original;
    fs_.*(f.flag) = true;
    EXPECT_FALSE(Add("C:\\b.exe"));
    EXPECT_EQ(Db(), original);
    EXPECT_FALSE(fs_.FileExists(kTemp));
  }
  fs_ = MemoryDataFiles();
  fs_.files[kDb] = original;
  // The temporary file cannot be created, so the rewrite cannot start.
  fs_.failCreate.insert(kTemp);
  EXPECT_FALSE(Add("C:\\b.exe"));
  EXPECT_EQ(Db(), original);
}

TEST_F(FileDatabaseTest, BatchEqualsSingleAddsInOrder) {
  // The count says 9 and the last line is cut at 29 characters. The batch must end that line and
  // reach "NumberOfFiles=21" (9 + 12), just as twelve single adds do, but with one replace.
  const std::string start = kRegistry + Head(9) + Entry("C:\\a.exe").substr(0, 29);
  std::vector<NewDatabaseFile> batch;
  for (int i = 0; i < 12; ++i)
    batch.push_back({"C:\\n" + std::to_string(i) + ".exe", "d" + std::to_string(i), i * 1000LL, 128, "AA", "BB"});
  fs_.files[kDb] = start;
  for (const NewDatabaseFile& f : batch)
    ASSERT_TRUE(AddFileToDatabase(kDb, f.fileName, f.fileDate, f.fileSize, f.bufferSize, f.buffer1, f.buffer2, fs_));
  const std::string singles = Db();
  fs_ = MemoryDataFiles();
  fs_.files[kDb] = start;
  ASSERT_TRUE(AddFilesToDatabase(kDb, batch, fs_));
  EXPECT_EQ(Db(), singles);
  EXPECT_EQ(fs_.replaces, 1);
  EXPECT_NE(Db().find("NumberOfFiles=21\r\n"), std::string::npos);
  // An empty batch succeeds and leaves the bytes unchanged.
  EXPECT_TRUE(AddFilesToDatabase(kDb, {}, fs_));
  EXPECT_EQ(Db(), singles);
}

TEST_F(FileDatabaseTest, DeleteRemovesOnlyEntriesOfExactlyThatPath) {
  const struct {
    std::string name;
    std::string before, after;
  } cases[] = {
      {"C:\\A\\x.exe", Head(3) + Entry("C:\\A\\x.exe") + Entry("C:\\A\\x.exe.bak") + Entry("C:\\A\\y.exe"),
       Head(2) + Entry("C:\\A\\x.exe.bak") + Entry("C:\\A\\y.exe")},
      {"C:\\A\\x.exe", kRegistry + Head(2) + Entry("C:\\A\\y.exe") + Entry("C:\\A\\x.exe"),
       kRegistry + Head(1) + Entry("C:\\A\\y.exe")},
      // every entry of the path goes
      {"C:\\d.exe", Head(3) + Entry("C:\\d.exe") + Entry("C:\\e.exe") + Entry("C:\\d.exe"),
       Head(1) + Entry("C:\\e.exe")},
      // letter case counts
      {"c:\\a\\X.EXE", Head(1) + Entry("C:\\A\\x.exe"), Head(1) + Entry("C:\\A\\x.exe")},
      // an entry whose "[...]" line differs is still found by its FileName
      {"C:\\f.exe", Head(2) + Entry("C:\\f.exe", "1", "other") + Entry("C:\\g.exe"), Head(1) + Entry("C:\\g.exe")},
      // text that only occurs in the head lines removes nothing
      {"C:\\A\\", Head(1) + Entry("C:\\A\\x.exe"), Head(1) + Entry("C:\\A\\x.exe")},
      {"Made=by scanner", Head(1) + Entry("C:\\A\\x.exe"), Head(1) + Entry("C:\\A\\x.exe")},
      {"", Head(1) + Entry("C:\\A\\x.exe"), Head(1) + Entry("C:\\A\\x.exe")},
      {"C:\\n.exe", Head(0), Head(0)},
  };
  // The cases show a delete matches FileName exactly, letter case included. It removes every entry
  // of the path, ignores text in the head lines, and succeeds with nothing to remove.
  for (const auto& c : cases) {
    fs_.files[kDb] = c.before;
    EXPECT_TRUE(DeleteFileFromDatabase(kDb, c.name, fs_)) << c.name;
    EXPECT_EQ(Db(), c.after) << c.name;
    EXPECT_FALSE(fs_.FileExists(kTemp));
  }
}

// Many names in one rewrite give the bytes of one delete per name, also
// with the count losing a digit, an empty name, a name given twice, a name
// not in the database and line ends other than CR LF.
TEST_F(FileDatabaseTest, DeletingManyNamesAtOnceEqualsDeletingEachInTurn) {
  std::string before = kRegistry + Head(12);
  for (int i = 0; i < 12; ++i) before += Entry("C:\\f" + std::to_string(i) + ".exe");
  // Gives the first entry, f0, an LF line end before "Infected".
  before.replace(before.find("\r\nInfected"), 2, "\n");
  // The first case takes the count from 12 to 9, losing a digit. The second has an empty name, a
  // name given twice and an absent one. The third has no names.
  const std::vector<std::vector<std::string>> cases = {
      {"C:\\f3.exe", "C:\\f0.exe", "C:\\f11.exe"},
      {"C:\\f1.exe", "", "C:\\f1.exe", "C:\\none.exe"},
      {},
  };
  for (const std::vector<std::string>& names : cases) {
    SCOPED_TRACE(names.size());
    fs_.files[kDb] = before;
    for (const std::string& name : names) ASSERT_TRUE(DeleteFileFromDatabase(kDb, name, fs_));
    const std::string oneByOne = Db();
    fs_.files[kDb] = before;
    const int replacesBefore = fs_.replaces;
    ASSERT_TRUE(DeleteFilesFromDatabase(kDb, names, fs_));
    EXPECT_EQ(Db(), oneByOne);
    // One replace for each list, even the empty one.
    EXPECT_EQ(fs_.replaces - replacesBefore, 1);
    EXPECT_FALSE(fs_.FileExists(kTemp));
  }
}

TEST_F(FileDatabaseTest, DeleteAcrossAChangeInCountDigits) {
  std::string entries;
  for (int i = 0; i < 10; ++i) entries += Entry("C:\\f" + std::to_string(i) + ".exe");
  fs_.files[kDb] = kRegistry + Head(10) + entries;
  // The count goes from 10 to 9, so the head line gets a byte shorter.
  ASSERT_TRUE(DeleteFileFromDatabase(kDb, "C:\\f3.exe", fs_));
  std::string expected;
  for (int i = 0; i < 10; ++i)
    if (i != 3) expected += Entry("C:\\f" + std::to_string(i) + ".exe");
  EXPECT_EQ(Db(), kRegistry + Head(9) + expected);
  // "x" reads as 0, and removing one entry gives -1. The count is lowered by the entries removed,
  // not counted again.
  fs_.files[kDb] = "[FilesData]\r\nNumberOfFiles=x\r\nDirs=\r\nExts=\r\nMade=\r\n" + Entry("C:\\a.exe");
  ASSERT_TRUE(DeleteFileFromDatabase(kDb, "C:\\a.exe", fs_));
  EXPECT_EQ(Db(), "[FilesData]\r\nNumberOfFiles=-1\r\nDirs=\r\nExts=\r\nMade=\r\n");
}

// Several MiB, so kept entries go out in runs across many buffer refills;
// entries with other line ends in between are rewritten line by line.
TEST_F(FileDatabaseTest, DeleteInALargeDatabaseKeepsEveryOtherEntry) {
  const int entries = 12000;  // about 2 MiB
  std::string before = kRegistry + Head(entries);
  std::string after = kRegistry + Head(entries - 12);
  for (int i = 0; i < entries; ++i) {
    // Twelve entries (i = 0, 1000, …, 11000) share the removed path.
    const bool gone = i % 1000 == 0;
    const std::string entry = Entry(gone ? "C:\\big\\gone.exe" : "C:\\big\\f" + std::to_string(i), std::to_string(i));
    std::string stored = entry;
    // The expected bytes use the CR LF entry, because a delete writes these lines with CR LF.
    if (i % 777 == 5) stored.replace(stored.find("\r\nInfected"), 2, "\r");  // a lone CR ends a line too
    before += stored;
    if (!gone) after += entry;
  }
  fs_.files[kDb] = before;
  ASSERT_TRUE(DeleteFileFromDatabase(kDb, "C:\\big\\gone.exe", fs_));
  // Sizes are compared first, and == avoids printing megabytes when the contents differ.
  EXPECT_EQ(Db().size(), after.size());
  EXPECT_TRUE(Db() == after);
}

TEST_F(FileDatabaseTest, DeleteWritesEveryLineWithCrLf) {
  // The path is absent, yet the file is rewritten. The lone CRs become CR LF, the cut last line
  // gets CR LF, and the LF inside Dirs stays.
  fs_.files[kDb] = "[FilesData]\rNumberOfFiles=1\r\nDirs=a\nb\r\nExts=\r\nMade=\r" + Entry("C:\\a.exe").substr(0, 29);
  ASSERT_TRUE(DeleteFileFromDatabase(kDb, "C:\\zzz", fs_));
  EXPECT_EQ(Db(), "[FilesData]\r\nNumberOfFiles=1\r\nDirs=a\nb\r\nExts=\r\nMade=\r\n" +
                      Entry("C:\\a.exe").substr(0, 29) + "\r\n");
}

TEST_F(FileDatabaseTest, FailedDeleteKeepsTheDatabase) {
  const std::string original = kRegistry + Head(10) + Entry("C:\\a.exe") + Entry("C:\\b.exe");
  // No file section, no count key, and an empty file. Each delete is refused and the bytes stay.
  for (const std::string& broken : {std::string(kRegistry), std::string("[FilesData]\r\nDirs=\r\n") + Entry("C:\\a.exe"),
                                    std::string()}) {
    fs_.files[kDb] = broken;
    EXPECT_FALSE(DeleteFileFromDatabase(kDb, "C:\\a.exe", fs_));
    EXPECT_EQ(Db(), broken);
    EXPECT_FALSE(fs_.FileExists(kTemp));
  }
  // Write budgets go in steps of 11 bytes across the original size. Any delete that fails must
  // leave the original bytes and no temporary file.
  for (long long budget = 0; budget < static_cast<long long>(original.size()); budget += 11) {
    fs_ = MemoryDataFiles();
    fs_.files[kDb] = original;
    fs_.writeBudget = budget;
    if (DeleteFileFromDatabase(kDb, "C:\\a.exe", fs_)) continue;
    EXPECT_EQ(Db(), original);
    EXPECT_FALSE(fs_.FileExists(kTemp));
  }
  fs_ = MemoryDataFiles();
  fs_.files[kDb] = original;
  fs_.failReplace = true;
  EXPECT_FALSE(DeleteFileFromDatabase(kDb, "C:\\a.exe", fs_));
  EXPECT_EQ(Db(), original);
  EXPECT_FALSE(fs_.FileExists(kTemp));
  // With no database, the delete fails and creates none.
  fs_.files.clear();
  EXPECT_FALSE(DeleteFileFromDatabase(kDb, "C:\\a.exe", fs_));
  EXPECT_TRUE(fs_.files.empty());
}

// A database of several spans of the size a rewrite writes straight
// through, so a write fails inside such a span as well as in gathered
// ones. Whether the failure lasts (a full disk) or passes (the writes
// after it go on), the call says it failed and the database is the old
// one, byte for byte.
TEST_F(FileDatabaseTest, FailedRewriteOfALargeDatabaseKeepsIt) {
  std::string entries;
  int count = 0;
  // Grows past three direct-write spans plus 64 KiB. Every entry with count % 20000 == 7 is named
  // gone.exe, so each operation finds something to remove.
  for (; entries.size() < 3 * kRewriteDirectWrite + 65536; ++count)
    entries += Entry(count % 20000 == 7 ? "C:\\big\\gone.exe" : "C:\\big\\f" + std::to_string(count));
  const std::string original = kRegistry + Head(count) + entries;
  const NewDatabaseFile added{"C:\\big\\gone.exe", "5.6.2024", 300, 128, "0A", ""};
  const struct {
    const char* name;
    std::function<bool(MemoryDataFiles&)> run;
  } operations[] = {
      {"delete", [](MemoryDataFiles& fs) { return DeleteFileFromDatabase(kDb, "C:\\big\\gone.exe", fs); }},
      {"delete many",
       [](MemoryDataFiles& fs) { return DeleteFilesFromDatabase(kDb, {"C:\\big\\f8", "C:\\big\\gone.exe"}, fs); }},
      {"replace", [&](MemoryDataFiles& fs) { return ReplaceFileInDatabase(kDb, added, fs); }},
      {"add", [&](MemoryDataFiles& fs) { return AddFilesToDatabase(kDb, {added}, fs); }},
  };
  // Every one short of what each operation writes.
  const uint64_t offsets[] = {0,
                              100,
                              kRewriteDirectWrite / 2,
                              kRewriteDirectWrite - 1,
                              kRewriteDirectWrite,
                              kRewriteDirectWrite + 4097,
                              2 * kRewriteDirectWrite + 17,
                              3 * kRewriteDirectWrite};
  for (const auto& op : operations) {
    for (const uint64_t offset : offsets) {
      for (const bool once : {false, true}) {
        SCOPED_TRACE(std::string(op.name) + " failing at " + std::to_string(offset) + (once ? " once" : " for good"));
        fs_ = MemoryDataFiles();
        fs_.files[kDb] = original;
        fs_.writeBudget = static_cast<long long>(offset);
        // When the failure happens once, the writes after it succeed, yet the call must still
        // report failure.
        fs_.writeFailsOnce = once;
        EXPECT_FALSE(op.run(fs_));
        EXPECT_EQ(Db().size(), original.size());
        EXPECT_TRUE(Db() == original);
        EXPECT_FALSE(fs_.FileExists(kTemp));
      }
    }
  }
}

TEST_F(FileDatabaseTest, ReplaceIsOneRewriteWithTheBytesOfDeleteThenAdd) {
  std::string ten;
  for (int i = 0; i < 9; ++i) ten += Entry("C:\\f" + std::to_string(i) + ".exe");
  const struct {
    std::string name, before;
  } cases[] = {
      {"C:\\A\\x.exe", kRegistry + Head(3) + Entry("C:\\A\\x.exe") + Entry("C:\\A\\x.exe.bak") + Entry("C:\\A\\y.exe")},
      // two entries of the path go, the count loses a digit
      {"C:\\f3.exe", Head(10) + ten + Entry("C:\\f3.exe")},
      // not recorded (any more): the entry is added
      {"C:\\n.exe", Head(1) + Entry("C:\\A\\x.exe")},
      // an unfinished last line is ended first
      {"C:\\A\\x.exe", Head(2) + Entry("C:\\A\\x.exe") + Entry("C:\\b.exe").substr(0, 20)},
  };
  for (const auto& c : cases) {
    const NewDatabaseFile file{c.name, "5.6.2024", 300, 128, "0A", ""};
    fs_ = MemoryDataFiles();
    fs_.files[kDb] = c.before;
    ASSERT_TRUE(DeleteFileFromDatabase(kDb, c.name, fs_)) << c.name;
    ASSERT_TRUE(AddFilesToDatabase(kDb, {file}, fs_)) << c.name;
    const std::string twoSteps = Db();
    fs_ = MemoryDataFiles();
    fs_.files[kDb] = c.before;
    ASSERT_TRUE(ReplaceFileInDatabase(kDb, file, fs_)) << c.name;
    EXPECT_EQ(Db(), twoSteps) << c.name;
    // Delete then add takes two replaces, but the replace does it in one.
    EXPECT_EQ(fs_.replaces, 1) << c.name;
    EXPECT_FALSE(fs_.FileExists(kTemp));
  }
}

// Whatever fails, the old entry stays: never neither entry.
TEST_F(FileDatabaseTest, FailedReplaceKeepsTheOldEntry) {
  const std::string original = kRegistry + Head(2) + Entry("C:\\a.exe") + Entry("C:\\b.exe");
  const NewDatabaseFile file{"C:\\a.exe", "5.6.2024", 300, 128, "0A", ""};
  auto expectOriginal = [&](const std::string& what) {
    EXPECT_EQ(Db(), original) << what;
    EXPECT_FALSE(fs_.FileExists(kTemp)) << what;
  };
  // Write budgets go in steps of 5 bytes up to 200 past the size. A replace that fails must leave
  // both entries as they were.
  for (long long budget = 0; budget < static_cast<long long>(original.size()) + 200; budget += 5) {
    fs_ = MemoryDataFiles();
    fs_.files[kDb] = original;
    fs_.writeBudget = budget;
    if (ReplaceFileInDatabase(kDb, file, fs_)) continue;
    expectOriginal("budget " + std::to_string(budget));
  }
  const struct {
    const char* what;
    bool MemoryDataFiles::*flag;
  } flags[] = {{"replace", &MemoryDataFiles::failReplace},
               {"flush", &MemoryDataFiles::failFlush},
               {"read", &MemoryDataFiles::failRead}};
  for (const auto& f : flags) {
    fs_ = MemoryDataFiles();
    fs_.files[kDb] = original;
    fs_.*(f.flag) = true;
    EXPECT_FALSE(ReplaceFileInDatabase(kDb, file, fs_)) << f.what;
    expectOriginal(f.what);
  }
  fs_ = MemoryDataFiles();
  fs_.files[kDb] = original;
  NewDatabaseFile broken = file;
  broken.fileDate = "5.6.\r\n2024";  // cannot stay on its line
  EXPECT_FALSE(ReplaceFileInDatabase(kDb, broken, fs_));
  expectOriginal("line break");
  // This is set after the broken-date case, on the same fresh files, so only the create fails
  // here.
  fs_.failCreate.insert(kTemp);
  EXPECT_FALSE(ReplaceFileInDatabase(kDb, file, fs_));
  expectOriginal("create");
}

// What a replace cut short leaves, and what start-up makes of it.
TEST(SetAsideTest, OnlyAFileLeftAloneAsideIsPutBack) {
  const std::string path = "C:\\Q\\FileBase.dts";
  const std::string aside = "C:\\Q\\FileBase.dts~";
  const struct {
    const char* what;
    std::map<std::string, std::string> before;
    bool putBack;
    std::map<std::string, std::string> after;
  } cases[] = {
      {"only aside", {{aside, "whole"}}, true, {{path, "whole"}}},
      {"beside the file", {{path, "new"}, {aside, "old"}}, false, {{path, "new"}, {aside, "old"}}},
      {"neither", {}, false, {}},
      {"only the file", {{path, "new"}}, false, {{path, "new"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDataFiles files;
    files.files = c.before;
    // A file set aside is moved back only when it exists and nothing is at the path. The result
    // says whether it was moved.
    EXPECT_EQ(PutBackSetAside(files, path), c.putBack);
    EXPECT_EQ(files.files, c.after);
  }
  // A file put at the name meanwhile is not replaced.
  MemoryDataFiles files;
  files.files[aside] = "old";
  files.folders.insert(path);  // taken by something a file check does not see
  // PutBackSetAside refuses because the path is taken, and the file set aside stays where it is.
  EXPECT_FALSE(PutBackSetAside(files, path));
  EXPECT_EQ(files.files.count(aside), 1u);
}

TEST_F(FileDatabaseTest, ReadersTakeValuesFromTheirPositions) {
  fs_.files[kDb] = kRegistry + Head(3) + Entry("C:\\a.exe", "12") + Entry("C:\\b.exe", "n/a") + "[C:\\c.exe]\r\n";
  DatabaseLineReader reader(fs_, kDb);
  std::string line;
  // Skips the registry lines, so the reader stands at the head of the file section.
  while (reader.ReadLine(line) && line != "[FilesData]") {
  }
  FileSectionHead head;
  ASSERT_EQ(ReadFileSectionHead(reader, head), ReadStatus::Ok);
  EXPECT_EQ(head.numberOfFiles, 3);
  EXPECT_EQ(head.watchedFolders, "C:\\A\\;");
  EXPECT_EQ(head.watchedExtensions, ".exe;.dll;");
  FileEntryValues entry;
  // Values are taken from their line positions in the entry: name, size, date, buffer size, and
  // both buffers.
  ASSERT_EQ(ReadFileEntry(reader, entry), ReadStatus::Ok);
  EXPECT_EQ(entry.fileName, "C:\\a.exe");
  EXPECT_EQ(entry.fileSize, 12);
  EXPECT_EQ(entry.fileDate, "1.2.2024");
  EXPECT_EQ(entry.bufferSize, "128");
  EXPECT_EQ(entry.buffer1, "AB");
  EXPECT_EQ(entry.buffer2, "CD");
  ASSERT_EQ(ReadFileEntry(reader, entry), ReadStatus::Ok);
  // "n/a" is no number, so the size reads as -1.
  EXPECT_EQ(entry.fileSize, -1);
  ASSERT_EQ(ReadFileEntry(reader, entry), ReadStatus::Ok);  // cut short: the rest reads empty
  EXPECT_EQ(entry.fileName, "");
  EXPECT_EQ(entry.fileSize, -1);
  EXPECT_EQ(ReadFileEntry(reader, entry), ReadStatus::End);
}

TEST_F(FileDatabaseTest, CountThatIsNoNumberIsMalformed) {
  fs_.files[kDb] = "NumberOfFiles=many\r\n";
  DatabaseLineReader reader(fs_, kDb);
  FileSectionHead head;
  // While reading, a count that is no number is Malformed, whereas an add treats it as 0. An empty
  // file reads as End.
  EXPECT_EQ(ReadFileSectionHead(reader, head), ReadStatus::Malformed);
  fs_.files[kDb] = "";
  DatabaseLineReader empty(fs_, kDb);
  EXPECT_EQ(ReadFileSectionHead(empty, head), ReadStatus::End);
}

}  // namespace
