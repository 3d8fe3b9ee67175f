#include "files/memory_data_files.h"

#include <algorithm>
#include <cstring>

#include "shown_name.h"

namespace {

// The code page of files in memory: ASCII.
std::optional<std::string> AsciiOf(const std::u16string& character) {
  if (character.size() != 1 || character[0] >= 0x80) return std::nullopt;
  return std::string(1, static_cast<char>(character[0]));
}

class MemoryInput : public InputFile {
 public:
  MemoryInput(std::string content, bool fail) : content_(std::move(content)), fail_(fail) {}
  long long Read(char* buffer, size_t size) override {
    if (fail_) return -1;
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

class MemoryOutput : public OutputFile {
 public:
  MemoryOutput(MemoryDataFiles& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  bool Write(std::string_view bytes) override {
    std::string& file = fs_.files[path_];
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
  bool WriteAt(uint64_t offset, std::string_view bytes) override {
    std::string& file = fs_.files[path_];
    if (offset + bytes.size() > file.size()) return false;
    file.replace(static_cast<size_t>(offset), bytes.size(), bytes.data(), bytes.size());
    return true;
  }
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

bool MemoryDataFiles::FileExists(const std::string& path) {
  ++lookups;
  return files.count(path) != 0;
}

std::unique_ptr<InputFile> MemoryDataFiles::OpenRead(const std::string& path) {
  const auto found = files.find(path);
  if (found == files.end()) return nullptr;
  return std::make_unique<MemoryInput>(found->second, failRead);
}

std::unique_ptr<OutputFile> MemoryDataFiles::Create(const std::string& path) {
  if (failCreate.count(path) || folders.count(path)) return nullptr;
  if (!files.count(path)) identities[path] = nextIdentity_++;
  files[path].clear();
  return std::make_unique<MemoryOutput>(*this, path);
}

bool MemoryDataFiles::Replace(const std::string& source, const std::string& target) {
  if (beforeReplace) beforeReplace();
  return Move(source, target);
}

bool MemoryDataFiles::Move(const std::string& source, const std::string& target) {
  const auto found = files.find(source);
  if (failReplace || found == files.end()) return false;
  ++replaces;
  std::string content = std::move(found->second);
  files.erase(found);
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
  stamp.lastWrite = std::hash<std::string>{}(found->second);
  const auto identity = identities.find(path);
  stamp.index = identity == identities.end() ? 0 : identity->second;
  return stamp;
}

bool MemoryDataFiles::Rename(const std::string& source, const std::string& target) {
  events.push_back("rename " + source + " " + target);
  if (files.count(target) || folders.count(target) || !files.count(source)) return false;
  return Move(source, target);
}

GuardedReplace MemoryDataFiles::ReplaceIfUnchanged(const std::string& source, const std::string& target,
                                                   const FileStamp& stamp) {
  if (beforeReplace) beforeReplace();
  const std::optional<FileStamp> now = Stamp(target);
  if (!now || *now != stamp) return GuardedReplace::Changed;
  return Move(source, target) ? GuardedReplace::Replaced : GuardedReplace::Failed;
}

bool MemoryDataFiles::RemoveFile(const std::string& path) {
  events.push_back("delete " + path);
  if (undeletable.count(path)) return false;
  identities.erase(path);
  return files.erase(path) != 0;
}

bool MemoryDataFiles::DeleteExactFile(const std::u16string& path) {
  events.push_back("delete exact " + ShownName(path, AsciiOf));
  const bool verbatim = path.compare(0, 4, u"\\\\?\\") == 0;
  return exactFiles.erase(verbatim ? path.substr(4) : path) != 0;
}

bool MemoryDataFiles::SetNormalAttributes(const std::string& path) {
  events.push_back("attributes " + path);
  return files.count(path) != 0;
}

std::optional<FolderEntry> MemoryDataFiles::DirectoryEntry(const std::string& path) {
  ++lookups;
  const std::string name = path.substr(path.rfind('\\') == std::string::npos ? 0 : path.rfind('\\') + 1);
  const auto reported = reportedSizes.find(path);
  const auto found = files.find(path);
  if (folders.count(path) && reported == reportedSizes.end()) return FolderEntry{name, {}, kFolderAttribute, 0, 0};
  if (found == files.end() && reported == reportedSizes.end()) return std::nullopt;
  FolderEntry entry{name, {}, 0x20, 0, 0};  // archive, as ListFolder gives
  if (found != files.end()) entry = FileEntry(path, name, found->second);
  if (reported != reportedSizes.end()) entry.size = reported->second;
  return entry;
}

ListStatus MemoryDataFiles::ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  listed.push_back(folder);
  entries.clear();
  if (unlistable.count(folder)) return ListStatus::Failed;
  // Paths here are exact already: the "\\?\" form names the same files.
  const std::string exact = folder.compare(0, 4, "\\\\?\\") == 0 ? folder.substr(4) : folder;
  const std::string prefix = !exact.empty() && exact.back() == '\\' ? exact : exact + "\\";
  const std::string bare = prefix.substr(0, prefix.size() - 1);
  std::map<std::string, FolderEntry> children;
  auto childName = [&](const std::string& path) -> std::string {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return {};
    return path.substr(prefix.size(), path.find('\\', prefix.size()) - prefix.size());
  };
  for (const auto& [path, content] : files) {
    const std::string name = childName(path);
    if (name.empty()) continue;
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
  for (const std::string& path : folders) {
    const std::string name = childName(path);
    if (!name.empty()) children[name] = {name, {}, kFolderAttribute, 0, 0};
  }
  AddExactChildren(std::u16string(prefix.begin(), prefix.end()), false, children);  // ASCII in tests
  if (children.empty() && !folders.count(bare) && !folders.count(prefix)) return ListStatus::Missing;
  for (auto& [name, entry] : children) {
    entry.verbatim = entry.exactPath.empty() && !PathReachesName(name);  // no short names here
    entries.push_back(std::move(entry));
  }
  return ListStatus::Listed;
}

ListStatus MemoryDataFiles::ListFolderExact(const std::u16string& path, std::vector<FolderEntry>& entries) {
  listed.push_back(ShownName(path, AsciiOf));
  entries.clear();
  std::u16string prefix = path.compare(0, 4, u"\\\\?\\") == 0 ? path.substr(4) : path;
  if (prefix.empty() || prefix.back() != u'\\') prefix.push_back(u'\\');
  std::map<std::string, FolderEntry> children;
  AddExactChildren(prefix, true, children);
  if (children.empty()) return ListStatus::Missing;
  for (auto& [name, entry] : children) entries.push_back(std::move(entry));
  return ListStatus::Listed;
}

void MemoryDataFiles::AddExactChildren(const std::u16string& prefix, bool inExactFolder,
                                       std::map<std::string, FolderEntry>& children) const {
  for (const auto& [path, content] : exactFiles) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t end = path.find(u'\\', prefix.size());
    const std::u16string name = path.substr(prefix.size(), end - prefix.size());
    const std::string shown = ShownName(name, AsciiOf);
    const bool ascii = std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; });
    if (end != std::u16string::npos) {
      // A folder a plain path reaches is listed as the others are.
      FolderEntry folder{shown, {}, kFolderAttribute, 0, 0};
      if (!ascii || inExactFolder) folder.exactPath = u"\\\\?\\" + prefix + name;
      children.emplace(shown, std::move(folder));
      continue;
    }
    children[shown] = FileEntry(shown, shown, content);
    children[shown].exactPath = u"\\\\?\\" + path;
  }
}

FolderEntry MemoryDataFiles::FileEntry(const std::string& path, const std::string& name,
                                       const std::string& content) const {
  // archive, as new files have; the last-write time as Stamp gives it
  FolderEntry entry{name, {}, 0x20, static_cast<int64_t>(content.size()), std::hash<std::string>{}(content)};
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
  digested.push_back(path);
  if (unreadable.count(path)) return {};
  return DataFiles::ReadContentDigest(path, stop);
}

bool MemoryDataFiles::SetBackgroundReading(bool on) {
  if (on != backgroundReading) ++backgroundSwitches;
  backgroundReading = on;
  return true;
}

void MemoryDataFiles::StopProcesses(const std::string& name) { events.push_back("stop " + name); }

void MemoryDataFiles::StopProcessesRunning(const std::string& path) { events.push_back("stop running " + path); }

bool MemoryDataFiles::StartProgram(const std::string& path) {
  events.push_back("start " + path);
  return true;
}
