// The hexadecimal copy of a file's first 256 bytes.
#include "files/file_head.h"

#include <gtest/gtest.h>

#include "files/memory_data_files.h"

namespace {

// Each byte must become exactly two upper-case digits, high half first: 171 is 10×16+11, so "AB",
// and 10 keeps its leading zero as "0A".
TEST(ByteToHexTest, TwoUpperCaseDigitsHighFirst) {
  const struct {
    uint8_t value;
    const char* hex;
  } cases[] = {{0, "00"}, {10, "0A"}, {16, "10"}, {171, "AB"}, {255, "FF"}};
  // The value is streamed as int because a uint8_t would print as a character.
  for (const auto& c : cases) EXPECT_EQ(ByteToHex(c.value), c.hex) << int(c.value);
}

// Byte i is the low 8 bits of i×7+1, so every prefix of a longer result equals the shorter result;
// a 1000-byte file then shares the 256-byte file's expected blocks.
std::string Bytes(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i * 7 + 1);
  return out;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) out += ByteToHex(b);
  return out;
}

TEST(ReadFileHeadTest, TwoFullBlocksOrNothing) {
  MemoryDataFiles fs;
  fs.files["a"] = Bytes(256);
  fs.files["b"] = Bytes(255);
  fs.files["c"] = Bytes(1000);
  FileHead head;
  ASSERT_TRUE(ReadFileHead("a", HeadSize, head, fs));
  EXPECT_EQ(head.HeadBuffer1, Hex(Bytes(256).substr(0, 128)));
  EXPECT_EQ(head.HeadBuffer2, Hex(Bytes(256).substr(128, 128)));
  // 128 bytes at two digits each make 256 characters per block.
  EXPECT_EQ(head.HeadBuffer1.size(), 256u);
  ASSERT_TRUE(ReadFileHead("c", HeadSize, head, fs));
  EXPECT_EQ(head.HeadBuffer2, Hex(Bytes(256).substr(128, 128)));
  // A failure empties what the previous read left.
  EXPECT_FALSE(ReadFileHead("b", HeadSize, head, fs));
  EXPECT_EQ(head.HeadBuffer1, "");
  EXPECT_EQ(head.HeadBuffer2, "");
  ASSERT_TRUE(ReadFileHead("a", HeadSize, head, fs));
  // A missing file must clear what the read of "a" just left, and a failing read must leave both
  // blocks empty as well.
  EXPECT_FALSE(ReadFileHead("missing", HeadSize, head, fs));
  EXPECT_EQ(head.HeadBuffer1, "");
  fs.failRead = true;
  EXPECT_FALSE(ReadFileHead("a", HeadSize, head, fs));
  EXPECT_EQ(head.HeadBuffer2, "");
}

TEST(ReadFileHeadTest, BlockSizeOutsideTheHeadIsRefused) {
  MemoryDataFiles fs;
  fs.files["a"] = Bytes(1000);
  FileHead head;
  // Zero, negative and anything above HeadSize are refused; with 4 the blocks hold bytes 0–3 and
  // 4–7 of the file.
  for (int32_t size : {0, -1, HeadSize + 1, 1 << 30}) EXPECT_FALSE(ReadFileHead("a", size, head, fs)) << size;
  ASSERT_TRUE(ReadFileHead("a", 4, head, fs));
  EXPECT_EQ(head.HeadBuffer1, Hex(Bytes(4)));
  EXPECT_EQ(head.HeadBuffer2, Hex(Bytes(8).substr(4)));
}

}  // namespace
