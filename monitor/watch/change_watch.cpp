/*
 * Decides which changes told by a folder or key watch can count, which keys are watched for a
 * watched key, and when a pass falls due. A folder's told name goes through NameToDecide, which
 * swaps a possibly short name for its long one, before WatchedFolderChangeCounts judges it.
 * SharedPlaces keeps three maps in step (place name to watch, watch to its place and users, item
 * to watch), so Join and Leave can return the watch that lost its last user. RecordedFolders
 * gathers recorded file paths by folder and gives them up once through Take.
 */
#include "watch/change_watch.h"

#include <algorithm>

#include "store/registry_database.h"
#include "text_case.h"

namespace {

// Lower-case names, matched exactly against the LocaleLower form of the name.
constexpr std::string_view kOwnFiles[] = {"filebase.dts", "fileignorel.fil", "regignorel.fil", "filedeletel.fil",
                                          "headcheck.dat"};

}  // namespace

bool IsMonitorOwnFileName(std::string_view fileName) {
  std::string name = LocaleLower(fileName);
  // Only one trailing '_' or '~' is dropped: "FileBase.dts~" matches, "filebase.dts__" does not.
  if (!name.empty() && (name.back() == '_' || name.back() == '~')) name.pop_back();
  return std::find(std::begin(kOwnFiles), std::end(kOwnFiles), name) != std::end(kOwnFiles);
}

bool WatchedFolderChangeCounts(std::string_view relativeName, ChangedEntry entry, const WatchedExtensions& extensions,
                               bool inProgramFolder) {
  if (relativeName.empty()) return true;  // the folder itself, or a name not given: look
  const size_t slash = relativeName.find_last_of('\\');
  const std::string_view leaf = slash == std::string_view::npos ? relativeName : relativeName.substr(slash + 1);
  // Only a name with no '\' lies directly in the folder, so an own-file name in a sub-folder of
  // the program folder is judged like any other.
  const bool directlyInside = slash == std::string_view::npos;
  if (inProgramFolder && directlyInside && IsMonitorOwnFileName(leaf)) return false;
  switch (entry) {
    case ChangedEntry::Folder:
      return true;
    case ChangedEntry::File:
    case ChangedEntry::Gone:
      // A file, present or gone, is judged by its leaf's extension alone.
      return extensions.Matches(std::string(leaf));
  }
  return true;
}

std::string FolderToOpen(std::string_view folder) {
  std::string path(folder);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  // A bare drive gets its '\' back: "C:\\" becomes "C:\", while "C:\Data\" becomes "C:\Data".
  if (path.size() == 2 && path[1] == ':') path += '\\';
  return path;
}

namespace {

// One part of a path in 8.3 form with a "~": at most 8 characters, then at
// most one "." and 3 more.
bool MayBeShortPart(std::string_view part) {
  // A part without '~' is never taken as short, whatever its length.
  if (part.find('~') == std::string_view::npos) return false;
  const size_t dot = part.find('.');
  const std::string_view base = part.substr(0, dot);
  // The base before the first dot must have 1 to 8 characters: "PROGRA~1" fits, ".~a" has an empty
  // base and does not.
  if (base.empty() || base.size() > 8) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = part.substr(dot + 1);
  // At most one dot: "AB~1.TX.T" has the extension "TX.T", which holds a dot, so it fails.
  return extension.size() <= 3 && extension.find('.') == std::string_view::npos;
}

// One part more than backslashes: "a\b" has 2.
size_t PartCount(std::string_view path) { return static_cast<size_t>(std::count(path.begin(), path.end(), '\\')) + 1; }

}  // namespace

