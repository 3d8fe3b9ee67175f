/*
 * Tests how a ';'-terminated folder list becomes the folders to walk, and how WalkedFolders
 * decides which folders are already covered. Blank items are dropped, and text after the last ';'
 * is ignored. A folder is skipped when an earlier kept one covers it: the match ignores letter
 * case and trailing separators, and only counts at a separator boundary. A drive root covers its
 * whole drive. The first spelling seen is the one kept, as in "C:\\Data\\". A later outer folder
 * does not remove an inner one kept before it.
 */
#include "pass/watched_folders.h"

#include <gtest/gtest.h>

namespace {

using Folders = std::vector<std::string>;

struct FolderListCase {
  const char* label;
  const char* list;
  Folders walked;
};

TEST(WatchedFolders, EachFolderIsWalkedOnceAndBlankItemsNever) {
  const FolderListCase cases[] = {
      {"one folder", "C:\\A;", {"C:\\A"}},
      {"a folder inside one before it", "C:\\A\\;C:\\A\\B\\;", {"C:\\A\\"}},
      {"trailing separator only", "C:\\A;C:\\A\\;", {"C:\\A"}},
      {"listed twice", "C:\\A;C:\\A;", {"C:\\A"}},
      {"letter case", "C:\\Data\\;c:\\DATA;C:\\data\\Sub;", {"C:\\Data\\"}},
      {"several trailing separators", "C:\\A\\\\;C:\\A;", {"C:\\A\\\\"}},
      {"a name that only starts alike", "C:\\A;C:\\AB;C:\\A B;", {"C:\\A", "C:\\AB", "C:\\A B"}},
      {"the outer folder after the inner one", "C:\\A\\B;C:\\A;", {"C:\\A\\B", "C:\\A"}},
      {"a drive root covers the drive", "C:\\;C:\\A;D:\\A;", {"C:\\", "D:\\A"}},
      {"empty items", ";;C:\\A;;", {"C:\\A"}},
      {"only an empty item", ";", {}},
      {"blank items", " ;\t;  \t ;C:\\A;", {"C:\\A"}},
      {"no ; after the last folder", "C:\\A;C:\\B", {"C:\\A"}},
      {"an empty list", "", {}},
  };
  for (const FolderListCase& c : cases) EXPECT_EQ(FoldersToWalk(c.list), c.walked) << c.label;
}

struct CoverCase {
  const char* folder;
  bool covered;
};

TEST(WatchedFolders, WalkedFoldersCoverThemselvesAndWhatLiesInside) {
  WalkedFolders walked;
  EXPECT_TRUE(walked.Empty());
  EXPECT_FALSE(walked.Covers("C:\\A"));
  walked.Add("C:\\Data\\");
  walked.Add("\\\\server\\share");
  walked.Add("E:\\");  // a drive's root
  EXPECT_FALSE(walked.Empty());
  const CoverCase cases[] = {
      {"C:\\Data", true},
      {"c:\\data\\", true},
      {"C:\\DATA\\sub", true},
      {"C:\\Data\\sub\\deep\\", true},
      {"C:\\Database", false},  // only starts like it
      {"C:\\Dat", false},
      {"C:\\", false},
      {"D:\\Data", false},
      {"\\\\SERVER\\Share\\x", true},
      {"\\\\server\\shared", false},
      {"E:\\x\\y", true},
      {"e:", true},
      {"EF:\\x", false},
  };
  // "e:" counts as covered by "E:\\" because trailing separators are ignored. "\\\\server\\shared"
  // is not covered by "\\\\server\\share" because the match must end at a separator.
  for (const CoverCase& c : cases) EXPECT_EQ(walked.Covers(c.folder), c.covered) << c.folder;
}

}  // namespace
