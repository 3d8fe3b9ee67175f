/*
 * Fills a FileHead with a file's first two blocks as upper-case hex: ReadExactly loops over
 * partial reads until a block is whole, and ByteToHex turns each byte into two digits.
 */
#include "files/file_head.h"

#include <memory>
#include <vector>

bool ReadExactly(InputFile& in, char* buffer, size_t size) {
  size_t have = 0;
  while (have < size) {
    const long long got = in.Read(buffer + have, size - have);
    // A read of 0 (end of file) or -1 (error) both leave the block short, so either fails.
    if (got <= 0) return false;
    have += static_cast<size_t>(got);
  }
  return true;
}

std::string ByteToHex(uint8_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[value >> 4], kDigits[value & 15]};
}

bool ReadFileHead(const std::string& fileName, int32_t blockSize, FileHead& head, DataFiles& fs) {
  // Cleared first, so every false return leaves both texts empty.
  head = FileHead{};
  if (blockSize <= 0 || blockSize > HeadSize || !fs.FileExists(fileName)) return false;
  std::unique_ptr<InputFile> in = fs.OpenRead(fileName);
  if (!in) return false;
  std::vector<char> first(static_cast<size_t>(blockSize));
  std::vector<char> second(static_cast<size_t>(blockSize));
  // Both blocks are read before any hex is added, so a short file yields no partial text;
  // blockSize 128 gives 256 digits per text.
  if (!ReadExactly(*in, first.data(), first.size()) || !ReadExactly(*in, second.data(), second.size())) return false;
  for (size_t i = 0; i < first.size(); ++i) {
    head.HeadBuffer1 += ByteToHex(static_cast<uint8_t>(first[i]));
    head.HeadBuffer2 += ByteToHex(static_cast<uint8_t>(second[i]));
  }
  return true;
}
