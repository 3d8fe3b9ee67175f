// Records of findings and actions in the JSON-lines file, end to end: the
// fields of a file finding and its action, a registry value name that needs
// escaping and lies outside ASCII, the file turned over past 16 MiB (also
// by two monitors at once), failed actions recorded as failures, and the
// file's path from a REG_EXPAND_SZ value.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <windows.h>

#include <nlohmann/json.hpp>

#include "monitor_fixture.h"
#include "monitor_harness.h"
#include "win/monitor_ids.h"
#include "ui_driver.h"

namespace {

using Json = nlohmann::json;

std::string Utf8(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &size) ? Utf8(std::wstring(name, size)) : "";
}

class MonitorFindingsRecordsTest : public MonitorPassTest {
 protected:
  void SetUp() override {
    MonitorPassTest::SetUp();
    log_ = run_.PathOf("findings.jsonl");
    SetMonitorSetting("QuelEventLog", 0);
    SetMonitorSettingText("QuelFindingsLog", log_);
  }
  // The file's lines, each parsed; a line that is no JSON fails the test.
  std::vector<Json> Lines() const {
    std::vector<Json> out;
    const std::string text = ReadFileBytes(log_).value_or("");
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find('\n', start);
      EXPECT_NE(end, std::string::npos) << "a line without its end";
      const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      out.push_back(Json::parse(line, nullptr, false));
      EXPECT_FALSE(out.back().is_discarded()) << line;
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return out;
  }
  static void ExpectTimeAndHost(const Json& line) {
    const std::string time = line.value("time", "");
    EXPECT_EQ(time.size(), 24u) << time;  // 2026-12-15T17:00:00.000Z
    EXPECT_EQ(time.back(), 'Z');
    EXPECT_EQ(time[10], 'T');
    EXPECT_EQ(line.value("host", "?"), ComputerName());
  }

  std::string log_;
};

TEST_F(MonitorFindingsRecordsTest, AGrownFileUpdatedThenNewFilesDeletedGiveAFindingAndAnActionLineEach) {
  const std::string grown = watched_ + "\\grown.exe";
  ASSERT_TRUE(WriteFileBytes(grown, std::string(300, 'g')));
  StartPass(FileSectionText(watched_ + ";", ".exe;", {{grown, 200}}));
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 2);  // Update file
  EXPECT_EQ(run_.WaitExit(), 1);

  std::vector<Json> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const Json& line : lines) ExpectTimeAndHost(line);
  EXPECT_EQ(lines[0]["event"], "finding");
  EXPECT_EQ(lines[0]["kind"], "file-changed");
  EXPECT_EQ(lines[0]["path"], grown);
  EXPECT_EQ(lines[0]["sizeRecorded"], 200);
  EXPECT_EQ(lines[0]["sizeNow"], 300);
  EXPECT_EQ(lines[0]["reason"], "size");
  EXPECT_EQ(lines[1]["event"], "action");
  EXPECT_EQ(lines[1]["kind"], "file-changed");
  EXPECT_EQ(lines[1]["path"], grown);
  EXPECT_EQ(lines[1]["action"], "Update file");
  EXPECT_EQ(lines[1]["result"], "done");

  const std::string a = watched_ + "\\a.exe";
  const std::string b = watched_ + "\\b.exe";
  ASSERT_TRUE(WriteFileBytes(a, "new"));
  ASSERT_TRUE(WriteFileBytes(b, "new"));
  StartNextPass();
  alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  const std::vector<std::string> memo = MemoLines(alert);
  ASSERT_GT(memo.size(), 4u);
  const std::vector<std::string> shown(memo.begin() + 4, memo.end());
  run_.AnswerAlert(alert, 3);  // Delete new files psihically
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(GetFileAttributesA(a.c_str()), INVALID_FILE_ATTRIBUTES);

  lines = Lines();
  ASSERT_EQ(lines.size(), 6u);
  Json paths = Json::array();
  for (const std::string& path : shown) paths.push_back(path);
  EXPECT_EQ(lines[2]["event"], "finding");
  EXPECT_EQ(lines[2]["kind"], "files-new");
  EXPECT_EQ(lines[2]["paths"], paths);  // in the alert's order
  // Each file kept in the quarantine before it went, in the same order.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(lines[3 + i]["event"], "quarantine");
    EXPECT_EQ(lines[3 + i]["kind"], "file-quarantined");
    EXPECT_EQ(lines[3 + i]["path"], paths[i]);
    EXPECT_EQ(lines[3 + i]["action"], "Delete new files psihically");
  }
  EXPECT_EQ(lines[5]["event"], "action");
  EXPECT_EQ(lines[5]["kind"], "files-new");
  EXPECT_EQ(lines[5]["paths"], paths);
  EXPECT_EQ(lines[5]["action"], "Delete new files psihically");
  EXPECT_EQ(lines[5]["result"], "done");
}

