#include "find_proc.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <unordered_map>

#include "handles.h"
#include "proc_labels.h"
#include "process_match.h"
#include "text_case.h"

namespace {

// ExtractIcon answers 1 for a file that is no executable, library or icon.
HICON RealIcon(HICON icon) { return icon == reinterpret_cast<HICON>(1) ? nullptr : icon; }

HICON ExtractExeIcon(const std::string& exePath) {
  HINSTANCE self = GetModuleHandleA(nullptr);
  if (HICON own = RealIcon(ExtractIconA(self, exePath.c_str(), 0))) return own;
  // The associated-icon lookup may write another path and index back.
  char buffer[kMaxExeText + 1] = {};
  exePath.copy(buffer, kMaxExeText);
  WORD index = 0;
  return RealIcon(ExtractAssociatedIconA(self, buffer, &index));
}

uint32_t ExeType(const std::string& exePath) {
  SHFILEINFOA info{};
  return static_cast<uint32_t>(SHGetFileInfoA(exePath.c_str(), 0, &info, sizeof info, SHGFI_EXETYPE));
}

class ExeFactsCache {
 public:
  const ExeFacts& For(const std::string& exePath) {
    const std::string key = LocaleLower(exePath);
    auto found = facts_.find(key);
    if (found == facts_.end()) found = facts_.emplace(key, ReadExeFacts(exePath)).first;
    return found->second;
  }

 private:
  std::unordered_map<std::string, ExeFacts> facts_;
};

std::unique_ptr<TProcessInfo> MakeRecord(const PROCESSENTRY32& entry, const std::string& exe, const ExeFacts& facts) {
  auto record = std::make_unique<TProcessInfo>();
  record->Icon = facts.icon;
  record->cntUsage = entry.cntUsage;
  record->th32ProcessID = entry.th32ProcessID;
  record->th32DefaultHeapID = static_cast<uint32_t>(entry.th32DefaultHeapID);
  record->th32ModuleID = entry.th32ModuleID;
  record->cntThreads = entry.cntThreads;
  record->th32ParentProcessID = entry.th32ParentProcessID;
  record->pcPriClassBase = entry.pcPriClassBase;
  record->dwFlags = entry.dwFlags;
  record->ExeFile = exe;
  record->PriorityLabel = CutLabel(GetPriorityLabel(entry.pcPriClassBase));
  record->ExeTypeLabel = CutLabel(GetExeTypeLabel(facts.exeType));
  return record;
}

}  // namespace

SharedIcon OwnIcon(HICON icon) {
  if (!icon) return nullptr;
  return SharedIcon(icon, [](void* h) { DestroyIcon(static_cast<HICON>(h)); });
}

ExeFacts ReadExeFacts(const std::string& exePath) {
  ExeFacts facts;
  facts.icon = OwnIcon(ExtractExeIcon(exePath));
  facts.exeType = ExeType(exePath);
  return facts;
}

std::string ExeLookupPath(const std::string& exeText, DWORD processId) {
  if (ExeFilePart(exeText).size() != exeText.size()) return exeText;
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return exeText;
  char path[MAX_PATH * 4];
  DWORD size = sizeof path;
  if (!QueryFullProcessImageNameA(process.Get(), 0, path, &size) || size == 0) return exeText;
  return std::string(path, size);
}

void TProcList::Refresh() {
  processList_.Clear();
  UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return;
  ExeFactsCache cache;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;  // the record of this build, not a fixed 296
  for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry)) {
    const std::string exe = ExeTextOf(entry.szExeFile, sizeof entry.szExeFile);
    const ExeFacts& facts = cache.For(ExeLookupPath(exe, entry.th32ProcessID));
    processList_.Put(ProcessListKey(exe), MakeRecord(entry, exe, facts));
  }
}
