// The sorted list of executable names: its order, the duplicate-name rule,
// the processes each line stands for and the release of the records' icons.
#include "process_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Icons that note their own release.
class IconLog {
 public:
  // The tag lives in a heap int; the deleter logs it before freeing, so Released() lists tags in
  // release order. The lambda captures this, so the IconLog must outlive every icon it makes,
  // which is why each test declares it before the list.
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

// CreationTime is 1000 + pid, so the identities a line remembers are predictable: pid 2 gives {2,
// 1002}.
std::unique_ptr<TProcessInfo> Record(uint32_t pid, const std::wstring& exe, SharedIcon icon = nullptr) {
  auto record = std::make_unique<TProcessInfo>();
  record->th32ProcessID = pid;
  record->CreationTime = 1000 + pid;
  record->ExeFile = exe;
  record->Icon = std::move(icon);
  return record;
}

// Collects line names in index order, which is the sorted order.
std::vector<std::wstring> Names(const SortedProcessList& list) {
  std::vector<std::wstring> names;
  for (size_t i = 0; i < list.Count(); ++i) names.push_back(list.Name(i));
  return names;
}

// The key is the text after the last backslash or colon: a UNC path keeps only "x", and a path
// ending in a separator gives an empty key.
TEST(ProcessListKey, IsTheFileNamePart) {
  EXPECT_EQ(ProcessListKey(L"Ostrel.exe"), L"Ostrel.exe");
  EXPECT_EQ(ProcessListKey(L"C:\\Prog\\Ostrel.exe"), L"Ostrel.exe");
  EXPECT_EQ(ProcessListKey(L"C:Ostrel.exe"), L"Ostrel.exe");
  EXPECT_EQ(ProcessListKey(L"\\\\host\\share\\a.b\\x"), L"x");
  EXPECT_EQ(ProcessListKey(L""), L"");
  EXPECT_EQ(ProcessListKey(L"C:\\dir\\"), L"");
}

// Order ignores case, so "ZED.EXE" sorts last despite its capitals, and "alpha.exe" comes before
// "Alpha2.exe".
TEST(SortedProcessList, SortsWithoutRegardToCase) {
  SortedProcessList list;
  for (const wchar_t* name : {L"svchost.exe", L"Beta.exe", L"alpha.exe", L"ZED.EXE", L"b.exe", L"Alpha2.exe"})
    list.Put(name, Record(1, name));
  EXPECT_EQ(Names(list),
            (std::vector<std::wstring>{L"alpha.exe", L"Alpha2.exe", L"b.exe", L"Beta.exe", L"svchost.exe", L"ZED.EXE"}));
}

// A name equal to an existing line apart from case keeps the line's first spelling but swaps in
// the new record; the old record is destroyed at once, releasing icon 1.
TEST(SortedProcessList, SecondSpellingOfANameKeepsTheFirstSpellingAndTakesTheNewRecord) {
  IconLog icons;
  SortedProcessList list;
  list.Put(L"a.exe", Record(10, L"a.exe", icons.Make(1)));
  list.Put(L"A.EXE", Record(20, L"A.EXE", icons.Make(2)));
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Name(0), L"a.exe");
  EXPECT_EQ(list.Record(0).th32ProcessID, 20u);
  EXPECT_EQ(list.Record(0).ExeFile, L"A.EXE");
  EXPECT_EQ(icons.Released(), std::vector<int>{1});  // the first record went with its icon
}

// Records go under the key given to Put, not their ExeFile path, so pids 2, 4 and 5 share the
// "a.exe" line and only 5 remains its record.
TEST(SortedProcessList, LastOfSeveralProcessesOfOneNameWins) {
  SortedProcessList list;
  list.Put(L"b.exe", Record(1, L"b.exe"));
  list.Put(L"a.exe", Record(2, L"C:\\x\\a.exe"));
  list.Put(L"c.exe", Record(3, L"c.exe"));
  list.Put(L"a.exe", Record(4, L"C:\\y\\a.exe"));
  list.Put(L"A.exe", Record(5, L"D:\\A.exe"));
  EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"a.exe", L"b.exe", L"c.exe"}));
  EXPECT_EQ(list.Record(0).th32ProcessID, 5u);
  EXPECT_EQ(list.Record(1).th32ProcessID, 1u);
  EXPECT_EQ(list.Record(2).th32ProcessID, 3u);
}

// Both records hold one icon; the swap drops only the first holder and the local copy goes out of
// scope, so nothing is released until Clear drops the last record.
TEST(SortedProcessList, AnIconSharedByRecordsIsReleasedWithTheLastOfThem) {
  IconLog icons;
  SortedProcessList list;
  {
    SharedIcon shared = icons.Make(7);
    list.Put(L"app.exe", Record(1, L"app.exe", shared));
    list.Put(L"APP.exe", Record(2, L"APP.exe", shared));
  }
  EXPECT_TRUE(icons.Released().empty());
  list.Clear();
  EXPECT_EQ(icons.Released(), std::vector<int>{7});
}

// Clear releases the icons of the two records that have one, the record without an icon adds
// nothing, and the list stays usable; destroying it releases the icon put after Clear.
TEST(SortedProcessList, ClearAndDestructionReleaseEveryIcon) {
  IconLog icons;
  {
    SortedProcessList list;
    list.Put(L"one.exe", Record(1, L"one.exe", icons.Make(1)));
    list.Put(L"two.exe", Record(2, L"two.exe", icons.Make(2)));
    list.Put(L"none.exe", Record(3, L"none.exe"));
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(icons.Released().size(), 2u);
    list.Put(L"three.exe", Record(4, L"three.exe", icons.Make(3)));
  }
  EXPECT_EQ(icons.Released(), (std::vector<int>{1, 2, 3}));
}

