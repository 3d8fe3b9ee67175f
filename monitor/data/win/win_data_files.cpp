// Win32 files, attributes, directory search, process stop and shell start.
#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <vector>

#include "data_files.h"
#include "handles.h"
#include "process_match.h"
#include "process_utils.h"

namespace {

// Handles to wait on for the processes KillProcessByName(name) will end.
std::vector<UniqueHandle> ProcessesNamed(const std::string& name) {
  // Walks a process snapshot and opens each match for waiting.
  std::vector<UniqueHandle> found;
  UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return found;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry)) {
    // The monitor's own process is never put in the list of handles to wait on.
    if (entry.th32ProcessID == GetCurrentProcessId()) continue;
    if (!KillNameMatches(ExeTextOf(entry.szExeFile, sizeof entry.szExeFile), name)) continue;
    // SYNCHRONIZE is all the wait needs; a process that cannot be opened is simply not waited on.
    UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (process) found.push_back(std::move(process));
  }
  return found;
}

class WinInput : public InputFile {
 public:
  explicit WinInput(HANDLE file) : file_(file) {}
  long long Read(char* buffer, size_t size) override {
    DWORD got = 0;
    // ReadFile takes a DWORD count, so one call reads at most 1 GiB and callers loop for the rest.
    const DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (!ReadFile(file_.Get(), buffer, want, &got, nullptr)) return -1;
    return got;
  }

 private:
  UniqueFileHandle file_;
};

class WinOutput : public OutputFile {
 public:
  explicit WinOutput(HANDLE file) : file_(file) {}
  bool Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      // Writes go in pieces of at most 1 GiB until every byte is out.
      const DWORD want = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
      DWORD put = 0;
      // A write of zero bytes would loop forever, so it counts as a failure.
      if (!WriteFile(file_.Get(), bytes.data(), want, &put, nullptr) || put == 0) return false;
      bytes.remove_prefix(put);
    }
    return true;
  }
  bool WriteAt(uint64_t offset, std::string_view bytes) override {
    LARGE_INTEGER end{};
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    // The current position is saved first and restored after, so later Write calls keep appending
    // where they were.
    if (!SetFilePointerEx(file_.Get(), LARGE_INTEGER{}, &end, FILE_CURRENT)) return false;
    if (!SetFilePointerEx(file_.Get(), at, nullptr, FILE_BEGIN)) return false;
    const bool ok = Write(bytes);
    // The position is restored even when the write failed; both must succeed for true.
    return SetFilePointerEx(file_.Get(), end, nullptr, FILE_BEGIN) && ok;
  }
  bool Flush() override { return FlushFileBuffers(file_.Get()) != 0; }
  bool Close() override {
    if (!file_) return true;
    // Release passes the handle on so UniqueFileHandle does not close it again; a second Close
    // then returns true.
    return CloseHandle(file_.Release()) != 0;
  }

 private:
  UniqueFileHandle file_;
};

constexpr DWORD kStopWaitMs = 5000;

class WinDataFiles : public DataFiles {
 public:
  // Every call refuses a path with a wildcard (IsPlainPath): the search
  // would answer for another file, and the other calls would fail anyway.
  bool FileExists(const std::string& path) override {
    if (!IsPlainPath(path)) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    if (!IsPlainPath(path)) return nullptr;
    // Sharing read and write lets a file that another program holds open for writing still be
    // read.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WinInput>(file);
  }
  std::unique_ptr<OutputFile> Create(const std::string& path) override {
    if (!IsPlainPath(path)) return nullptr;
    // CREATE_ALWAYS truncates an existing file, and share mode 0 keeps other openers out while it
    // is written.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WinOutput>(file);
  }
  bool Replace(const std::string& source, const std::string& target) override {
    if (!IsPlainPath(source) || !IsPlainPath(target)) return false;
    // MOVEFILE_REPLACE_EXISTING overwrites target, and MOVEFILE_WRITE_THROUGH returns only once
    // the move reaches the disk.
    return MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  bool RemoveFile(const std::string& path) override { return IsPlainPath(path) && DeleteFileA(path.c_str()) != 0; }
  bool SetNormalAttributes(const std::string& path) override {
    if (!IsPlainPath(path)) return false;
    return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
  }
  std::optional<int64_t> DirectoryEntrySize(const std::string& path) override {
    if (!IsPlainPath(path)) return std::nullopt;
    WIN32_FIND_DATAA found;
    UniqueFindHandle search(FindFirstFileA(path.c_str(), &found));
    if (!search) return std::nullopt;
    // The two 32-bit halves combine: high 1 and low 5 give 4294967301.
    return static_cast<int64_t>((static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
  }
  // Termination is asynchronous: the files of a process stay in use until
  // it has ended, so wait (a few seconds at most) before going on to delete.
  void StopProcesses(const std::string& name) override {
    // Handles are taken before the kill, while the processes still show in the snapshot.
    std::vector<UniqueHandle> ending = ProcessesNamed(name);
    KillProcessByName(name);
    // Each wait lasts up to 5 seconds, so several processes can take longer in total.
    for (UniqueHandle& process : ending) WaitForSingleObject(process.Get(), kStopWaitMs);
  }
  void StopProcessesRunning(const std::string& path) override {
    if (IsPlainPath(path)) KillProcessesRunningFile(path, kStopWaitMs);
  }
  bool StartProgram(const std::string& path) override {
    const HINSTANCE result = ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success with a value above 32.
    return reinterpret_cast<INT_PTR>(result) > 32;
  }
};

}  // namespace

DataFiles& SystemDataFiles() {
  // A function-local static: one instance, built on first use, serves every caller.
  static WinDataFiles files;
  return files;
}
