#include "store/file_database.h"

#include <limits>
#include <optional>
#include <unordered_set>

#include "store/database_rewrite.h"
#include "files/file_size.h"
#include "store/ini_count.h"

namespace {

constexpr int kHeadLines = 4;
constexpr int kEntryLines = 8;
// Kept entries are passed on in runs of about this many bytes.
constexpr size_t kRunLimit = 1 << 20;

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

bool HasLineBreak(const NewDatabaseFile& f) {
  return HasLineBreak(f.fileName) || HasLineBreak(f.fileDate) || HasLineBreak(f.buffer1) || HasLineBreak(f.buffer2);
}

bool FitsInt32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

bool EndsAllWithCrLf(const LineView* lines, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (lines[i].ending != "\r\n") return false;
  return true;
}

// Retry: again with the count found; Changed: another program wrote the
// database meanwhile, so start over on its new content.
enum class PassResult { Done, Failed, Retry, Changed };

// One pass of a rewrite that removes every entry of the fileNames and,
// when added is given, appends it after the last entry. Without newCount the
// count line is written with its old value and patched at the end; when the
// new value has another number of digits the pass gives Retry with the
// value found, and a second pass writes it directly.
PassResult RewriteEntries(DataFiles& fs, const std::string& databasePath, const std::vector<std::string>& fileNames,
                          const NewDatabaseFile* added, std::optional<int64_t> newCount, int64_t& finalCountOut) {
  DatabaseRewrite rewrite(fs, databasePath);
  if (!rewrite.Open()) return PassResult::Failed;
  FilesDataCountFinder finder;
  bool haveCount = false;
  int32_t oldCount = 0;
  uint64_t countOffset = 0;
  auto copy = [&](const std::string& line) {
    if (!finder.IsCountLine(line)) return rewrite.WriteLine(line);
    haveCount = true;
    oldCount = IniCountValue(line);
    countOffset = rewrite.Written() + line.find('=') + 1;
    return rewrite.WriteLine(WithIniCount(line, newCount.value_or(oldCount)));
  };

  std::string line;
  bool inFileSection = false;
  while (!inFileSection && rewrite.ReadLine(line)) {
    if (!copy(line)) return PassResult::Failed;
    inFileSection = line == "[FilesData]";
  }
  if (!inFileSection) return PassResult::Failed;
  for (int i = 0; i < kHeadLines && rewrite.ReadLine(line); ++i)
    if (!copy(line)) return PassResult::Failed;

  // Entries are taken eight lines at a time, as every reader takes them. A
  // kept entry whose lines all end with CR LF goes out as it came.
  std::unordered_set<std::string> entryHeads;
  std::unordered_set<std::string> entryNames;
  for (const std::string& fileName : fileNames) {
    if (fileName.empty()) continue;  // would take entries with an empty name
    entryHeads.insert("[" + fileName + "]");
    entryNames.insert("FileName=" + fileName);
  }
  LineView block[kEntryLines];
  std::string_view raw;
  int64_t removed = 0;
  DatabaseLineReader& reader = rewrite.Reader();
  reader.Mark();
  for (;;) {
    const size_t n = reader.ReadLines(kEntryLines, block, &raw);
    if (n == 0) break;
    const bool match = !entryHeads.empty() && (entryHeads.count(std::string(block[0].text)) != 0 ||
                                               (n > 1 && entryNames.count(std::string(block[1].text)) != 0));
    const bool asItCame = !match && finder.Found() && EndsAllWithCrLf(block, n);
    if (asItCame) {
      if (reader.MarkedSize() >= kRunLimit && !rewrite.WriteRaw(reader.TakeMarked())) return PassResult::Failed;
    } else {
      // Pass on the run of kept entries before this one, then deal with it.
      if (!rewrite.WriteRaw(reader.TakeMarked(raw.size()))) return PassResult::Failed;
      if (match) {
        ++removed;
      } else {
        for (size_t i = 0; i < n; ++i)
          if (!copy(std::string(block[i].text))) return PassResult::Failed;
      }
      reader.TakeMarked();
    }
    if (n < static_cast<size_t>(kEntryLines)) break;
  }
  if (!rewrite.WriteRaw(reader.TakeMarked())) return PassResult::Failed;
  if (rewrite.ReadFailed() || !haveCount) return PassResult::Failed;
  // Every line copied so far ended with CR LF, so the entry starts a line.
  if (added && !rewrite.WriteRaw(FormatFileEntry(*added))) return PassResult::Failed;

  const int64_t finalCount = int64_t{oldCount} - removed + (added ? 1 : 0);
  if (!FitsInt32(finalCount)) return PassResult::Failed;
  if (newCount) {
    if (*newCount != finalCount) return PassResult::Changed;
  } else {
    const std::string digits = std::to_string(finalCount);
    if (digits.size() != std::to_string(oldCount).size()) {
      finalCountOut = finalCount;
      return PassResult::Retry;
    }
    if (!rewrite.Patch(countOffset, digits)) return PassResult::Failed;
  }
  if (rewrite.Commit()) return PassResult::Done;
  return rewrite.Changed() ? PassResult::Changed : PassResult::Failed;
}

// One attempt of AddFilesToDatabase: every byte copied, the count raised
// and the entries appended.
bool AppendEntries(DatabaseRewrite& rewrite, const std::vector<NewDatabaseFile>& files) {
  if (!rewrite.Open()) return false;
  // The last two bytes copied tell how the file ended.
  std::string lastTwo;
  auto emit = [&](std::string_view bytes) {
    lastTwo = (lastTwo + std::string(bytes.substr(bytes.size() > 2 ? bytes.size() - 2 : 0)));
    if (lastTwo.size() > 2) lastTwo.erase(0, lastTwo.size() - 2);
    return rewrite.WriteRaw(bytes);
  };
  FilesDataCountFinder finder;
  std::string line;
  std::string ending;
  while (!finder.Found() && rewrite.ReadLine(line, &ending)) {
    if (finder.IsCountLine(line)) {
      const int64_t count = int64_t{IniCountValue(line)} + static_cast<int64_t>(files.size());
      if (!FitsInt32(count)) return false;
      line = WithIniCount(line, count);
    }
    if (!emit(line) || !emit(ending)) return false;
  }
  // Past the count every byte goes out as it is.
  for (std::string_view chunk = rewrite.Reader().ReadChunk(); !chunk.empty(); chunk = rewrite.Reader().ReadChunk())
    if (!emit(chunk)) return false;
  if (rewrite.ReadFailed() || !finder.Found()) return false;
  // End an unfinished last line, so the entry starts on a line of its own.
  if (lastTwo != "\r\n" && !rewrite.WriteRaw(!lastTwo.empty() && lastTwo.back() == '\r' ? "\n" : "\r\n")) return false;
  for (const NewDatabaseFile& f : files)
    if (!rewrite.WriteRaw(FormatFileEntry(f))) return false;
  return rewrite.Commit();
}

bool RewriteEntriesOf(DataFiles& fs, const std::string& databasePath, const std::vector<std::string>& fileNames,
                      const NewDatabaseFile* added) {
  std::optional<int64_t> newCount;
  for (int changes = 0; changes < kRewriteTries;) {
    int64_t found = 0;
    switch (RewriteEntries(fs, databasePath, fileNames, added, newCount, found)) {
      case PassResult::Done:
        return true;
      case PassResult::Failed:
        return false;
      case PassResult::Retry:
        newCount = found;
        break;
      case PassResult::Changed:
        newCount.reset();
        ++changes;
        break;
    }
  }
  return false;
}

}  // namespace

