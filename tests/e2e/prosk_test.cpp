// Prosk driven as a user would: the list, the menus, the keys and the
// confirmation. Only copies of the test sleeper (and of Prosk itself) under
// names of the test's own are ever checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ansi_text.h"
#include "prosk_ids.h"
#include "test_env.h"
#include "ui_driver.h"

namespace {

const char kQuestion[] = "Do you wan't to terminate selected processes?";

class ProskTest : public testing::Test {
 protected:
  void SetUp() override {
    sleeperName_ = Unique("sleeper.exe");
    StartSleeper();
    StartSleeper();
    StartProsk(BinFolder() + "Prosk.exe");
  }

  void TearDown() override {
    for (ChildProcess& child : sleepers_) EndProcess(child);
    EndProcess(prosk_);
  }

  std::string Unique(const std::string& stem) const { return "qs" + std::to_string(GetCurrentProcessId()) + stem; }

  // Starts one more copy of the sleeper (under `name`, default the test's
  // sleeper name) and waits until the snapshot has it.
  size_t StartSleeper(const std::string& name = "") {
    const std::string path = folder_ / (name.empty() ? sleeperName_ : name);
    if (!FileExists(path)) EXPECT_TRUE(CopyFileA((BinFolder() + "TestSleeper.exe").c_str(), path.c_str(), FALSE));
    ChildProcess child = StartProcess("\"" + path + "\" 120");
    EXPECT_TRUE(child.process) << path;
    const DWORD pid = child.pid;
    sleepers_.push_back(std::move(child));
    EXPECT_TRUE(WaitUntil([&] {
      for (const SnapshotEntry& e : ProcessSnapshot())
        if (e.pid == pid) return true;
      return false;
    }));
    return sleepers_.size() - 1;
  }

  // As StartSleeper, for a name outside the code page, in folder (default
  // the test's own).
  size_t StartSleeperW(const std::wstring& name, const std::string& folder = "") {
    const std::wstring path = WideFromAnsi(folder.empty() ? folder_.Path() : folder) + name;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
      EXPECT_TRUE(CopyFileW(WideFromAnsi(BinFolder() + "TestSleeper.exe").c_str(), path.c_str(), FALSE));
    }
    ChildProcess child = StartProcessW(L"\"" + path + L"\" 120");
    EXPECT_TRUE(child.process);
    const DWORD pid = child.pid;
    sleepers_.push_back(std::move(child));
    EXPECT_TRUE(WaitUntil([&] {
      for (const SnapshotEntry& e : ProcessSnapshot())
        if (e.pid == pid) return true;
      return false;
    }));
    return sleepers_.size() - 1;
  }
  std::wstring UniqueW(const std::wstring& stem) const { return stem + std::to_wstring(GetCurrentProcessId()) + L".exe"; }
  int LineW(const std::wstring& name) const { return ListViewFindW(list_, name); }
  // Lines whose text is name, letter case aside (by the system's table).
  int LinesNamed(const std::wstring& name) const {
    int lines = 0;
    for (int i = 0, n = ListViewCount(list_); i < n; ++i) {
      const std::wstring text = ListViewItemTextW(list_, i);
      lines += CompareStringOrdinal(text.c_str(), -1, name.c_str(), -1, TRUE) == CSTR_EQUAL;
    }
    return lines;
  }

