// Prosk's model of the running processes: one record per process and a
// list sorted by executable file name that owns them. Names are held as
// Windows spells them (UTF-16), never through a code page.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// An icon handle; records of processes of one executable share it and the
// last of them to go releases it (the deleter knows how).
using SharedIcon = std::shared_ptr<void>;

// One process as it was when the list was made: its id, and its creation
// time, which tells it from a later process given the same id.
struct ProcessIdentity {
  uint32_t processId = 0;
  uint64_t creationTime = 0;  // 0 when it could not be read
  bool operator==(const ProcessIdentity& other) const {
    return processId == other.processId && creationTime == other.creationTime;
  }
};

// One process as the snapshot reported it.
struct TProcessInfo {
  uint32_t cntUsage = 0;
  uint32_t th32ProcessID = 0;
  uint32_t th32DefaultHeapID = 0;
  uint32_t th32ModuleID = 0;
  uint32_t cntThreads = 0;
  uint32_t th32ParentProcessID = 0;
  int32_t pcPriClassBase = 0;
  uint32_t dwFlags = 0;
  std::wstring ExeFile;       // exe text: bare file name or full path
  std::string PriorityLabel;  // at most kMaxLabelChars
  std::string ExeTypeLabel;   // at most kMaxLabelChars
  SharedIcon Icon;            // null when the executable gave none
  uint64_t CreationTime = 0;  // 0 when it could not be read
};

// The list's key for an exe text: its file name part.
std::wstring ProcessListKey(std::wstring_view exeText);

// Executable file names in CompareNamesNoCase order, each with the record
// of one process and the identities of every process put under it; owns
// the records. A line stands for exactly those processes.
class SortedProcessList {
 public:
  // Inserts name in order, or, when an entry of that name's key is there
  // already, keeps the entry's spelling, gives it this record and frees
  // the record it held. Either way the record's process joins the entry.
  void Put(std::wstring_view name, std::unique_ptr<TProcessInfo> record);
  // Frees every record.
  void Clear();

  size_t Count() const { return entries_.size(); }
  const std::wstring& Name(size_t index) const { return entries_.at(index)->name; }
  const TProcessInfo& Record(size_t index) const { return *entries_.at(index)->record; }
  // The processes put under the entry, in the order they were put.
  const std::vector<ProcessIdentity>& Processes(size_t index) const { return entries_.at(index)->processes; }
  // Index of the entry of that name's key, or -1.
  int Find(std::wstring_view name) const;

 private:
  struct Entry {
    std::wstring name;
    std::wstring key;
    std::unique_ptr<TProcessInfo> record;
    std::vector<ProcessIdentity> processes;
  };
  std::vector<std::unique_ptr<Entry>> entries_;       // in order
  std::unordered_map<std::wstring, Entry*> byKey_;  // the same entries
};
