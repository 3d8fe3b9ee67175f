// Records of findings and actions in the JSON-lines file, end to end: the
// fields of a file finding and its action, a registry value name that needs
// escaping and lies outside ASCII, and the file turned over past 16 MiB.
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
  ASSERT_EQ(lines.size(), 4u);
  Json paths = Json::array();
  for (const std::string& path : shown) paths.push_back(path);
  EXPECT_EQ(lines[2]["event"], "finding");
  EXPECT_EQ(lines[2]["kind"], "files-new");
  EXPECT_EQ(lines[2]["paths"], paths);  // in the alert's order
  EXPECT_EQ(lines[3]["event"], "action");
  EXPECT_EQ(lines[3]["kind"], "files-new");
  EXPECT_EQ(lines[3]["paths"], paths);
  EXPECT_EQ(lines[3]["action"], "Delete new files psihically");
  EXPECT_EQ(lines[3]["result"], "done");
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

  const std::vector<Json> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const Json& line : lines) {
    EXPECT_EQ(line["kind"], "registry-value-new");
    EXPECT_EQ(line["root"], "HKEY_CURRENT_USER");
    EXPECT_EQ(line["key"], base);
    EXPECT_EQ(line["value"], Utf8(name));
  }
  EXPECT_EQ(lines[0]["event"], "finding");
  EXPECT_EQ(lines[1]["action"], "Delete new value from registry");
  EXPECT_EQ(lines[1]["result"], "done");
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
  for (DWORD id : {101u, 102u, 103u, 104u, 105u, 106u, 201u, 202u, 203u, 204u, 205u}) {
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
