// DeleteListedFiles with real processes: copies of the test sleeper play
// the locker ("Ostrel.exe" in a temporary monitor folder) and a listed
// program that is running. Registered as an end-to-end test, so it never
// runs beside another test that starts a process of the locker's name.
#include <gtest/gtest.h>

#include "store/delete_list.h"
#include "test_env.h"

namespace {

constexpr char kLocker[] = "Ostrel.exe";

class DeleteListedFilesTest : public testing::Test {
 protected:
  ChildProcess StartCopy(const std::string& name) { return StartCopyAt(monitor_ / name); }
  ChildProcess StartCopyAt(const std::string& path) {
    if (!FileExists(path)) {
      EXPECT_TRUE(CopyFileA((BinFolder() + "TestSleeper.exe").c_str(), path.c_str(), FALSE));
    }
    ChildProcess child = StartProcess("\"" + path + "\" 120");
    EXPECT_TRUE(child.process) << path;
    const DWORD pid = child.pid;
    EXPECT_TRUE(WaitUntil([pid] {
      for (const SnapshotEntry& e : ProcessSnapshot())
        if (e.pid == pid) return true;
      return false;
    }));
    return child;
  }

  // Locker processes other than the ones this test started itself.
  std::vector<DWORD> OtherLockers(const std::vector<DWORD>& known) {
    std::vector<DWORD> found;
    for (const SnapshotEntry& e : ProcessSnapshot()) {
      const std::string& exe = e.exe;
      const bool named = exe.size() >= 10 && _stricmp(exe.c_str() + exe.size() - 10, kLocker) == 0;
      bool isKnown = false;
      for (DWORD pid : known) isKnown = isKnown || pid == e.pid;
      if (named && !isKnown) found.push_back(e.pid);
    }
    return found;
  }

  void TearDown() override {
    for (DWORD pid : OtherLockers({})) {
      UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
      if (process && TerminateProcess(process.Get(), 0)) WaitForSingleObject(process.Get(), 5000);
    }
  }

  static bool Ended(const ChildProcess& child) { return WaitExitCode(child.process.Get(), 10000).has_value(); }

  TempFolder monitor_{"mon"};
  TempFolder elsewhere_{"other"};
};

TEST_F(DeleteListedFilesTest, StopsTheLockerAndTheProgramDeletesAndStartsTheLockerOnce) {
  ChildProcess locker = StartCopy(kLocker);
  const std::string program = "qs" + std::to_string(GetCurrentProcessId()) + "listed.exe";
  ChildProcess running = StartCopy(program);
  // A program of the same file name in another folder is not the listed file.
  ChildProcess bystander = StartCopyAt(elsewhere_ / program);
  const std::string readOnly = monitor_ / "readonly.txt";
  ASSERT_TRUE(WriteFileBytes(readOnly, "x"));
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

  DeleteList list;
  AddToDeleteList(list, monitor_ / program, "", 1);
  AddToDeleteList(list, monitor_ / "never-there.exe", "", -1);
  AddToDeleteList(list, readOnly, "", 1);
  DeleteListedFiles(list, monitor_.Path());

  EXPECT_TRUE(Ended(locker));
  EXPECT_TRUE(Ended(running));
  EXPECT_EQ(WaitForSingleObject(bystander.process.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(FileExists(elsewhere_ / program));
  EXPECT_FALSE(FileExists(monitor_ / program));
  EXPECT_FALSE(FileExists(readOnly));
  // Started again once, from the monitor folder, after the last deletion.
  std::vector<DWORD> started;
  EXPECT_TRUE(WaitUntil([&] {
    started = OtherLockers({locker.pid});
    return !started.empty();
  }));
  EXPECT_EQ(started.size(), 1u);
  EXPECT_EQ(list.size(), 3u);
  EndProcess(bystander);
}

TEST_F(DeleteListedFilesTest, NothingListedExistsSoTheLockerIsLeftAlone) {
  ChildProcess locker = StartCopy(kLocker);
  DeleteList list;
  AddToDeleteList(list, monitor_ / "never-there.exe", "", -1);
  DeleteListedFiles(list, monitor_.Path());
  EXPECT_EQ(WaitForSingleObject(locker.process.Get(), 500), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(OtherLockers({locker.pid}).empty());
  EndProcess(locker);
}

}  // namespace
