// "Quellant.exe /quarantine": restoring and removing items from the console
// and from the window, beside a working monitor or without one.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <algorithm>
#include <vector>

#include "files/data_files.h"
#include "monitor_fixture.h"
#include "store/quarantine.h"
#include "test_env.h"
#include "ui_driver.h"
#include "utf16_text.h"
#include "win/quarantine_ids.h"

namespace {

// Widens each wchar_t to one char16_t; wchar_t is 16 bits on Windows, so UTF-16 code units,
// surrogate pairs included, carry over unchanged.
std::u16string U16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

// What a child run left behind: exit stays empty when the pipes or the process could not be made,
// and out and err hold the bytes exactly as written.
struct Captured {
  std::optional<DWORD> exit;
  std::string out;
  std::string err;
};

// Takes what is in the pipe now, without waiting for more.
void TakeAvailable(HANDLE pipe, std::string& text) {
  for (;;) {
    DWORD available = 0;
    // PeekNamedPipe reports the waiting byte count without blocking; a failed peek or zero bytes
    // ends the loop, so the ReadFile below never waits.
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) return;
    char buffer[4096];
    DWORD got = 0;
    // Reads no more than is waiting and no more than the buffer, so ReadFile returns at once; for
    // example, 10000 waiting bytes come in 4096, 4096 and 1808 over three turns.
    if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0) return;
    text.append(buffer, got);
  }
}

