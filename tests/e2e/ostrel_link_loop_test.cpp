// A folder under the Windows directory that links back to itself twice
// would make a walk that follows links endless. Wine shows Unix symbolic
// links as reparse points, and its own API cannot make them, so the test
// makes them with the host's ln.
#include <gtest/gtest.h>

#include <string>

#include "ostrel_support.h"

namespace {

using UnixNameFn = char*(CDECL*)(const WCHAR*);

// The host path of a Windows path, where Wine provides the mapping.
std::string UnixPathOf(const std::string& path) {
  const auto unixName = reinterpret_cast<UnixNameFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) return {};
  WCHAR wide[MAX_PATH];
  if (!MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH)) return {};
  char* name = unixName(wide);
  if (!name) return {};
  std::string result = name;
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

// Starts a host program with its arguments: Wine starts Unix binaries too,
// given by their full name, but hands back no process handle to wait on, so
// callers wait for the program's effect instead.
bool StartHost(const std::string& program, const std::string& arguments) {
  std::string commandLine = program + " " + arguments;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  return true;
}

bool IsLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST(OstrelLinkLoop, TheWalkDoesNotFollowLinks) {
  const std::string unixWindows = UnixPathOf(WindowsFolder());
  if (unixWindows.empty()) GTEST_SKIP() << "not under Wine: no host links to make";
  const std::string tree = WindowsFolder() + "qs_ostrel_loop\\";
  const std::string unixTree = unixWindows + "/qs_ostrel_loop";
  // Links are removed with rm, never walked through.
  const auto removeTree = [&] {
    return StartHost("Z:\\bin\\rm", "-rf \"" + unixTree + "\"") && WaitUntil([&] { return !FileExists(tree); });
  };
  ASSERT_TRUE(removeTree());
  ASSERT_TRUE(CreateDirectoryA(tree.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(tree + "inside.exe", "MZ sample"));
  for (const char* link : {"again", "twice"}) {
    ASSERT_TRUE(StartHost("Z:\\bin\\ln", "-s . \"" + unixTree + "/" + link + "\""));
    // Seen as a reparse point: the walk must not go in.
    EXPECT_TRUE(WaitUntil([&] { return IsLink(tree + link); })) << link;
  }
  ASSERT_TRUE(FileExists(tree + "again\\twice\\again\\inside.exe"));

  {
    RunningOstrel ostrel;
    EXPECT_TRUE(ostrel.Started()) << "the walk did not end";
    EXPECT_FALSE(CanOpenForWriting(tree + "inside.exe"));
  }
  EXPECT_TRUE(removeTree());
  EXPECT_FALSE(FileExists(tree));
}

}  // namespace
