// TProcList on the real process snapshot, with copies of the test sleeper
// under names no other program uses.
#include "find_proc.h"

#include <gtest/gtest.h>

#include <vector>

#include "name_order.h"
#include "proc_labels.h"
#include "test_env.h"
#include "text_case.h"

namespace {

class FindProcTest : public testing::Test {
 protected:
  std::string Unique(const std::string& stem) { return "qs" + std::to_string(GetCurrentProcessId()) + stem; }

  // Copies the sleeper to folder\name and starts it; waits until listed.
  DWORD StartSleeper(const std::string& folder, const std::string& name) {
    const std::string path = folder + name;
    if (!FileExists(path)) EXPECT_TRUE(CopyFileA((BinFolder() + "TestSleeper.exe").c_str(), path.c_str(), FALSE));
    ChildProcess child = StartProcess("\"" + path + "\" 120");
    EXPECT_TRUE(child.process) << path;
    const DWORD pid = child.pid;
    sleepers_.push_back(std::move(child));
    EXPECT_TRUE(WaitUntil([&] { return SnapshotIndex(pid) != SIZE_MAX; }));
    return pid;
  }

  void TearDown() override {
    for (ChildProcess& child : sleepers_) EndProcess(child);
  }

  static size_t SnapshotIndex(DWORD pid) {
    const auto entries = ProcessSnapshot();
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].pid == pid) return i;
    return SIZE_MAX;
  }

  TempFolder folder_{"prosk"};
  TempFolder other_{"prosk2"};
  std::vector<ChildProcess> sleepers_;
};

TEST_F(FindProcTest, RefreshListsARunningProcessUnderItsFileName) {
  const std::string name = Unique("Listed.exe");
  const DWORD pid = StartSleeper(folder_.Path(), name);
  TProcList procs;
  procs.Refresh();
  const int line = procs.ProcessList().Find(name);
  ASSERT_GE(line, 0);
  const TProcessInfo& record = procs.ProcessList().Record(static_cast<size_t>(line));
  EXPECT_EQ(procs.ProcessList().Name(static_cast<size_t>(line)), name);
  EXPECT_EQ(record.th32ProcessID, pid);
  EXPECT_EQ(record.th32ParentProcessID, GetCurrentProcessId());
  EXPECT_GE(record.cntThreads, 1u);
  EXPECT_EQ(ProcessListKey(record.ExeFile), name);
  EXPECT_EQ(record.PriorityLabel, CutLabel(GetPriorityLabel(record.pcPriClassBase)));
  // The sleeper is a GUI program of a newer system version than 4.0.
  EXPECT_EQ(record.ExeTypeLabel.rfind("hi:", 0), 0u) << record.ExeTypeLabel;

  // The list is sorted by the platform's comparison.
  const SortedProcessList& list = procs.ProcessList();
  for (size_t i = 1; i < list.Count(); ++i) EXPECT_LT(CompareNamesNoCase(list.Name(i - 1), list.Name(i)), 0);
}

TEST_F(FindProcTest, SeveralProcessesOfOneNameGiveOneEntryWithTheLastRecord) {
  const std::string name = Unique("Twice.exe");
  const DWORD first = StartSleeper(folder_.Path(), name);
  const DWORD second = StartSleeper(folder_.Path(), name);
  TProcList procs;
  procs.Refresh();
  const SortedProcessList& list = procs.ProcessList();
  ASSERT_GE(list.Find(name), 0);
  size_t entries = 0;
  for (size_t i = 0; i < list.Count(); ++i) entries += LocaleEqualNoCase(list.Name(i), name);
  EXPECT_EQ(entries, 1u);
  const DWORD last = SnapshotIndex(first) > SnapshotIndex(second) ? first : second;
  EXPECT_EQ(list.Record(static_cast<size_t>(list.Find(name))).th32ProcessID, last);
}

