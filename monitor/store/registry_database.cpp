/*
 * Reads and edits the registry section at the head of the database. Adding and deleting go through
 * RewriteDatabase, which hands a DatabaseRewrite to a one-attempt function. That function reads
 * the header, writes the adjusted count, copies lines, inserts or leaves out one triple, copies
 * the rest and then commits. Returning false before Commit leaves the database as it was. The two
 * Read functions serve the scan pass, one line at a time.
 */
#include "store/registry_database.h"

#include <limits>
#include <optional>

#include "store/database_rewrite.h"
#include "text_case.h"

namespace {

// Listed in index order 0..4, the order the database stores root keys in.
constexpr const char* kRootKeyNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                                         "HKEY_CURRENT_CONFIG"};

// A line break inside a text would split its triple across extra lines and misalign every triple
// after it.
bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// Opens the rewrite and reads the section's first two lines. Nothing when
// the database does not begin with "[Registry]" or its count is no number.
std::optional<int32_t> OpenRegistrySection(DatabaseRewrite& rewrite) {
  std::string line;
  if (!rewrite.Open() || !rewrite.ReadLine(line) || line != "[Registry]") return std::nullopt;
  rewrite.ReadLine(line);
  // "NumberOfRegs=" is 13 characters long, so the number starts at the 14th.
  return ParseDecimal(ValueFrom(line, 14));
}

bool CopyRest(DatabaseRewrite& rewrite) {
  std::string line;
  while (rewrite.ReadLine(line))
    if (!rewrite.WriteLine(line)) return false;
  return !rewrite.ReadFailed();
}

// One attempt of AddRegValueToDatabase.
bool AddValueOnce(DatabaseRewrite& rewrite, const std::string& keyPath, const std::string& valueName,
                  int32_t rootIndex) {
  const std::optional<int32_t> count = OpenRegistrySection(rewrite);
  // Refused at INT32_MAX, since count + 1 would overflow.
  if (!count || *count == std::numeric_limits<int32_t>::max()) return false;
  if (!rewrite.WriteLine("[Registry]") || !rewrite.WriteLine("NumberOfRegs=" + std::to_string(*count + 1)))
    return false;
  std::string line;
  bool reachedFiles = false;
  // The existing triples are copied unchanged up to "[FilesData]", so the new triple goes just
  // before it. A file with no such line gives false and no commit.
  while (!reachedFiles && rewrite.ReadLine(line)) {
    reachedFiles = line == "[FilesData]";
    if (!reachedFiles && !rewrite.WriteLine(line)) return false;
  }
  if (!reachedFiles) return false;
  if (!rewrite.WriteLine("HKey=" + std::to_string(rootIndex)) || !rewrite.WriteLine("Path=" + keyPath) ||
      !rewrite.WriteLine("Value=" + valueName) || !rewrite.WriteLine("[FilesData]") || !CopyRest(rewrite))
    return false;
  return rewrite.Commit();
}

// One attempt of DeleteRegValueFromDatabase.
bool DeleteValueOnce(DatabaseRewrite& rewrite, const std::string& keyPath, const std::string& valueName,
                     int32_t rootIndex) {
  const std::optional<int32_t> count = OpenRegistrySection(rewrite);
  // Refused at INT32_MIN, since count - 1 would overflow. A count of 0 runs no loop, finds nothing
  // and so never commits.
  if (!count || *count == std::numeric_limits<int32_t>::min()) return false;
  if (!rewrite.WriteLine("[Registry]") || !rewrite.WriteLine("NumberOfRegs=" + std::to_string(*count - 1)))
    return false;
  bool found = false;
  const std::string normalPath = NormalKeyPath(keyPath);
  std::string lines[3];
  // At most count triples are read, and reading stops at the first match. Leaving that triple's
  // three lines unwritten is the removal itself; CopyRest then copies everything after it.
  for (int32_t i = 0; i < *count && !found; ++i) {
    for (std::string& l : lines) rewrite.ReadLine(l);
    // "HKey=" and "Path=" are 5 characters long, so their values start at the 6th; "Value=" is 6,
    // so its value starts at the 7th.
    const std::optional<int32_t> index = ParseDecimal(ValueFrom(lines[0], 6));
    if (!index) return false;
    found = *index == rootIndex && LocaleEqualNoCase(NormalKeyPath(ValueFrom(lines[1], 6)), normalPath) &&
            LocaleEqualNoCase(ValueFrom(lines[2], 7), valueName);
    if (!found)
      for (const std::string& l : lines)
        if (!rewrite.WriteLine(l)) return false;
  }
  if (!found || !CopyRest(rewrite)) return false;
  return rewrite.Commit();
}

}  // namespace

void AddToRegDatabaseList(RegDatabaseList& list, int32_t rootIndex, const std::string& keyPath,
                          const std::string& valueName) {
  list.push_back(TDatRegList{rootIndex, keyPath, valueName});
}

std::string NormalKeyPath(const std::string& keyPath) {
  const size_t first = keyPath.find_first_not_of('\\');
  if (first == std::string::npos) return std::string();
  // For "\Software\X\", first is 1 and the last non-"\" is at 10, giving "Software\X". An empty
  // path, or one made only of "\", gives "".
  return keyPath.substr(first, keyPath.find_last_not_of('\\') - first + 1);
}

std::string RootKeyName(int32_t index) { return index >= 0 && index <= 4 ? kRootKeyNames[index] : ""; }

bool AddRegValueToDatabase(const std::string& databasePath, const std::string& keyPath, const std::string& valueName,
                           int32_t rootIndex, DataFiles& fs) {
  // This is checked before the rewrite opens, so the database is not touched.
  if (HasLineBreak(keyPath) || HasLineBreak(valueName)) return false;
  return RewriteDatabase(fs, databasePath, [&](DatabaseRewrite& rewrite) {
    return AddValueOnce(rewrite, keyPath, valueName, rootIndex);
  });
}

bool DeleteRegValueFromDatabase(const std::string& databasePath, const std::string& keyPath,
                                const std::string& valueName, int32_t rootIndex, DataFiles& fs) {
  return RewriteDatabase(fs, databasePath, [&](DatabaseRewrite& rewrite) {
    return DeleteValueOnce(rewrite, keyPath, valueName, rootIndex);
  });
}

ReadStatus ReadRegistryCount(DatabaseLineReader& reader, int32_t& count) {
  std::string line;
  // A missing line is End after a clean end of data and Failed after a read error.
  if (!reader.ReadLine(line)) return reader.Failed() ? ReadStatus::Failed : ReadStatus::End;
  const std::optional<int32_t> value = ParseDecimal(ValueFrom(line, 14));
  if (!value) return ReadStatus::Malformed;
  count = *value;
  return ReadStatus::Ok;
}

ReadStatus ReadRegistryEntry(DatabaseLineReader& reader, TDatRegList& entry) {
  std::string lines[3];
  if (!reader.ReadLine(lines[0])) return reader.Failed() ? ReadStatus::Failed : ReadStatus::End;
  // Only a missing first line means End. A missing second or third line is read as empty text, and
  // a read error on either is caught just below.
  reader.ReadLine(lines[1]);
  reader.ReadLine(lines[2]);
  if (reader.Failed()) return ReadStatus::Failed;
  const std::optional<int32_t> index = ParseDecimal(ValueFrom(lines[0], 6));
  if (!index) return ReadStatus::Malformed;
  entry = TDatRegList{*index, ValueFrom(lines[1], 6), ValueFrom(lines[2], 7)};
  return ReadStatus::Ok;
}
