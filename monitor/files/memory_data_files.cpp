/*
 * An in-memory DataFiles for tests: ASCII paths live in the public `files` map, other paths in
 * `exactFiles`, alongside failure switches, counters and an event log that a test reads back. The
 * plain calls work on `files`, `folders` and `identities`. The exact calls pass each path through
 * AsciiPath, which sends an ASCII path to `files` and any other to `exactFiles`, after dropping a
 * leading "\\?\". Output objects hold a reference to this MemoryDataFiles and write straight into
 * its maps, sharing writeBudget, failFlush and flushes with it, so they must not outlive it.
 * Folder listings gather children in a std::map keyed by name, so entries come out in byte order.
 */
#include "files/memory_data_files.h"

#include <algorithm>
#include <cstring>

#include "shown_name.h"

namespace {

// The code page of files in memory: ASCII.
std::optional<std::string> AsciiOf(const std::u16string& character) {
  // Only a single UTF-16 unit below 0x80 gives a byte: u"é" (0xE9) or any two-unit string gives
  // nothing.
  if (character.size() != 1 || character[0] >= 0x80) return std::nullopt;
  return std::string(1, static_cast<char>(character[0]));
}

// Reads from its own copy of the content, taken by value at open, so writes made after opening
// never change what it returns.
class MemoryInput : public InputFile {
 public:
  MemoryInput(std::string content, bool fail) : content_(std::move(content)), fail_(fail) {}
  long long Read(char* buffer, size_t size) override {
    // With fail set, every Read gives -1, even the first.
    if (fail_) return -1;
    // at_ only grows by n, which is at most what is left, so it never passes the end. A 10-byte
    // file read 4 at a time gives 4, 4, 2, then 0 for each later call.
    const size_t n = std::min(size, content_.size() - at_);
    if (n) std::memcpy(buffer, content_.data() + at_, n);
    at_ += n;
    return static_cast<long long>(n);
  }