// Runs the command line with its standard output and error redirected.
Captured RunCaptured(const std::wstring& commandLine) {
  // Inheritable, so the child can take the write ends as its standard output and error.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  Captured captured;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)) return captured;
  // Only the write ends go to the child; the read ends stay with this process.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = outWrite;
  si.hStdError = errWrite;
  si.hStdInput = nullptr;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into its command-line buffer, so it gets a modifiable copy.
  std::wstring line = commandLine;
  const BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  // This process drops its own write ends, so only the child and whatever inherits from it hold
  // them.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  // Not read to the pipes' end: a process the child's start brings up
  // (Wine's desktop, explorer.exe) inherits their ends and outlives it. The
  // pipes are emptied while the child runs, so that it never waits on a
  // full one, and once more when it has ended.
  if (started) {
    CloseHandle(pi.hThread);
    // Waits for the child at most 60 seconds in total.
    const ULONGLONG deadline = GetTickCount64() + 60000;
    for (;;) {
      TakeAvailable(outRead, captured.out);
      TakeAvailable(errRead, captured.err);
      // Drains both pipes, then waits up to 10 ms for the child, until it ends or the deadline
      // passes.
      if (WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0 || GetTickCount64() > deadline) break;
    }
    TakeAvailable(outRead, captured.out);
    TakeAvailable(errRead, captured.err);
    // Asked with a zero wait, after the last drain.
    captured.exit = WaitExitCode(pi.hProcess, 0);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  return captured;
}

// Splits a 64-bit count of 100 ns units into FILETIME halves; ValueOf joins them back, e.g.
// 0x100000002 gives low 2 and high 1.
FILETIME FileTimeOf(uint64_t value) {
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}
uint64_t ValueOf(const FILETIME& time) { return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// A file's facts as the system gives them, without opening (and so without
// touching its access time).
std::optional<WIN32_FILE_ATTRIBUTE_DATA> FactsOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // Attributes, size and the three times come without a handle; a failure, such as a missing file,
  // gives nullopt, which callers read as "nothing there".
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return data;
}

std::optional<std::string> ReadWide(const std::wstring& path) {
  // The wide path lets names outside the ANSI code page open; only read sharing is allowed to
  // others.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // nullopt means the file could not be opened, which is distinct from an empty file, returned as
  // "".
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

bool WriteWide(const std::wstring& path, const std::string& bytes) {
  // CREATE_NEW fails when anything already stands at the path, so this never overwrites; callers
  // delete first when they mean to replace a file.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  // True only when the single WriteFile call wrote every byte.
  return ok && written == bytes.size();
}

// A name no ANSI code page spells: Cyrillic and a snowman.
const std::wstring kOddName = L"\u0422\u0435\u0441\u0442 \u2603.dll";
constexpr uint64_t kLastWrite = 132000000000000000ull;   // 2019-04-14
constexpr uint64_t kLastAccess = 132000000120000000ull;  // 12 s later
// All three are compared exactly after a restore; READONLY must be cleared before a delete can
// succeed.
constexpr DWORD kAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;

// Each test gets a fresh run folder, a findings log named in the monitor settings, and a working
// folder "w" inside the run folder.
class QuarantineRestoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // Settings are cleared before and after each test, so a log path from one test never reaches
    // the next.
    ClearMonitorSettings();
    findings_ = run_.PathOf("findings.jsonl");
    SetMonitorSettingText("QuelFindingsLog", findings_);
    // Names are joined to Folder() with no separator here and in ItemThere, so it is taken to end
    // with one.
    folder_ = Wide(run_.Folder()) + L"w";
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
  }
  void TearDown() override { ClearMonitorSettings(); }

  // Quoted so that a path with spaces stays one argument.
  std::wstring Exe() const { return L"\"" + Wide(run_.PathOf("QuellantT.exe")) + L"\""; }
  Captured Quarantine(const std::wstring& arguments) const { return RunCaptured(Exe() + L" /quarantine " + arguments); }
  // The same folder that ItemThere and NothingOfItem look in.
  std::u16string QuarantineFolder() const { return U16(Wide(run_.Folder()) + L"Quarantine"); }

  // Makes a file at folder_\name with known attributes and times, keeps it
  // as the monitor does and deletes the original: an item as a deleting
  // alert leaves it. Its id.
  std::string KeptFile(const std::wstring& name, const std::string& bytes) {
    const std::wstring path = folder_ + L"\\" + name;
    EXPECT_TRUE(WriteWide(path, bytes));
    // FILE_WRITE_ATTRIBUTES is enough for SetFileTime.
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    const FILETIME access = FileTimeOf(kLastAccess), write = FileTimeOf(kLastWrite);
    // A null creation time leaves that time as the system set it; only access and write get the
    // constants.
    EXPECT_TRUE(SetFileTime(file, nullptr, &access, &write));
    CloseHandle(file);
    EXPECT_TRUE(SetFileAttributesW(path.c_str(), kAttributes));
    const std::optional<WIN32_FILE_ATTRIBUTE_DATA> before = FactsOf(path);
    EXPECT_TRUE(before);
    // The creation time cannot be chosen, so it is remembered by name for ExpectRestored; keeping
    // the same name again overwrites the entry.
    if (before) creationTimes_[name] = ValueOf(before->ftCreationTime);
    // The clock gives the current system time as a 64-bit count, and the last callable hands out
    // draws_ + 1 on each call, e.g. 0x1001, then 0x1002.
    QuarantinePlace place{SystemDataFiles(), QuarantineFolder(),
                          [] {
                            FILETIME now{};
                            GetSystemTimeAsFileTime(&now);
                            return ValueOf(now);
                          },
                          [this] { return ++draws_; }};
    // room starts at 2^30, which is 1,073,741,824, and is passed as a modifiable value.
    uint64_t room = 1ull << 30;
    const KeepResult kept = KeepFile(place, U16(L"\\\\?\\" + path), "files-new", "Delete new files psihically", room);
    EXPECT_TRUE(kept.id) << kept.notKeptWhy;
    // DeleteFileW refuses read-only files, so the attributes are reset first.
    EXPECT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW(path.c_str()));
    // Gives "" when nothing was kept; each caller asserts the id is not empty.
    return kept.id.value_or("");
  }

  bool ItemThere(const std::string& id) const {
    const std::wstring base = Wide(run_.Folder()) + L"Quarantine\\" + Wide(id);
    // Both halves of an item must exist; an item with only one half counts neither as there nor as
    // gone.
    return FactsOf(base + L".json") && FactsOf(base + L".bin");
  }
  bool NothingOfItem(const std::string& id) const {
    const std::wstring base = Wide(run_.Folder()) + L"Quarantine\\" + Wide(id);
    return !FactsOf(base + L".json") && !FactsOf(base + L".bin");
  }

  // The file is back exactly: bytes, attributes and times.
  void ExpectRestored(const std::wstring& name, const std::string& bytes, size_t othersBeside = 0) {
    const std::wstring path = folder_ + L"\\" + name;
    const std::optional<WIN32_FILE_ATTRIBUTE_DATA> facts = FactsOf(path);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->dwFileAttributes, kAttributes);
    EXPECT_EQ(ValueOf(facts->ftLastWriteTime), kLastWrite);
    EXPECT_EQ(ValueOf(facts->ftLastAccessTime), kLastAccess);
    // Compared with the value recorded before keeping, so a restore must put the creation time
    // back as well.
    EXPECT_EQ(ValueOf(facts->ftCreationTime), creationTimes_[name]);
    EXPECT_EQ(ReadWide(path), bytes);
    // Nothing of the restore stays beside it.
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder_ + L"\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> names;
    do {
      // Skips "." and "..", along with any other name that begins with a dot.
      if (found.cFileName[0] != L'.') names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // With othersBeside 0, exactly one entry may remain; any leftover file from the restore would
    // make it two.
    EXPECT_EQ(names.size(), othersBeside + 1);
  }

  // The findings file's records of one kind.
  std::vector<nlohmann::json> Records(const std::string& kind) const {
    std::vector<nlohmann::json> records;
    // A missing log gives an empty list.
    const std::optional<std::string> text = ReadFileBytes(findings_);
    if (!text) return records;
    size_t at = 0;
    // Only text ended by '\n' is taken; anything after the last newline is not read.
    for (size_t end; (end = text->find('\n', at)) != std::string::npos; at = end + 1) {
      // Parses with exceptions off: a malformed line comes back discarded and is skipped.
      nlohmann::json record = nlohmann::json::parse(text->substr(at, end - at), nullptr, false);
      // A record without "kind" matches no kind, except an empty one.
      if (!record.is_discarded() && record.value("kind", "") == kind) records.push_back(record);
    }
    return records;
  }

  MonitorRun run_;
  std::wstring folder_;  // the files' folder, without a trailing "\"
  std::string findings_;
  // Shared by every KeptFile call in one test, so each keep draws a new value.
  uint32_t draws_ = 0x1000;
  std::map<std::wstring, uint64_t> creationTimes_;
};

