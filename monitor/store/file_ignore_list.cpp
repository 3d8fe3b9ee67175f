/*
 * Loads, saves and queries the file ignore list. ParseFileIgnoreList reads, and
 * FormatFileIgnoreList writes, the same seven fields in the same order. IsFileIgnored walks the
 * entries one by one. FileIgnoreIndex builds the same answers once into hash sets of lower-cased
 * items, kept both overall and per lower-cased program name, so it must be rebuilt after the list
 * changes.
 */
#include "store/file_ignore_list.h"

#include "files/file_size.h"
#include "store/list_file_format.h"
#include "text_case.h"

namespace {

// Calls visit(item) for each ";"-ended item of files, in order, until it
// returns true. The text after the last ";" is not an item.
template <typename Visit>
bool AnyItem(const std::string& files, Visit visit) {
  size_t start = 0;
  // For "a;b;c" the items visited are "a" and "b". "c" has no ";" after it and is never visited.
  // ";;" yields an empty item.
  for (size_t end = files.find(';'); end != std::string::npos; end = files.find(';', start)) {
    if (visit(std::string_view(files).substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool ParseFileIgnoreList(FileIgnoreList& list, std::string_view text) {
  ListFileReader reader(text);
  const std::optional<int32_t> count = reader.Count();
  if (!count) return false;
  // The list is emptied only after the count has read. A bad count leaves the caller's list as it
  // was; a malformed number later returns false and keeps the entries pushed so far.
  list.clear();
  TFileIgnoreList record;
  int32_t pastEnd = 0;
  for (int32_t i = 0; i < *count; ++i) {
    // Records are still added once the text is used up, but at most kMaxEntriesPastEnd of them.
    // After that the loop stops, so a huge count cannot grow the list without bound.
    if (reader.AtEnd() && ++pastEnd > kMaxEntriesPastEnd) break;
    record.ProgramName = reader.Text();
    record.Files = reader.Text();
    record.ExtraText = reader.Text();
    const std::optional<int32_t> size = reader.Number();
    if (!size) return false;
    const std::optional<int32_t> extra = reader.Number();
    if (!extra) return false;
    record.FileSize = *size;
    record.ExtraNumber = *extra;
    reader.Flag(record.NewFile);
    reader.Flag(record.PartialMatch);
    list.push_back(record);
  }
  return true;
}

bool LoadFileIgnoreList(FileIgnoreList& list, const std::string& path, DataFiles& fs) {
  const std::optional<std::string> text = ReadWholeFile(fs, path);
  return text && ParseFileIgnoreList(list, *text);
}

std::string FormatFileIgnoreList(const FileIgnoreList& list) {
  // Encoding is decided once for the whole file: if any text field of any entry needs it, the
  // writer encodes.
  bool encoded = false;
  for (const TFileIgnoreList& e : list)
    encoded = encoded || NeedsEncoding(e.ProgramName) || NeedsEncoding(e.Files) || NeedsEncoding(e.ExtraText);
  ListFileWriter out(list.size(), encoded);
  for (const TFileIgnoreList& e : list) {
    out.Text(e.ProgramName);
    out.Text(e.Files);
    out.Text(e.ExtraText);
    out.Number(e.FileSize);
    out.Number(e.ExtraNumber);
    out.Flag(e.NewFile);
    out.Flag(e.PartialMatch);
  }
  return out.Bytes();
}

bool SaveFileIgnoreList(const FileIgnoreList& list, const std::string& path, DataFiles& fs) {
  return SaveListFile(fs, path, FormatFileIgnoreList(list));
}

void AddFileIgnore(FileIgnoreList& list, const std::string& programName, const std::string& files,
                   const std::string& extraText, int64_t fileSize, int32_t extraNumber, bool newFile,
                   bool partialMatch) {
  TFileIgnoreList e;
  e.Files = files;
  e.ProgramName = programName;
  // The 64-bit size is narrowed through FileSizeField into the 32-bit field.
  e.FileSize = FileSizeField(fileSize);
  e.ExtraNumber = extraNumber;
  e.ExtraText = extraText;
  e.NewFile = newFile;
  e.PartialMatch = partialMatch;
  list.push_back(std::move(e));
}

bool IsFileIgnored(const FileIgnoreList& list, const std::string& programName, const std::string& path) {
  const std::string lowerPath = LocaleLower(path);
  for (const TFileIgnoreList& e : list) {
    // With an empty programName this test is skipped, so every entry's items are checked.
    if (!programName.empty() && !LocaleEqualNoCase(e.ProgramName, programName)) continue;
    const bool match = AnyItem(e.Files, [&](std::string_view item) {
      const std::string lowerItem = LocaleLower(item);
      if (lowerItem == lowerPath) return true;
      // Partial matching is a substring test on the lower-cased texts: the item "temp" matches
      // "c:\temp\x.log". An empty item never matches partially, since it would match every path.
      return e.PartialMatch && !lowerItem.empty() && lowerPath.find(lowerItem) != std::string::npos;
    });
    if (match) return true;
  }
  return false;
}

FileIgnoreIndex::FileIgnoreIndex(const FileIgnoreList& list) {
  for (const TFileIgnoreList& e : list) {
    // operator[] creates the Items even for an entry without items; the Items stay empty and match
    // nothing.
    Items& program = byProgram_[LocaleLower(e.ProgramName)];
    AnyItem(e.Files, [&](std::string_view item) {
      std::string lower = LocaleLower(item);
      if (e.PartialMatch && !lower.empty()) {
        any_.partial.push_back(lower);
        program.partial.push_back(lower);
      }
      // Partial items also go into exact, as IsFileIgnored tests equality before the substring. An
      // empty item goes into exact only.
      any_.exact.insert(lower);
      program.exact.insert(std::move(lower));
      return false;
    });
  }
}

bool FileIgnoreIndex::Matches(const Items& items, const std::string& lowerPath) const {
  if (items.exact.count(lowerPath)) return true;
  for (const std::string& item : items.partial)
    if (lowerPath.find(item) != std::string::npos) return true;
  return false;
}

bool FileIgnoreIndex::IsIgnored(const std::string& programName, const std::string& path) const {
  // Every entry's items are in any_: without items nothing is ignored.
  if (any_.exact.empty() && any_.partial.empty()) return false;
  const std::string lowerPath = LocaleLower(path);
  if (programName.empty()) return Matches(any_, lowerPath);
  const auto program = byProgram_.find(LocaleLower(programName));
  return program != byProgram_.end() && Matches(program->second, lowerPath);
}

bool FileIgnoreIndex::IgnoresFile(const std::string& path) const {
  const size_t cut = path.rfind('\\');
  // The folder part before the last backslash is asked under "Folder", then the whole path under
  // any program. For "C:\dir\a.exe" the first question asks "C:\dir"; a path without a backslash
  // asks with an empty folder.
  return IsIgnored("Folder", cut == std::string::npos ? std::string() : path.substr(0, cut)) || IsIgnored("", path);
}

std::string ProgramNameOfFile(const FileIgnoreList& list, const std::string& path) {
  if (path.empty()) return std::string();
  const std::string lowerPath = LocaleLower(path);
  for (const TFileIgnoreList& e : list)
    if (AnyItem(e.Files, [&](std::string_view item) { return LocaleLower(item) == lowerPath; })) return e.ProgramName;
  return std::string();
}
