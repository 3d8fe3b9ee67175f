/*
 * Holds the shared helpers of the file layer and the default behaviour of DataFiles. Whole-file
 * reads, the write that replaces through a temporary and the set-aside restore all go through a
 * DataFiles, so they run on any implementation, MemoryDataFiles included. VerbatimPath turns drive
 * and UNC paths into "\\?\" form, resolving "." and ".." itself. The exact-path calls default to
 * failure and ListFolder to an empty failed listing, while ReadContentDigest and NewDigest hash
 * with the portable Sha256.
 */
#include "files/data_files.h"

std::optional<std::string> ReadWholeFile(DataFiles& fs, const std::string& path) {
  std::unique_ptr<InputFile> in = fs.OpenRead(path);
  if (!in) return std::nullopt;
  // Read straight into the text, sized for the whole file and one byte
  // more so the end shows without growing; a file that grows meanwhile
  // is read on.
  const std::optional<FileStamp> stamp = fs.Stamp(path);
  // A 10-byte file gets an 11-byte buffer, so the Read that returns 0 has room without a resize;
  // with no stamp, reading starts with 64 KiB.
  std::string content(stamp ? static_cast<size_t>(stamp->size) + 1 : size_t{65536}, '\0');
  size_t used = 0;
  for (;;) {
    // A full buffer doubles before the next read.
    if (used == content.size()) content.resize(content.size() * 2);
    const long long got = in->Read(content.data() + used, content.size() - used);
    // A read error discards everything read so far.
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  content.resize(used);
  return content;
}

bool IsPlainPath(std::string_view path) {
  constexpr std::string_view kLongPathPrefix = "\\\\?\\";
  // The "\\?\" prefix itself holds a "?", so it is skipped before looking for wildcards.
  if (path.substr(0, kLongPathPrefix.size()) == kLongPathPrefix) path.remove_prefix(kLongPathPrefix.size());
  return path.find_first_of("?*") == std::string_view::npos;
}

bool PathReachesName(std::string_view name) {
  // An empty name is false, as is one ending in a dot or blank, which Win32 path parsing trims;
  // "." and ".." count as reachable.
  if (name == "." || name == "..") return true;
  return !name.empty() && name.back() != '.' && name.back() != ' ';
}

std::optional<std::string> VerbatimPath(std::string_view path) {
  constexpr std::string_view kVerbatim = "\\\\?\\";
  // An already verbatim path is returned unchanged, without resolving.
  if (path.substr(0, kVerbatim.size()) == kVerbatim) return std::string(path);
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  std::string out(kVerbatim);
  std::string_view rest;
  const char drive = path.empty() ? '\0' : path[0];
  if (path.size() >= 3 && ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')) && path[1] == ':' &&
      separator(path[2])) {
    // "C:\x" gives "\\?\C:\" with "x" left to resolve.
    out.append(path.substr(0, 2)).append("\\");
    rest = path.substr(3);
  } else if (path.size() > 2 && separator(path[0]) && separator(path[1])) {
    // \\server\share: the root, which ".." does not leave.
    out += "UNC\\";
    rest = path.substr(2);
    // The server and share names must both be real names, or there is no verbatim form.
    for (int part = 0; part < 2; ++part) {
      size_t end = 0;
      while (end < rest.size() && !separator(rest[end])) ++end;
      const std::string_view name = rest.substr(0, end);
      if (name.empty() || name == "." || name == ".." || name == "?") return std::nullopt;
      out.append(name).append("\\");
      rest.remove_prefix(end < rest.size() ? end + 1 : end);
    }
  } else {
    return std::nullopt;
  }
  const size_t root = out.size();
  std::vector<size_t> starts;  // where each part kept begins in out
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !separator(rest[end])) ++end;
    std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    // Empty parts from doubled separators, and ".", add nothing.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." drops the last kept part but never the root: "C:\..\a" gives "\\?\C:\a".
      if (!starts.empty()) {
        out.resize(starts.back());
        starts.pop_back();
      }
      continue;
    }
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.remove_suffix(1);
    if (part.empty()) return std::nullopt;  // all dots and blanks: no plain reading
    starts.push_back(out.size());
    out.append(part).append("\\");
  }
  // Each kept part was followed by "\"; it stays only where path had one.
  if (out.size() > root && !separator(path.back())) out.pop_back();
  return out;
}