 private:
  std::string content_;
  size_t at_ = 0;
  bool fail_;
};

// Looks up fs_.files[path_] on each call, so a write after the file was removed or moved recreates
// it empty under path_ and appends there.
class MemoryOutput : public OutputFile {
 public:
  MemoryOutput(MemoryDataFiles& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  bool Write(std::string_view bytes) override {
    std::string& file = fs_.files[path_];
    // A budget of 5 and an 8-byte write append 5 bytes, leave the budget at 0 and return false.
    // With writeFailsOnce the budget becomes -1, so later writes succeed. Otherwise each later
    // non-empty write appends nothing and fails, while an empty one still succeeds.
    if (fs_.writeBudget >= 0) {
      const size_t allowed = std::min<size_t>(bytes.size(), static_cast<size_t>(fs_.writeBudget));
      file.append(bytes.data(), allowed);
      fs_.writeBudget -= static_cast<long long>(allowed);
      if (allowed == bytes.size()) return true;
      if (fs_.writeFailsOnce) fs_.writeBudget = -1;
      return false;
    }
    file.append(bytes.data(), bytes.size());
    return true;
  }
  // Only overwrites bytes that already exist and never extends the file: on a 10-byte file, offset
  // 8 with 3 bytes fails and changes nothing.
  bool WriteAt(uint64_t offset, std::string_view bytes) override {
    std::string& file = fs_.files[path_];
    if (offset + bytes.size() > file.size()) return false;
    file.replace(static_cast<size_t>(offset), bytes.size(), bytes.data(), bytes.size());
    return true;
  }
  // Counts every call, including those that fail.
  bool Flush() override {
    ++fs_.flushes;
    return !fs_.failFlush;
  }
  bool Close() override { return true; }

 private:
  MemoryDataFiles& fs_;
  std::string path_;
};

}  // namespace

// Shares the lookups counter with DirectoryEntry.
bool MemoryDataFiles::FileExists(const std::string& path) {
  ++lookups;
  return files.count(path) != 0;
}

std::unique_ptr<InputFile> MemoryDataFiles::OpenRead(const std::string& path) {
  const auto found = files.find(path);
  if (found == files.end()) return nullptr;
  // failRead is copied at open, so setting it later does not affect inputs already open.
  return std::make_unique<MemoryInput>(found->second, failRead);
}

std::unique_ptr<OutputFile> MemoryDataFiles::Create(const std::string& path) {
  // A path listed in folders can never be created as a file.
  if (failCreate.count(path) || folders.count(path)) return nullptr;
  // Only a path new to `files` gets a fresh identity. Creating an existing file again clears its
  // bytes but keeps its identity, so two Creates of one path both see identity 1.
  if (!files.count(path)) identities[path] = nextIdentity_++;
  files[path].clear();
  return std::make_unique<MemoryOutput>(*this, path);
}

bool MemoryDataFiles::Replace(const std::string& source, const std::string& target) {
  // The hook runs even when the move that follows fails.
  if (beforeReplace) beforeReplace();
  return Move(source, target);
}

bool MemoryDataFiles::Move(const std::string& source, const std::string& target) {
  const auto found = files.find(source);
  // failReplace makes every Move fail, so it covers Replace, Rename and ReplaceIfUnchanged alike;
  // replaces counts successful moves only.
  if (failReplace || found == files.end()) return false;
  ++replaces;
  std::string content = std::move(found->second);
  files.erase(found);
  // Any file already at target is overwritten, and target takes the source's identity (0 if it had
  // none) in place of its own.
  files[target] = std::move(content);
  const auto identity = identities.find(source);
  identities[target] = identity == identities.end() ? 0 : identity->second;
  identities.erase(source);
  return true;
}

std::optional<FileStamp> MemoryDataFiles::Stamp(const std::string& path) {
  const auto found = files.find(path);
  if (found == files.end()) return std::nullopt;
  FileStamp stamp;
  stamp.size = found->second.size();
  // Two writes of identical bytes give equal stamps; volume is left as FileStamp's default.
  stamp.lastWrite = std::hash<std::string>{}(found->second);
  const auto identity = identities.find(path);
  stamp.index = identity == identities.end() ? 0 : identity->second;
  return stamp;
}

bool MemoryDataFiles::Rename(const std::string& source, const std::string& target) {
  events.push_back("rename " + source + " " + target);
  // The call is logged before the check, so refused calls also appear in events. An existing
  // target file or folder, or a missing source, is refused.
  if (files.count(target) || folders.count(target) || !files.count(source)) return false;
  return Move(source, target);
}

GuardedReplace MemoryDataFiles::ReplaceIfUnchanged(const std::string& source, const std::string& target,
                                                   const FileStamp& stamp) {
  if (beforeReplace) beforeReplace();
  const std::optional<FileStamp> now = Stamp(target);
  // The stamp is taken after beforeReplace, so a change made by the hook gives Changed, as does a
  // missing target; Failed comes only from Move.
  if (!now || *now != stamp) return GuardedReplace::Changed;
  return Move(source, target) ? GuardedReplace::Replaced : GuardedReplace::Failed;
}

bool MemoryDataFiles::RemoveFile(const std::string& path) {
  events.push_back("delete " + path);
  // Logged even when refused, or when there is no such file (that returns false).
  if (undeletable.count(path)) return false;
  identities.erase(path);
  return files.erase(path) != 0;
}

bool MemoryDataFiles::DeleteExactFile(const std::u16string& path) {
  events.push_back("delete exact " + ShownName(path, AsciiOf));
  // Both the "\\?\" form and the bare form reach the same exactFiles key; `files` is never touched
  // here.
  const bool verbatim = path.compare(0, 4, u"\\\\?\\") == 0;
  return exactFiles.erase(verbatim ? path.substr(4) : path) != 0;
}

bool MemoryDataFiles::SetNormalAttributes(const std::string& path) {
  events.push_back("attributes " + path);
  // Only logs the call and reports whether the file exists; no attribute is stored.
  return files.count(path) != 0;
}

std::optional<FolderEntry> MemoryDataFiles::DirectoryEntry(const std::string& path) {
  ++lookups;
  // The name is the part after the last backslash, or the whole path if there is none.
  const std::string name = path.substr(path.rfind('\\') == std::string::npos ? 0 : path.rfind('\\') + 1);
  const auto reported = reportedSizes.find(path);
  const auto found = files.find(path);
  // A reportedSizes entry makes the path exist as a file even with no bytes, and wins over
  // folders. reportedSizes["C:\\a"] = 3000000000 alone gives an archive entry of that size.
  if (folders.count(path) && reported == reportedSizes.end()) return FolderEntry{name, {}, kFolderAttribute, 0, 0};
  if (found == files.end() && reported == reportedSizes.end()) return std::nullopt;
  FolderEntry entry{name, {}, 0x20, 0, 0};  // archive, as ListFolder gives
  if (found != files.end()) entry = FileEntry(path, name, found->second);
  if (reported != reportedSizes.end()) entry.size = reported->second;
  return entry;
}

// The folder is recorded in listed before any failure check, so failed listings appear there too.
ListStatus MemoryDataFiles::ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  listed.push_back(folder);
  entries.clear();
  if (unlistable.count(folder)) return ListStatus::Failed;
  // Paths here are exact already: the "\\?\" form names the same files.
  const std::string exact = folder.compare(0, 4, "\\\\?\\") == 0 ? folder.substr(4) : folder;
  // prefix always ends in one backslash and bare never does: "C:\\d" gives "C:\\d\\" and "C:\\d".
  // Both forms are checked against folders below.
  const std::string prefix = !exact.empty() && exact.back() == '\\' ? exact : exact + "\\";
  const std::string bare = prefix.substr(0, prefix.size() - 1);
  std::map<std::string, FolderEntry> children;
  // Gives the first component below prefix, or empty when path is not under it or is the prefix
  // itself. With prefix "C:\\d\\", "C:\\d\\x\\y.txt" gives "x".
  auto childName = [&](const std::string& path) -> std::string {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return {};
    return path.substr(prefix.size(), path.find('\\', prefix.size()) - prefix.size());
  };
  for (const auto& [path, content] : files) {
    const std::string name = childName(path);
    if (name.empty()) continue;
    // direct means nothing follows the name, so it is a file. Otherwise the name is a subfolder
    // implied by a deeper file, and emplace keeps any entry already under that name.
    const bool direct = prefix.size() + name.size() == path.size();
    const auto reported = reportedSizes.find(path);
    const int64_t size = reported != reportedSizes.end() ? reported->second : static_cast<int64_t>(content.size());
    // archive, as new files have; the last-write time as Stamp gives it
    if (direct) {
      children[name] = FileEntry(path, name, content);
      children[name].size = size;
    }
    else children.emplace(name, FolderEntry{name, {}, kFolderAttribute, 0, 0});
  }
  // An entry in folders overwrites a file entry of the same name.
  for (const std::string& path : folders) {
    const std::string name = childName(path);
    if (!name.empty()) children[name] = {name, {}, kFolderAttribute, 0, 0};
  }
  // Each byte becomes one UTF-16 unit, which keeps ASCII as it is. Exact children are added last,
  // so their files replace same-named entries.
  AddExactChildren(std::u16string(prefix.begin(), prefix.end()), false, children);  // ASCII in tests
  // A folder that is only in folders lists as Listed with no entries; Missing needs both no
  // children and no folder record.
  if (children.empty() && !folders.count(bare) && !folders.count(prefix)) return ListStatus::Missing;
  for (auto& [name, entry] : children) {
    // verbatim is set only for entries without an exactPath whose name PathReachesName rejects.
    entry.verbatim = entry.exactPath.empty() && !PathReachesName(name);  // no short names here
    entries.push_back(std::move(entry));
  }
  return ListStatus::Listed;
}

