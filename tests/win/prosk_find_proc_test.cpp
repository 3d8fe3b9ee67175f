// TProcList on the real process snapshot, with copies of the test sleeper
// under names no other program uses.
#include "find_proc.h"

#include <gtest/gtest.h>

#include <vector>

#include "ansi_text.h"
#include "name_order.h"
#include "proc_labels.h"
#include "process_utils.h"
#include "test_env.h"

namespace {

class FindProcTest : public testing::Test {
 protected:
  std::wstring Unique(const std::wstring& stem) { return L"qs" + std::to_wstring(GetCurrentProcessId()) + stem; }

  // Copies the sleeper to folder\name and starts it; waits until listed.
  DWORD StartSleeper(const std::string& folder, const std::wstring& name) {
    const std::wstring path = WideFromAnsi(folder) + name;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
      EXPECT_TRUE(CopyFileW(WideFromAnsi(BinFolder() + "TestSleeper.exe").c_str(), path.c_str(), FALSE));
    }
    ChildProcess child = StartProcessW(L"\"" + path + L"\" 120");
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
  const std::wstring name = Unique(L"Listed.exe");
  const DWORD pid = StartSleeper(folder_.Path(), name);
  TProcList procs;
  procs.Refresh();
  const int line = procs.ProcessList().Find(name);
  ASSERT_GE(line, 0);
  const TProcessInfo& record = procs.ProcessList().Record(static_cast<size_t>(line));
  EXPECT_EQ(procs.ProcessList().Name(static_cast<size_t>(line)), name);
  EXPECT_EQ(record.th32ProcessID, pid);
  EXPECT_EQ(record.th32ParentProcessID, GetCurrentProcessId());
  EXPECT_NE(record.CreationTime, 0u);
  EXPECT_EQ(record.CreationTime, ProcessCreationTime(pid));
  EXPECT_EQ(procs.ProcessList().Processes(static_cast<size_t>(line)),
            (std::vector<ProcessIdentity>{{pid, record.CreationTime}}));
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
  const std::wstring name = Unique(L"Twice.exe");
  const DWORD first = StartSleeper(folder_.Path(), name);
  const DWORD second = StartSleeper(folder_.Path(), name);
  TProcList procs;
  procs.Refresh();
  const SortedProcessList& list = procs.ProcessList();
  ASSERT_GE(list.Find(name), 0);
  size_t entries = 0;
  for (size_t i = 0; i < list.Count(); ++i) entries += NameKey(list.Name(i)) == NameKey(name);
  EXPECT_EQ(entries, 1u);
  const auto line = static_cast<size_t>(list.Find(name));
  // The order the refresh met them in: two snapshots under Wine need not
  // list processes in the same order, so another one cannot tell it.
  std::vector<DWORD> pids;
  for (const ProcessIdentity& process : list.Processes(line)) pids.push_back(process.processId);
  ASSERT_EQ(pids.size(), 2u);
  const bool firstFirst = pids[0] == first;
  EXPECT_EQ(pids, firstFirst ? (std::vector<DWORD>{first, second}) : (std::vector<DWORD>{second, first}));
  EXPECT_EQ(list.Record(line).th32ProcessID, firstFirst ? second : first);
}

// Letter case is set aside by the system's table for every script: the
// ASCII and the accented spellings share a line, which stands for both.
TEST_F(FindProcTest, NamesDifferingInCaseShareTheEntryOfTheFirstSpelling) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {Unique(L"case.exe"), Unique(L"CASE.EXE")},
      {Unique(L"\x00E4pp.exe"), Unique(L"\x00C4PP.exe")},                            // äpp, ÄPP
      {Unique(L"\x0442\x0435\x0441\x0442.exe"), Unique(L"\x0422\x0415\x0421\x0422.EXE")},  // тест, ТЕСТ
  };
  for (const auto& [lower, upper] : cases) {
    const DWORD a = StartSleeper(folder_.Path(), lower);
    const DWORD b = StartSleeper(other_.Path(), upper);
    TProcList procs;
    procs.Refresh();
    const SortedProcessList& list = procs.ProcessList();
    const int line = list.Find(lower);
    ASSERT_GE(line, 0);
    EXPECT_EQ(list.Find(upper), line);
    // The order the refresh met them in (another snapshot may list them otherwise).
    const std::vector<ProcessIdentity> met = list.Processes(static_cast<size_t>(line));
    ASSERT_EQ(met.size(), 2u);
    const bool aFirst = met[0].processId == a;
    EXPECT_EQ(met[aFirst ? 1 : 0].processId, aFirst ? b : a);
    const std::wstring& spelling = list.Name(static_cast<size_t>(line));
    // The first spelling met, exactly as the snapshot gave it.
    EXPECT_EQ(spelling, aFirst ? lower : upper);
    EXPECT_EQ(list.Record(static_cast<size_t>(line)).th32ProcessID, aFirst ? b : a);
    EXPECT_EQ(list.Processes(static_cast<size_t>(line)).size(), 2u);
  }
}