  void StartProsk(const std::string& path) {
    prosk_ = StartProcess("\"" + path + "\"");
    ASSERT_TRUE(prosk_.process);
    form_ = FindTopWindow(kProskCaption, prosk_.pid);
    ASSERT_NE(form_, nullptr);
    ASSERT_TRUE(WaitVisible(form_));
    list_ = Control(form_, kClist1);
    ASSERT_NE(list_, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Line(sleeperName_) >= 0; }));
  }

  int Line(const std::string& name) const { return ListViewFind(list_, name); }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (int i = 0, n = ListViewCount(list_); i < n; ++i) lines.push_back(ListViewItemText(list_, i));
    return lines;
  }
  std::vector<int> CheckedLines() const {
    std::vector<int> checked;
    for (int i = 0, n = ListViewCount(list_); i < n; ++i)
      if (ListViewChecked(list_, i)) checked.push_back(i);
    return checked;
  }
  void Check(const std::string& name) {
    const int line = Line(name);
    ASSERT_GE(line, 0) << name;
    ASSERT_TRUE(ListViewSetChecked(list_, line, true));
  }

  bool Running(const ChildProcess& child) const { return WaitForSingleObject(child.process.Get(), 0) == WAIT_TIMEOUT; }

  // Asks through a menu command and answers the "Question" box.
  void Confirm(int command, int answer) {
    PickMenuCommand(form_, command);
    AnswerQuestion(answer);
  }
  void AnswerQuestion(int answer) {
    HWND box = FindMessageBox("Question", prosk_.pid);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), kQuestion);
    AnswerMessageBox(box, answer);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
  }
  // A round trip through Prosk's thread: what it was doing is done. (Sent
  // messages overtake posted ones, so this does not wait for those.)
  void Settle() { SendMessageA(form_, WM_NULL, 0, 0); }

  // The list handles the key before this returns; what the key posts in
  // turn (a refresh, the question) comes later.
  void PressKey(WORD key) { SendMessageA(list_, WM_KEYDOWN, key, 1); }

  TempFolder folder_{"prosk_e2e"};
  std::string sleeperName_;
  std::vector<ChildProcess> sleepers_;
  ChildProcess prosk_;
  HWND form_ = nullptr;
  HWND list_ = nullptr;
};

TEST_F(ProskTest, WindowListsEachExecutableOnceInOrderWithNothingChecked) {
  EXPECT_EQ(WindowText(form_), kProskCaption);
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), sleeperName_), 1);  // two copies, one line
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Prosk.exe"), lines.end());
  for (size_t i = 1; i < lines.size(); ++i)
    EXPECT_LT(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, lines[i - 1].c_str(), -1, lines[i].c_str(), -1),
              CSTR_GREATER_THAN)
        << lines[i - 1] << " before " << lines[i];
  EXPECT_TRUE(CheckedLines().empty());
}

