// Prosk's model of the running processes: one record per process and a
// list sorted by executable file name that owns them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An icon handle; records of processes of one executable share it and the
// last of them to go releases it (the deleter knows how).
using SharedIcon = std::shared_ptr<void>;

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
  std::string ExeFile;       // exe text: bare file name or full path
  std::string PriorityLabel;  // at most kMaxLabelChars
  std::string ExeTypeLabel;   // at most kMaxLabelChars
  SharedIcon Icon;            // null when the executable gave none
};

// The list's key for an exe text: its file name part.
std::string ProcessListKey(std::string_view exeText);

// Executable file names in CompareNamesNoCase order, each with the record
// of one process; owns the records.
class SortedProcessList {
 public:
  // Inserts name in order, or, when an entry of that name (any case) is
  // there already, keeps the entry's spelling, gives it this record and
  // frees the record it held.
  void Put(std::string_view name, std::unique_ptr<TProcessInfo> record);
  // Frees every record.
  void Clear() { entries_.clear(); }

  size_t Count() const { return entries_.size(); }
  const std::string& Name(size_t index) const { return entries_.at(index).name; }
  const TProcessInfo& Record(size_t index) const { return *entries_.at(index).record; }
  // Index of the entry of that name (any case), or -1.
  int Find(std::string_view name) const;

 private:
  struct Entry {
    std::string name;
    std::unique_ptr<TProcessInfo> record;
  };
  // First entry not ordered before name.
  std::vector<Entry>::const_iterator LowerBound(std::string_view name) const;
  std::vector<Entry> entries_;
};