TEST_F(MonitorFindingsRecordsTest, ARegistryValueNameNeedingEscapesOutsideAsciiReadsBackTheSame) {
  const std::string base = "Software\\QuellantTest\\r" + std::to_string(GetCurrentProcessId());
  const std::wstring wideBase(base.begin(), base.end());
  const std::wstring name = L"q\"b\\s\x0416";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wideBase.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const wchar_t data[] = L"x";
  EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof data),
            ERROR_SUCCESS);
  RegCloseKey(key);
  SetMonitorSetting("ScanRegistry", 1);
  StartPass("[Registry]\r\nNumberOfRegs=0\r\n[FilesData]\r\nNumberOfFiles=0\r\nDirs=\r\nExts=.exe;\r\nMade=test\r\n",
            "1\r\n1\r\n" + base + "\r\nkey\r\n");
  HWND alert = run_.WaitForAlert();
  EXPECT_NE(alert, nullptr);
  if (alert) run_.AnswerAlert(alert, 2);  // Delete new value from registry
  EXPECT_EQ(run_.WaitExit(), 1);
  RegDeleteTreeA(HKEY_CURRENT_USER, base.c_str());
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\QuellantTest");  // only when empty

  // The finding, the value kept in the quarantine, the action.
  const std::vector<Json> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  for (const Json& line : lines) {
    EXPECT_EQ(line["root"], "HKEY_CURRENT_USER");
    EXPECT_EQ(line["key"], base);
    EXPECT_EQ(line["value"], Utf8(name));
  }
  EXPECT_EQ(lines[0]["event"], "finding");
  EXPECT_EQ(lines[0]["kind"], "registry-value-new");
  EXPECT_EQ(lines[1]["event"], "quarantine");
  EXPECT_EQ(lines[1]["kind"], "value-quarantined");
  EXPECT_EQ(lines[2]["event"], "action");
  EXPECT_EQ(lines[2]["kind"], "registry-value-new");
  EXPECT_EQ(lines[2]["action"], "Delete new value from registry");
  EXPECT_EQ(lines[2]["result"], "done");
}

