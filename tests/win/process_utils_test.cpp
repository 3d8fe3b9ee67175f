// Process utilities on the real process snapshot. Only copies of the test
// sleeper, under names no other program uses, are ever matched.
#include "process_utils.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_env.h"

namespace {

class ProcessUtilsTest : public testing::Test {
 protected:
  // Copies the sleeper as `name` and starts `copies` of it; waits until the
  // snapshot lists them all.
  void StartSleepers(const std::string& name, int copies) {
    const std::string path = folder_ / name;
    ASSERT_TRUE(CopyFileA((BinFolder() + "TestSleeper.exe").c_str(), path.c_str(), FALSE));
    for (int i = 0; i < copies; ++i) {
      ChildProcess child = StartProcess("\"" + path + "\" 120");
      ASSERT_TRUE(child.process) << "cannot start " << path;
      pids_.push_back(child.pid);
      sleepers_.push_back(std::move(child));
    }
    WaitUntilListed();
  }

  // Copies the sleeper to path (a wide one, for names outside the code
  // page) unless it is there, and starts it.
  void StartSleeperAt(const std::wstring& path) {
    const std::string bin = BinFolder();
    const std::wstring sleeper = std::wstring(bin.begin(), bin.end()) + L"TestSleeper.exe";
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
      ASSERT_TRUE(CopyFileW(sleeper.c_str(), path.c_str(), FALSE));
    }
    std::wstring line = L"\"" + path + L"\" 120";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &si, &pi));
    CloseHandle(pi.hThread);
    ChildProcess child;
    child.process.Reset(pi.hProcess);
    child.pid = pi.dwProcessId;
    pids_.push_back(child.pid);
    sleepers_.push_back(std::move(child));
    WaitUntilListed();
  }
  void StartSleeperAt(const std::string& path) { StartSleeperAt(std::wstring(path.begin(), path.end())); }

  void WaitUntilListed() {
    ASSERT_TRUE(WaitUntil([&] {
      int seen = 0;
      for (const SnapshotEntry& e : ProcessSnapshot())
        for (DWORD pid : pids_) seen += e.pid == pid;
      return seen == static_cast<int>(pids_.size());
    }));
  }

  void TearDown() override {
    for (ChildProcess& child : sleepers_) EndProcess(child);
  }

  bool Running(size_t i) { return WaitForSingleObject(sleepers_[i].process.Get(), 0) == WAIT_TIMEOUT; }

  // Exit code once ended; the terminate calls use 0.
  std::optional<DWORD> ExitCode(size_t i) { return WaitExitCode(sleepers_[i].process.Get(), 10000); }

  DWORD PriorityOf(DWORD pid) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid));
    return process ? GetPriorityClass(process.Get()) : 0;
  }

  // Position of a pid in snapshot order.
  static size_t SnapshotIndex(DWORD pid) {
    const auto entries = ProcessSnapshot();
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].pid == pid) return i;
    return SIZE_MAX;
  }

  std::string Unique(const std::string& stem) { return "qs" + std::to_string(GetCurrentProcessId()) + stem; }

  TempFolder folder_{"proc"};
  TempFolder elsewhere_{"proc"};
  std::vector<ChildProcess> sleepers_;
  std::vector<DWORD> pids_;
};

TEST_F(ProcessUtilsTest, KillEndsEveryCopyMatchedInOtherAsciiCase) {
  const std::string name = Unique("Kill") + ".exe";
  StartSleepers(name, 2);
  std::string shouted = name;
  for (char& c : shouted) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(KillProcessByName(shouted), 1);
  EXPECT_EQ(ExitCode(0), std::optional<DWORD>(0));
  EXPECT_EQ(ExitCode(1), std::optional<DWORD>(0));
}

TEST_F(ProcessUtilsTest, KillByFullPathFollowsTheSnapshotForm) {
  const std::string name = Unique("Path") + ".exe";
  StartSleepers(name, 2);
  std::string exeText;
  for (const SnapshotEntry& e : ProcessSnapshot())
    if (e.pid == pids_[0]) exeText = e.exe;
  const std::string fullPath = folder_ / name;
  if (exeText.find('\\') != std::string::npos) {
    // Full paths in the snapshot: the whole text matches in any ASCII case.
    EXPECT_EQ(KillProcessByName(fullPath), 1);
    EXPECT_TRUE(ExitCode(0) && ExitCode(1));
  } else {
    // Bare names in the snapshot (Wine, NT): a full path names no entry.
    EXPECT_EQ(exeText, name);
    EXPECT_EQ(KillProcessByName(fullPath), 0);
    EXPECT_TRUE(Running(0) && Running(1));
    EXPECT_EQ(KillProcessByName(name), 1);
    EXPECT_TRUE(ExitCode(0) && ExitCode(1));
  }
}

