// Adding many paths to the delete list at once: which are added, in what
// order, with which size, and that the result is what one IsInDeleteList
// check per path gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/delete_list.h"

namespace {

// Collects each entry's FileName in list order, so the tests compare which paths are listed and in
// what order, but not their sizes or extra text.
std::vector<std::string> Names(const DeleteList& list) {
  std::vector<std::string> names;
  for (const TDeleteFileList& e : list) names.push_back(e.FileName);
  return names;
}

// The rule the index must keep: each path checked against the list as it
// grows.
DeleteList OneByOne(DeleteList list, const std::vector<std::string>& paths) {
  // The list is taken by value, so the caller's list is left as it was. Each path is checked
  // against the list as it grows here, so a path given twice (in any letter case IsInDeleteList
  // ignores) is added only once. Its size is the path's length, the same measure the tests pass to
  // AddAbsentToDeleteList.
  for (const std::string& path : paths)
    if (!IsInDeleteList(list, path)) AddToDeleteList(list, path, "", static_cast<int64_t>(path.size()));
  return list;
}

// The cases show the rules. A match ignores letter case but not length, so a trailing space or a
// missing letter makes another path. Duplicates already listed are not merged. An empty path is
// added like any other, once.
TEST(AddAbsentToDeleteList, AddsWhatTheListLacksOnceEachInOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> listed;
    std::vector<std::string> paths;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"empty list", {}, {"C:\\a.exe", "C:\\b.exe"}, {"C:\\a.exe", "C:\\b.exe"}},
      {"listed in another case", {"C:\\A\\X.EXE"}, {"c:\\a\\x.exe", "C:\\a\\y.exe"}, {"C:\\A\\X.EXE", "C:\\a\\y.exe"}},
      {"twice among the paths", {}, {"C:\\b.exe", "C:\\a.exe", "c:\\B.EXE"}, {"C:\\b.exe", "C:\\a.exe"}},
      {"a listed duplicate stays", {"C:\\d.exe", "C:\\D.exe"}, {"C:\\d.EXE"}, {"C:\\d.exe", "C:\\D.exe"}},
      {"a longer or shorter name is another", {"C:\\a.exe"}, {"C:\\a.exe ", "C:\\a.ex"},
       {"C:\\a.exe", "C:\\a.exe ", "C:\\a.ex"}},
      {"nothing to add", {"C:\\a.exe"}, {}, {"C:\\a.exe"}},
      {"an empty path once", {}, {"", ""}, {""}},
  };
  for (const Case& c : cases) {
    DeleteList list;
    // Listed entries carry "kept" and 7 so they can be told apart from added ones, whose size is
    // their path length.
    for (const std::string& name : c.listed) AddToDeleteList(list, name, "kept", 7);
    AddAbsentToDeleteList(list, c.paths, [](const std::string& path) { return static_cast<int64_t>(path.size()); });
    EXPECT_EQ(Names(list), c.expected) << c.what;
    DeleteList expected;
    for (const std::string& name : c.listed) AddToDeleteList(expected, name, "kept", 7);
    // Builds the same starting list again, so the batch add and the one-by-one add differ only in
    // how the paths were added.
    EXPECT_EQ(Names(list), Names(OneByOne(expected, c.paths))) << c.what;
  }
}

TEST(AddAbsentToDeleteList, AddedEntriesTakeTheirSizeAndNoExtraTextAndListedOnesStayAsTheyWere) {
  DeleteList list;
  AddToDeleteList(list, "C:\\old.exe", "note", 3);
  std::vector<std::string> measured;
  // The measure records each path it is asked about. It returns -1 for one path and a size above
  // 32 bits for another, to show both are stored without a check.
  AddAbsentToDeleteList(list, {"C:\\OLD.exe", "C:\\new.exe", "C:\\gone.exe", "C:\\huge.exe"},
                        [&](const std::string& path) -> int64_t {
                          measured.push_back(path);
                          if (path == "C:\\gone.exe") return -1;
                          if (path == "C:\\huge.exe") return (int64_t{1} << 32) + 5;
                          return 10;
                        });
  // Only the added paths are measured.
  EXPECT_EQ(measured, (std::vector<std::string>{"C:\\new.exe", "C:\\gone.exe", "C:\\huge.exe"}));
  // One listed entry plus three added ones. "C:\\OLD.exe" matches "C:\\old.exe" despite the letter
  // case, so it is neither added nor measured.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].ExtraText, "note");
  EXPECT_EQ(list[0].FileSize, 3);
  EXPECT_EQ(list[1].ExtraText, "");
  EXPECT_EQ(list[1].FileSize, 10);
  EXPECT_EQ(list[2].FileSize, -1);
  // The huge size is compared with what AddToDeleteList itself stores, so this holds whatever that
  // function does with a value over 32 bits.
  DeleteList stored;
  AddToDeleteList(stored, "C:\\huge.exe", "", (int64_t{1} << 32) + 5);
  EXPECT_EQ(list[3].FileSize, stored[0].FileSize);  // kept as AddToDeleteList keeps it
}

TEST(AddAbsentToDeleteList, ManyPathsAgainstAFullListGiveTheOneByOneResult) {
  DeleteList list;
  std::vector<std::string> paths;
  // Every third i is listed in upper case, 667 entries from i = 0 to 1998. The paths are lower
  // case and repeat after 1500. For example, i = 1500 gives "file0", which is already listed (i =
  // 0), and i = 1501 gives "file1", which was added earlier among the paths.
  for (int i = 0; i < 2000; ++i) {
    if (i % 3 == 0) AddToDeleteList(list, "C:\\Dir\\File" + std::to_string(i) + ".EXE", "", 1);
    paths.push_back("c:\\dir\\file" + std::to_string(i % 1500) + ".exe");
  }
  // The expected result is computed first, on a copy, because the call below changes the list.
  const DeleteList expected = OneByOne(list, paths);
  AddAbsentToDeleteList(list, paths, [](const std::string& path) { return static_cast<int64_t>(path.size()); });
  EXPECT_EQ(Names(list), Names(expected));
  ASSERT_EQ(list.size(), expected.size());
  // Sizes are compared too: both ways measure the path length, so a size taken from the wrong path
  // shows here.
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].FileSize, expected[i].FileSize) << i;
}

}  // namespace
