#include "store/delete_list.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "files/file_lookup.h"
#include "files/file_size.h"
#include "store/list_file_format.h"
#include "text_case.h"

namespace {
constexpr char kLockerName[] = "Ostrel.exe";
}

bool ParseDeleteList(DeleteList& list, std::string_view text) {
  ListFileReader reader(text);
  const std::optional<int32_t> count = reader.Count();
  if (!count) return false;
  list.clear();
  TDeleteFileList record;
  int32_t pastEnd = 0;
  for (int32_t i = 0; i < *count; ++i) {
    if (reader.AtEnd() && ++pastEnd > kMaxEntriesPastEnd) break;
    record.FileName = reader.Text();
    record.ExtraText = reader.Text();
    const std::optional<int32_t> size = reader.Number();
    if (!size) return false;
    record.FileSize = *size;
    list.push_back(record);
  }
  return true;
}

bool LoadDeleteList(DeleteList& list, const std::string& path, DataFiles& fs) {
  const std::optional<std::string> text = ReadWholeFile(fs, path);
  return text && ParseDeleteList(list, *text);
}

std::string FormatDeleteList(const DeleteList& list) {
  bool encoded = false;
  for (const TDeleteFileList& e : list) encoded = encoded || NeedsEncoding(e.FileName) || NeedsEncoding(e.ExtraText);
  ListFileWriter out(list.size(), encoded);
  for (const TDeleteFileList& e : list) {
    out.Text(e.FileName);
    out.Text(e.ExtraText);
    out.Number(e.FileSize);
  }
  return out.Bytes();
}

bool SaveDeleteList(const DeleteList& list, const std::string& path, DataFiles& fs) {
  return SaveListFile(fs, path, FormatDeleteList(list));
}

void AddToDeleteList(DeleteList& list, const std::string& fileName, const std::string& extraText, int64_t fileSize) {
  list.push_back(TDeleteFileList{fileName, FileSizeField(fileSize), extraText});
}

bool IsInDeleteList(const DeleteList& list, const std::string& fileName) {
  for (const TDeleteFileList& e : list)
    if (LocaleEqualNoCase(e.FileName, fileName)) return true;
  return false;
}

void AddAbsentToDeleteList(DeleteList& list, const std::vector<std::string>& paths,
                           const std::function<int64_t(const std::string&)>& sizeOf) {
  // Equal lower-cased texts are exactly the names LocaleEqualNoCase takes
  // for one (lower-casing keeps the length).
  std::unordered_set<std::string> listed;
  listed.reserve(list.size() + paths.size());
  for (const TDeleteFileList& e : list) listed.insert(LocaleLower(e.FileName));
  for (const std::string& path : paths)
    if (listed.insert(LocaleLower(path)).second) AddToDeleteList(list, path, "", sizeOf(path));
}

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FormatDeleteFailures(const DeleteFailures& failures) {
  std::string out;
  for (const DeleteFailure& f : failures)
    out += std::to_string(f.failedAt) + '\t' + std::to_string(f.size) + '\t' + std::to_string(f.lastWrite) + '\t' +
           f.path + "\r\n";
  return out;
}