TEST_F(ProcessUtilsTest, KillDoesNotFoldNonAsciiCase) {
  const std::string name = Unique("x\xE9") + ".exe";  // e acute
  StartSleepers(name, 1);
  std::string otherCase = name;
  otherCase[otherCase.size() - 5] = '\xC9';  // E acute
  EXPECT_EQ(KillProcessByName(otherCase), 0);
  EXPECT_TRUE(Running(0));
  EXPECT_EQ(KillProcessByName(name), 1);
  EXPECT_TRUE(ExitCode(0));
}

// A name the code page cannot spell comes to ANSI callers with "?" for
// each such letter: a name with "?" in those places is still another name.
TEST_F(ProcessUtilsTest, KillByNameTakesNamesOutsideTheCodePageExactly) {
  const std::string tag = std::to_string(GetCurrentProcessId());
  const std::wstring wideFolder(folder_.Path().begin(), folder_.Path().end());
  StartSleeperAt(wideFolder + L"qk\x0442\x0435" + std::wstring(tag.begin(), tag.end()) + L".exe");
  EXPECT_EQ(KillProcessByName("qk??" + tag + ".exe"), 0);
  EXPECT_TRUE(Running(0));
}

TEST_F(ProcessUtilsTest, NoMatchGivesZeroAndFalse) {
  const std::string name = Unique("None") + ".exe";
  EXPECT_EQ(KillProcessByName(name), 0);
  EXPECT_FALSE(SetProcessPriorityByName(name, 1));
  EXPECT_EQ(KillProcessByName(""), 0);
  EXPECT_FALSE(SetProcessPriorityByName("", 1));
}

