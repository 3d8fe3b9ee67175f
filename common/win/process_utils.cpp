#include "process_utils.h"

#include <windows.h>

#include <tlhelp32.h>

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

int KillProcessByName(const std::string& name, unsigned long sparedProcessId) {
  int result = 0;
  UniqueFileHandle snapshot = TakeProcessSnapshot();
  if (!snapshot) return result;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot.Get(), &entry); more;
       more = Process32Next(snapshot.Get(), &entry)) {
    if (!KillNameMatches(ExeText(entry), name)) continue;
    if (sparedProcessId != 0 && entry.th32ProcessID == sparedProcessId) continue;
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
    result = (process && TerminateProcess(process.Get(), 0)) ? 1 : 0;
  }
  return result;
}

std::string OwnExeFileName() { return std::string(ExeFilePart(ModulePath())); }

std::string ProgramFolder() {
  const std::string path = ModulePath();
  return path.substr(0, path.size() - ExeFilePart(path).size());
}