TEST_F(ProskTest, ListFillsTheClientAreaAndFollowsResizing) {
  auto expectFilled = [&] {
    RECT client{}, list{};
    ASSERT_TRUE(GetClientRect(form_, &client));
    ASSERT_TRUE(GetWindowRect(list_, &list));
    EXPECT_EQ(list.right - list.left, client.right);
    EXPECT_EQ(list.bottom - list.top, client.bottom);
  };
  expectFilled();
  ASSERT_TRUE(SetWindowPos(form_, nullptr, 0, 0, 700, 450, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
  EXPECT_TRUE(WaitUntil([&] {
    RECT list{};
    return GetWindowRect(list_, &list) && list.right - list.left > 600;
  }));
  Settle();
  expectFilled();
  RECT frame{};
  ASSERT_TRUE(GetWindowRect(form_, &frame));
  EXPECT_EQ(frame.right - frame.left, 700);
}

TEST_F(ProskTest, YesEndsEveryProcessOfTheCheckedNameAndClearsTheList) {
  Check(sleeperName_);
  Confirm(kTerminateselectedprocesses1, IDYES);
  for (const ChildProcess& child : sleepers_)
    EXPECT_EQ(WaitExitCode(child.process.Get(), 10000), std::optional<DWORD>(0));
  EXPECT_TRUE(WaitUntil([&] { return Line(sleeperName_) == -1; }));
  Settle();
  EXPECT_TRUE(CheckedLines().empty());
  EXPECT_TRUE(Running(prosk_));
}

TEST_F(ProskTest, NoKeepsEveryCheckAndEveryProcess) {
  const std::string other = Unique("other.exe");
  StartSleeper(other);
  PickMenuCommand(form_, kRefresh1);
  ASSERT_TRUE(WaitUntil([&] { return Line(other) >= 0; }));
  Check(sleeperName_);
  Check(other);
  const std::vector<int> checked = CheckedLines();
  ASSERT_EQ(checked.size(), 2u);
  Confirm(kTerminateselectedprocesses1, IDNO);
  Settle();
  EXPECT_EQ(CheckedLines(), checked);
  for (const ChildProcess& child : sleepers_) EXPECT_TRUE(Running(child));
}

TEST_F(ProskTest, YesWithNothingCheckedOnlyRefreshes) {
  const std::string late = Unique("late.exe");
  StartSleeper(late);
  EXPECT_EQ(Line(late), -1);  // started after the list was filled
  Confirm(kTerminateselectedprocesses1, IDYES);
  EXPECT_TRUE(WaitUntil([&] { return Line(late) >= 0; }));
  for (const ChildProcess& child : sleepers_) EXPECT_TRUE(Running(child));
}

TEST_F(ProskTest, ContextMenuCommandTerminatesToo) {
  Check(sleeperName_);
  Confirm(kTerminateselectedprocesses2, IDYES);
  for (const ChildProcess& child : sleepers_)
    EXPECT_EQ(WaitExitCode(child.process.Get(), 10000), std::optional<DWORD>(0));
  EXPECT_TRUE(WaitUntil([&] { return Line(sleeperName_) == -1; }));
}

TEST_F(ProskTest, RefreshShowsNewProcessesAndClearsChecks) {
  Check(sleeperName_);
  const std::string late = Unique("late.exe");
  StartSleeper(late);
  PickMenuCommand(form_, kRefresh1);
  ASSERT_TRUE(WaitUntil([&] { return Line(late) >= 0; }));
  Settle();
  EXPECT_TRUE(CheckedLines().empty());
}

TEST_F(ProskTest, KeysRefreshToggleAndAskToTerminate) {
  const std::string late = Unique("late.exe");
  StartSleeper(late);
  PressKey(VK_F5);
  ASSERT_TRUE(WaitUntil([&] { return Line(late) >= 0; }));

  // Space toggles the check of the focused line.
  const int line = Line(sleeperName_);
  PressKey(VK_HOME);
  for (int i = 0; i < line; ++i) PressKey(VK_DOWN);
  PressKey(VK_SPACE);
  EXPECT_EQ(CheckedLines(), std::vector<int>{line});
  PressKey(VK_SPACE);
  EXPECT_TRUE(CheckedLines().empty());
  PressKey(VK_SPACE);

  PressKey(VK_DELETE);
  AnswerQuestion(IDYES);
  for (size_t i = 0; i + 1 < sleepers_.size(); ++i)
    EXPECT_EQ(WaitExitCode(sleepers_[i].process.Get(), 10000), std::optional<DWORD>(0));
  EXPECT_TRUE(Running(sleepers_.back()));  // the late one was not checked
}

TEST_F(ProskTest, CheckedOwnLineIsTerminatedAfterTheOthers) {
  // A second Prosk under a name sorted before the sleeper's: its own line
  // comes first, yet the sleeper's processes must end too.
  EndProcess(prosk_);
  const std::string ownName = Unique("a_prosk.exe");
  const std::string ownPath = folder_ / ownName;
  ASSERT_TRUE(CopyFileA((BinFolder() + "Prosk.exe").c_str(), ownPath.c_str(), FALSE));
  StartProsk(ownPath);
  ASSERT_LT(Line(ownName), Line(sleeperName_));
  Check(ownName);
  Check(sleeperName_);
  Confirm(kTerminateselectedprocesses1, IDYES);
  for (const ChildProcess& child : sleepers_)
    EXPECT_EQ(WaitExitCode(child.process.Get(), 10000), std::optional<DWORD>(0));
  EXPECT_EQ(WaitExitCode(prosk_.process.Get(), 10000), std::optional<DWORD>(0));
}

TEST_F(ProskTest, CloseEndsTheProgram) {
  PickMenuCommand(form_, kClose1);
  EXPECT_EQ(WaitExitCode(prosk_.process.Get(), 10000), std::optional<DWORD>(0));
  for (const ChildProcess& child : sleepers_) EXPECT_TRUE(Running(child));
}

// Names outside the code page: each program its own line, spelled as
// Windows spells it, and ending one line ends only that program.
TEST_F(ProskTest, NamesOutsideTheCodePageAreLinesOfTheirOwn) {
  const std::wstring test = UniqueW(L"\x0422\x0435\x0441\x0442");   // Тест
  const std::wstring vasya = UniqueW(L"\x0412\x0430\x0441\x044F");  // Вася
  const size_t testChild = StartSleeperW(test);
  const size_t vasyaChild = StartSleeperW(vasya);
  PickMenuCommand(form_, kRefresh1);
  ASSERT_TRUE(WaitUntil([&] { return LineW(test) >= 0 && LineW(vasya) >= 0; }));
  EXPECT_NE(LineW(test), LineW(vasya));
  EXPECT_EQ(LinesNamed(test), 1);
  ASSERT_TRUE(ListViewSetChecked(list_, LineW(test), true));
  Confirm(kTerminateselectedprocesses1, IDYES);
  EXPECT_EQ(WaitExitCode(sleepers_[testChild].process.Get(), 10000), std::optional<DWORD>(0));
  EXPECT_TRUE(WaitUntil([&] { return LineW(test) == -1; }));
  Settle();
  EXPECT_TRUE(Running(sleepers_[vasyaChild]));
  EXPECT_GE(LineW(vasya), 0);
}

// Names that differ in the case of accented letters are one name to
// Windows: one line, and ending it ends both programs.
TEST_F(ProskTest, ALineOfNamesDifferingInLetterCaseEndsEveryOneOfThem) {
  TempFolder other("prosk_e2e_case");
  const std::wstring lower = UniqueW(L"\x00E4pp");  // äpp
  const std::wstring upper = UniqueW(L"\x00C4PP");  // ÄPP
  const size_t lowerChild = StartSleeperW(lower);
  const size_t upperChild = StartSleeperW(upper, other.Path());
  PickMenuCommand(form_, kRefresh1);
  ASSERT_TRUE(WaitUntil([&] { return LinesNamed(lower) > 0; }));
  Settle();
  ASSERT_EQ(LinesNamed(upper), 1);
  int line = LineW(lower);
  if (line < 0) line = LineW(upper);
  ASSERT_GE(line, 0);
  ASSERT_TRUE(ListViewSetChecked(list_, line, true));
  Confirm(kTerminateselectedprocesses1, IDYES);
  EXPECT_EQ(WaitExitCode(sleepers_[lowerChild].process.Get(), 10000), std::optional<DWORD>(0));
  EXPECT_EQ(WaitExitCode(sleepers_[upperChild].process.Get(), 10000), std::optional<DWORD>(0));
}

// A line stands for the processes gathered when the list was made: a copy
// started after that runs on, and shows at the refresh that follows.
TEST_F(ProskTest, ALineEndsOnlyTheProcessesListedAtTheLastRefresh) {
  const size_t late = StartSleeper();  // same name, after the list was filled
  Check(sleeperName_);
  Confirm(kTerminateselectedprocesses1, IDYES);
  for (size_t i = 0; i < late; ++i)
    EXPECT_EQ(WaitExitCode(sleepers_[i].process.Get(), 10000), std::optional<DWORD>(0));
  Settle();
  EXPECT_TRUE(Running(sleepers_[late]));
  EXPECT_GE(Line(sleeperName_), 0);
  EXPECT_TRUE(CheckedLines().empty());
}

}  // namespace
