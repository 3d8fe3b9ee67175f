#include "files/file_lookup.h"

#include "files/file_size.h"
#include "files/scanner_view.h"

namespace {

constexpr size_t kMaxPath = 260;  // the ANSI calls' limit, terminating zero included

bool IsDeviceName(std::string_view name) {
  // The system opens these as devices whatever the folder and extension.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  const std::string key = AsciiLower(base);
  if (key == "con" || key == "prn" || key == "aux" || key == "nul" || key == "conin$" || key == "conout$" ||
      key == "clock$")
    return true;
  return key.size() == 4 && (key.compare(0, 3, "com") == 0 || key.compare(0, 3, "lpt") == 0) && key[3] >= '0' &&
         key[3] <= '9';
}

// A path component the system takes as written.
bool IsPlainPart(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  return part.back() != '.' && part.back() != ' ';
}

}  // namespace

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace {

bool ListableChar(char c) {
  if (c < 0x20 || c > 0x7E) return false;
  return !(c == '/' || c == '?' || c == '*' || c == '<' || c == '>' || c == '"' || c == '|' || c == ':');
}

// The checks on the name part of a listable path; the folder's are apart.
bool ListableFileName(std::string_view name) {
  for (const char c : name)
    if (!ListableChar(c) || c == '\\') return false;
  return IsPlainPart(name) && name.find('~') == std::string_view::npos && !IsDeviceName(name) &&
         !ScannerViewMovesName(name);
}

}  // namespace