// 5 + 70000 + 4 = 70009 bytes, the size the list shows; the explicit lengths keep the embedded
// NULs.
const std::string kBytes = std::string("MZ\x90\0\x03", 5) + std::string(70000, 'k') + std::string("\0end", 4);

TEST_F(QuarantineRestoreTest, TheConsoleListsAndRestoresAFileByteForByteAtItsExactPath) {
  const std::string id = KeptFile(kOddName, kBytes);
  ASSERT_FALSE(id.empty());
  const Captured list = Quarantine(L"list");
  ASSERT_EQ(list.exit, 0u) << list.err;
  // id, when, size, what (UTF-8), why
  const std::string path = Utf8FromUtf16(U16(folder_ + L"\\" + kOddName));
  // Each line begins with the id and a tab.
  EXPECT_EQ(list.out.substr(0, id.size() + 1), id + "\t");
  // Tab-separated fields: the size 70009, the path, then the label with its action id in
  // parentheses.
  EXPECT_NE(list.out.find("\t70009\t" + path + "\tDelete new files psihically (files-new)\n"), std::string::npos)
      << list.out;
  const Captured restore = Quarantine(L"restore " + Wide(id));
  ASSERT_EQ(restore.exit, 0u) << restore.out << restore.err;
  EXPECT_NE(restore.out.find("Restored " + path), std::string::npos) << restore.out;
  ExpectRestored(kOddName, kBytes);
  // A restore removes both files of the item.
  EXPECT_TRUE(NothingOfItem(id));
  const std::vector<nlohmann::json> restored = Records("quarantine-restored");
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_EQ(restored[0].value("quarantineId", ""), id);
  // Restores made from the console are logged with why "user".
  EXPECT_EQ(restored[0].value("why", ""), "user");
  const Captured again = Quarantine(L"list");
  EXPECT_EQ(again.exit, 0u);
  // An empty store lists nothing at all, not even a header.
  EXPECT_EQ(again.out, "");
}