TEST_F(FindProcTest, NamesDifferingInCaseShareTheEntryOfTheFirstSpelling) {
  const std::string lower = Unique("case.exe");
  const std::string upper = LocaleLower(lower) == lower ? Unique("CASE.EXE") : lower;
  const DWORD a = StartSleeper(folder_.Path(), lower);
  const DWORD b = StartSleeper(other_.Path(), upper);
  TProcList procs;
  procs.Refresh();
  const SortedProcessList& list = procs.ProcessList();
  const int line = list.Find(lower);
  ASSERT_GE(line, 0);
  EXPECT_EQ(list.Find(upper), line);
  const bool aFirst = SnapshotIndex(a) < SnapshotIndex(b);
  const std::string& spelling = list.Name(static_cast<size_t>(line));
  // The snapshot may report the name as started or as found on disk; only
  // the choice between the two processes matters here.
  EXPECT_TRUE(LocaleEqualNoCase(spelling, lower)) << spelling;
  EXPECT_EQ(list.Record(static_cast<size_t>(line)).th32ProcessID, aFirst ? b : a);
}

TEST_F(FindProcTest, EachRefreshStartsFromScratch) {
  const std::string name = Unique("Gone.exe");
  StartSleeper(folder_.Path(), name);
  TProcList procs;
  procs.Refresh();
  ASSERT_GE(procs.ProcessList().Find(name), 0);
  EndProcess(sleepers_.back());
  procs.Refresh();
  EXPECT_EQ(procs.ProcessList().Find(name), -1);
  EXPECT_GE(procs.ProcessList().Find("explorer.exe"), 0);
}

TEST_F(FindProcTest, LookupPathIsTheFullImagePathForABareName) {
  const std::string name = Unique("Where.exe");
  const DWORD pid = StartSleeper(folder_.Path(), name);
  EXPECT_TRUE(LocaleEqualNoCase(ExeLookupPath(name, pid), folder_ / name)) << ExeLookupPath(name, pid);
  EXPECT_EQ(ExeLookupPath("C:\\x\\y.exe", pid), "C:\\x\\y.exe");
  EXPECT_EQ(ExeLookupPath(name, 0xFFFFFFF0u), name);  // no such process
}

TEST_F(FindProcTest, ShellFactsOfExecutablesAndOtherFiles) {
  const ExeFacts prosk = ReadExeFacts(BinFolder() + "Prosk.exe");
  ASSERT_NE(IconHandle(prosk.icon), nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(IconHandle(prosk.icon), &info));
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  EXPECT_EQ(prosk.exeType & 0xFFFF, 0x4550u);  // "PE"

  const ExeFacts missing = ReadExeFacts(folder_ / "missing.exe");
  EXPECT_EQ(missing.exeType, 0u);
  EXPECT_EQ(GetExeTypeLabel(missing.exeType), "");

  const std::string text = folder_ / "notes.txt";
  ASSERT_TRUE(WriteFileBytes(text, "plain text\r\n"));
  const ExeFacts plain = ReadExeFacts(text);
  EXPECT_EQ(plain.exeType, 0u);
  // ExtractIcon's "not an executable" answer is no icon.
  EXPECT_NE(IconHandle(plain.icon), reinterpret_cast<HICON>(1));
}

TEST(NameOrder, PlatformComparisonIgnoresCaseAndKeepsDistinctNamesApart) {
  EXPECT_EQ(CompareNamesNoCase("Prosk.exe", "PROSK.EXE"), 0);
  EXPECT_LT(CompareNamesNoCase("alpha.exe", "Beta.exe"), 0);
  EXPECT_GT(CompareNamesNoCase("Beta.exe", "alpha.exe"), 0);
  for (const auto& [a, b] : {std::pair<const char*, const char*>{"co-op.exe", "coop.exe"}, {"a.exe", "a.exe "},
                             {"x_y.exe", "xy.exe"}, {"a'b.exe", "ab.exe"}}) {
    const int forward = CompareNamesNoCase(a, b);
    EXPECT_NE(forward, 0) << a << " vs " << b;
    EXPECT_EQ(forward < 0, CompareNamesNoCase(b, a) > 0) << a << " vs " << b;
  }
}

}  // namespace