ListStatus MemoryDataFiles::ListFolderExact(const std::u16string& path, std::vector<FolderEntry>& entries) {
  listed.push_back(ShownName(path, AsciiOf));
  entries.clear();
  // After "\\?\" is dropped, one trailing backslash is ensured, so a folder given with or without
  // it lists the same.
  std::u16string prefix = path.compare(0, 4, u"\\\\?\\") == 0 ? path.substr(4) : path;
  if (prefix.empty() || prefix.back() != u'\\') prefix.push_back(u'\\');
  std::map<std::string, FolderEntry> children;
  // Only exactFiles is consulted here, so plain `files` never appear. Every subfolder gets an
  // exactPath, and there is no Failed result.
  AddExactChildren(prefix, true, children);
  if (children.empty()) return ListStatus::Missing;
  for (auto& [name, entry] : children) entries.push_back(std::move(entry));
  return ListStatus::Listed;
}

void MemoryDataFiles::AddExactChildren(const std::u16string& prefix, bool inExactFolder,
                                       std::map<std::string, FolderEntry>& children) const {
  for (const auto& [path, content] : exactFiles) {
    // Skips the folder itself and paths outside it.
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t end = path.find(u'\\', prefix.size());
    const std::u16string name = path.substr(prefix.size(), end - prefix.size());
    const std::string shown = ShownName(name, AsciiOf);
    // An ASCII subfolder in a plain listing gets no exactPath, so it is opened like any other
    // folder; a non-ASCII one, or any in an exact listing, keeps "\\\\?\\" plus its path.
    const bool ascii = std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; });
    if (end != std::u16string::npos) {
      // A folder a plain path reaches is listed as the others are.
      FolderEntry folder{shown, {}, kFolderAttribute, 0, 0};
      if (!ascii || inExactFolder) folder.exactPath = u"\\\\?\\" + prefix + name;
      // The first file below a subfolder sets its entry; later files leave it.
      children.emplace(shown, std::move(folder));
      continue;
    }
    // Overrides are looked up under the shown name, because FileEntry receives it as the path.
    children[shown] = FileEntry(shown, shown, content);
    children[shown].exactPath = u"\\\\?\\" + path;
  }
}

