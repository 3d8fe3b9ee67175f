// Rewrites of FileBase.dts while another program (the scanner) writes it
// between the rewrite's read and its replace: the other program's change is
// never undone.
#include <gtest/gtest.h>

#include <functional>

#include "store/database_rewrite.h"
#include "store/file_database.h"
#include "files/memory_data_files.h"
#include "store/registry_database.h"

namespace {

const std::string kDb = "C:\\Q\\FileBase.dts";

std::string Entry(const std::string& path) {
  return "[" + path + "]\r\nFileName=" + path +
         "\r\nFileSize=100\r\nFileDate=1.2.2024\r\nInfected=0\r\nBufferSize=128\r\nBuffer1=AB\r\nBuffer2=CD\r\n";
}

std::string Database(const std::vector<std::string>& values, const std::vector<std::string>& files) {
  std::string text = "[Registry]\r\nNumberOfRegs=" + std::to_string(values.size()) + "\r\n";
  for (const std::string& v : values) text += "HKey=2\r\nPath=Software\\Run\r\nValue=" + v + "\r\n";
  text += "[FilesData]\r\nNumberOfFiles=" + std::to_string(files.size()) +
          "\r\nDirs=C:\\A\\;\r\nExts=.exe;\r\nMade=x\r\n";
  for (const std::string& f : files) text += Entry(f);
  return text;
}

const std::string kBefore = Database({"Tool"}, {"C:\\A\\a.exe", "C:\\A\\b.exe"});
// What the scanner writes meanwhile: a value and a file of its own.
const std::string kScannersVersion = Database({"Tool", "Scanned"}, {"C:\\A\\a.exe", "C:\\A\\b.exe", "C:\\A\\s.exe"});

// Where two large databases part, with what each holds there.
std::string FirstDifference(const std::string& got, const std::string& expected) {
  size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  const size_t from = at < 40 ? 0 : at - 40;
  return "from byte " + std::to_string(at) + ": got \"" + got.substr(from, 80) + "\", expected \"" +
         expected.substr(from, 80) + "\"";
}

struct Operation {
  const char* name;
  std::function<bool(MemoryDataFiles&)> run;
};

const Operation kOperations[] = {
    {"delete file", [](MemoryDataFiles& fs) { return DeleteFileFromDatabase(kDb, "C:\\A\\a.exe", fs); }},
    {"replace file",
     [](MemoryDataFiles& fs) {
       return ReplaceFileInDatabase(kDb, {"C:\\A\\a.exe", "5.6.2024", 300, 128, "", ""}, fs);
     }},
    {"add files",
     [](MemoryDataFiles& fs) { return AddFilesToDatabase(kDb, {{"C:\\A\\n.exe", "5.6.2024", 1, 128, "", ""}}, fs); }},
    {"add value", [](MemoryDataFiles& fs) { return AddRegValueToDatabase(kDb, "Software\\Run", "New", 2, fs); }},
    {"delete value",
     [](MemoryDataFiles& fs) { return DeleteRegValueFromDatabase(kDb, "Software\\Run", "Tool", 2, fs); }},
};

// The operation done on content with nobody in between.
std::string Applied(const Operation& op, const std::string& content) {
  MemoryDataFiles fs;
  fs.files[kDb] = content;
  EXPECT_TRUE(op.run(fs)) << op.name;
  return fs.files[kDb];
}

// A writer between the read and the replace: the edit is done again on
// what it wrote, so both changes are in the database.
TEST(ConcurrentWriterTest, EditIsRedoneOnTheOtherProgramsVersion) {
  for (const Operation& op : kOperations) {
    SCOPED_TRACE(op.name);
    MemoryDataFiles fs;
    fs.files[kDb] = kBefore;
    int turns = 0;
    fs.beforeReplace = [&] {
      if (turns++ == 0) fs.files[kDb] = kScannersVersion;
    };
    ASSERT_TRUE(op.run(fs));
    EXPECT_EQ(turns, 2);
    EXPECT_EQ(fs.files[kDb], Applied(op, kScannersVersion));
    EXPECT_NE(fs.files[kDb].find("Value=Scanned\r\n"), std::string::npos);
    EXPECT_NE(fs.files[kDb].find("FileName=C:\\A\\s.exe\r\n"), std::string::npos);
    EXPECT_NE(fs.files[kDb], kScannersVersion);
    EXPECT_FALSE(fs.FileExists(kDb + "_"));
  }
}

// The same bytes in another file (deleted and written anew) are another
// version too: the edit is redone, which changes nothing here.
TEST(ConcurrentWriterTest, AFilePutInPlaceCountsAsAChange) {
  for (const Operation& op : kOperations) {
    SCOPED_TRACE(op.name);
    MemoryDataFiles fs;
    fs.files[kDb] = kBefore;
    int turns = 0;
    fs.beforeReplace = [&] {
      if (turns++ > 0) return;
      ASSERT_TRUE(fs.RemoveFile(kDb));
      std::unique_ptr<OutputFile> out = fs.Create(kDb);
      ASSERT_TRUE(out && out->Write(kBefore));
    };
    ASSERT_TRUE(op.run(fs));
    EXPECT_EQ(turns, 2);
    EXPECT_EQ(fs.files[kDb], Applied(op, kBefore));
  }
}

// The edit moves a count across 10, 100 or 1,000 while the other program
// writes at the edit's first replace. A removal from the file section
// learns the new count's number of digits only at the end of a pass and
// writes it in a second, so the change meets that second pass. The edit is
// redone with the count found in the other program's version: one more
// there, or the same with one of its own in place of another (so the count
// crosses again).
TEST(ConcurrentWriterTest, ACountCrossingAPowerOfTenIsFoundAgainAfterAChange) {
  const struct {
    size_t operation;  // in kOperations
    int values, files;  // the counts, from the power of ten
    bool twice;         // a.exe recorded twice, so a replace lowers the count
  } shapes[] = {
      {0, -1, 0, false},   // delete file: p to p - 1
      {1, -1, 0, true},    // replace file: p to p - 1
      {2, -1, -1, false},  // add files: p - 1 to p
      {3, -1, -1, false},  // add value: p - 1 to p
      {4, 0, -1, false},   // delete value: p to p - 1
  };
  const auto names = [](int count, const std::vector<std::string>& first, const std::string& pattern) {
    std::vector<std::string> out = first;
    for (int i = static_cast<int>(out.size()); i < count; ++i) out.push_back(pattern + std::to_string(i));
    out.resize(static_cast<size_t>(count));
    return out;
  };
  const struct {
    const char* name;
    std::function<void(std::vector<std::string>&, const std::string&)> change;
  } turns[] = {
      {"adds its own", [](std::vector<std::string>& list, const std::string& own) { list.push_back(own); }},
      {"puts its own in place of another",
       [](std::vector<std::string>& list, const std::string& own) { list[1] = own; }},
  };
  for (const auto& shape : shapes) {
    const Operation& op = kOperations[shape.operation];
    for (const int power : {10, 100, 1000}) {
      for (const auto& turn : turns) {
        SCOPED_TRACE(std::string(op.name) + " at " + std::to_string(power) + ", the other program " + turn.name);
        std::vector<std::string> values = names(power + shape.values, {"Tool"}, "V");
        std::vector<std::string> files = names(power + shape.files, {"C:\\A\\a.exe", "C:\\A\\b.exe"}, "C:\\A\\f");
        if (shape.twice) files.back() = "C:\\A\\a.exe";
        const std::string before = Database(values, files);
        turn.change(values, "Scanned");
        turn.change(files, "C:\\A\\s.exe");
        const std::string scanners = Database(values, files);
        MemoryDataFiles fs;
        fs.files[kDb] = before;
        int writes = 0;
        fs.beforeReplace = [&] {
          if (writes++ == 0) fs.files[kDb] = scanners;
        };
        EXPECT_TRUE(op.run(fs));
        EXPECT_EQ(writes, 2);
        const std::string expected = Applied(op, scanners);
        EXPECT_NE(expected, scanners);
        EXPECT_TRUE(fs.files[kDb] == expected) << FirstDifference(fs.files[kDb], expected);
        EXPECT_FALSE(fs.FileExists(kDb + "_"));
      }
    }
  }
}

// A writer at work at every try: the rewrite gives up and the other
// program's last version stays as it wrote it.
TEST(ConcurrentWriterTest, AfterTooManyChangesTheOtherVersionStays) {
  for (const Operation& op : kOperations) {
    SCOPED_TRACE(op.name);
    MemoryDataFiles fs;
    fs.files[kDb] = kBefore;
    int turns = 0;
    std::string last;
    fs.beforeReplace = [&] {
      ++turns;
      last = Database({"Tool"}, {"C:\\A\\a.exe", "C:\\A\\b.exe", "C:\\A\\s" + std::to_string(turns) + ".exe"});
      fs.files[kDb] = last;
    };
    EXPECT_FALSE(op.run(fs));
    EXPECT_EQ(turns, kRewriteTries);
    EXPECT_EQ(fs.files[kDb], last);
    EXPECT_FALSE(fs.FileExists(kDb + "_"));
  }
}

}  // namespace
