#include "data_files.h"

std::optional<std::string> ReadWholeFile(DataFiles& fs, const std::string& path) {
  std::unique_ptr<InputFile> in = fs.OpenRead(path);
  if (!in) return std::nullopt;
  // Read straight into the text, sized for the whole file and one byte
  // more so the end shows without growing; a file that grows meanwhile
  // is read on.
  const std::optional<FileStamp> stamp = fs.Stamp(path);
  std::string content(stamp ? static_cast<size_t>(stamp->size) + 1 : size_t{65536}, '\0');
  size_t used = 0;
  for (;;) {
    if (used == content.size()) content.resize(content.size() * 2);
    const long long got = in->Read(content.data() + used, content.size() - used);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  content.resize(used);
  return content;
}

bool IsPlainPath(std::string_view path) {
  constexpr std::string_view kLongPathPrefix = "\\\\?\\";
  if (path.substr(0, kLongPathPrefix.size()) == kLongPathPrefix) path.remove_prefix(kLongPathPrefix.size());
  return path.find_first_of("?*") == std::string_view::npos;
}

std::string TemporaryPathFor(const std::string& path) { return path + "_"; }

bool WriteFileReplacing(DataFiles& fs, const std::string& path, std::string_view bytes) {
  const std::string temp = TemporaryPathFor(path);
  std::unique_ptr<OutputFile> out = fs.Create(temp);
  if (!out) return false;
  const bool written = out->Write(bytes) && out->Flush();
  const bool closed = out->Close();
  out.reset();
  if (written && closed && fs.Replace(temp, path)) return true;
  fs.RemoveFile(temp);
  return false;
}

std::optional<int64_t> DataFiles::DirectoryEntrySize(const std::string& path) {
  const std::optional<FolderEntry> entry = DirectoryEntry(path);
  if (!entry) return std::nullopt;
  return entry->size;
}

ListStatus DataFiles::ListFolder(const std::string&, std::vector<FolderEntry>& entries) {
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
    if (stop && stop()) {
      out.status = ContentRead::Status::Stopped;
      return out;
    }
    const long long got = in->Read(block.data(), block.size());
    if (got < 0) return out;
    if (got == 0) break;
    hash.Update(block.data(), static_cast<size_t>(got));
    out.bytesRead += static_cast<uint64_t>(got);
  }
  out.digest = hash.Finish();
  out.status = ContentRead::Status::Read;
  return out;
}

bool DataFiles::SetBackgroundReading(bool) { return true; }
