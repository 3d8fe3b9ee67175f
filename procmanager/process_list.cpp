/*
 * Keeps entries sorted by CompareNamesNoCase in entries_ and reachable by NameKey through byKey_;
 * Put and Clear change both together, so they always hold the same entries.
 */
#include "process_list.h"

#include <algorithm>

#include "name_order.h"

std::wstring ProcessListKey(std::wstring_view exeText) {
  // "C:\Tools\a.exe" and "C:a.exe" both give "a.exe"; text with neither separator is returned
  // whole.
  const size_t cut = exeText.find_last_of(L"\\:");
  return std::wstring(cut == std::wstring_view::npos ? exeText : exeText.substr(cut + 1));
}

void SortedProcessList::Put(std::wstring_view name, std::unique_ptr<TProcessInfo> record) {
  // Read before record is moved away; a null record counts as process 0 with time 0.
  const ProcessIdentity identity{record ? record->th32ProcessID : 0, record ? record->CreationTime : 0};
  std::wstring key = NameKey(name);
  // The key decides the line, whatever the locale's order says.
  if (auto found = byKey_.find(key); found != byKey_.end()) {
    found->second->record = std::move(record);  // frees the earlier record
    found->second->processes.push_back(identity);
    return;
  }
  auto entry = std::make_unique<Entry>(Entry{std::wstring(name), std::move(key), std::move(record), {identity}});
  const auto at = std::upper_bound(entries_.begin(), entries_.end(), entry, [](const auto& a, const auto& b) {
    return CompareNamesNoCase(a->name, b->name) < 0;
  });
  // byKey_ holds the Entry's address, which stays put when entries_ shifts its unique_ptrs.
  byKey_.emplace(entry->key, entry.get());
  entries_.insert(at, std::move(entry));
}

void SortedProcessList::Clear() {
  byKey_.clear();
  entries_.clear();
}

int SortedProcessList::Find(std::wstring_view name) const {
  const auto found = byKey_.find(NameKey(name));
  if (found == byKey_.end()) return -1;
  // A linear scan, since byKey_ gives the entry but not its position.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].get() == found->second) return static_cast<int>(i);
  return -1;
}
