/*
 * Tests the functions that decide whether a recorded file's size change is a finding and compose
 * the alert texts. The text lines are separated by CR alone, and sizes are 64-bit throughout.
 */
#include "pass/file_findings.h"

#include <gtest/gtest.h>

namespace {

struct SizeCase {
  int64_t recorded, current;
  bool largerOnly, smallerOnly;
  SizeFinding expected;
};

// A size of -1, recorded or current, means unknown and never gives a finding. Larger-only
// suppresses Smaller, and smaller-only suppresses Larger.
TEST(FileFindings, SizeComparisonFollowsTheRestrictions) {
  const SizeCase cases[] = {
      {100, 150, false, false, SizeFinding::Larger},  {100, 50, false, false, SizeFinding::Smaller},
      {100, 100, false, false, SizeFinding::None},    {100, 150, true, false, SizeFinding::Larger},
      {100, 50, true, false, SizeFinding::None},      {100, 150, false, true, SizeFinding::None},
      {100, 50, false, true, SizeFinding::Smaller},   {-1, 150, false, false, SizeFinding::None},
      {100, -1, false, false, SizeFinding::None},     {0, 1, false, false, SizeFinding::Larger},
      // Sizes beyond 32 bits are compared whole.
      {100, 5000000000LL, false, false, SizeFinding::Larger},
  };
  for (const SizeCase& c : cases) {
    MonitorSettings s;
    s.warnLargerFilesOnly = c.largerOnly;
    s.warnSmallerFilesOnly = c.smallerOnly;
    EXPECT_EQ(CompareFileSize("C:\\f.exe", c.recorded, c.current, s), c.expected)
        << c.recorded << " -> " << c.current << " larger-only " << c.largerOnly << " smaller-only " << c.smallerOnly;
  }
  // An empty path gives no finding even when the file has grown.
  EXPECT_EQ(CompareFileSize("", 100, 150, MonitorSettings{}), SizeFinding::None);
}

// The owner line appears only when a program name is given. The virus body size is the new size
// minus the old: 150 - 100 = 50. The Smaller text leaves out the old size. Deleted paths each get
// a leading CR, and an empty list gives "".
TEST(FileFindings, FindingTexts) {
  EXPECT_EQ(FileChangeFindingText(SizeFinding::Larger, "C:\\w\\a.exe", "", 150, 100),
            "File: C:\\w\\a.exe\rHas new size of 150 bytes\rOld size is 100 bytes\rIt may have virus body size of 50 "
            "bytes");
  EXPECT_EQ(FileChangeFindingText(SizeFinding::Larger, "C:\\w\\a.exe", "Editor", 150, 100),
            "File: C:\\w\\a.exe\rFile is from program with name:\rEditor\rHas new size of 150 bytes\rOld size is 100 "
            "bytes\rIt may have virus body size of 50 bytes");
  EXPECT_EQ(FileChangeFindingText(SizeFinding::Smaller, "C:\\w\\a.exe", "", 10, 100),
            "File: C:\\w\\a.exe\rHas new size of 10 bytes\rIt is smaller then file in database!");
  EXPECT_EQ(FileChangeFindingText(SizeFinding::Smaller, "C:\\w\\a.exe", "Editor", 10, 100),
            "File: C:\\w\\a.exe\rFile is from program with name:\rEditor\rHas new size of 10 bytes\rIt is smaller "
            "then file in database!");
  EXPECT_EQ(DeletedFilesFindingText({"C:\\a", "C:\\b"}), "\rC:\\a\rC:\\b");
  EXPECT_EQ(DeletedFilesFindingText({}), "");
}

// The current size is printed in full, so 5000000000 is not cut to 32 bits.
TEST(FileFindings, HeadChangeText) {
  EXPECT_EQ(HeadChangeFindingText("C:\\w\\a.exe", "", 1000),
            "File: C:\\w\\a.exe\rHas the same size of 1000 bytes\rIts first bytes differ from the database!");
  EXPECT_EQ(HeadChangeFindingText("C:\\w\\a.exe", "Editor", 5000000000LL),
            "File: C:\\w\\a.exe\rFile is from program with name:\rEditor\rHas the same size of 5000000000 "
            "bytes\rIts first bytes differ from the database!");
}

// A file recorded without a size (2 GiB or more) may have grown: its
// finding never says the size is the same.
TEST(FileFindings, ContentChangeText) {
  // When sizeRecorded is false, the "same size" line becomes a line saying the size is not in the
  // database.
  const struct {
    const char* owner;
    int64_t size;
    bool sizeRecorded;
    const char* text;
  } cases[] = {
      {"", 1000, true, "File: C:\\w\\a.dll\rHas the same size of 1000 bytes\rIts content differs from the last check!"},
      {"Editor", 1000, true,
       "File: C:\\w\\a.dll\rFile is from program with name:\rEditor\rHas the same size of 1000 bytes\rIts content "
       "differs from the last check!"},
      {"", 5368709121LL, false,
       "File: C:\\w\\a.dll\rHas a size of 5368709121 bytes, not recorded in the database\rIts content differs from "
       "the last check!"},
      {"Editor", 5368709121LL, false,
       "File: C:\\w\\a.dll\rFile is from program with name:\rEditor\rHas a size of 5368709121 bytes, not recorded "
       "in the database\rIts content differs from the last check!"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ContentChangeFindingText("C:\\w\\a.dll", c.owner, c.size, c.sizeRecorded), c.text) << c.text;
}

}  // namespace
