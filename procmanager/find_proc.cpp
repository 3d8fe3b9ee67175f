/*
 * Builds the process list from a Toolhelp snapshot. Refresh walks each process entry, reads its
 * exe text, picks the file to ask the shell about, and files a record under the text's file-name
 * part. Shell lookups for the icon and the executable type go through a per-refresh cache keyed by
 * the NameKey of the lookup path. Icons are held as SharedIcon, so every record of one executable
 * shares one handle.
 */
#include "find_proc.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "handles.h"
#include "name_order.h"
#include "proc_labels.h"
#include "process_match.h"
#include "process_utils.h"

namespace {

// ExtractIcon answers 1 for a file that is no executable, library or icon.
HICON RealIcon(HICON icon) { return icon == reinterpret_cast<HICON>(1) ? nullptr : icon; }

HICON ExtractExeIcon(const std::wstring& exePath) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  // The file's own first icon wins; only a file without one is asked for its associated program's
  // icon.
  if (HICON own = RealIcon(ExtractIconW(self, exePath.c_str(), 0))) return own;
  // The associated-icon lookup may write another path and index back.
  std::wstring buffer(exePath);
  // Room for at least MAX_PATH characters plus a nul, since a longer path may be written back: a
  // 20-character path gets 261 slots.
  buffer.resize(std::max<size_t>(buffer.size(), MAX_PATH) + 1, L'\0');
  WORD index = 0;
  return RealIcon(ExtractAssociatedIconW(self, buffer.data(), &index));
}

uint32_t ExeType(const std::wstring& exePath) {
  SHFILEINFOW info{};
  return static_cast<uint32_t>(SHGetFileInfoW(exePath.c_str(), 0, &info, sizeof info, SHGFI_EXETYPE));
}

// Lives for one Refresh only; NameKey makes C:\App.exe and c:\APP.EXE one entry, so they share one
// icon handle.
class ExeFactsCache {
 public:
  const ExeFacts& For(const std::wstring& exePath) {
    const std::wstring key = NameKey(exePath);
    auto found = facts_.find(key);
    // The shell is asked only on a key's first request; the returned reference stays valid because
    // unordered_map keeps element references across rehashing.
    if (found == facts_.end()) found = facts_.emplace(key, ReadExeFacts(exePath)).first;
    return found->second;
  }

 private:
  std::unordered_map<std::wstring, ExeFacts> facts_;
};

// szExeFile up to its first NUL, at most kMaxExeText characters.
std::wstring ExeTextOf(const PROCESSENTRY32W& entry) {
  const size_t limit = std::min<size_t>(std::size(entry.szExeFile), kMaxExeText);
  size_t length = 0;
  while (length < limit && entry.szExeFile[length] != L'\0') ++length;
  return std::wstring(entry.szExeFile, length);
}

std::unique_ptr<TProcessInfo> MakeRecord(const PROCESSENTRY32W& entry, const std::wstring& exe, const ExeFacts& facts) {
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
  record->CreationTime = ProcessCreationTime(entry.th32ProcessID);
  return record;
}

}  // namespace

SharedIcon OwnIcon(HICON icon) {
  if (!icon) return nullptr;
  return SharedIcon(icon, [](void* h) { DestroyIcon(static_cast<HICON>(h)); });
}

ExeFacts ReadExeFacts(const std::wstring& exePath) {
  ExeFacts facts;
  facts.icon = OwnIcon(ExtractExeIcon(exePath));
  facts.exeType = ExeType(exePath);
  return facts;
}

std::wstring ExeLookupPath(const std::wstring& exeText, DWORD processId) {
  // A same-sized key means the text has no folder part: "app.exe" is looked up by image path,
  // while "C:\Bin\app.exe" is used as it is.
  if (ProcessListKey(exeText).size() != exeText.size()) return exeText;
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return exeText;
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process.Get(), 0, path.data(), &size) || size == 0) return exeText;
  path.resize(size);
  return path;
}

void TProcList::Refresh() {
  processList_.Clear();
  UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return;
  ExeFactsCache cache;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;  // the wide record of this build: names as Windows spells them
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
    const std::wstring exe = ExeTextOf(entry);
    const ExeFacts& facts = cache.For(ExeLookupPath(exe, entry.th32ProcessID));
    // The line key is the bare file name, so processes from different folders with one name share
    // a line, and the last one's record stays.
    processList_.Put(ProcessListKey(exe), MakeRecord(entry, exe, facts));
  }
}