FolderEntry MemoryDataFiles::FileEntry(const std::string& path, const std::string& name,
                                       const std::string& content) const {
  // archive, as new files have; the last-write time as Stamp gives it
  FolderEntry entry{name, {}, 0x20, static_cast<int64_t>(content.size()), std::hash<std::string>{}(content)};
  // Each override is looked up separately by path, and a path with no identity gets fileId 0.
  entry.changeTime = entry.lastWrite + 1;
  const auto lastWrite = lastWrites.find(path);
  if (lastWrite != lastWrites.end()) entry.lastWrite = lastWrite->second;
  const auto changeTime = changeTimes.find(path);
  if (changeTime != changeTimes.end()) entry.changeTime = changeTime->second;
  const auto identity = identities.find(path);
  entry.fileId = identity == identities.end() ? 0 : identity->second;
  return entry;
}

ContentRead MemoryDataFiles::ReadContentDigest(const std::string& path, const std::function<bool()>& stop) {
  // Recorded even for paths that then fail. An unreadable path returns a default ContentRead; any
  // other goes to DataFiles's own ReadContentDigest.
  digested.push_back(path);
  if (unreadable.count(path)) return {};
  return DataFiles::ReadContentDigest(path, stop);
}

bool MemoryDataFiles::SetBackgroundReading(bool on) {
  // Counts only calls that change the flag, and always reports success.
  if (on != backgroundReading) ++backgroundSwitches;
  backgroundReading = on;
  return true;
}

// Only logs; nothing is stopped.
void MemoryDataFiles::StopProcesses(const std::string& name) { events.push_back("stop " + name); }

void MemoryDataFiles::StopProcessesRunning(const std::string& path) { events.push_back("stop running " + path); }

// Only logs and always reports success.
bool MemoryDataFiles::StartProgram(const std::string& path) {
  events.push_back("start " + path);
  return true;
}

namespace {

// Strips one leading "\\?\" if present.
std::u16string WithoutVerbatimPrefix(const std::u16string& path) {
  return path.compare(0, 4, u"\\\\?\\") == 0 ? path.substr(4) : path;
}

// The ASCII spelling of an exact path; nothing when it has another character.
std::optional<std::string> AsciiPath(const std::u16string& path) {
  std::string out;
  for (char16_t unit : WithoutVerbatimPrefix(path)) {
    // A NUL or any unit of 0x80 or more gives nothing, which sends the path to exactFiles:
    // u"C:\\é" is looked up there.
    if (unit == 0 || unit >= 0x80) return std::nullopt;
    out += static_cast<char>(unit);
  }
  return out;
}

}  // namespace

