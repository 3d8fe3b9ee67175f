// Writing the records of findings and actions: the Application event log
// and the JSON-lines file. A record that cannot be written never stops the
// pass or the action; a findings file that cannot be written is said once
// per process, as an error event.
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
  // A file deleted without being kept cannot be put back: the user should know.
  if (record.event == RecordEvent::Quarantine)
    return record.kind == RecordKind::FileNotKept ? EVENTLOG_WARNING_TYPE : EVENTLOG_INFORMATION_TYPE;
  return record.result == "done" ? EVENTLOG_INFORMATION_TYPE : EVENTLOG_ERROR_TYPE;
}

// Events that cannot be written have no other place to go: a debugger or
// DebugView shows why.
void SayEventNotWritten(DWORD id, DWORD error) {
  wchar_t text[96];
  wsprintfW(text, L"Quellant: event %lu not written to the Event Log (error %lu)\n", id, error);
  OutputDebugStringW(text);
}

void WriteEvent(WORD type, DWORD id, const std::wstring& text) {
  HANDLE source = RegisterEventSourceW(nullptr, L"Quellant");
  if (!source) {
    SayEventNotWritten(id, GetLastError());
    return;
  }
  const wchar_t* strings[] = {text.c_str()};
  if (!ReportEventW(source, type, 0, id, nullptr, 1, 0, strings, nullptr)) SayEventNotWritten(id, GetLastError());
  DeregisterEventSource(source);
}

void ReportToEventLog(const FindingRecord& record) {
  // Exact names in UTF-8; split at line ends within the limit.
  for (const std::string& text : SplitEventText(record, RecordEventTextUtf8(record, Utf8FromAnsi)))
    WriteEvent(EventType(record), RecordEventId(record), WideFromUtf8(text));
}

// The system's words for error, without the line end.
std::wstring SystemReason(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring reason = n ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' '))
    reason.pop_back();
  wchar_t code[24];
  wsprintfW(code, L"error %lu", error);
  return reason.empty() ? code : reason + L" (" + code + L")";
}

void ReportUnwritableFindingsFile(const std::wstring& path, DWORD error) {
  static bool reported = false;  // the pass runs on the main thread only
  if (reported) return;
  reported = true;
  WriteEvent(EVENTLOG_ERROR_TYPE, kFindingsFileUnwritableEventId,
              L"The findings file cannot be written: " + path + L"\r\n" + SystemReason(error));
}

// Every monitor appends to the findings file and turns it over under this
// mutex: without it, two at the limit rename each other's new file over
// the ".1" just made, and appends of two processes mix under Wine.
HANDLE FindingsFileMutex() {
  static HANDLE mutex = [] {
    HANDLE m = CreateMutexW(nullptr, FALSE, L"Global\\QuellantFindingsFile");
    // Made by another user with a narrower access list: waiting is enough.
    if (!m) m = OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\QuellantFindingsFile");
    return m;
  }();
  return mutex;
}

class HeldMutex {
 public:
  explicit HeldMutex(HANDLE mutex) : mutex_(mutex) {
    // A monitor that died holding it leaves it abandoned: ours then. The
    // wait is bounded so that a writer stuck on a slow share cannot hang
    // every monitor's pass.
    const DWORD waited = mutex_ ? WaitForSingleObject(mutex_, 30000) : WAIT_FAILED;
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    if (waited == WAIT_TIMEOUT) error_ = ERROR_TIMEOUT;
    else if (!held_) error_ = mutex_ ? GetLastError() : ERROR_INVALID_HANDLE;
  }
  ~HeldMutex() {
    if (held_) ReleaseMutex(mutex_);
  }
  HeldMutex(const HeldMutex&) = delete;
  HeldMutex& operator=(const HeldMutex&) = delete;
  bool Held() const { return held_; }
  DWORD Error() const { return error_; }  // why it is not held

 private:
  HANDLE mutex_;
  bool held_ = false;
  DWORD error_ = ERROR_SUCCESS;
};

class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : h_(h) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE Get() const { return h_; }
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (Valid()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }
  void Reset(HANDLE h) {
    Close();
    h_ = h;
  }

 private:
  HANDLE h_;
};

HANDLE OpenForWriting(const std::wstring& path) {
  // Readers (a log collector) and a rename by another monitor stay possible.
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Appends line whole, or nothing of it; ERROR_SUCCESS or why not.
DWORD AppendJsonLine(const std::wstring& path, const std::string& line) {
  const HeldMutex held(FindingsFileMutex());
  if (!held.Held()) return held.Error();
  FileHandle file(OpenForWriting(path));
  if (!file.Valid()) return GetLastError();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) return GetLastError();
  if (RotateFindingsLogBefore(static_cast<uint64_t>(size.QuadPart))) {
    file.Close();
    const std::wstring older = path + L".1";
    // Refused (".1" held open by a reader): the file grows on rather than
    // losing the line.
    MoveFileExW(path.c_str(), older.c_str(), MOVEFILE_REPLACE_EXISTING);
    file.Reset(OpenForWriting(path));
    if (!file.Valid() || !GetFileSizeEx(file.Get(), &size)) return GetLastError();
  }
  DWORD written = 0;
  DWORD error = ERROR_SUCCESS;
  if (!SetFilePointerEx(file.Get(), size, nullptr, FILE_BEGIN))
    error = GetLastError();
  else if (!WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr))
    error = GetLastError();
  else if (written != line.size())
    error = ERROR_DISK_FULL;
  if (error == ERROR_SUCCESS) return error;
  // A part of a line would make the next one unreadable too.
  if (SetFilePointerEx(file.Get(), size, nullptr, FILE_BEGIN)) SetEndOfFile(file.Get());
  return error;
}

}  // namespace

void WriteFindingRecord(const FindingRecord& record) {
  const MonitorSettings& settings = Monitor().settings;
  if (settings.eventLog) ReportToEventLog(record);
  if (!settings.findingsLogPath.empty()) {
    const std::wstring path(settings.findingsLogPath.begin(), settings.findingsLogPath.end());
    const DWORD error = AppendJsonLine(path, RecordJsonLine(record, UtcNow(), HostName(), Utf8FromAnsi) + "\n");
    if (error != ERROR_SUCCESS) ReportUnwritableFindingsFile(path, error);
  }
}