std::string FormatFileEntry(const NewDatabaseFile& file) {
  std::string out;
  auto line = [&out](const std::string& a, const std::string& b = std::string()) {
    out += a;
    out += b;
    out += "\r\n";
  };
  line("[" + file.fileName + "]");
  line("FileName=", file.fileName);
  line("FileSize=", std::to_string(FileSizeField(file.fileSize)));
  line("FileDate=", file.fileDate);
  line("Infected=0");
  line("BufferSize=", std::to_string(file.bufferSize));
  line("Buffer1=", file.buffer1);
  line("Buffer2=", file.buffer2);
  return out;
}

bool AddFilesToDatabase(const std::string& databasePath, const std::vector<NewDatabaseFile>& files, DataFiles& fs) {
  if (!fs.FileExists(databasePath)) return false;
  for (const NewDatabaseFile& f : files)
    if (HasLineBreak(f)) return false;
  if (files.empty()) return true;

  return RewriteDatabase(fs, databasePath, [&](DatabaseRewrite& rewrite) { return AppendEntries(rewrite, files); });
}

bool AddFileToDatabase(const std::string& databasePath, const std::string& fileName, const std::string& fileDate,
                       int64_t fileSize, int32_t bufferSize, const std::string& buffer1, const std::string& buffer2,
                       DataFiles& fs) {
  return AddFilesToDatabase(databasePath, {NewDatabaseFile{fileName, fileDate, fileSize, bufferSize, buffer1, buffer2}},
                            fs);
}

bool DeleteFileFromDatabase(const std::string& databasePath, const std::string& fileName, DataFiles& fs) {
  return RewriteEntriesOf(fs, databasePath, {fileName}, nullptr);
}

bool DeleteFilesFromDatabase(const std::string& databasePath, const std::vector<std::string>& fileNames,
                             DataFiles& fs) {
  return RewriteEntriesOf(fs, databasePath, fileNames, nullptr);
}

bool ReplaceFileInDatabase(const std::string& databasePath, const NewDatabaseFile& file, DataFiles& fs) {
  if (HasLineBreak(file) || !fs.FileExists(databasePath)) return false;
  return RewriteEntriesOf(fs, databasePath, {file.fileName}, &file);
}

ReadStatus ReadFileSectionHead(DatabaseLineReader& reader, FileSectionHead& head) {
  std::string line;
  if (!reader.ReadLine(line)) return reader.Failed() ? ReadStatus::Failed : ReadStatus::End;
  const std::optional<int32_t> count = ParseDecimal(ValueFrom(line, 15));
  if (!count) return ReadStatus::Malformed;
  head.numberOfFiles = *count;
  reader.ReadLine(line);
  head.watchedFolders = ValueFrom(line, 6);
  reader.ReadLine(line);
  head.watchedExtensions = ValueFrom(line, 6);
  reader.ReadLine(line);
  return reader.Failed() ? ReadStatus::Failed : ReadStatus::Ok;
}

ReadStatus ReadFileEntry(DatabaseLineReader& reader, FileEntryValues& entry) {
  std::string lines[kEntryLines];
  if (!reader.ReadLine(lines[0])) return reader.Failed() ? ReadStatus::Failed : ReadStatus::End;
  for (int i = 1; i < kEntryLines; ++i) reader.ReadLine(lines[i]);
  if (reader.Failed()) return ReadStatus::Failed;
  entry.fileName = ValueFrom(lines[1], 10);
  entry.fileSize = ParseDecimal(ValueFrom(lines[2], 10)).value_or(-1);
  entry.fileDate = ValueFrom(lines[3], 10);
  entry.bufferSize = ValueFrom(lines[5], 12);
  entry.buffer1 = ValueFrom(lines[6], 9);
  entry.buffer2 = ValueFrom(lines[7], 9);
  return ReadStatus::Ok;
}