// A file is turned over before a line once it holds 16 MiB: the line that
// takes it past the limit still goes in, the next one begins the new file.
TEST_F(MonitorFindingsRecordsTest, TheFileIsRenamedWithDot1PastSixteenMebibytes) {
  constexpr size_t kLimit = 16u << 20;
  struct Case {
    size_t size;
    size_t linesKeptInOld;  // of the pass's two
    bool turnedOver;
  };
  for (const Case& c : {Case{kLimit - 4096, 2, false}, Case{kLimit - 1, 1, true}, Case{kLimit, 0, true}}) {
    SCOPED_TRACE(c.size);
    ASSERT_TRUE(WriteFileBytes(log_ + ".1", "older\n"));
    ASSERT_TRUE(WriteFileBytes(log_, std::string(c.size, ' ')));
    // Missing files go without an alert: a finding and an action.
    SetMonitorSetting("QuelWarnFileNotExistsPsyhically", 0);
    SetMonitorSetting("FirstTime", 1);  // each pass soon after its start
    StartPass(FileSectionText(watched_ + ";", ".exe;", {{watched_ + "\\gone.exe", 5}}));
    EXPECT_EQ(run_.WaitExit(), 1);
    const std::string now = ReadFileBytes(log_).value_or("");
    const std::string older = ReadFileBytes(log_ + ".1").value_or("");
    const std::string& old = c.turnedOver ? older : now;
    EXPECT_GE(old.size(), c.size);
    EXPECT_TRUE(old.compare(0, c.size, std::string(c.size, ' ')) == 0);
    const std::string oldTail = old.size() > c.size ? old.substr(c.size) : "";
    EXPECT_EQ(std::count(oldTail.begin(), oldTail.end(), '\n'), static_cast<long>(c.linesKeptInOld)) << oldTail;
    if (c.turnedOver) {
      const std::vector<Json> lines = Lines();
      ASSERT_EQ(lines.size(), 2 - c.linesKeptInOld);
      EXPECT_EQ(lines.back()["action"], "Delete files from database");
    } else {
      EXPECT_EQ(older, "older\n");
    }
  }
}

// A file another program holds open stays: the user is told which, and the
// action's record says so and holds the files left.
TEST_F(MonitorFindingsRecordsTest, FilesThatCouldNotBeDeletedAreAFailedActionNamingThem) {
  struct Case {
    const char* name;
    bool recorded;  // a grown recorded file, else a new one
    int choice;
    const char* action;
  };
  for (const Case& c : {Case{"changed file", true, 4, "Delete file psihically"},
                        Case{"new files", false, 3, "Delete new files psihically"}}) {
    SCOPED_TRACE(c.name);
    ClearMonitorSettings();
    SetMonitorSetting("QuelEventLog", 0);
    SetMonitorSetting("FirstTime", 1);
    SetMonitorSettingText("QuelFindingsLog", log_);
    DeleteFileA(log_.c_str());
    const std::string a = watched_ + "\\a.exe";
    ASSERT_TRUE(WriteFileBytes(a, std::string(300, 'a')));
    // Held without FILE_SHARE_DELETE: the deletion is refused.
    HANDLE held = CreateFileA(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    StartPass(FileSectionText(watched_ + ";", ".exe;", c.recorded ? std::vector<DatabaseEntry>{{a, 200}}
                                                                    : std::vector<DatabaseEntry>{}));
    HWND alert = run_.WaitForAlert();
    ASSERT_NE(alert, nullptr);
    run_.AnswerAlert(alert, c.choice);
    HWND box = FindMessageBox("Error", run_.Pid(), 20000);
    ASSERT_NE(box, nullptr);
    const std::string shown = MessageBoxText(box);
    EXPECT_EQ(shown, "1 file could not be deleted:\r\n" + a);
    AnswerMessageBox(box, IDOK);
    EXPECT_EQ(run_.WaitExit(), 1);
    CloseHandle(held);
    EXPECT_NE(GetFileAttributesA(a.c_str()), INVALID_FILE_ATTRIBUTES);

    const std::vector<Json> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["event"], "action");
    EXPECT_EQ(lines[1]["action"], c.action);
    EXPECT_EQ(lines[1]["result"], shown);
    EXPECT_EQ(lines[1].contains("path") ? Json::array({lines[1]["path"]}) : lines[1]["paths"], Json::array({a}));
    ASSERT_TRUE(DeleteFileA(a.c_str()));
  }
}

// An ignore list whose file did not load is not saved: the action is no
// more "done" than the box the user saw.
TEST_F(MonitorFindingsRecordsTest, AnIgnoreListNotSavedIsAFailedActionWithTheBoxsText) {
  const std::string a = watched_ + "\\a.exe";
  ASSERT_TRUE(WriteFileBytes(a, std::string(300, 'a')));
  run_.WriteFile("FileIgnoreL.fil", "1x\r\nEditor\r\nC:\\kept.exe;\r\n\r\n0\r\n0\r\n0\r\n0\r\n");
  StartPass(FileSectionText(watched_ + ";", ".exe;", {{a, 200}}));
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 5);  // Add file to ignore list
  HWND box = FindMessageBox("Error", run_.Pid(), 20000);
  ASSERT_NE(box, nullptr);
  AnswerMessageBox(box, IDOK);
  EXPECT_EQ(run_.WaitExit(), 1);
  const std::vector<Json> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["action"], "Add file to ignore list");
  EXPECT_EQ(lines[1]["result"], "Cannot save FileIgnoreL.fil: the file could not be read.");
}

