// Helpers for tests that run under Wine: processes, folders and files.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "handles.h"

// Folder of the running test program (the build's bin folder), ending in "\".
std::string BinFolder();

// A fresh folder under the temporary folder, removed with its contents when
// the object goes away.
class TempFolder {
 public:
  explicit TempFolder(const std::string& tag = "t");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }  // ends in "\"
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

bool WriteFileBytes(const std::string& path, const std::string& bytes);
std::optional<std::string> ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
// text in the ANSI code page, as UTF-16.
std::wstring Wide(const std::string& text);
// Writes path through its "\\?\" form, which keeps a trailing dot or blank.
bool WriteExact(const std::string& path, const std::string& bytes);
// The file's change time (0 when it cannot be had).
uint64_t ChangeTimeOf(const std::string& path);
// The file system's clock ticks coarsely: a write right after another may
// get the same change time. Waits until a write gets a later one than
// path's, so the next write to path moves it.
bool WaitForTheClockToPass(const std::string& path);
// Removes a folder tree; links inside are removed, not followed.
void RemoveTree(const std::string& path);

struct ChildProcess {
  UniqueHandle process;
  DWORD pid = 0;
};

// Starts commandLine (no console window). An empty process on failure.
ChildProcess StartProcess(const std::string& commandLine, const std::string& currentFolder = "");
// As StartProcess, for a command line that holds names outside the code page.
ChildProcess StartProcessW(const std::wstring& commandLine);
// The exit code once the process has ended, or nothing after timeoutMs.
std::optional<DWORD> WaitExitCode(HANDLE process, DWORD timeoutMs);
// Ends the process if it still runs and waits for it.
void EndProcess(ChildProcess& child);

// Polls until predicate() holds or timeoutMs has passed; true when it held.
template <typename Predicate>
bool WaitUntil(Predicate predicate, DWORD timeoutMs = 10000) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    if (predicate()) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(20);
  }
}

// Exe texts and ids of the processes of a fresh snapshot, in snapshot order.
struct SnapshotEntry {
  DWORD pid;
  std::string exe;
};
std::vector<SnapshotEntry> ProcessSnapshot();
