/*
 * Reads the watched-keys text held in memory: a count, then for each key a root number and two
 * whole lines, appended in file order. LoadWatchedKeys reads the file whole and hands its text to
 * ParseWatchedKeys.
 */
#include "store/watched_keys.h"

#include <optional>

#include "store/text_lines.h"

WatchedKeysLoad ParseWatchedKeys(WatchedKeyList& list, std::string_view text) {
  list.clear();
  ListTextReader reader(text);
  const std::optional<int32_t> count = reader.ReadNumber();
  if (!count) return WatchedKeysLoad::MalformedNumber;
  // The loop stops at the count or at the end of the text, whichever comes first. A count of 5
  // over two stored keys loads two.
  for (int32_t i = 0; i < *count && !reader.AtEnd(); ++i) {
    const std::optional<int32_t> root = reader.ReadNumber();
    if (!root) return WatchedKeysLoad::MalformedNumber;
    // A root number with no path line after it adds nothing.
    if (reader.AtEnd()) break;
    TRegList key;
    key.RootKey = *root;
    key.KeyPath = reader.ReadLine();
    key.ExtraText = reader.ReadLine();
    list.push_back(std::move(key));
  }
  return WatchedKeysLoad::Loaded;
}

WatchedKeysLoad LoadWatchedKeys(WatchedKeyList& list, const std::string& path, DataFiles& fs) {
  const std::optional<std::string> text = ReadWholeFile(fs, path);
  if (!text) return WatchedKeysLoad::NotOpened;
  return ParseWatchedKeys(list, *text);
}
