// The sorted list of executable names: its order, the duplicate-name rule
// and the release of the records' icons.
#include "process_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Icons that note their own release.
class IconLog {
 public:
  SharedIcon Make(int tag) {
    return SharedIcon(new int(tag), [this](void* p) {
      released_.push_back(*static_cast<int*>(p));
      delete static_cast<int*>(p);
    });
  }
  const std::vector<int>& Released() const { return released_; }

 private:
  std::vector<int> released_;
};

std::unique_ptr<TProcessInfo> Record(uint32_t pid, const std::string& exe, SharedIcon icon = nullptr) {
  auto record = std::make_unique<TProcessInfo>();
  record->th32ProcessID = pid;
  record->ExeFile = exe;
  record->Icon = std::move(icon);
  return record;
}

std::vector<std::string> Names(const SortedProcessList& list) {
  std::vector<std::string> names;
  for (size_t i = 0; i < list.Count(); ++i) names.push_back(list.Name(i));
  return names;
}

TEST(ProcessListKey, IsTheFileNamePart) {
  EXPECT_EQ(ProcessListKey("Ostrel.exe"), "Ostrel.exe");
  EXPECT_EQ(ProcessListKey("C:\\Prog\\Ostrel.exe"), "Ostrel.exe");
  EXPECT_EQ(ProcessListKey("C:Ostrel.exe"), "Ostrel.exe");
  EXPECT_EQ(ProcessListKey("\\\\host\\share\\a.b\\x"), "x");
  EXPECT_EQ(ProcessListKey(""), "");
  EXPECT_EQ(ProcessListKey("C:\\dir\\"), "");
}

TEST(SortedProcessList, SortsWithoutRegardToCase) {
  SortedProcessList list;
  for (const char* name : {"svchost.exe", "Beta.exe", "alpha.exe", "ZED.EXE", "b.exe", "Alpha2.exe"})
    list.Put(name, Record(1, name));
  EXPECT_EQ(Names(list),
            (std::vector<std::string>{"alpha.exe", "Alpha2.exe", "b.exe", "Beta.exe", "svchost.exe", "ZED.EXE"}));
}

TEST(SortedProcessList, SecondSpellingOfANameKeepsTheFirstSpellingAndTakesTheNewRecord) {
  IconLog icons;
  SortedProcessList list;
  list.Put("a.exe", Record(10, "a.exe", icons.Make(1)));
  list.Put("A.EXE", Record(20, "A.EXE", icons.Make(2)));
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Name(0), "a.exe");
  EXPECT_EQ(list.Record(0).th32ProcessID, 20u);
  EXPECT_EQ(list.Record(0).ExeFile, "A.EXE");
  EXPECT_EQ(icons.Released(), std::vector<int>{1});  // the first record went with its icon
}

TEST(SortedProcessList, LastOfSeveralProcessesOfOneNameWins) {
  SortedProcessList list;
  list.Put("b.exe", Record(1, "b.exe"));
  list.Put("a.exe", Record(2, "C:\\x\\a.exe"));
  list.Put("c.exe", Record(3, "c.exe"));
  list.Put("a.exe", Record(4, "C:\\y\\a.exe"));
  list.Put("A.exe", Record(5, "D:\\A.exe"));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a.exe", "b.exe", "c.exe"}));
  EXPECT_EQ(list.Record(0).th32ProcessID, 5u);
  EXPECT_EQ(list.Record(1).th32ProcessID, 1u);
  EXPECT_EQ(list.Record(2).th32ProcessID, 3u);
}

TEST(SortedProcessList, AnIconSharedByRecordsIsReleasedWithTheLastOfThem) {
  IconLog icons;
  SortedProcessList list;
  {
    SharedIcon shared = icons.Make(7);
    list.Put("app.exe", Record(1, "app.exe", shared));
    list.Put("APP.exe", Record(2, "APP.exe", shared));
  }
  EXPECT_TRUE(icons.Released().empty());
  list.Clear();
  EXPECT_EQ(icons.Released(), std::vector<int>{7});
}

TEST(SortedProcessList, ClearAndDestructionReleaseEveryIcon) {
  IconLog icons;
  {
    SortedProcessList list;
    list.Put("one.exe", Record(1, "one.exe", icons.Make(1)));
    list.Put("two.exe", Record(2, "two.exe", icons.Make(2)));
    list.Put("none.exe", Record(3, "none.exe"));
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(icons.Released().size(), 2u);
    list.Put("three.exe", Record(4, "three.exe", icons.Make(3)));
  }
  EXPECT_EQ(icons.Released(), (std::vector<int>{1, 2, 3}));
}

TEST(SortedProcessList, FindsNamesInAnyCase) {
  SortedProcessList list;
  list.Put("Prosk.exe", Record(1, "Prosk.exe"));
  list.Put("explorer.exe", Record(2, "explorer.exe"));
  EXPECT_EQ(list.Find("prosk.EXE"), 1);
  EXPECT_EQ(list.Find("EXPLORER.exe"), 0);
  EXPECT_EQ(list.Find("Prosk"), -1);
  EXPECT_EQ(list.Find(""), -1);
  EXPECT_EQ(SortedProcessList().Find("a"), -1);
}

TEST(SortedProcessList, OutOfRangeIndexIsRefused) {
  SortedProcessList list;
  EXPECT_THROW(list.Name(0), std::out_of_range);
  EXPECT_THROW(list.Record(0), std::out_of_range);
}

}  // namespace
