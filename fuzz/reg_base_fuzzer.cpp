// RegBase.rgk as start-up loads it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "store/watched_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WatchedKeyList keys;
  const WatchedKeysLoad result = ParseWatchedKeys(keys, std::string_view(reinterpret_cast<const char*>(data), size));
  // Every key comes from lines of the file: never more keys than bytes.
  if (keys.size() > size) __builtin_trap();
  (void)result;
  return 0;
}