// Find returns the index in sorted order, so "prosk.EXE" is 1 after "explorer.exe" at 0; a missing
// name, an empty name or an empty list gives -1.
TEST(SortedProcessList, FindsNamesInAnyCase) {
  SortedProcessList list;
  list.Put(L"Prosk.exe", Record(1, L"Prosk.exe"));
  list.Put(L"explorer.exe", Record(2, L"explorer.exe"));
  EXPECT_EQ(list.Find(L"prosk.EXE"), 1);
  EXPECT_EQ(list.Find(L"EXPLORER.exe"), 0);
  EXPECT_EQ(list.Find(L"Prosk"), -1);
  EXPECT_EQ(list.Find(L""), -1);
  EXPECT_EQ(SortedProcessList().Find(L"a"), -1);
}

// Name and Record check the index and throw std::out_of_range on an empty list.
TEST(SortedProcessList, OutOfRangeIndexIsRefused) {
  SortedProcessList list;
  EXPECT_THROW(list.Name(0), std::out_of_range);
  EXPECT_THROW(list.Record(0), std::out_of_range);
}

// Names outside any one code page stay apart, each spelled as given: two
// Cyrillic names of one length are two lines, not one "????.exe".
TEST(SortedProcessList, NamesOfOtherScriptsAreKeptApartAsSpelled) {
  SortedProcessList list;
  list.Put(L"\x0422\x0435\x0441\x0442.exe", Record(1, L"\x0422\x0435\x0441\x0442.exe"));  // Тест.exe
  list.Put(L"\x0412\x0430\x0441\x044F.exe", Record(2, L"\x0412\x0430\x0441\x044F.exe"));  // Вася.exe
  list.Put(L"????.exe", Record(3, L"????.exe"));
  ASSERT_EQ(list.Count(), 3u);
  const int test = list.Find(L"\x0422\x0435\x0441\x0442.exe");
  const int vasya = list.Find(L"\x0412\x0430\x0441\x044F.exe");
  ASSERT_GE(test, 0);
  ASSERT_GE(vasya, 0);
  EXPECT_NE(test, vasya);
  EXPECT_EQ(list.Name(static_cast<size_t>(test)), L"\x0422\x0435\x0441\x0442.exe");
  // Processes lists the {pid, creation time} of every record put under the line.
  EXPECT_EQ(list.Processes(static_cast<size_t>(test)), (std::vector<ProcessIdentity>{{1, 1001}}));
  EXPECT_EQ(list.Processes(static_cast<size_t>(vasya)), (std::vector<ProcessIdentity>{{2, 1002}}));
  EXPECT_EQ(list.Find(L"\x0442\x0415\x0421\x0422.EXE"), test);  // тЕСТ.EXE: the same name, case aside
}

// Letter case is set aside for every script alike, so a line stands for
// all the processes of its name, each put under it.
TEST(SortedProcessList, ALineHoldsEveryProcessOfItsNameWhateverTheLetterCase) {
  // lines is the expected line count; only one-line cases go on to check spelling, record and
  // processes.
  struct Case {
    const char* what;
    std::vector<std::wstring> names;  // put in this order, pids 1, 2, ...
    size_t lines;
  };
  // Case folding covers Latin-1 accents, Cyrillic and Greek alike, while Ä and A stay different
  // letters and give two lines.
  const Case cases[] = {
      {"accented Latin", {L"\x00C4PP.exe", L"\x00E4pp.exe", L"\x00C4pp.EXE"}, 1},  // ÄPP äpp Äpp
      {"Cyrillic", {L"\x0422\x0435\x0441\x0442.exe", L"\x0442\x0435\x0441\x0442.exe"}, 1},
      {"Greek", {L"\x03A9.exe", L"\x03C9.exe"}, 1},
      {"unaccented is another name", {L"APP.exe", L"\x00C4PP.exe"}, 2},
      {"ASCII", {L"Tool.exe", L"TOOL.EXE", L"tool.exe"}, 1},
  };
  for (const Case& c : cases) {
    SortedProcessList list;
    std::vector<ProcessIdentity> expected;
    for (size_t i = 0; i < c.names.size(); ++i) {
      const auto pid = static_cast<uint32_t>(i + 1);
      list.Put(c.names[i], Record(pid, c.names[i]));
      expected.push_back({pid, 1000u + pid});
    }
    EXPECT_EQ(list.Count(), c.lines) << c.what;
    // Two-line cases stop at the count, since which line holds which pid is not checked.
    if (c.lines != 1) continue;
    EXPECT_EQ(list.Name(0), c.names.front()) << c.what;  // the first spelling
    // pids run from 1 to n, so the last record put has pid n, which equals names.size().
    EXPECT_EQ(list.Record(0).th32ProcessID, c.names.size()) << c.what;  // the last record
    // Every pid put under the name is remembered in put order, although only the last record is
    // kept.
    EXPECT_EQ(list.Processes(0), expected) << c.what;
  }
}

// Clear also forgets the remembered processes, so a later Put under the same name starts a fresh
// line with its own spelling and only pid 2.
TEST(SortedProcessList, ClearForgetsTheProcessesOfEveryLine) {
  SortedProcessList list;
  list.Put(L"a.exe", Record(1, L"a.exe"));
  list.Clear();
  EXPECT_EQ(list.Find(L"a.exe"), -1);
  list.Put(L"A.exe", Record(2, L"A.exe"));
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Name(0), L"A.exe");
  EXPECT_EQ(list.Processes(0), (std::vector<ProcessIdentity>{{2, 1002}}));
}

}  // namespace
