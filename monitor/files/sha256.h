// SHA-256 for the builds without the system's own (native tests, the
// in-memory and POSIX file layers); the program uses Windows' CNG.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  Sha256Digest Finish();  // once; the object is spent afterwards
  // The rounds written here even where the processor has its own (the SHA
  // extensions, used otherwise): for tests of both.
  static void UsePortableRoundsOnly(bool on);
  // Whether the processor's rounds are used.
  static bool ProcessorRounds();

 private:
  void Blocks(const uint8_t* data, size_t blocks);
  void Block(const uint8_t* block);
  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> pending_{};
  size_t pendingSize_ = 0;
  uint64_t totalBytes_ = 0;
};

Sha256Digest Sha256Of(std::string_view bytes);

// Lower-case hexadecimal, 64 digits.
std::string DigestHex(const Sha256Digest& digest);
// 64 hexadecimal digits (either case); false otherwise.
bool ParseDigestHex(std::string_view hex, Sha256Digest& digest);
