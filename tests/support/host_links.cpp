/*
 * Reaches the Unix host from inside Wine: UnixPathOf maps a Windows path through Wine's exported
 * wine_get_unix_file_name, and StartHost launches a host binary given by its full path.
 * MakeHostLink and MakeHostFile run the host's sh with that mapped path to make a link or a file,
 * then poll with WaitUntil until the Windows side sees it. No process handle is waited on, so each
 * Make result rests only on whether the effect shows up in time.
 */
#include "host_links.h"

#include <windows.h>

#include "test_env.h"

namespace {
using UnixNameFn = char*(CDECL*)(const WCHAR*);
}  // namespace

std::string UnixPathOf(const std::string& path) {
  // Found at run time; outside Wine the export is absent and "" is returned.
  const auto unixName = reinterpret_cast<UnixNameFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) return {};
  WCHAR wide[MAX_PATH];
  if (!MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH)) return {};
  char* name = unixName(wide);
  if (!name) return {};
  std::string result = name;
  // The name comes from the process heap, so it is freed there once copied.
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

bool StartHost(const std::string& program, const std::string& arguments) {
  std::string commandLine = program + " " + arguments;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  // Both handles are closed at once, since callers wait for the program's effect instead of the
  // process.
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  return true;
}

bool IsLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // Any reparse point counts as a link.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool MakeHostLink(const std::string& linkPath, const std::string& target) {
  const std::string unixLink = UnixPathOf(linkPath);
  if (unixLink.empty()) return false;
  std::string unixTarget = target;
  // Backslashes become slashes for ln, so a relative target such as "..\x" becomes "../x".
  for (char& c : unixTarget)
    if (c == '\\') c = '/';
  if (!StartHost("Z:\\bin\\sh", "-c \"ln -s '" + unixTarget + "' '" + unixLink + "'\"")) return false;
  return WaitUntil([&] { return IsLink(linkPath); });
}

namespace {

// The std::string comparison is case sensitive, so a name differing from an existing file only in
// letter case is told apart.
bool ListsName(const std::string& folder, const std::string& name) {
  WIN32_FIND_DATAA entry;
  UniqueFindHandle find(FindFirstFileA((folder + "\\*").c_str(), &entry));
  if (!find) return false;
  do {
    if (name == entry.cFileName) return true;
  } while (FindNextFileA(find.Get(), &entry));
  return false;
}

}  // namespace

bool MakeHostFile(const std::string& folder, const std::string& name, const std::string& bytes) {
  const std::string unixFolder = UnixPathOf(folder);
  if (unixFolder.empty()) return false;
  if (!StartHost("Z:\\bin\\sh", "-c \"printf '" + bytes + "' > '" + unixFolder + "/" + name + "'\"")) return false;
  return WaitUntil([&] { return ListsName(folder, name); });
}