bool MayBeShortName(std::string_view relativeName) {
  // Each part between backslashes is tested. The last part runs from start to the end, because the
  // npos end takes the rest.
  for (size_t start = 0;;) {
    const size_t end = relativeName.find('\\', start);
    if (MayBeShortPart(relativeName.substr(start, end - start))) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

std::optional<std::string> NameToDecide(std::string_view told, const std::optional<std::string>& longPath) {
  // A name with no part that could be short is decided as told.
  if (!MayBeShortName(told)) return std::string(told);
  if (!longPath) return std::nullopt;
  const std::string_view path(*longPath);
  size_t start = path.size();  // where the kept trailing parts begin, at a "\\"
  // Steps back one '\' per told part. For told "A~1\f.txt" (2 parts) and longPath
  // "C:\W\Alpha\f.txt", start stops at the '\' before "Alpha", giving "Alpha\f.txt".
  for (size_t parts = PartCount(told); parts > 0; --parts) {
    const size_t slash = start == 0 ? std::string_view::npos : path.rfind('\\', start - 1);
    if (slash == std::string_view::npos) return std::nullopt;  // fewer parts than told
    start = slash;
  }
  return std::string(path.substr(start + 1));
}

std::vector<KeyToWatch> KeysToWatch(const TRegList& watched) {
  const std::string path = NormalKeyPath(watched.KeyPath);
  // The key itself always comes first. A root-0 key adds a root-1 entry, which is
  // "Software\Classes" itself when the path is empty.
  std::vector<KeyToWatch> keys{{watched.RootKey, path}};
  constexpr int32_t kClassesRoot = 0;
  constexpr int32_t kCurrentUser = 1;
  if (watched.RootKey == kClassesRoot)
    keys.push_back({kCurrentUser, path.empty() ? "Software\\Classes" : "Software\\Classes\\" + path});
  return keys;
}

std::string ParentPath(std::string_view path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

uint64_t PassDueMs(const PassTimingInput& in) {
  // With no counted change the pass waits for the latest moment: 2000 ms with firstTime, else
  // scanEvery.
  const uint64_t latest = in.firstTime ? kFirstTimeDelayMs : in.scanEvery;
  if (!in.firstChange || !in.lastChange) return latest;
  // Example: first change at 3000 ms and last at 3500 ms give settled = min(4500, 8000) = 4500,
  // then max with 2000 and min with 20000 keep 4500. A steady stream of changes from 3000 on is
  // cut off at 8000.
  const uint64_t settled = std::min(*in.lastChange + kChangeQuietMs, *in.firstChange + kChangeLongestWaitMs);
  return std::min(latest, std::max(settled, kFirstTimeDelayMs));
}

namespace {

std::string PlaceName(int32_t rootIndex, std::string_view path) {
  // For example "1:" plus the key path through LocaleLower; a folder's place uses kFolder, giving
  // "-1:" plus its path.
  return std::to_string(rootIndex) + ":" + LocaleLower(path);
}

}  // namespace

std::optional<size_t> SharedPlaces::Find(int32_t rootIndex, std::string_view path) const {
  const auto found = watchOfPlace_.find(PlaceName(rootIndex, path));
  if (found == watchOfPlace_.end()) return std::nullopt;
  return found->second;
}

std::optional<size_t> SharedPlaces::Join(int32_t rootIndex, std::string_view path, size_t watch, size_t item) {
  // Leaving first means an item that joins its own place again does not appear twice among the
  // users.
  const std::optional<size_t> left = Leave(item);
  std::string name = PlaceName(rootIndex, path);
  // The caller passes the watch that Find returned, or one just begun.
  watchOfPlace_[name] = watch;
  Place& place = places_[watch];
  place.name = std::move(name);
  place.users.push_back(item);
  watchOfItem_[item] = watch;
  // If the leave emptied the very place being joined, that watch is reused and not returned for
  // ending.
  return left == watch ? std::nullopt : left;
}

std::optional<size_t> SharedPlaces::Leave(size_t item) {
  const auto of = watchOfItem_.find(item);
  // An item that never joined, or has already left, changes nothing.
  if (of == watchOfItem_.end()) return std::nullopt;
  const size_t watch = of->second;
  watchOfItem_.erase(of);
  Place& place = places_[watch];
  place.users.erase(std::find(place.users.begin(), place.users.end(), item));
  // The watch stays while other items still use it.
  if (!place.users.empty()) return std::nullopt;
  watchOfPlace_.erase(place.name);
  places_.erase(watch);
  return watch;
}

std::vector<size_t> SharedPlaces::Users(size_t watch) const {
  const auto found = places_.find(watch);
  // An unknown watch has no users.
  return found == places_.end() ? std::vector<size_t>() : found->second.users;
}

bool RecordedFolder::Holds(std::string_view name) const {
  // This binary search relies on Take having lower-cased, sorted and deduplicated names.
  return std::binary_search(names.begin(), names.end(), LocaleLower(name));
}

RecordedFolders::RecordedFolders(const std::vector<std::string>& watchedFolders) {
  for (const std::string& folder : watchedFolders) watched_.Add(folder);
}

void RecordedFolders::Add(std::string_view filePath) {
  const size_t slash = filePath.find_last_of('\\');
  // Skips a path with no folder part, a leading '\' only, or a trailing '\': "x.dat", "\x.dat",
  // "C:\dir\".
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == filePath.size()) return;
  const std::string_view folder = filePath.substr(0, slash);
  if (watched_.Covers(folder)) return;
  // The first spelling met keeps the entry, and later spellings that differ only in case join it.
  const auto [at, added] = index_.try_emplace(LocaleLower(folder), folders_.size());
  if (added) folders_.push_back(RecordedFolder{std::string(folder), {}});
  // Duplicate names are kept until Take removes them.
  folders_[at->second].names.push_back(LocaleLower(filePath.substr(slash + 1)));
}

std::vector<RecordedFolder> RecordedFolders::Take() {
  for (RecordedFolder& f : folders_) {
    std::sort(f.names.begin(), f.names.end());
    f.names.erase(std::unique(f.names.begin(), f.names.end()), f.names.end());
  }
  // The index is cleared as the folders are moved out, so it points at no entry that has gone.
  index_.clear();
  return std::move(folders_);
}
