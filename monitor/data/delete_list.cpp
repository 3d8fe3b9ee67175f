#include "delete_list.h"

#include <unordered_set>

#include "file_size.h"
#include "list_file_format.h"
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

void DeleteListedFiles(const DeleteList& list, const std::string& monitorFolder, DataFiles& fs) {
  bool lockerStopped = false;
  for (const TDeleteFileList& e : list) {
    if (!fs.FileExists(e.FileName)) continue;
    if (!lockerStopped) {
      // The locker holds executables open; it must be gone before any delete.
      fs.StopProcesses(kLockerName);
      lockerStopped = true;
    }
    fs.StopProcessesRunning(e.FileName);
    fs.SetNormalAttributes(e.FileName);
    fs.RemoveFile(e.FileName);
  }
  if (lockerStopped) fs.StartProgram(monitorFolder + kLockerName);
}