TEST_F(QuarantineRestoreTest, DeleteRemovesAnItemForGood) {
  const std::string id = KeptFile(L"plain.dll", kBytes);
  ASSERT_FALSE(id.empty());
  const Captured removed = Quarantine(L"delete " + Wide(id));
  EXPECT_EQ(removed.exit, 0u) << removed.err;
  EXPECT_TRUE(NothingOfItem(id));
  // Deleting does not bring the file back.
  EXPECT_FALSE(FactsOf(folder_ + L"\\plain.dll"));
  const std::vector<nlohmann::json> records = Records("quarantine-removed");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].value("quarantineId", ""), id);
  EXPECT_EQ(records[0].value("why", ""), "user");
  // Once removed, the id is unknown: both commands exit with 3, like the unknown-id refusal.
  EXPECT_EQ(Quarantine(L"delete " + Wide(id)).exit, 3u);
  EXPECT_EQ(Quarantine(L"restore " + Wide(id)).exit, 3u);
}

// Refusals, each with its exit code: the item stays, and what stands at the
// path is left as it is.
TEST_F(QuarantineRestoreTest, RefusalsSayWhyWithTheirExitCodes) {
  // spoil changes things after the keep and before the run; arguments builds the command line from
  // the id; exit and itemStays are what the run must show.
  struct Case {
    const char* name;
    std::function<void(const std::string& id)> spoil;
    std::function<std::wstring(const std::string& id)> arguments;
    DWORD exit;
    bool itemStays;
  };
  const std::wstring path = folder_ + L"\\" + kOddName;
  const std::wstring stored = Wide(run_.Folder()) + L"Quarantine\\";
  auto restoreIt = [](const std::string& id) { return L"restore " + Wide(id); };
  // Exit codes checked: 5 for a file at the path, 4 for altered stored bytes, 3 for an unknown or
  // path-like id, 2 for a missing id or an unknown command.
  const Case cases[] = {
      {"a file stands at the path", [&](const std::string&) { ASSERT_TRUE(WriteWide(path, "someone else's")); },
       restoreIt, 5, true},
      {"a stored byte differs",
       [&](const std::string& id) {
         const std::wstring bin = stored + Wide(id) + L".bin";
         std::optional<std::string> bytes = ReadWide(bin);
         ASSERT_TRUE(bytes);
         (*bytes)[1000] ^= 0x40;
         // Deleted first, because WriteWide will not write over an existing file.
         ASSERT_TRUE(DeleteFileW(bin.c_str()));
         ASSERT_TRUE(WriteWide(bin, *bytes));
       },
       restoreIt, 4, true},
      {"an unknown id", [](const std::string&) {}, [](const std::string&) { return L"restore 20200101T000000Z-00000000"; },
       3, true},
      {"a path for an id", [](const std::string&) {}, [](const std::string&) { return L"restore ..\\w"; }, 3, true},
      {"restore without an id", [](const std::string&) {}, [](const std::string&) { return L"restore"; }, 2, true},
      {"an unknown command", [](const std::string&) {}, [](const std::string& id) { return L"purge " + Wide(id); },
       2, true},
  };
  // Every case keeps a fresh item under the same name; draws_ keeps counting across cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = KeptFile(kOddName, kBytes);
    ASSERT_FALSE(id.empty());
    // A fatal ASSERT inside spoil returns only from the lambda; the failure is still recorded.
    c.spoil(id);
    // Whatever stands at the path before the run (nullopt if nothing) must be exactly what stands
    // there after it.
    const std::optional<std::string> standing = ReadWide(path);
    const Captured run = Quarantine(c.arguments(id));
    EXPECT_EQ(run.exit, c.exit) << run.out << run.err;
    // Every refusal writes something to standard error.
    EXPECT_FALSE(run.err.empty());
    EXPECT_EQ(ReadWide(path), standing);
    EXPECT_EQ(ItemThere(id), c.itemStays);
    // Cleared for the next case.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
    // Removing the item with exit 0 also shows it survived the refusal, and leaves the store empty
    // for the next case.
    EXPECT_EQ(Quarantine(L"delete " + Wide(id)).exit, 0u);
  }
  // No refusal logged a restore.
  EXPECT_TRUE(Records("quarantine-restored").empty());
}

