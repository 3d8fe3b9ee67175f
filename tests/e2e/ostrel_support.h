// Starting Ostrel over the prefix's own Windows directory, and probing
// whether a file is locked, for Ostrel's end-to-end tests.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

#include "test_env.h"

// The Windows directory, ending in "\".
std::string WindowsFolder();

// True when the file can be opened for writing (then closed again).
bool CanOpenForWriting(const std::string& path);
// True when the file can be opened for reading by a reader who lets others read.
bool CanOpenForReading(const std::string& path);
// The same for wide paths: names outside the ANSI code page.
bool CanOpenForWriting(const std::wstring& path);
bool CanOpenForReading(const std::wstring& path);

// Sends WM_COPYDATA with the given fields; data may be null.
void SendCopyData(HWND window, ULONG_PTR dwData, const void* data, DWORD cbData);
void SendText(HWND window, const std::string& text, ULONG_PTR dwData = 0);
// True when the window still answers, i.e. its process still runs.
bool StillAnswers(HWND window);

// A running Ostrel whose walk has ended: its main window exists once the walk is done.
class RunningOstrel {
 public:
  RunningOstrel();
  ~RunningOstrel() { EndProcess(child_); }
  bool Started() const { return form_ != nullptr; }
  HWND Form() const { return form_; }
  DWORD Pid() const { return child_.pid; }
  HANDLE Process() const { return child_.process.Get(); }
  // Its exit code once it has ended (generous wait), or nothing.
  std::optional<DWORD> ExitCode() const { return WaitExitCode(child_.process.Get(), 30000); }

 private:
  ChildProcess child_;
  HWND form_ = nullptr;
};
