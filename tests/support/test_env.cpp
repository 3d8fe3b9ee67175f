#include "test_env.h"

#include <tlhelp32.h>

#include <atomic>
#include <cstdio>

std::string BinFolder() {
  char path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p(path, n);
  return p.substr(0, p.find_last_of('\\') + 1);
}

TempFolder::TempFolder(const std::string& tag) {
  static std::atomic<int> counter{0};
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  // Wine gives a new process the id of one that just ended, whose folder may
  // not be gone yet: a deleted file that a killed program still held stays
  // listed, and no new file of its name can be made, until the system lets go
  // of it. So only a folder made here, never an old one emptied, is used.
  const std::string base = std::string(temp) + "qs_" + tag + "_" + std::to_string(GetCurrentProcessId()) + "_";
  do {
    path_ = base + std::to_string(counter++) + "\\";
  } while (!CreateDirectoryA(path_.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
}

TempFolder::~TempFolder() { RemoveTree(path_); }

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  UniqueFileHandle file(
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
  UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  return bytes;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

namespace {

// Wide, so names outside the ANSI code page go too.
void RemoveWideTree(std::wstring dir) {
  if (!dir.empty() && dir.back() == L'\\') dir.pop_back();
  const DWORD attributes = GetFileAttributesW(dir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW found;
    UniqueFindHandle find(FindFirstFileW((dir + L"\\*").c_str(), &found));
    if (find) {
      do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") RemoveWideTree(dir + L"\\" + name);
      } while (FindNextFileW(find.Get(), &found));
    }
  }
  SetFileAttributesW(dir.c_str(), FILE_ATTRIBUTE_NORMAL);
  // A link to a folder goes like a folder on Windows and like a file under
  // Wine (where it is a host symbolic link).
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || !RemoveDirectoryW(dir.c_str())) DeleteFileW(dir.c_str());
}

}  // namespace

void RemoveTree(const std::string& path) {
  std::wstring wide(path.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(),
                                    static_cast<int>(wide.size()));
  wide.resize(n > 0 ? n : 0);
  // A full path in its "\\?\" form: names ending in "." or " " inside are
  // then reached as they are, not as their namesakes without.
  if (wide.size() > 2 && wide[1] == L':' && wide[2] == L'\\') wide = L"\\\\?\\" + wide;
  if (!wide.empty()) RemoveWideTree(wide);
}

ChildProcess StartProcess(const std::string& commandLine, const std::string& currentFolder) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string line = commandLine;
  ChildProcess child;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      currentFolder.empty() ? nullptr : currentFolder.c_str(), &si, &pi)) {
    // Said where a failing test shows it: the caller sees only an empty process.
    const DWORD error = GetLastError();
    std::fprintf(stderr, "StartProcess: error %lu for %s (folder \"%s\", exists %d)\n", error, commandLine.c_str(),
                 currentFolder.c_str(), currentFolder.empty() || FileExists(currentFolder));
    return child;
  }
  CloseHandle(pi.hThread);
  child.process.Reset(pi.hProcess);
  child.pid = pi.dwProcessId;
  return child;
}

ChildProcess StartProcessW(const std::wstring& commandLine) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring line = commandLine;
  ChildProcess child;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "StartProcessW: error %lu\n", GetLastError());
    return child;
  }
  CloseHandle(pi.hThread);
  child.process.Reset(pi.hProcess);
  child.pid = pi.dwProcessId;
  return child;
}

std::optional<DWORD> WaitExitCode(HANDLE process, DWORD timeoutMs) {
  if (WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return std::nullopt;
  return code;
}

void EndProcess(ChildProcess& child) {
  if (!child.process) return;
  if (WaitForSingleObject(child.process.Get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(child.process.Get(), 99);
    WaitForSingleObject(child.process.Get(), 10000);
  }
  child.process.Reset();
}

std::vector<SnapshotEntry> ProcessSnapshot() {
  std::vector<SnapshotEntry> entries;
  UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return entries;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry))
    entries.push_back({entry.th32ProcessID, entry.szExeFile});
  return entries;
}

std::wstring Wide(const std::string& text) {
  std::wstring out(text.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()));
  out.resize(n > 0 ? n - 1 : 0);
  return out;
}

bool WriteExact(const std::string& path, const std::string& bytes) {
  UniqueFileHandle file(CreateFileW(Wide("\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD put = 0;
  return file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
         put == bytes.size();
}

uint64_t ChangeTimeOf(const std::string& path) {
  UniqueFileHandle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
  FILE_BASIC_INFO basic{};
  if (!file || !GetFileInformationByHandleEx(file.Get(), FileBasicInfo, &basic, sizeof basic)) return 0;
  return static_cast<uint64_t>(basic.ChangeTime.QuadPart);
}

bool WaitForTheClockToPass(const std::string& path) {
  const uint64_t before = ChangeTimeOf(path);
  const std::string probe = path + ".clock";
  const bool passed = WaitUntil([&] { return WriteFileBytes(probe, "x") && ChangeTimeOf(probe) > before; });
  DeleteFileA(probe.c_str());
  return passed;
}
