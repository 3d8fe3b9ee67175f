/*
 * Reports a file's size as 64 bits, -1 when no entry exists, and narrows sizes to 32-bit fields.
 */
#include "files/file_size.h"

#include <limits>

int64_t GetSizeOfFile(const std::string& path, DataFiles& fs) { return fs.DirectoryEntrySize(path).value_or(-1); }

int32_t FileSizeField(int64_t size) {
  if (size < std::numeric_limits<int32_t>::min() || size > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(size);
}