// As Windows programs read a REG_EXPAND_SZ path: %NAME% from the environment.
TEST_F(MonitorFindingsRecordsTest, AnExpandableFileNameHasItsEnvironmentVariablesExpanded) {
  const std::string folder = run_.Folder().substr(0, run_.Folder().size() - 1);
  ASSERT_TRUE(SetEnvironmentVariableA("QUELLANT_TEST_RECORDS", folder.c_str()));  // the monitor inherits it
  SetMonitorSettingExpandText("QuelFindingsLog", "%QUELLANT_TEST_RECORDS%\\expanded.jsonl");
  SetMonitorSetting("QuelWarnFileNotExistsPsyhically", 0);
  StartPass(FileSectionText(watched_ + ";", ".exe;", {{watched_ + "\\gone.exe", 5}}));
  EXPECT_EQ(run_.WaitExit(), 1);
  SetEnvironmentVariableA("QUELLANT_TEST_RECORDS", nullptr);
  const std::string text = ReadFileBytes(folder + "\\expanded.jsonl").value_or("");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  EXPECT_NE(text.find("\"action\":\"Delete files from database\""), std::string::npos) << text;
}

// Two monitors whose records take the file past 16 MiB at the same time:
// it is turned over once, and every record of both is in one of the two
// files, each line whole.
TEST_F(MonitorFindingsRecordsTest, TwoMonitorsAtTheLimitLoseNoRecord) {
  constexpr size_t kLimit = 16u << 20;
  const std::string fillerHead = "{\"filler\":\"";
  const std::string filler = fillerHead + std::string(kLimit - 1 - fillerHead.size() - 3, 'f') + "\"}\n";
  ASSERT_EQ(filler.size(), kLimit - 1);
  ASSERT_TRUE(WriteFileBytes(log_, filler));
  DeleteFileA((log_ + ".1").c_str());
  // Per monitor a missing file and a new one, both acted on without an
  // alert: four records each, in passes both timers start at once.
  SetMonitorSetting("QuelWarnFileNotExistsPsyhically", 0);
  SetMonitorSetting("QuelAddNewFilesWithoutWarning", 1);
  SetMonitorSetting("FirstTime", 0);
  SetMonitorSetting("ScanEvery", 600000);
  MonitorRun other("QuellantU.exe");
  const std::string otherWatched = other.Folder() + "w";
  ASSERT_TRUE(CreateDirectoryA(otherWatched.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(watched_ + "\\new.exe", "new"));
  ASSERT_TRUE(WriteFileBytes(otherWatched + "\\new.exe", "new"));
  run_.WriteFile("FileBase.dts", FileSectionText(watched_ + ";", ".exe;", {{watched_ + "\\gone.exe", 5}}));
  other.WriteFile("FileBase.dts", FileSectionText(otherWatched + ";", ".exe;", {{otherWatched + "\\gone.exe", 5}}));
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.Start());
  ASSERT_TRUE(other.Start());
  ASSERT_TRUE(run_.WaitForWords(2));  // "waiting" from each
  ASSERT_TRUE(run_.Tick());
  ASSERT_TRUE(other.Tick());
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(other.WaitExit(), 1);

  const std::string older = ReadFileBytes(log_ + ".1").value_or("");
  ASSERT_GE(older.size(), filler.size());
  EXPECT_EQ(older.compare(0, filler.size(), filler), 0) << "the file turned over is not the one filled";
  const std::string tail = older.substr(filler.size()) + ReadFileBytes(log_).value_or("");
  std::vector<std::string> records;
  for (size_t start = 0; start < tail.size();) {
    const size_t end = tail.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "a line without its end";
    const Json line = Json::parse(tail.substr(start, end - start), nullptr, false);
    EXPECT_FALSE(line.is_discarded()) << tail.substr(start, end - start);
    if (!line.is_discarded()) records.push_back(line.value("event", "") + " " + line.value("kind", ""));
    start = end + 1;
  }
  std::sort(records.begin(), records.end());
  EXPECT_EQ(records, (std::vector<std::string>{"action files-missing", "action files-missing", "action files-new",
                                               "action files-new", "finding files-missing", "finding files-missing",
                                               "finding files-new", "finding files-new"}));
}

