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

namespace {

// A failure as a line spells it, or as a run found it: the path points
// into the failures file's text or the list, which outlive it. Thousands
// of remembered failures are read at every pass: no text of its own each.
struct FailureFacts {
  std::string_view path;
  int64_t size = 0;
  uint64_t lastWrite = 0;
  uint64_t failedAt = 0;
};

void AppendFailureLine(std::string& out, const FailureFacts& f) {
  out += std::to_string(f.failedAt);
  out += '\t';
  out += std::to_string(f.size);
  out += '\t';
  out += std::to_string(f.lastWrite);
  out += '\t';
  out += f.path;
  out += "\r\n";
}

// canonical: the digits are as std::to_string writes them.
bool ReadUnsigned(std::string_view text, uint64_t& value, bool& canonical) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (text.size() > 1 && text[0] == '0') canonical = false;
  return true;
}

// The next tab-separated field of line, which loses it and its tab.
std::string_view TakeField(std::string_view& line) {
  const size_t tab = line.find('\t');
  const std::string_view field = line.substr(0, tab);
  line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
  return field;
}

std::optional<FailureFacts> ParseFailureLine(std::string_view line, bool& canonical) {
  FailureFacts f;
  uint64_t size = 0;
  if (!ReadUnsigned(TakeField(line), f.failedAt, canonical) || !ReadUnsigned(TakeField(line), size, canonical) ||
      !ReadUnsigned(TakeField(line), f.lastWrite, canonical) || line.empty() || size > INT64_MAX)
    return std::nullopt;
  f.size = static_cast<int64_t>(size);
  f.path = line;
  return f;
}

// The lines that read, in order. asWritten: every line read and is as
// AppendFailureLine writes it, so the same failures write the same text.
std::vector<FailureFacts> ParseFailureLines(std::string_view text, bool& asWritten) {
  std::vector<FailureFacts> out;
  asWritten = true;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    else
      asWritten = false;
    if (end == std::string_view::npos) asWritten = false;
    if (std::optional<FailureFacts> f = ParseFailureLine(line, asWritten))
      out.push_back(*f);
    else
      asWritten = false;
  }
  return out;
}

// Whether the file, as it is now, failed already and waits for a change or
// for its day to pass.
bool StillRefused(const FailureFacts* failed, const FileLookups::Facts& now, uint64_t time) {
  return failed && failed->size == now.size && failed->lastWrite == now.lastWrite &&
         time >= failed->failedAt && time - failed->failedAt < kDeleteRetryAfter;
}

}  // namespace

std::string FormatDeleteFailures(const DeleteFailures& failures) {
  std::string out;
  for (const DeleteFailure& f : failures) AppendFailureLine(out, {f.path, f.size, f.lastWrite, f.failedAt});
  return out;
}

DeleteFailures ParseDeleteFailures(std::string_view text) {
  bool asWritten = true;
  DeleteFailures out;
  for (const FailureFacts& f : ParseFailureLines(text, asWritten))
    out.push_back({std::string(f.path), f.size, f.lastWrite, f.failedAt});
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
  bool asStored = true;  // the run leaves exactly the lines of the file, as written
  const std::vector<FailureFacts> remembered =
      stored ? ParseFailureLines(*stored, asStored) : std::vector<FailureFacts>();
  // One index by exact path for both questions: the first remembered line
  // of a path counts, and a path the list names again was dealt with.
  struct PathState {
    const FailureFacts* remembered = nullptr;
    bool met = false;
  };
  std::unordered_map<std::string_view, PathState> paths;
  paths.reserve(remembered.size() + list.size());
  for (const FailureFacts& f : remembered) paths.try_emplace(f.path, PathState{&f, false});
  std::vector<FailureFacts> kept;  // what this run leaves remembered, in list order
  // One listing per folder answers for the listed files in it: a list of
  // thousands of files that stay must not cost look-ups of each at every pass.
  FileLookups lookups(fs);
  for (const TDeleteFileList& e : list) lookups.Expect(e.FileName);
  bool lockerStopped = false;
  for (const TDeleteFileList& e : list) {
    PathState& state = paths[e.FileName];
    if (state.met) continue;
    state.met = true;
    const FileLookups::Facts facts = lookups.Look(e.FileName);
    if (!facts.exists) continue;
    if (StillRefused(state.remembered, facts, now)) {
      asStored = asStored && kept.size() < remembered.size() && &remembered[kept.size()] == state.remembered;
      kept.push_back(*state.remembered);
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
    if (!deletion.gone) {
      asStored = false;
      kept.push_back({e.FileName, facts.size, facts.lastWrite, now});
    }
  }
  if (lockerStopped) fs.StartProgram(monitorFolder + kLockerName);
  // Only a change is written: a pass that tried nothing leaves the file
  // alone, and need not spell its lines again to know it.
  if (asStored && kept.size() == remembered.size()) return;
  if (kept.empty()) {
    fs.RemoveFile(failuresPath);
    return;
  }
  std::string text;
  for (const FailureFacts& f : kept) AppendFailureLine(text, f);
  WriteFileReplacing(fs, failuresPath, text);
}