TEST_F(QuarantineRestoreTest, TheWindowRestoresOrDeletesTheSelectedLine) {
  const std::string first = KeptFile(kOddName, kBytes);
  const std::string second = KeptFile(L"second.dll", "two");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  ChildProcess window = StartProcessW(Exe() + L" /quarantine");
  ASSERT_TRUE(window.process.Valid());
  // Matched by caption and process id, so a window from another Quellant process is not picked up.
  const HWND form = FindTopWindow(kQuarantineWindowCaption, window.pid);
  ASSERT_NE(form, nullptr);
  // Shown once its controls are made and its list filled.
  ASSERT_TRUE(WaitVisible(form));
  const HWND list = Control(form, kQuarantineList);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return ListViewCount(list) == 2; }));
  EXPECT_EQ(ControlText(form, kQuarantineNote),
            "A restored file that is not in the database is reported by the next pass as a new file.");
  const std::wstring what = folder_ + L"\\" + kOddName;
  int line = -1;
  // The test does not rely on line order; it finds the line whose column 1 holds the path.
  for (int i = 0; i < 2; ++i)
    if (ListViewItemTextW(list, i, 1) == what) line = i;
  ASSERT_GE(line, 0);
  EXPECT_EQ(ListViewItemTextW(list, line, 2), L"70009");
  EXPECT_EQ(ListViewItemTextW(list, line, 3), L"Delete new files psihically (files-new)");
  ASSERT_TRUE(ListViewSelect(list, line));
  ClickButton(form, kQuarantineRestore);
  // A finished restore removes its line from the list.
  ASSERT_TRUE(WaitUntil([&] { return ListViewCount(list) == 1; }));
  ExpectRestored(kOddName, kBytes);
  EXPECT_TRUE(NothingOfItem(first));
  // The other item is untouched.
  EXPECT_TRUE(ItemThere(second));
  // "Delete for good" on the line left.
  ASSERT_TRUE(ListViewSelect(list, 0));
  ClickButton(form, kQuarantineDelete);
  ASSERT_TRUE(WaitUntil([&] { return ListViewCount(list) == 0; }));
  EXPECT_TRUE(NothingOfItem(second));
  // "Delete" does not put the file back.
  EXPECT_FALSE(FactsOf(folder_ + L"\\second.dll"));
  PostMessageW(form, WM_CLOSE, 0, 0);
  // Closing the window ends the process with exit 0.
  EXPECT_EQ(WaitExitCode(window.process.Get(), 20000), 0u);
}

TEST_F(QuarantineRestoreTest, TheWindowSaysWhyARestoreIsRefused) {
  const std::string id = KeptFile(L"taken.dll", kBytes);
  ASSERT_FALSE(id.empty());
  // A file now occupies the item's path, so the window's restore must refuse.
  ASSERT_TRUE(WriteWide(folder_ + L"\\taken.dll", "new one"));
  ChildProcess window = StartProcessW(Exe() + L" /quarantine");
  const HWND form = FindTopWindow(kQuarantineWindowCaption, window.pid);
  ASSERT_NE(form, nullptr);
  // Shown once its controls are made and its list filled.
  ASSERT_TRUE(WaitVisible(form));
  const HWND list = Control(form, kQuarantineList);
  ASSERT_TRUE(WaitUntil([&] { return ListViewCount(list) == 1; }));
  ASSERT_TRUE(ListViewSelect(list, 0));
  // Posting returns at once, so the test can look for the message box while the window's handler
  // shows it.
  PostMessageW(form, WM_COMMAND, MAKEWPARAM(kQuarantineRestore, BN_CLICKED),
               reinterpret_cast<LPARAM>(Control(form, kQuarantineRestore)));
  const HWND box = FindMessageBox(kQuarantineWindowCaption, window.pid);
  ASSERT_NE(box, nullptr);
  EXPECT_NE(MessageBoxText(box).find("something stands at"), std::string::npos) << MessageBoxText(box);
  AnswerMessageBox(box, IDOK);
  // The file standing at the path is left as it was.
  EXPECT_EQ(ReadWide(folder_ + L"\\taken.dll"), "new one");
  // After the refusal, the item is still in the store.
  EXPECT_TRUE(ItemThere(id));
  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitExitCode(window.process.Get(), 20000), 0u);
}

