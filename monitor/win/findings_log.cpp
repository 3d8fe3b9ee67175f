// Writing the records of findings and actions: the Application event log
// and the JSON-lines file. A record that cannot be written is dropped
// without a word: it never stops the pass or the action.
#include <windows.h>

#include <string>

#include "pass/findings_record.h"
#include "win/monitor_app.h"

namespace {

std::string Utf8FromWide(const std::wstring& text) { return Utf8FromUtf16(std::u16string(text.begin(), text.end())); }

std::wstring WideFromAnsi(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string Utf8FromAnsi(const std::string& text) { return Utf8FromWide(WideFromAnsi(text)); }

std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string UtcNow() {
  SYSTEMTIME t{};
  GetSystemTime(&t);
  char text[32];
  wsprintfA(text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
            t.wMilliseconds);
  return text;
}

std::string HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size)) return "";
  return Utf8FromWide(std::wstring(name, size));
}

WORD EventType(const FindingRecord& record) {
  if (record.event == RecordEvent::Finding) return EVENTLOG_WARNING_TYPE;
  return record.result == "done" ? EVENTLOG_INFORMATION_TYPE : EVENTLOG_ERROR_TYPE;
}

void ReportToEventLog(const FindingRecord& record) {
  HANDLE source = RegisterEventSourceW(nullptr, L"Quellant");
  if (!source) return;
  const std::wstring text = WideFromUtf8(RecordEventTextUtf8(record, Utf8FromAnsi));
  const wchar_t* strings[] = {text.c_str()};
  ReportEventW(source, EventType(record), 0, RecordEventId(record), nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

HANDLE OpenForAppending(const std::wstring& path) {
  // Appending only: each WriteFile lands whole at the end, whatever another
  // monitor writes to the same file meanwhile.
  return CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

void AppendJsonLine(const std::wstring& path, const std::string& line) {
  HANDLE file = OpenForAppending(path);
  if (file == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && RotateFindingsLogBefore(static_cast<uint64_t>(size.QuadPart))) {
    CloseHandle(file);
    const std::wstring older = path + L".1";
    // Another monitor may have turned it over first: then the new one is used.
    MoveFileExW(path.c_str(), older.c_str(), MOVEFILE_REPLACE_EXISTING);
    file = OpenForAppending(path);
    if (file == INVALID_HANDLE_VALUE) return;
  }
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

void WriteFindingRecord(const FindingRecord& record) {
  const MonitorSettings& settings = Monitor().settings;
  if (settings.eventLog) ReportToEventLog(record);
  if (!settings.findingsLogPath.empty()) {
    const std::wstring path(settings.findingsLogPath.begin(), settings.findingsLogPath.end());
    AppendJsonLine(path, RecordJsonLine(record, UtcNow(), HostName(), Utf8FromAnsi) + "\n");
  }
}
