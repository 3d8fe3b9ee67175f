#include "process_utils.h"

#include <windows.h>

#include <tlhelp32.h>

#include <vector>

#include "ansi_text.h"
#include "handles.h"
#include "process_match.h"

namespace {

UniqueFileHandle TakeProcessSnapshot() {
  return UniqueFileHandle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
}

std::string ExeText(const PROCESSENTRY32& entry) {
  return ExeTextOf(entry.szExeFile, sizeof entry.szExeFile);
}

std::string ModulePath() {
  char path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return (n == 0 || n >= sizeof path) ? std::string() : std::string(path, n);
}

// The part after the last "\".
std::wstring_view WideFilePart(std::wstring_view path) {
  const size_t cut = path.find_last_of(L'\\');
  return cut == std::wstring_view::npos ? path : path.substr(cut + 1);
}

bool SameWideText(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// path with short (8.3) names spelled out; path itself when the platform
// cannot tell (the file is gone).
std::wstring LongPath(const std::wstring& path) {
  const DWORD size = GetLongPathNameW(path.c_str(), nullptr, 0);
  if (size == 0) return path;
  std::wstring longPath(size, L'\0');
  const DWORD n = GetLongPathNameW(path.c_str(), longPath.data(), size);
  if (n == 0 || n >= size) return path;
  longPath.resize(n);
  return longPath;
}

std::wstring ShortPath(const std::wstring& path) {
  const DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (size == 0) return path;
  std::wstring shortPath(size, L'\0');
  const DWORD n = GetShortPathNameW(path.c_str(), shortPath.data(), size);
  if (n == 0 || n >= size) return path;
  shortPath.resize(n);
  return shortPath;
}

std::wstring FullPath(const std::string& path) {
  const std::wstring wide = WideFromAnsi(path);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  const DWORD n = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (n == 0 || n >= size) return {};
  full.resize(n);
  return full;
}

std::wstring WithoutVerbatimPrefix(const std::wstring& path) {
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
  return path;
}

// The full path of the process's executable, as the platform's DOS path.
std::wstring ImagePathOf(HANDLE process) {
  std::wstring image(32768, L'\0');
  DWORD size = static_cast<DWORD>(image.size());
  if (!QueryFullProcessImageNameW(process, 0, image.data(), &size)) return {};
  image.resize(size);
  // Started through a short name, it may be spelled with one.
  return image.find(L'~') == std::wstring::npos ? image : LongPath(image);
}

}  // namespace

bool SetProcessPriorityByName(const std::string& exeName, int level) {
  try {
    UniqueFileHandle snapshot = TakeProcessSnapshot();
    if (!snapshot) return false;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;  // the 64-bit record, not the 32-bit 296
    for (BOOL more = Process32First(snapshot.Get(), &entry); more;
         more = Process32Next(snapshot.Get(), &entry)) {
      if (!PriorityNameMatches(ExeText(entry), exeName)) continue;
      UniqueHandle process(OpenProcess(PROCESS_SET_INFORMATION, FALSE, entry.th32ProcessID));
      if (!process) return false;
      if (const unsigned priorityClass = PriorityClassForLevel(level))
        SetPriorityClass(process.Get(), priorityClass);  // refused classes still count as found
      return true;
    }
    return false;
  } catch (...) {
    return false;
  }
}

bool SetOwnPriorityClass(int level) {
  const unsigned priorityClass = PriorityClassForLevel(level);
  return priorityClass != 0 && SetPriorityClass(GetCurrentProcess(), priorityClass);
}

bool KillNameMatchesExact(const wchar_t* exeFile, const std::string& name) {
  const AnsiText exe = AnsiFromWide(exeFile);
  // A name the code page cannot spell is no ANSI name's: its "?" would
  // match a "?" of name.
  return exe.exact && KillNameMatches(exe.text, name);
}

int KillProcessByName(const std::string& name, unsigned long sparedProcessId) {
  int result = 0;
  UniqueFileHandle snapshot = TakeProcessSnapshot();
  if (!snapshot) return result;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (!KillNameMatchesExact(entry.szExeFile, name)) continue;
    if (sparedProcessId != 0 && entry.th32ProcessID == sparedProcessId) continue;
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
    result = (process && TerminateProcess(process.Get(), 0)) ? 1 : 0;
  }
  return result;
}

int KillProcessesRunningFile(const std::string& path, unsigned long waitMs) {
  // The "\\?\" form is taken as it stands: resolved, it may name another
  // file (a trailing dot or blank dropped).
  const bool verbatim = path.compare(0, 4, "\\\\?\\") == 0;
  return KillProcessesRunningExactFile(verbatim ? WideFromAnsi(path) : FullPath(path), waitMs);
}

int KillProcessesRunningExactFile(const std::wstring& full, unsigned long waitMs) {
  if (full.empty()) return 0;
  UniqueFileHandle snapshot = TakeProcessSnapshot();
  if (!snapshot) return 0;
  // The snapshot's names first: the file's long and short spellings cost
  // look-ups on disk, worth making only when a process may run it (its
  // name, or a short name on either side). Deleting many files asks this
  // for each.
  const std::wstring_view givenName = WideFilePart(full);
  const bool givenShort = givenName.find(L'~') != std::wstring_view::npos;
  std::vector<DWORD> candidates;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) continue;
    const std::wstring_view exeName = WideFilePart(entry.szExeFile);
    if (givenShort || SameWideText(exeName, givenName) || exeName.find(L'~') != std::wstring_view::npos)
      candidates.push_back(entry.th32ProcessID);
  }
  if (candidates.empty()) return 0;
  const std::wstring named = LongPath(full);
  // A snapshot or an image path may name a process started through a short
  // name by it.
  const std::wstring shortPath = WithoutVerbatimPrefix(ShortPath(named));
  // A process's image is named by its plain path, also when the file is
  // named here by the "\\?\" form (a name ending in a dot or blank).
  const std::wstring file = WithoutVerbatimPrefix(named);
  std::vector<UniqueHandle> ending;
  for (DWORD processId : candidates) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                     processId));
    if (!process) continue;
    const std::wstring image = ImagePathOf(process.Get());
    if (!SameWideText(image, file) && !SameWideText(image, shortPath)) continue;
    if (TerminateProcess(process.Get(), 0)) ending.push_back(std::move(process));
  }
  for (UniqueHandle& process : ending) WaitForSingleObject(process.Get(), waitMs);
  return static_cast<int>(ending.size());
}

namespace {

uint64_t CreationTimeOf(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

uint64_t ProcessCreationTime(unsigned long processId) {
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  return process ? CreationTimeOf(process.Get()) : 0;
}

bool TerminateSameProcess(unsigned long processId, uint64_t creationTime) {
  if (creationTime == 0) return false;
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, processId));
  // Checked on the handle that terminates: the process cannot be swapped
  // for another between the check and the end.
  if (!process || CreationTimeOf(process.Get()) != creationTime) return false;
  return TerminateProcess(process.Get(), 0) != FALSE;
}

std::string OwnExeFileName() { return std::string(ExeFilePart(ModulePath())); }

std::string ProgramFolder() {
  const std::string path = ModulePath();
  return path.substr(0, path.size() - ExeFilePart(path).size());
}

std::wstring ExactProgramFolder() {
  std::wstring path(32768, L'\0');  // the longest path the system has
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  return path.substr(0, path.size() - WideFilePart(path).size());
}