// Beside a working monitor: the console and the window take neither its
// title nor its semaphore, and the monitor works on.
class QuarantineBesideMonitorTest : public MonitorPassTest {};

TEST_F(QuarantineBesideMonitorTest, TheConsoleAndTheWindowRunWhileAMonitorWorks) {
  // A pass runs over watched_ with the pattern "*", so a monitor is active during the quarantine
  // runs.
  StartPass(FileSectionText(watched_, "*", {}));
  const HWND monitorForm = run_.Form();
  ASSERT_NE(monitorForm, nullptr);
  const std::wstring exe = L"\"" + Wide(run_.PathOf("QuellantT.exe")) + L"\"";
  const Captured list = RunCaptured(exe + L" /quarantine list");
  EXPECT_EQ(list.exit, 0u) << list.err;
  ChildProcess window = StartProcessW(exe + L" /quarantine");
  const HWND form = FindTopWindow(kQuarantineWindowCaption, window.pid);
  ASSERT_NE(form, nullptr);
  // Shown once its controls are made and its list filled.
  ASSERT_TRUE(WaitVisible(form));
  EXPECT_TRUE(run_.Running());
  EXPECT_TRUE(run_.OtherMonitors().size() == 1u);  // the window's process only, and it runs on
  // The monitor window keeps its title; the quarantine window does not take it.
  EXPECT_EQ(WindowText(monitorForm), "Quellant");
  // The monitor's own semaphore is still held by it alone.
  HANDLE semaphore = OpenSemaphoreA(SYNCHRONIZE, FALSE, "QuellantT.exe");
  EXPECT_NE(semaphore, nullptr);
  if (semaphore) CloseHandle(semaphore);
  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitExitCode(window.process.Get(), 20000), 0u);
  EXPECT_TRUE(run_.Running());
}

}  // namespace