// Names outside the code page come as Windows spells them, each its own line.
TEST_F(FindProcTest, NamesOutsideTheCodePageAreListedAsSpelled) {
  const std::wstring test = Unique(L"\x0422\x0435\x0441\x0442.exe");   // Тест
  const std::wstring vasya = Unique(L"\x0412\x0430\x0441\x044F.exe");  // Вася
  const DWORD testPid = StartSleeper(folder_.Path(), test);
  const DWORD vasyaPid = StartSleeper(folder_.Path(), vasya);
  TProcList procs;
  procs.Refresh();
  const SortedProcessList& list = procs.ProcessList();
  const int testLine = list.Find(test);
  const int vasyaLine = list.Find(vasya);
  ASSERT_GE(testLine, 0);
  ASSERT_GE(vasyaLine, 0);
  EXPECT_NE(testLine, vasyaLine);
  EXPECT_EQ(list.Name(static_cast<size_t>(testLine)), test);
  EXPECT_EQ(list.Name(static_cast<size_t>(vasyaLine)), vasya);
  EXPECT_EQ(list.Record(static_cast<size_t>(testLine)).th32ProcessID, testPid);
  EXPECT_EQ(list.Record(static_cast<size_t>(vasyaLine)).th32ProcessID, vasyaPid);
  EXPECT_EQ(ProcessListKey(list.Record(static_cast<size_t>(testLine)).ExeFile), test);
  // The shell found the file by its wide path: a GUI program of a newer
  // system version than 4.0, as under an ASCII name.
  const std::string& type = list.Record(static_cast<size_t>(testLine)).ExeTypeLabel;
  EXPECT_EQ(type.rfind("hi:", 0), 0u) << type;
}

// Ending by identity: a process is ended only while it is the one listed.
TEST_F(FindProcTest, OnlyTheSameProcessIsTerminated) {
  const DWORD pid = StartSleeper(folder_.Path(), Unique(L"Same.exe"));
  const uint64_t created = ProcessCreationTime(pid);
  ASSERT_NE(created, 0u);
  EXPECT_FALSE(TerminateSameProcess(pid, created + 1));  // another process under that id
  EXPECT_FALSE(TerminateSameProcess(pid, 0));            // unknown: never
  EXPECT_EQ(WaitForSingleObject(sleepers_.back().process.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(TerminateSameProcess(pid, created));
  EXPECT_EQ(WaitExitCode(sleepers_.back().process.Get(), 10000), std::optional<DWORD>(0));
  EXPECT_EQ(ProcessCreationTime(0xFFFFFFF0u), 0u);  // no such process
}

TEST_F(FindProcTest, EachRefreshStartsFromScratch) {
  const std::wstring name = Unique(L"Gone.exe");
  StartSleeper(folder_.Path(), name);
  TProcList procs;
  procs.Refresh();
  ASSERT_GE(procs.ProcessList().Find(name), 0);
  EndProcess(sleepers_.back());
  procs.Refresh();
  EXPECT_EQ(procs.ProcessList().Find(name), -1);
  EXPECT_GE(procs.ProcessList().Find(L"explorer.exe"), 0);
}

TEST_F(FindProcTest, LookupPathIsTheFullImagePathForABareName) {
  const std::wstring name = Unique(L"Where\x0416.exe");  // a letter outside the code page
  const DWORD pid = StartSleeper(folder_.Path(), name);
  EXPECT_EQ(NameKey(ExeLookupPath(name, pid)), NameKey(WideFromAnsi(folder_.Path()) + name));
  EXPECT_EQ(ExeLookupPath(L"C:\\x\\y.exe", pid), L"C:\\x\\y.exe");
  EXPECT_EQ(ExeLookupPath(name, 0xFFFFFFF0u), name);  // no such process
}

TEST_F(FindProcTest, ShellFactsOfExecutablesAndOtherFiles) {
  const ExeFacts prosk = ReadExeFacts(WideFromAnsi(BinFolder() + "Prosk.exe"));
  ASSERT_NE(IconHandle(prosk.icon), nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(IconHandle(prosk.icon), &info));
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  EXPECT_EQ(prosk.exeType & 0xFFFF, 0x4550u);  // "PE"

  const ExeFacts missing = ReadExeFacts(WideFromAnsi(folder_ / "missing.exe"));
  EXPECT_EQ(missing.exeType, 0u);
  EXPECT_EQ(GetExeTypeLabel(missing.exeType), "");

  const std::string text = folder_ / "notes.txt";
  ASSERT_TRUE(WriteFileBytes(text, "plain text\r\n"));
  const ExeFacts plain = ReadExeFacts(WideFromAnsi(text));
  EXPECT_EQ(plain.exeType, 0u);
  // ExtractIcon's "not an executable" answer is no icon.
  EXPECT_NE(IconHandle(plain.icon), reinterpret_cast<HICON>(1));
}

TEST(NameOrder, PlatformComparisonIgnoresCaseAndKeepsDistinctNamesApart) {
  EXPECT_EQ(CompareNamesNoCase(L"Prosk.exe", L"PROSK.EXE"), 0);
  EXPECT_EQ(CompareNamesNoCase(L"\x00C4PP.exe", L"\x00E4pp.exe"), 0);                     // ÄPP, äpp
  EXPECT_EQ(CompareNamesNoCase(L"\x0422\x0435\x0441\x0442.exe", L"\x0442\x0415\x0421\x0422.EXE"), 0);  // Тест, тЕСТ
  EXPECT_LT(CompareNamesNoCase(L"alpha.exe", L"Beta.exe"), 0);
  EXPECT_GT(CompareNamesNoCase(L"Beta.exe", L"alpha.exe"), 0);
  for (const auto& [a, b] : {std::pair<const wchar_t*, const wchar_t*>{L"co-op.exe", L"coop.exe"},
                             {L"a.exe", L"a.exe "},
                             {L"x_y.exe", L"xy.exe"},
                             {L"a'b.exe", L"ab.exe"},
                             {L"APP.exe", L"\x00C4PP.exe"},
                             {L"\x0422\x0435\x0441\x0442.exe", L"\x0412\x0430\x0441\x044F.exe"}}) {
    const int forward = CompareNamesNoCase(a, b);
    EXPECT_NE(forward, 0) << AnsiFromWide(a).text << " vs " << AnsiFromWide(b).text;
    EXPECT_EQ(forward < 0, CompareNamesNoCase(b, a) > 0);
  }
}

}  // namespace
