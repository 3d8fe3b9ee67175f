#include "watch/change_watch.h"

#include <algorithm>

#include "text_case.h"

namespace {

constexpr std::string_view kOwnFiles[] = {"filebase.dts", "fileignorel.fil", "regignorel.fil", "filedeletel.fil",
                                          "headcheck.dat"};

}  // namespace

bool IsMonitorOwnFileName(std::string_view fileName) {
  std::string name = LocaleLower(fileName);
  if (!name.empty() && (name.back() == '_' || name.back() == '~')) name.pop_back();
  return std::find(std::begin(kOwnFiles), std::end(kOwnFiles), name) != std::end(kOwnFiles);
}

bool WatchedFolderChangeCounts(std::string_view relativeName, ChangedEntry entry, const WatchedExtensions& extensions,
                               bool inProgramFolder) {
  if (relativeName.empty()) return true;  // the folder itself, or a name not given: look
  const size_t slash = relativeName.find_last_of('\\');
  const std::string_view leaf = slash == std::string_view::npos ? relativeName : relativeName.substr(slash + 1);
  const bool directlyInside = slash == std::string_view::npos;
  if (inProgramFolder && directlyInside && IsMonitorOwnFileName(leaf)) return false;
  switch (entry) {
    case ChangedEntry::Folder:
    case ChangedEntry::Gone:
      return true;
    case ChangedEntry::File:
      return extensions.Matches(std::string(leaf));
  }
  return true;
}

uint64_t PassDueMs(const PassTimingInput& in) {
  const uint64_t latest = in.firstTime ? kFirstTimeDelayMs : in.scanEvery;
  if (!in.firstChange || !in.lastChange) return latest;
  const uint64_t settled = std::min(*in.lastChange + kChangeQuietMs, *in.firstChange + kChangeLongestWaitMs);
  return std::min(latest, std::max(settled, kFirstTimeDelayMs));
}

bool RecordedFolder::Holds(std::string_view name) const {
  return std::binary_search(names.begin(), names.end(), LocaleLower(name));
}

RecordedFolders::RecordedFolders(const std::vector<std::string>& watchedFolders) {
  for (const std::string& folder : watchedFolders) watched_.Add(folder);
}

void RecordedFolders::Add(std::string_view filePath) {
  const size_t slash = filePath.find_last_of('\\');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == filePath.size()) return;
  const std::string_view folder = filePath.substr(0, slash);
  if (watched_.Covers(folder)) return;
  const auto [at, added] = index_.try_emplace(LocaleLower(folder), folders_.size());
  if (added) folders_.push_back(RecordedFolder{std::string(folder), {}});
  folders_[at->second].names.push_back(LocaleLower(filePath.substr(slash + 1)));
}

std::vector<RecordedFolder> RecordedFolders::Take() {
  for (RecordedFolder& f : folders_) {
    std::sort(f.names.begin(), f.names.end());
    f.names.erase(std::unique(f.names.begin(), f.names.end()), f.names.end());
  }
  index_.clear();
  return std::move(folders_);
}