// Under Wine, ReportEventW prints its strings on the "eventlog" debug
// channel. Checked by the ctest entry "MonitorFindingsFileUnwritable" (see
// tests/monitor.cmake), which runs this test alone and matches its output:
// one error event naming the file and the system's reason, however many
// records the pass had.
TEST_F(MonitorFindingsRecordsTest, DISABLED_AFindingsFileThatCannotBeWrittenIsReportedOnce) {
  SetMonitorSettingText("QuelFindingsLog", watched_);  // a folder: no file can be opened there
  SetMonitorSetting("QuelWarnFileNotExistsPsyhically", 0);
  SetMonitorSetting("QuelAddNewFilesWithoutWarning", 1);
  ASSERT_TRUE(WriteFileBytes(watched_ + "\\new.exe", "new"));
  run_.WriteFile("FileBase.dts", FileSectionText(watched_ + ";", ".exe;", {{watched_ + "\\gone.exe", 5}}));
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.StartWithWineDebug("-all,err+eventlog,warn+eventlog"));
  EXPECT_EQ(run_.WaitExit(), 1);
  std::fflush(stdout);
}

// Under Wine, ReportEventW prints its strings on the "eventlog" debug
// channel, to the standard error the monitor shares with this program. The
// strings are checked by the ctest entry "MonitorEventLogStrings" (see
// tests/monitor.cmake), which runs this test alone and matches its output:
// a finding's warning with the missing file's path, then the action.
TEST_F(MonitorFindingsRecordsTest, DISABLED_EventLogReceivesTheFindingAndTheAction) {
  SetMonitorSetting("QuelEventLog", 1);
  SetMonitorSettingText("QuelFindingsLog", "");
  SetMonitorSetting("QuelWarnFileNotExistsPsyhically", 0);
  const std::string gone = watched_ + "\\gone-for-the-event-log.exe";
  run_.WriteFile("FileBase.dts", FileSectionText(watched_ + ";", ".exe;", {{gone, 5}}));
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.StartWithWineDebug("-all,warn+eventlog,trace+eventlog"));
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_FALSE(FileExists(run_.PathOf("findings.jsonl")));
  std::fflush(stdout);
}

// The message table Event Viewer reads once the source is registered: each
// event id's text is the record's string itself.
TEST_F(MonitorFindingsRecordsTest, EachEventIdHasItsTextInTheMessageTable) {
  const std::string path = run_.PathOf("QuellantT.exe");
  HMODULE program = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr);
  for (DWORD id : {101u, 102u, 103u, 104u, 105u, 106u, 201u, 202u, 203u, 204u, 205u, 301u}) {
    SCOPED_TRACE(id);
    const wchar_t* strings[] = {L"C:\\W\\a.exe\r\nline two"};
    wchar_t text[256] = L"";
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, program, id,
                                   MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, 256,
                                   reinterpret_cast<va_list*>(const_cast<wchar_t**>(strings)));
    ASSERT_GT(n, 0u) << GetLastError();
    std::wstring got(text, n);
    while (!got.empty() && (got.back() == L'\n' || got.back() == L'\r')) got.pop_back();
    EXPECT_TRUE(got == strings[0]) << Utf8(got);
  }
  FreeLibrary(program);
}

}  // namespace