// Finds its content through ExactContent on each call. If the file is gone, Write and WriteAt fail
// rather than recreate it, and writeFailsOnce is not honoured, so every write after the budget
// runs out fails.
class MemoryExactOutput : public OutputFile {
 public:
  MemoryExactOutput(MemoryDataFiles& fs, std::u16string path) : fs_(fs), path_(std::move(path)) {}
  bool Write(std::string_view bytes) override {
    fs_.BeforeExactCall("write");
    std::string* file = fs_.ExactContent(path_);
    if (!file) return false;
    if (fs_.writeBudget >= 0) {
      const size_t allowed = std::min<size_t>(bytes.size(), static_cast<size_t>(fs_.writeBudget));
      file->append(bytes.data(), allowed);
      fs_.writeBudget -= static_cast<long long>(allowed);
      return allowed == bytes.size();
    }
    file->append(bytes.data(), bytes.size());
    return true;
  }
  bool WriteAt(uint64_t offset, std::string_view bytes) override {
    std::string* file = fs_.ExactContent(path_);
    if (!file || offset + bytes.size() > file->size()) return false;
    file->replace(static_cast<size_t>(offset), bytes.size(), bytes.data(), bytes.size());
    return true;
  }
  bool Flush() override {
    fs_.BeforeExactCall("flush");
    ++fs_.flushes;
    return !fs_.failFlush;
  }
  bool Close() override { return true; }

 private:
  MemoryDataFiles& fs_;
  std::u16string path_;
};

// Returns a pointer into a std::map, which stays valid across inserts until that entry is erased.
std::string* MemoryDataFiles::ExactContent(const std::u16string& path) {
  if (const std::optional<std::string> ascii = AsciiPath(path)) {
    const auto found = files.find(*ascii);
    return found == files.end() ? nullptr : &found->second;
  }
  const auto found = exactFiles.find(WithoutVerbatimPrefix(path));
  return found == exactFiles.end() ? nullptr : &found->second;
}

// Widens byte by byte without adding "\\?\"; a NUL or any byte of 0x80 or more gives nothing.
std::optional<std::u16string> MemoryDataFiles::ExactPathOf(const std::string& path) {
  std::u16string out;
  for (unsigned char c : path) {
    if (c == 0 || c >= 0x80) return std::nullopt;
    out += static_cast<char16_t>(c);
  }
  return out;
}

std::unique_ptr<InputFile> MemoryDataFiles::OpenReadExact(const std::u16string& path) {
  // The hook sees "open" before the content is copied, so a test can change or remove the file
  // first.
  BeforeExactCall("open");
  const std::string* content = ExactContent(path);
  if (!content) return nullptr;
  return std::make_unique<MemoryInput>(*content, failRead);
}

std::unique_ptr<OutputFile> MemoryDataFiles::CreateNewExact(const std::u16string& path) {
  BeforeExactCall("create");
  // Refuses any existing file or folder at path; FactsExact fires the hook again, so it sees
  // "create" then "facts".
  if (FactsExact(path)) return nullptr;
  if (const std::optional<std::string> ascii = AsciiPath(path)) {
    if (failCreate.count(*ascii)) return nullptr;
    // The path was absent, so it always gets a fresh identity. failCreate applies only to ASCII
    // paths.
    files[*ascii];
    identities[*ascii] = nextIdentity_++;
  } else {
    // A non-ASCII file gets no identity and never meets failCreate.
    exactFiles[WithoutVerbatimPrefix(path)];
  }
  return std::make_unique<MemoryExactOutput>(*this, path);
}

// Stored exactFacts form the base, then the size comes from the content. A path with stored facts
// but no content and nothing below it still gives nothing.
std::optional<ExactFileFacts> MemoryDataFiles::FactsExact(const std::u16string& path) {
  BeforeExactCall("facts");
  const std::u16string key = WithoutVerbatimPrefix(path);
  const std::optional<std::string> ascii = AsciiPath(path);
  ExactFileFacts facts;
  const auto known = exactFacts.find(key);
  if (known != exactFacts.end()) facts = known->second;
  if (const std::string* content = ExactContent(path)) {
    facts.folder = false;
    facts.size = content->size();
    return facts;
  }
  bool folder = ascii && folders.count(*ascii);
  const std::u16string below = key + u"\\";
  // Any key below path makes a folder: with "C:\\d\\f" in files, u"C:\\d" is a folder of size 0.
  // exactFiles is searched even for ASCII paths.
  for (const auto& [name, content] : exactFiles) folder = folder || name.compare(0, below.size(), below) == 0;
  if (ascii)
    for (const auto& [name, content] : files) folder = folder || name.compare(0, ascii->size() + 1, *ascii + "\\") == 0;
  if (!folder) return std::nullopt;
  facts.folder = true;
  facts.size = 0;
  facts.attributes |= kFolderAttribute;
  return facts;
}

