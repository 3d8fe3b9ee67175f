// The portable SHA-256 against published vectors.
#include <gtest/gtest.h>

#include "files/sha256.h"

namespace {

// Each test runs with the processor's rounds (where it has them) and with
// the portable ones.
class Sha256Test : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { Sha256::UsePortableRoundsOnly(GetParam()); }
  void TearDown() override { Sha256::UsePortableRoundsOnly(false); }
};
INSTANTIATE_TEST_SUITE_P(Rounds, Sha256Test, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Portable" : "Processor"; });

TEST_P(Sha256Test, KnownVectors) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(DigestHex(Sha256Of(c.message)), c.digest) << c.message.size();
}

// Blocks of any size give the digest of the whole: the padding and the
// 64-byte blocks must not depend on how the bytes arrive.
TEST_P(Sha256Test, PiecesGiveTheDigestOfTheWhole) {
  std::string message(1000, '\0');
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 13 + 7);
  for (size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
    const std::string part = message.substr(0, length);
    for (size_t piece : {1u, 3u, 63u, 64u, 65u, 500u}) {
      Sha256 hash;
      for (size_t at = 0; at < part.size(); at += piece)
        hash.Update(part.data() + at, std::min(piece, part.size() - at));
      EXPECT_EQ(hash.Finish(), Sha256Of(part)) << length << " in pieces of " << piece;
    }
  }
}

TEST_P(Sha256Test, HexadecimalText) {
  Sha256Digest digest;
  ASSERT_TRUE(ParseDigestHex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", digest));
  EXPECT_EQ(digest, Sha256Of("abc"));
  EXPECT_EQ(DigestHex(digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_FALSE(ParseDigestHex(std::string(63, '0'), digest));
  EXPECT_FALSE(ParseDigestHex(std::string(65, '0'), digest));
  EXPECT_FALSE(ParseDigestHex(std::string(63, '0') + "g", digest));
  EXPECT_FALSE(ParseDigestHex(std::string(63, '0') + " ", digest));
}

}  // namespace