namespace {

// The whole way, for each choice that deletes and for the delete list: the
// file goes to the quarantine, the console's "/quarantine restore" or the
// window's "Restore" puts it back exactly (bytes, attributes, times), and the
// next pass reports it again, as the database does not hold it as it is.
struct RestoreWayCase {
  // Also used as the test-name suffix by the lambda at the end of the suite.
  const char* name;
  int choice;     // 4 "Delete file psihically" (a grown recorded file), 3 "Delete new files psihically", 0 the delete list
  bool byWindow;  // else by the console
  const char* why;  // the item's line: the action and the finding
};

class QuarantineRestoreWayTest : public QuarantineBesideMonitorTest,
                                 public testing::WithParamInterface<RestoreWayCase> {};

TEST_P(QuarantineRestoreWayTest, AFileTheMonitorDeletedIsRestoredExactly) {
  const RestoreWayCase& c = GetParam();
  // The database and the delete list are ANSI: their file has an ANSI name.
  const std::wstring name = c.choice == 3 ? kOddName : L"kept.dll";
  const std::wstring path = Wide(watched_) + L"\\" + name;
  const std::string ansiPath = watched_ + "\\kept.dll";
  ASSERT_TRUE(WriteWide(path, kBytes));
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const FILETIME access = FileTimeOf(kLastAccess), write = FileTimeOf(kLastWrite);
  EXPECT_TRUE(SetFileTime(file, nullptr, &access, &write));
  CloseHandle(file);
  // HIDDEN is left out here; READONLY and ARCHIVE must both return after the restore.
  constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), kKeptAttributes));
  // The delete list holds the lines "1", the path, an empty line and the size 70009, each ended by
  // CRLF.
  if (c.choice == 0)
    run_.WriteFile("FileDeleteL.fil", "1\r\n" + ansiPath + "\r\n\r\n" + std::to_string(kBytes.size()) + "\r\n");
  std::vector<DatabaseEntry> recorded;
  // Recorded with size 10 while the file holds 70009 bytes, so the pass sees a grown recorded
  // file.
  if (c.choice == 4) recorded.push_back({ansiPath, 10});
  StartPass(FileSectionText(watched_ + ";", ".dll;", recorded));
  // The delete list acts without an alert; the other two choices are answered in the alert by
  // their index.
  if (c.choice != 0) {
    HWND alert = run_.WaitForAlert();
    ASSERT_NE(alert, nullptr);
    run_.AnswerAlert(alert, c.choice);
  }
  // The pass ends with exit 1 in every case, and the file must already be gone.
  EXPECT_EQ(run_.WaitExit(), 1);
  ASSERT_FALSE(FactsOf(path));

  const std::wstring exe = L"\"" + Wide(run_.PathOf("QuellantT.exe")) + L"\"";
  const Captured list = RunCaptured(exe + L" /quarantine list");
  ASSERT_EQ(list.exit, 0u) << list.err;
  // Exactly one item, so the id on the first line is the right one.
  ASSERT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1) << list.out;
  EXPECT_NE(list.out.find(std::string("\t") + c.why + "\n"), std::string::npos) << list.out;
  if (c.byWindow) {
    ChildProcess window = StartProcessW(exe + L" /quarantine");
    ASSERT_TRUE(window.process.Valid());
    const HWND form = FindTopWindow(kQuarantineWindowCaption, window.pid);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(WaitVisible(form));
    const HWND items = Control(form, kQuarantineList);
    ASSERT_TRUE(WaitUntil([&] { return ListViewCount(items) == 1; }));
    // Column 1 shows the full wide path.
    EXPECT_EQ(ListViewItemTextW(items, 0, 1), path);
    ASSERT_TRUE(ListViewSelect(items, 0));
    ClickButton(form, kQuarantineRestore);
    ASSERT_TRUE(WaitUntil([&] { return ListViewCount(items) == 0; }));
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitExitCode(window.process.Get(), 20000), 0u);
  } else {
    // The id is the text before the first tab.
    const std::string id = list.out.substr(0, list.out.find('\t'));
    const Captured restore = RunCaptured(exe + L" /quarantine restore " + Wide(id));
    ASSERT_EQ(restore.exit, 0u) << restore.out << restore.err;
  }
  const std::optional<WIN32_FILE_ATTRIBUTE_DATA> facts = FactsOf(path);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->dwFileAttributes, kKeptAttributes);
  EXPECT_EQ(ValueOf(facts->ftLastWriteTime), kLastWrite);
  EXPECT_EQ(ValueOf(facts->ftLastAccessTime), kLastAccess);
  EXPECT_EQ(ReadWide(path), kBytes);
  // After the restore, the store is empty.
  EXPECT_EQ(RunCaptured(exe + L" /quarantine list").out, "");

  // Removed so that the next pass does not delete the restored file again.
  DeleteFileA(run_.PathOf("FileDeleteL.fil").c_str());
  StartNextPass();
  // The next pass alerts about the file again; answering 0 closes the alert and leaves the file as
  // it is.
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 0);  // "Close"
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(ReadWide(path), kBytes);
}

// Six cases, each choice both by console and by window; the lambda names each case by its name
// field, e.g. NewFileByWindow.
INSTANTIATE_TEST_SUITE_P(
    Ways, QuarantineRestoreWayTest,
    testing::Values(RestoreWayCase{"ChangedFileByConsole", 4, false, "Delete file psihically (file-changed)"},
                    RestoreWayCase{"ChangedFileByWindow", 4, true, "Delete file psihically (file-changed)"},
                    RestoreWayCase{"NewFileByConsole", 3, false, "Delete new files psihically (files-new)"},
                    RestoreWayCase{"NewFileByWindow", 3, true, "Delete new files psihically (files-new)"},
                    RestoreWayCase{"DeleteListByConsole", 0, false, "Delete list (delete-list)"},
                    RestoreWayCase{"DeleteListByWindow", 0, true, "Delete list (delete-list)"}),
    [](const testing::TestParamInfo<RestoreWayCase>& info) { return info.param.name; });

}  // namespace
