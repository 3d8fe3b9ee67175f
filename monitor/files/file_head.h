// The copy of a file's first 256 bytes that new database entries carry:
// two blocks of HeadSize bytes as upper-case hexadecimal.
#pragma once
#include <cstdint>
#include <string>

#include "files/data_files.h"

constexpr int32_t HeadSize = 128;

// The head of the file last read; both texts empty after a failure. The
// shell holds one for the program's life and passes its texts to
// AddFileToDatabase.
struct FileHead {
  std::string HeadBuffer1;  // bytes 0..127, 256 hex digits
  std::string HeadBuffer2;  // bytes 128..255
};

// Reads two blocks of blockSize bytes (callers pass HeadSize) from the
// start of fileName, sharing read and write with other programs, into
// head. True when both blocks came whole; a missing, unreadable or shorter
// file, or a blockSize outside 1..HeadSize, gives false and empty texts.
bool ReadFileHead(const std::string& fileName, int32_t blockSize, FileHead& head, DataFiles& fs = SystemDataFiles());

// Reads exactly size bytes into buffer; false when the file ends or fails
// first (a read may deliver fewer bytes than asked).
bool ReadExactly(InputFile& in, char* buffer, size_t size);

// Two upper-case hexadecimal digits, high digit first: 171 gives "AB".
std::string ByteToHex(uint8_t value);