namespace {

bool ReadUnsigned(std::string_view text, uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

// The next tab-separated field of line, which loses it and its tab.
std::string_view TakeField(std::string_view& line) {
  const size_t tab = line.find('\t');
  const std::string_view field = line.substr(0, tab);
  line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
  return field;
}

std::optional<DeleteFailure> ParseFailureLine(std::string_view line) {
  DeleteFailure f;
  uint64_t size = 0;
  if (!ReadUnsigned(TakeField(line), f.failedAt) || !ReadUnsigned(TakeField(line), size) ||
      !ReadUnsigned(TakeField(line), f.lastWrite) || line.empty() || size > INT64_MAX)
    return std::nullopt;
  f.size = static_cast<int64_t>(size);
  f.path = std::string(line);
  return f;
}

// The remembered failures by path, the first line of a path counting (a
// list of thousands of undeletable files must not cost a scan per entry).
using FailureIndex = std::unordered_map<std::string_view, const DeleteFailure*>;

FailureIndex IndexFailures(const DeleteFailures& failures) {
  FailureIndex index;
  index.reserve(failures.size());
  for (const DeleteFailure& f : failures) index.emplace(f.path, &f);
  return index;
}

// Whether the file, as it is now, failed already and waits for a change or
// for its day to pass.
bool StillRefused(const DeleteFailure* failed, const FileLookups::Facts& now, uint64_t time) {
  return failed && failed->size == now.size && failed->lastWrite == now.lastWrite &&
         time >= failed->failedAt && time - failed->failedAt < kDeleteRetryAfter;
}

// What a run leaves remembered: once per path, however often the list
// names it.
struct FailuresKept {
  DeleteFailures failures;
  std::unordered_set<std::string> paths;
  void Remember(const DeleteFailure& failure) {
    if (paths.insert(failure.path).second) failures.push_back(failure);
  }
};

}  // namespace

DeleteFailures ParseDeleteFailures(std::string_view text) {
  DeleteFailures out;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::optional<DeleteFailure> f = ParseFailureLine(line)) out.push_back(std::move(*f));
  }
  return out;
}

FileDeletion DeleteFileFromDisk(DataFiles& fs, const std::string& path) {
  fs.StopProcessesRunning(path);
  fs.SetNormalAttributes(path);
  const bool exact = path.find_first_of("?*") == std::string::npos;
  return {path, fs.RemoveFile(path) || (exact && !fs.FileExists(path))};
}

std::vector<std::string> FilesLeft(const std::vector<FileDeletion>& deletions) {
  std::vector<std::string> left;
  for (const FileDeletion& d : deletions)
    if (!d.gone) left.push_back(d.path);
  return left;
}

void DeleteListedFiles(const DeleteList& list, const std::string& monitorFolder, DataFiles& fs, uint64_t now,
                       const std::function<FileDeletion(const std::string&)>& deleteFile) {
  const std::string failuresPath = monitorFolder + kDeleteFailuresFileName;
  const std::optional<std::string> stored = ReadWholeFile(fs, failuresPath);
  const DeleteFailures remembered = stored ? ParseDeleteFailures(*stored) : DeleteFailures();
  const FailureIndex rememberedByPath = IndexFailures(remembered);
  FailuresKept kept;  // what this run leaves remembered
  // One listing per folder answers for the listed files in it: a list of
  // thousands of files that stay must not cost look-ups of each at every pass.
  FileLookups lookups(fs);
  for (const TDeleteFileList& e : list) lookups.Expect(e.FileName);
  std::unordered_set<std::string_view> met;  // a path the list names again was dealt with
  bool lockerStopped = false;
  for (const TDeleteFileList& e : list) {
    if (!met.insert(e.FileName).second) continue;
    const FileLookups::Facts facts = lookups.Look(e.FileName);
    if (!facts.exists) continue;
    const auto found = rememberedByPath.find(e.FileName);
    const DeleteFailure* failed = found == rememberedByPath.end() ? nullptr : found->second;
    if (StillRefused(failed, facts, now)) {
      kept.Remember(*failed);
      continue;
    }
    if (!lockerStopped) {
      // The locker holds executables open; it must be gone before any delete.
      fs.StopProcesses(kLockerName);
      lockerStopped = true;
    }
    // Gone counts also when the delete failed but the file is no longer
    // there: another spelling in the list may have taken it.
    const FileDeletion deletion = deleteFile ? deleteFile(e.FileName) : DeleteFileFromDisk(fs, e.FileName);
    if (!deletion.gone) kept.Remember({e.FileName, facts.size, facts.lastWrite, now});
  }
  if (lockerStopped) fs.StartProgram(monitorFolder + kLockerName);
  // Only a change is written: a pass that tried nothing leaves the file alone.
  const std::string text = FormatDeleteFailures(kept.failures);
  if (text == (stored ? *stored : std::string())) return;
  if (kept.failures.empty())
    fs.RemoveFile(failuresPath);
  else
    WriteFileReplacing(fs, failuresPath, text);
}
