#include "process_list.h"

#include <algorithm>

#include "name_order.h"
#include "process_match.h"

std::string ProcessListKey(std::string_view exeText) { return std::string(ExeFilePart(exeText)); }

std::vector<SortedProcessList::Entry>::const_iterator SortedProcessList::LowerBound(std::string_view name) const {
  return std::lower_bound(entries_.begin(), entries_.end(), name,
                          [](const Entry& e, std::string_view n) { return CompareNamesNoCase(e.name, n) < 0; });
}

void SortedProcessList::Put(std::string_view name, std::unique_ptr<TProcessInfo> record) {
  const auto at = LowerBound(name);
  const auto index = at - entries_.begin();
  if (at != entries_.end() && CompareNamesNoCase(at->name, name) == 0) {
    entries_[static_cast<size_t>(index)].record = std::move(record);  // frees the earlier record
    return;
  }
  entries_.insert(at, Entry{std::string(name), std::move(record)});
}

int SortedProcessList::Find(std::string_view name) const {
  const auto at = LowerBound(name);
  if (at == entries_.end() || CompareNamesNoCase(at->name, name) != 0) return -1;
  return static_cast<int>(at - entries_.begin());
}
