// File sizes. In memory and in comparisons sizes are 64-bit, so a file of
// 2 GiB or more is never mistaken for a smaller one. The file formats keep
// their signed 32-bit fields: a size that does not fit is written as -1,
// which every reader takes as "no size recorded" (the size comparison of
// that entry is skipped), the same rule the scanner's baseline follows.
#pragma once
#include <cstdint>
#include <string>

#include "files/data_files.h"

// The size in bytes of the first directory entry matching path (a folder
// gives 0), or -1 when there is none. Never cut to 32 bits.
int64_t GetSizeOfFile(const std::string& path, DataFiles& fs = SystemDataFiles());

// What a signed 32-bit size field holds for size: size, or -1 when it does
// not fit.
int32_t FileSizeField(int64_t size);
