/*
 * Keeps the three parts of FileDatabaseList in step. records_ and removed_ grow together, one
 * element per added path. index_ maps each lower-cased path to the positions of its live records.
 * Removal only marks a position and empties its text, so every position stored in the index stays
 * valid, and live_ counts the records not marked.
 */
#include "store/file_database_list.h"

#include "text_case.h"

void FileDatabaseList::Clear() {
  records_.clear();
  // shrink_to_fit gives back the memory a large database took. Clearing index_ also drops the keys
  // of met paths, so the next walk meets every path for the first time.
  records_.shrink_to_fit();
  removed_.clear();
  removed_.shrink_to_fit();
  index_.clear();
  live_ = 0;
}

void FileDatabaseList::Reserve(size_t count) {
  records_.reserve(count);
  removed_.reserve(count);
  index_.reserve(count);
}

std::vector<std::string> FileDatabaseList::Paths() const {
  std::vector<std::string> paths;
  paths.reserve(live_);
  for (size_t i = 0; i < records_.size(); ++i)
    if (!removed_[i]) paths.push_back(records_[i].FileName);
  return paths;
}

void AddToFileDatabaseList(FileDatabaseList& list, const std::string& fileName) {
  TFileList record;
  record.FileName = fileName;
  // The position is the record count before the push, so the positions under one key stay
  // ascending and front() is always the earliest live record, as a linear search would find it.
  list.index_[LocaleLower(fileName)].push_back(list.records_.size());
  list.records_.push_back(std::move(record));
  list.removed_.push_back(false);
  ++list.live_;
}

namespace {

// Takes the first live record out; the path's key stays in the index.
void RemoveFirst(std::vector<size_t>& positions, std::vector<TFileList>& records, std::vector<bool>& removed) {
  const size_t at = positions.front();
  removed[at] = true;
  std::string().swap(records[at].FileName);  // give the text's storage back
  positions.erase(positions.begin());
}

}  // namespace

bool IsInFileDatabaseList(const FileDatabaseList& list, const std::string& fileName) {
  const auto found = list.index_.find(LocaleLower(fileName));
  return found != list.index_.end() && !found->second.empty();
}

bool RemoveFromFileDatabaseList(FileDatabaseList& list, const std::string& fileName) {
  const auto found = list.index_.find(LocaleLower(fileName));
  if (found == list.index_.end() || found->second.empty()) return false;
  RemoveFirst(found->second, list.records_, list.removed_);
  --list.live_;
  return true;
}

FileMeeting MeetInFileDatabaseList(FileDatabaseList& list, const std::string& fileName) {
  // One look-up: a path not in the index goes in, with no records, as met.
  const auto [entry, firstMeeting] = list.index_.try_emplace(LocaleLower(fileName));
  std::vector<size_t>& positions = entry->second;
  if (positions.empty()) return firstMeeting ? FileMeeting::NotRecorded : FileMeeting::MetBefore;
  RemoveFirst(positions, list.records_, list.removed_);
  --list.live_;
  return FileMeeting::Recorded;
}