std::optional<ListableParts> ListableName(std::string_view path) {
  if (path.size() < 4 || path.size() >= kMaxPath) return std::nullopt;
  const char drive = path[0];
  if (!((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')) || path[1] != ':' || path[2] != '\\')
    return std::nullopt;
  for (size_t i = 3; i < path.size(); ++i)
    if (!ListableChar(path[i])) return std::nullopt;
  size_t start = 3;
  for (;;) {
    const size_t end = path.find('\\', start);
    if (!IsPlainPart(path.substr(start, end == std::string_view::npos ? end : end - start))) return std::nullopt;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const std::string_view name = path.substr(start);
  if (!ListableFileName(name)) return std::nullopt;
  ListableParts parts;
  parts.folder = std::string(path.substr(0, start));
  parts.folderKey = AsciiLower(parts.folder);
  parts.nameKey = AsciiLower(name);
  return parts;
}

std::string FileLookups::FolderKeyOf(const std::string& folder) {
  return AsciiLower(!folder.empty() && folder.back() == '\\' ? folder : folder + "\\");
}

void FileLookups::WillWalk(const std::string& folder) { walkedKeys_.push_back(FolderKeyOf(folder)); }

FileLookups::Folder* FileLookups::FolderOf(const std::string& path, LastFolder& last, std::string* nameKey) {
  // A database or list holds a folder's files together: a path in the
  // folder of the last listable path (spelled the same) needs only its name
  // checked.
  const size_t cut = path.rfind('\\');
  if (last.folder && cut != std::string::npos && cut + 1 == last.path.size() &&
      path.compare(0, cut + 1, last.path) == 0) {
    const std::string_view name = std::string_view(path).substr(cut + 1);
    if (path.size() >= kMaxPath || !ListableFileName(name)) return nullptr;
    if (nameKey) *nameKey = AsciiLower(name);
    return last.folder;
  }
  std::optional<ListableParts> parts = ListableName(path);
  if (!parts) return nullptr;
  Folder* folder = &folders_[parts->folderKey];
  folder->key = std::move(parts->folderKey);
  last = {std::move(parts->folder), folder};
  if (nameKey) *nameKey = std::move(parts->nameKey);
  return folder;
}

void FileLookups::Expect(const std::string& path) {
  if (Folder* folder = FolderOf(path, lastExpected_, nullptr)) ++folder->expected;
}

bool FileLookups::Walked(const std::string& folderKey) const {
  for (const std::string& walked : walkedKeys_)
    if (folderKey.compare(0, walked.size(), walked) == 0) return true;
  return false;
}

void FileLookups::List(Folder& folder, const std::string& path) {
  ++counts_.listings;
  folder.listing.status = files_.ListFolder(path, folder.listing.entries);
  if (folder.listing.status != ListStatus::Listed) folder.listing.entries.clear();
  folder.listing.recorded.assign(folder.listing.entries.size(), false);
  folder.byName.clear();
  for (size_t i = 0; i < folder.listing.entries.size(); ++i) {
    // Two names equal but for letter case (a case-sensitive folder): the
    // per-file rule decides which one a path means.
    const auto [at, added] = folder.byName.emplace(AsciiLower(folder.listing.entries[i].name), i);
    if (!added) at->second = kAmbiguous;
  }
  folder.listed = true;
}

const FolderEntry* FileLookups::Listed(const std::string& path, bool& missing, bool& listable) {
  missing = false;
  listable = false;
  std::string nameKey;
  Folder* folder = FolderOf(path, last_, &nameKey);
  if (!folder) return nullptr;
  listable = true;
  if (!folder->listed) {
    const bool several = folder->expected >= 2 || (!folder->firstName.empty() && folder->firstName != nameKey);
    if (!several && !Walked(folder->key)) {
      if (folder->firstName.empty()) folder->firstName = nameKey;
      return nullptr;
    }
    List(*folder, last_.path);
  }
  return Answer(*folder, nameKey, missing);
}

const FolderEntry* FileLookups::Answer(Folder& folder, const std::string& nameKey, bool& missing) {
  if (folder.listing.status == ListStatus::Missing) {
    missing = true;
    return nullptr;
  }
  if (folder.listing.status != ListStatus::Listed) return nullptr;
  const auto found = folder.byName.find(nameKey);
  // Not listed under its long name: a short name set by hand may still
  // reach it, so the per-file rule says whether it exists.
  if (found == folder.byName.end() || found->second == kAmbiguous) return nullptr;
  folder.listing.recorded[found->second] = true;
  return &folder.listing.entries[found->second];
}

FileLookups::Facts FileLookups::Look(const std::string& path) {
  bool missing = false;
  bool listable = false;
  const FolderEntry* entry = Listed(path, missing, listable);
  if (entry || missing) {
    ++counts_.listingAnswers;
    if (!entry) return {};
    return {!(entry->attributes & kFolderAttribute), entry->size, entry->lastWrite, entry->changeTime, entry->fileId,
            true};
  }
  ++counts_.perFileAnswers;
  if (lastPerFile_.known && lastPerFile_.path == path) return lastPerFile_.facts;
  // The size is always that of the directory search (GetSizeOfFile's). For
  // a listable path that search finds what the attribute look-up finds;
  // when it finds nothing, or for any other path, the attribute look-up has
  // the word on existence.
  const std::optional<FolderEntry> found = files_.DirectoryEntry(path);
  Facts facts;
  facts.exists = listable && found ? !(found->attributes & kFolderAttribute) : files_.FileExists(path);
  if (found) {
    facts.size = found->size;
    facts.lastWrite = found->lastWrite;
    facts.changeTime = found->changeTime;
    facts.fileId = found->fileId;
  }
  lastPerFile_ = {path, true, facts};
  return facts;
}

bool FileLookups::FileExists(const std::string& path) { return Look(path).exists; }

int64_t FileLookups::SizeOfFile(const std::string& path) { return Look(path).size; }

const KeptListing& FileLookups::Listing(const std::string& folder) {
  Folder& kept = folders_[FolderKeyOf(folder)];
  if (!kept.listed) List(kept, folder);
  return kept.listing;
}

const KeptListing& FileLookups::ListingExact(const std::u16string& folder) {
  const auto [at, added] = exactFolders_.try_emplace(folder);
  KeptListing& kept = at->second;
  if (!added) return kept;
  ++counts_.listings;
  kept.status = files_.ListFolderExact(folder, kept.entries);
  if (kept.status != ListStatus::Listed) kept.entries.clear();
  kept.recorded.assign(kept.entries.size(), false);
  return kept;
}
