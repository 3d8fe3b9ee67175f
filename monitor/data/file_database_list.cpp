/*
 * Keeps file names in the order they were added, and removal only flags a record. This lets
 * records_, removed_ and the lower-cased index_ keep sharing positions, while live_ counts the
 * records still unflagged.
 */
#include "file_database_list.h"

#include "text_case.h"

void FileDatabaseList::Clear() {
  records_.clear();
  // shrink_to_fit hands the storage back rather than keeping the capacity for reuse.
  records_.shrink_to_fit();
  removed_.clear();
  removed_.shrink_to_fit();
  index_.clear();
  live_ = 0;
}

std::vector<std::string> FileDatabaseList::Paths() const {
  std::vector<std::string> paths;
  // live_ equals the number of unflagged records, so this reserve is exact.
  paths.reserve(live_);
  for (size_t i = 0; i < records_.size(); ++i)
    if (!removed_[i]) paths.push_back(records_[i].FileName);
  return paths;
}

void AddToFileDatabaseList(FileDatabaseList& list, const std::string& fileName) {
  TFileList record;
  record.FileName = fileName;
  // Names that differ only in case share one key, and each copy added gets its own position in
  // that key's list.
  list.index_[LocaleLower(fileName)].push_back(list.records_.size());
  list.records_.push_back(std::move(record));
  list.removed_.push_back(false);
  ++list.live_;
}

bool IsInFileDatabaseList(const FileDatabaseList& list, const std::string& fileName) {
  return list.index_.count(LocaleLower(fileName)) != 0;
}

bool RemoveFromFileDatabaseList(FileDatabaseList& list, const std::string& fileName) {
  const auto found = list.index_.find(LocaleLower(fileName));
  if (found == list.index_.end()) return false;
  std::vector<size_t>& positions = found->second;
  // The earliest added copy of the name goes first, and later copies stay findable.
  const size_t at = positions.front();
  list.removed_[at] = true;
  std::string().swap(list.records_[at].FileName);  // give the text's storage back
  positions.erase(positions.begin());
  if (positions.empty()) list.index_.erase(found);
  --list.live_;
  return true;
}
