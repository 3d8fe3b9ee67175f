/*
 * Loads, saves and queries the registry ignore list kept in memory as a vector of TRegIgnoreList.
 * ParseRegIgnoreList reads a count and then six fields per entry through ListFileReader, and
 * FormatRegIgnoreList writes the same fields in the same order through ListFileWriter.
 * IsRegValueIgnored scans the whole list on every call.
 */
#include "store/reg_ignore_list.h"

#include "store/list_file_format.h"
#include "store/registry_database.h"
#include "text_case.h"

bool ParseRegIgnoreList(RegIgnoreList& list, std::string_view text) {
  ListFileReader reader(text);
  const std::optional<int32_t> count = reader.Count();
  if (!count) return false;
  // The list is cleared only once the count has parsed, so text without a count leaves the old
  // list as it was. A later bad root returns false with the entries read so far kept.
  list.clear();
  TRegIgnoreList record;
  int32_t pastEnd = 0;
  for (int32_t i = 0; i < *count; ++i) {
    // When the count claims more entries than the text holds, entries read at the end are still
    // added, up to kMaxEntriesPastEnd of them; then the loop stops and the parse still succeeds.
    if (reader.AtEnd() && ++pastEnd > kMaxEntriesPastEnd) break;
    const std::optional<int32_t> root = reader.Number();
    if (!root) return false;
    record.RootKey = *root;
    record.KeyPath = reader.Text();
    record.ValueName = reader.Text();
    record.ExtraText = reader.Text();
    record.ValueText = reader.Text();
    reader.Flag(record.NewValue);
    list.push_back(record);
  }
  return true;
}

bool LoadRegIgnoreList(RegIgnoreList& list, const std::string& path, DataFiles& fs) {
  const std::optional<std::string> text = ReadWholeFile(fs, path);
  return text && ParseRegIgnoreList(list, *text);
}

std::string FormatRegIgnoreList(const RegIgnoreList& list) {
  bool encoded = false;
  // The encoding is chosen once for the whole file: it is on as soon as any text field of any
  // entry needs it.
  for (const TRegIgnoreList& e : list)
    encoded = encoded || NeedsEncoding(e.KeyPath) || NeedsEncoding(e.ValueName) || NeedsEncoding(e.ExtraText) ||
              NeedsEncoding(e.ValueText);
  ListFileWriter out(list.size(), encoded);
  for (const TRegIgnoreList& e : list) {
    out.Number(e.RootKey);
    out.Text(e.KeyPath);
    out.Text(e.ValueName);
    out.Text(e.ExtraText);
    out.Text(e.ValueText);
    out.Flag(e.NewValue);
  }
  return out.Bytes();
}

bool SaveRegIgnoreList(const RegIgnoreList& list, const std::string& path, DataFiles& fs) {
  return SaveListFile(fs, path, FormatRegIgnoreList(list));
}

void AddRegIgnore(RegIgnoreList& list, int32_t rootKey, const std::string& keyPath, const std::string& valueName,
                  const std::string& extraText, const std::string& valueText, bool newValue) {
  list.push_back(TRegIgnoreList{rootKey, keyPath, valueName, extraText, valueText, newValue});
}

bool IsRegValueIgnored(const RegIgnoreList& list, int32_t rootKey, const std::string& keyPath,
                       const std::string& valueName) {
  // Both sides go through NormalKeyPath, so "\Software\X\" matches an entry stored as
  // "Software\X".
  const std::string path = NormalKeyPath(keyPath);
  for (const TRegIgnoreList& e : list)
    if (e.RootKey == rootKey && LocaleEqualNoCase(e.ValueName, valueName) &&
        LocaleEqualNoCase(NormalKeyPath(e.KeyPath), path))
      return true;
  return false;
}