bool MemoryDataFiles::SetFactsExact(const std::u16string& path, const ExactFileFacts& facts) {
  BeforeExactCall("set facts");
  // Only existing files take facts; folders are refused.
  if (!ExactContent(path)) return false;
  exactFacts[WithoutVerbatimPrefix(path)] = facts;
  return true;
}

bool MemoryDataFiles::RenameExact(const std::u16string& source, const std::u16string& target) {
  BeforeExactCall("rename");
  std::string* content = ExactContent(source);
  // Fails when source is missing or anything is at target; the FactsExact check fires the "facts"
  // hook as well.
  if (!content || FactsExact(target)) return false;
  std::string moved = std::move(*content);
  const std::u16string sourceKey = WithoutVerbatimPrefix(source);
  if (const std::optional<std::string> ascii = AsciiPath(source)) {
    files.erase(*ascii);
    identities.erase(*ascii);
  } else {
    exactFiles.erase(sourceKey);
  }
  if (const std::optional<std::string> ascii = AsciiPath(target)) {
    files[*ascii] = std::move(moved);
    // Unlike Move, the target always gets a fresh identity, even for a rename within `files`.
    identities[*ascii] = nextIdentity_++;
  } else {
    exactFiles[WithoutVerbatimPrefix(target)] = std::move(moved);
  }
  // Stored facts follow the file to its new key.
  const auto facts = exactFacts.find(sourceKey);
  if (facts != exactFacts.end()) {
    exactFacts[WithoutVerbatimPrefix(target)] = facts->second;
    exactFacts.erase(facts);
  }
  return true;
}

bool MemoryDataFiles::RemoveExact(const std::u16string& path) {
  BeforeExactCall("remove");
  const std::u16string key = WithoutVerbatimPrefix(path);
  // Returns true even when nothing existed at path.
  if (exactUndeletable.count(key)) return false;
  exactFacts.erase(key);
  if (const std::optional<std::string> ascii = AsciiPath(path)) {
    if (undeletable.count(*ascii)) return false;
    identities.erase(*ascii);
    files.erase(*ascii);
  } else {
    exactFiles.erase(key);
  }
  return true;
}

bool MemoryDataFiles::MakeFoldersExact(const std::u16string& path) {
  BeforeExactCall("folders");
  const std::optional<std::string> ascii = AsciiPath(path);
  // Refuses non-ASCII paths and any path that names a file.
  if (!ascii) return false;
  if (files.count(*ascii)) return false;
  // "C:\\a\\b" adds "C:\\a", then "C:\\a\\b". A backslash at index 2 or earlier, as in "C:\\",
  // adds nothing.
  for (size_t at = ascii->find('\\'); at != std::string::npos; at = ascii->find('\\', at + 1))
    if (at > 2) folders.insert(ascii->substr(0, at));
  folders.insert(*ascii);
  return true;
}

ListStatus MemoryDataFiles::ListFilesExact(const std::u16string& folder, std::vector<std::u16string>& names) {
  BeforeExactCall("list");
  names.clear();
  const std::optional<ExactFileFacts> facts = FactsExact(folder);
  // Missing when nothing is there, Failed when path names a file.
  if (!facts) return ListStatus::Missing;
  if (!facts->folder) return ListStatus::Failed;
  // Only direct files are named, exactFiles first and then `files`, with no merged order.
  // Subfolders and folders entries are left out.
  const std::u16string key = WithoutVerbatimPrefix(folder) + u"\\";
  for (const auto& [name, content] : exactFiles)
    if (name.compare(0, key.size(), key) == 0 && name.find(u'\\', key.size()) == std::u16string::npos)
      names.push_back(name.substr(key.size()));
  if (const std::optional<std::string> ascii = AsciiPath(folder)) {
    const std::string prefix = *ascii + "\\";
    for (const auto& [name, content] : files)
      if (name.compare(0, prefix.size(), prefix) == 0 && name.find('\\', prefix.size()) == std::string::npos)
        names.push_back(std::u16string(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end()));
  }
  return ListStatus::Listed;
}
