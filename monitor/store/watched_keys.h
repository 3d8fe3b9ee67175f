// RegBase.rgk, the watched keys, written by the scanner only: a count line,
// then per key its root index, its path below the root (the whole line)
// and a third text kept with the key. Lines as in the list files.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/data_files.h"

struct TRegList {
  int32_t RootKey = 0;
  std::string KeyPath;
  std::string ExtraText;
};

// WatchedKeyList: loaded at start-up; the shell holds one value for the
// program's life.
using WatchedKeyList = std::vector<TRegList>;

enum class [[nodiscard]] WatchedKeysLoad {
  Loaded,
  NotOpened,        // the list is unchanged
  MalformedNumber,  // the count or a root index is no decimal number: the
                    // load stopped there and start-up must stop too
};

// Replaces the list by the keys of the file. With a malformed number the
// keys read before it stay. A count larger than the keys in the file loads
// the keys that are there: a key whose path line lies past the end is not
// added (an empty path would watch a whole root). Lines after the last
// counted key are ignored.
WatchedKeysLoad LoadWatchedKeys(WatchedKeyList& list, const std::string& path, DataFiles& fs = SystemDataFiles());
WatchedKeysLoad ParseWatchedKeys(WatchedKeyList& list, std::string_view text);
