// FileBase.dts as the scan pass reads it, and every rewrite of it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/file_database.h"
#include "files/memory_data_files.h"
#include "store/registry_database.h"

namespace {

constexpr char kDb[] = "C:\\Q\\FileBase.dts";

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The pass's order: registry section when the file begins with it, then
// the file section head and entries. Returns the first entry's path.
std::string ReadLikeThePass(MemoryDataFiles& fs) {
  DatabaseLineReader reader(fs, kDb);
  std::string line;
  std::string firstPath;
  reader.ReadLine(line);
  if (line == "[Registry]") {
    int32_t count = 0;
    if (ReadRegistryCount(reader, count) != ReadStatus::Ok) return firstPath;
    TDatRegList value;
    for (int32_t i = 0; i < count && ReadRegistryEntry(reader, value) == ReadStatus::Ok; ++i) {
    }
  }
  while (line != "[FilesData]" && reader.ReadLine(line)) {
  }
  FileSectionHead head;
  if (ReadFileSectionHead(reader, head) != ReadStatus::Ok) return firstPath;
  FileEntryValues entry;
  for (int32_t i = 0; i < head.numberOfFiles && ReadFileEntry(reader, entry) == ReadStatus::Ok; ++i)
    if (i == 0) firstPath = entry.fileName;
  return firstPath;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string original(reinterpret_cast<const char*>(data), size);
  MemoryDataFiles fs;
  fs.files[kDb] = original;
  const std::string path = ReadLikeThePass(fs);

  // A failed rewrite leaves the database as it was and no temporary file.
  const bool deleted = DeleteFileFromDatabase(kDb, path, fs);
  if (!deleted) Check(fs.files[kDb] == original);
  Check(fs.files.count(std::string(kDb) + "_") == 0);
  ReadLikeThePass(fs);

  fs.files[kDb] = original;
  const NewDatabaseFile added{"C:\\new.exe", "1.1.2024", 3000000000LL, 128, "AB", ""};
  if (AddFilesToDatabase(kDb, {added}, fs)) {
    const std::string entry = FormatFileEntry(added);
    const std::string& now = fs.files[kDb];
    Check(now.size() >= entry.size() && now.compare(now.size() - entry.size(), entry.size(), entry) == 0);
  } else {
    Check(fs.files[kDb] == original);
  }

  fs.files[kDb] = original;
  if (!ReplaceFileInDatabase(kDb, {path, "1.1.2024", 7, 128, "", ""}, fs)) Check(fs.files[kDb] == original);
  Check(fs.files.count(std::string(kDb) + "_") == 0);

  fs.files[kDb] = original;
  if (!AddRegValueToDatabase(kDb, "Software\\Run", "Tool", 2, fs)) Check(fs.files[kDb] == original);
  fs.files[kDb] = original;
  if (!DeleteRegValueFromDatabase(kDb, "Software\\Run", "Tool", 2, fs)) Check(fs.files[kDb] == original);
  Check(fs.files.count(std::string(kDb) + "_") == 0);
  return 0;
}