TEST_F(ProcessUtilsTest, PriorityIsSetOnTheFirstMatchOnly) {
  const std::string name = Unique("Prio") + ".exe";
  StartSleepers(name, 2);
  std::string lowered = name;
  for (char& c : lowered) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  ASSERT_EQ(PriorityOf(pids_[0]), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  ASSERT_EQ(PriorityOf(pids_[1]), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  EXPECT_TRUE(SetProcessPriorityByName(lowered, 0));
  const bool firstIsFirst = SnapshotIndex(pids_[0]) < SnapshotIndex(pids_[1]);
  const DWORD first = firstIsFirst ? pids_[0] : pids_[1];
  const DWORD second = firstIsFirst ? pids_[1] : pids_[0];
  EXPECT_EQ(PriorityOf(first), static_cast<DWORD>(IDLE_PRIORITY_CLASS));
  EXPECT_EQ(PriorityOf(second), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
}

// The test's own process: levels set its class; an unknown level leaves it.
TEST(OwnPriorityClass, LevelsSetTheCallersOwnClass) {
  const struct {
    int level;
    bool set;
    DWORD expected;
  } cases[] = {{0, true, IDLE_PRIORITY_CLASS}, {7, false, IDLE_PRIORITY_CLASS}, {2, true, HIGH_PRIORITY_CLASS},
               {1, true, NORMAL_PRIORITY_CLASS}};
  for (const auto& c : cases) {
    EXPECT_EQ(SetOwnPriorityClass(c.level), c.set) << "level " << c.level;
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), c.expected) << "level " << c.level;
  }
}

TEST_F(ProcessUtilsTest, PriorityLevelsAndUnknownLevel) {
  const std::string name = Unique("Lvl") + ".exe";
  StartSleepers(name, 1);
  const struct {
    int level;
    DWORD expected;
  } cases[] = {{2, HIGH_PRIORITY_CLASS}, {7, HIGH_PRIORITY_CLASS} /* unchanged */, {1, NORMAL_PRIORITY_CLASS},
               {0, IDLE_PRIORITY_CLASS}, {-1, IDLE_PRIORITY_CLASS} /* unchanged */};
  for (const auto& c : cases) {
    EXPECT_TRUE(SetProcessPriorityByName(name, c.level)) << "level " << c.level;
    EXPECT_EQ(PriorityOf(pids_[0]), c.expected) << "level " << c.level;
  }
}

TEST_F(ProcessUtilsTest, KillRunningFileEndsThatImageOnlyWhateverItsCase) {
  const std::string name = Unique("Image") + ".exe";
  StartSleeperAt(folder_ / name);
  StartSleeperAt(folder_ / name);
  StartSleeperAt(elsewhere_ / name);  // same name, another folder
  std::string shouted = folder_ / name;
  for (char& c : shouted) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(KillProcessesRunningFile(shouted, 10000), 2);
  // Waited for: both have ended when the call returns.
  EXPECT_EQ(WaitForSingleObject(sleepers_[0].process.Get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(sleepers_[1].process.Get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(ExitCode(0), std::optional<DWORD>(0));
  EXPECT_TRUE(Running(2));
  EXPECT_EQ(KillProcessesRunningFile(folder_ / name, 10000), 0);
  EXPECT_EQ(KillProcessesRunningFile(folder_ / ("other" + name), 10000), 0);
  EXPECT_TRUE(Running(2));
}

// A file named by the "\\?\" form of its path, in a folder whose name ends
// in a dot: its processes end, not those of the namesake in the folder
// without the dot.
TEST_F(ProcessUtilsTest, KillRunningFileGivenTheVerbatimFormOfItsPath) {
  const std::string name = Unique("Dotted") + ".exe";
  const std::wstring wideFolder(folder_.Path().begin(), folder_.Path().end());
  const std::wstring wideName(name.begin(), name.end());
  ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + wideFolder + L"dot.").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((folder_ / "dot").c_str(), nullptr));
  // Started through its short path: a process cannot be started by the
  // "\\?\" form.
  const std::wstring verbatim = L"\\\\?\\" + wideFolder + L"dot.\\" + wideName;
  const std::string bin = BinFolder();
  ASSERT_TRUE(CopyFileW((std::wstring(bin.begin(), bin.end()) + L"TestSleeper.exe").c_str(), verbatim.c_str(), FALSE));
  wchar_t shortPath[MAX_PATH];
  const DWORD n = GetShortPathNameW(verbatim.c_str(), shortPath, MAX_PATH);
  ASSERT_GT(n, 4u);
  ASSERT_LT(n, static_cast<DWORD>(MAX_PATH));
  StartSleeperAt(std::wstring(shortPath + 4, n - 4));
  StartSleeperAt(folder_ / ("dot\\" + name));
  EXPECT_EQ(KillProcessesRunningFile("\\\\?\\" + folder_ / ("dot.\\" + name), 10000), 1);
  EXPECT_EQ(ExitCode(0), std::optional<DWORD>(0));
  EXPECT_TRUE(Running(1));
}

TEST_F(ProcessUtilsTest, KillRunningFileGivenItsShortNameOrOutsideTheCodePage) {
  const std::string longName = Unique("LongerImageName") + ".exe";
  StartSleeperAt(folder_ / longName);
  const std::wstring wideFolder(folder_.Path().begin(), folder_.Path().end());
  const std::wstring cyrillic =
      wideFolder + L"qs\x043f\x0440\x0438" + std::to_wstring(GetCurrentProcessId()) + L".exe";
  StartSleeperAt(cyrillic);
  // The only way to spell these paths in the code page.
  char shortPath[MAX_PATH];
  ASSERT_GT(GetShortPathNameA((folder_ / longName).c_str(), shortPath, MAX_PATH), 0u);
  ASSERT_EQ(std::string(shortPath).find(longName), std::string::npos) << shortPath;
  wchar_t shortWide[MAX_PATH];
  ASSERT_GT(GetShortPathNameW(cyrillic.c_str(), shortWide, MAX_PATH), 0u);
  char shortCyrillic[MAX_PATH * 2];
  ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, shortWide, -1, shortCyrillic, sizeof shortCyrillic, nullptr, nullptr), 0);
  ASSERT_EQ(std::string(shortCyrillic).find('?'), std::string::npos) << shortCyrillic;

  EXPECT_EQ(KillProcessesRunningFile(shortPath, 10000), 1);
  EXPECT_EQ(ExitCode(0), std::optional<DWORD>(0));
  EXPECT_TRUE(Running(1));
  EXPECT_EQ(KillProcessesRunningFile(shortCyrillic, 10000), 1);
  EXPECT_EQ(ExitCode(1), std::optional<DWORD>(0));
}

TEST(ProcessUtils, OwnNameAndFolder) {
  EXPECT_EQ(OwnExeFileName(), "win_tests.exe");
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_EQ(folder, BinFolder());
}

}  // namespace
