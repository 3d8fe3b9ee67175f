#include "file_database_list.h"

#include "text_case.h"

void FileDatabaseList::Clear() {
  records_.clear();
  records_.shrink_to_fit();
  removed_.clear();
  removed_.shrink_to_fit();
  index_.clear();
  live_ = 0;
}

std::vector<std::string> FileDatabaseList::Paths() const {
  std::vector<std::string> paths;
  paths.reserve(live_);
  for (size_t i = 0; i < records_.size(); ++i)
    if (!removed_[i]) paths.push_back(records_[i].FileName);
  return paths;
}

// Gives back the storage of removed records once they are the majority.
void FileDatabaseList::Compact() {
  std::vector<TFileList> kept;
  kept.reserve(live_);
  for (size_t i = 0; i < records_.size(); ++i)
    if (!removed_[i]) kept.push_back(std::move(records_[i]));
  records_ = std::move(kept);
  removed_.assign(records_.size(), false);
  index_.clear();
  for (size_t i = 0; i < records_.size(); ++i) index_[LocaleLower(records_[i].FileName)].push_back(i);
}

void AddToFileDatabaseList(FileDatabaseList& list, const std::string& fileName) {
  TFileList record;
  record.FileName = fileName;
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
  list.removed_[positions.front()] = true;
  positions.erase(positions.begin());
  if (positions.empty()) list.index_.erase(found);
  --list.live_;
  if (list.records_.size() >= 1024 && list.live_ < list.records_.size() / 2) list.Compact();
  return true;
}