std::string TemporaryPathFor(const std::string& path) { return path + "_"; }

std::string SetAsidePathFor(const std::string& path) { return path + "~"; }

bool PutBackSetAside(DataFiles& fs, const std::string& path) {
  // When path exists there is nothing to put back.
  if (fs.FileExists(path)) return false;
  const std::string aside = SetAsidePathFor(path);
  // Renamed, not replacing: a file another program puts at path meanwhile stays.
  return fs.FileExists(aside) && fs.Rename(aside, path);
}

bool WriteFileReplacing(DataFiles& fs, const std::string& path, std::string_view bytes) {
  const std::string temp = TemporaryPathFor(path);
  std::unique_ptr<OutputFile> out = fs.Create(temp);
  if (!out) return false;
  // Write, Flush and Close must all succeed before the temporary takes path's place; otherwise the
  // previous file stays and the temporary is removed.
  const bool written = out->Write(bytes) && out->Flush();
  const bool closed = out->Close();
  // The output object is destroyed before Replace moves the temporary.
  out.reset();
  if (written && closed && fs.Replace(temp, path)) return true;
  fs.RemoveFile(temp);
  return false;
}

// The default answers through DirectoryEntry, giving nothing when it finds no entry.
std::optional<int64_t> DataFiles::DirectoryEntrySize(const std::string& path) {
  const std::optional<FolderEntry> entry = DirectoryEntry(path);
  if (!entry) return std::nullopt;
  return entry->size;
}

std::optional<std::string> DataFiles::Verbatim(const std::string& path) { return VerbatimPath(path); }

// Exact-path calls fail by default; an implementation that supports them overrides them.
bool DataFiles::DeleteExactFile(const std::u16string&) { return false; }
std::optional<std::u16string> DataFiles::ExactPathOf(const std::string&) { return std::nullopt; }
std::unique_ptr<InputFile> DataFiles::OpenReadExact(const std::u16string&) { return nullptr; }
std::unique_ptr<OutputFile> DataFiles::CreateNewExact(const std::u16string&) { return nullptr; }
std::optional<ExactFileFacts> DataFiles::FactsExact(const std::u16string&) { return std::nullopt; }
bool DataFiles::SetFactsExact(const std::u16string&, const ExactFileFacts&) { return false; }
bool DataFiles::RenameExact(const std::u16string&, const std::u16string&) { return false; }
bool DataFiles::RemoveExact(const std::u16string&) { return false; }
bool DataFiles::MakeFoldersExact(const std::u16string&) { return false; }
ListStatus DataFiles::ListFilesExact(const std::u16string&, std::vector<std::u16string>&) { return ListStatus::Failed; }

ListStatus DataFiles::ListFolder(const std::string&, std::vector<FolderEntry>& entries) {
  // Entries are cleared so a caller never sees stale ones alongside Failed.
  entries.clear();
  return ListStatus::Failed;
}

ContentRead DataFiles::ReadContentDigest(const std::string& path, const std::function<bool()>& stop) {
  ContentRead out;
  std::unique_ptr<InputFile> in = OpenRead(path);
  if (!in) return out;
  std::vector<char> block(kContentBlockSize);
  Sha256 hash;
  for (;;) {
    // stop is checked before each block, so a stop takes effect within one block read.
    if (stop && stop()) {
      out.status = ContentRead::Status::Stopped;
      return out;
    }
    const long long got = in->Read(block.data(), block.size());
    // On a read error the status stays as constructed, with no digest.
    if (got < 0) return out;
    if (got == 0) break;
    hash.Update(block.data(), static_cast<size_t>(got));
    out.bytesRead += static_cast<uint64_t>(got);
  }
  out.digest = hash.Finish();
  out.status = ContentRead::Status::Read;
  return out;
}

// The default accepts the request and changes nothing.
bool DataFiles::SetBackgroundReading(bool) { return true; }

namespace {

class PortableDigest : public ContentDigest {
 public:
  void Update(const char* bytes, size_t size) override { sha_.Update(bytes, size); }
  std::optional<Sha256Digest> Finish() override { return sha_.Finish(); }

 private:
  Sha256 sha_;
};

}  // namespace

// Each call returns a fresh incremental Sha256 for the caller to feed and finish.
std::unique_ptr<ContentDigest> DataFiles::NewDigest() { return std::make_unique<PortableDigest>(); }
