// Files seen through ResponsiveDataFiles: every call, and every read and
// write of a file it opened, first gives the caller's work its turn, and
// the answers are the inner files' own.
#include <gtest/gtest.h>

#include <string>

#include "files/memory_data_files.h"
#include "files/responsive_data_files.h"

namespace {

TEST(ResponsiveDataFilesTest, EachCallAndEachReadAndWriteComesAfterATurn) {
  MemoryDataFiles inner;
  inner.files["C:\\a"] = "abc";
  int turns = 0;
  ResponsiveDataFiles fs(inner, [&] { ++turns; });

  EXPECT_TRUE(fs.FileExists("C:\\a"));
  EXPECT_EQ(turns, 1);
  std::unique_ptr<InputFile> in = fs.OpenRead("C:\\a");
  ASSERT_NE(in, nullptr);
  char buffer[2];
  EXPECT_EQ(in->Read(buffer, 2), 2);
  EXPECT_EQ(in->Read(buffer, 2), 1);
  EXPECT_EQ(turns, 4);

  std::unique_ptr<OutputFile> out = fs.Create("C:\\b");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->Write("x"));
  EXPECT_TRUE(out->Write("y"));
  EXPECT_TRUE(out->Close());
  EXPECT_EQ(turns, 7);
  EXPECT_EQ(inner.files["C:\\b"], "xy");

  EXPECT_EQ(fs.DirectoryEntry("C:\\a")->size, 3);
  std::vector<FolderEntry> entries;
  EXPECT_EQ(fs.ListFolder("C:\\", entries), ListStatus::Listed);
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_TRUE(fs.Replace("C:\\b", "C:\\c"));
  EXPECT_TRUE(fs.Stamp("C:\\c").has_value());
  EXPECT_TRUE(fs.RemoveFile("C:\\c"));
  EXPECT_FALSE(fs.OpenRead("C:\\c"));
  EXPECT_EQ(turns, 13);
}

}  // namespace
