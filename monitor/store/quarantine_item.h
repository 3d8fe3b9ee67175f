// The quarantine's items: a removed file or registry value kept so that it
// can be put back exactly. An item is two files named after its id: the
// metadata (JSON, "<id>.json") and, for a file, the stored content
// ("<id>.bin"): a header of our own, then the bytes XORed with the header's
// key, so that the stored copy is never run or opened as what it was.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class QuarantineKind { File, RegistryValue };

struct QuarantineItem {
  std::string id;    // "20261217T140512Z-3f2a9c01": when, then random
  std::string when;  // UTC ISO 8601 ending in "Z"
  QuarantineKind kind = QuarantineKind::File;
  // A file: its exact path as Windows gave it, its facts and the SHA-256 of
  // its content (64 lower-case hex digits).
  std::u16string path;
  uint64_t size = 0;
  uint32_t attributes = 0;
  uint64_t creationTime = 0;  // FILETIME, 100 ns since 1601
  uint64_t lastAccessTime = 0;
  uint64_t lastWriteTime = 0;
  std::string sha256;
  // A registry value: root ("HKEY_LOCAL_MACHINE"), view (32 or 64), the
  // key path and the value's name exactly (a name may hold NUL), its type
  // and its data.
  std::string root;
  int view = 0;
  std::u16string key;
  std::u16string name;
  uint32_t type = 0;
  std::string data;
  // Why it was removed: the finding's record kind and the alert's choice.
  std::string findingKind;
  std::string action;
};

// The metadata on one line. Exact names are kept as their UTF-16 code
// units in hexadecimal ("pathUtf16", "keyUtf16", "nameUtf16"), beside a
// readable UTF-8 spelling, so that a name no UTF-8 text can hold (an
// unpaired surrogate, a NUL) still comes back exactly.
std::string QuarantineMetadataJson(const QuarantineItem& item);

// The item the metadata describes; nullopt when anything is missing,
// malformed or contradicts itself (the item is then listed as damaged and
// never restored).
std::optional<QuarantineItem> ParseQuarantineMetadata(std::string_view json);

// A file id: the time (UTC, "yyyymmddThhmmssZ") and eight random hex
// digits. Items are created new and never replace one another, so a
// clash only means another draw.
std::string QuarantineId(const std::string& utcCompact, uint32_t random);
// True for the ids QuarantineId makes (so a console argument names an
// item and never a path).
bool IsQuarantineId(std::string_view id);
// True for the names of an item's files: "<id>.json", "<id>.bin" and their
// ".part" forms, spelled as the quarantine writes them. Only these are the
// quarantine's own: anything else put in its folder is any other file.
bool IsQuarantineItemName(std::string_view name);

// The stored content's header: magic, format version, key, original size.
constexpr size_t kQuarantineHeaderSize = 28;
using QuarantineKey = std::array<uint8_t, 8>;
std::string QuarantineHeader(const QuarantineKey& key, uint64_t size);
// The key and the original size of a header; nullopt when it is not one.
struct QuarantineHeaderFields {
  QuarantineKey key{};
  uint64_t size = 0;
};
std::optional<QuarantineHeaderFields> ParseQuarantineHeader(std::string_view header);
// Transforms bytes in place, offset being their position in the content
// (the same call stores and restores).
void QuarantineTransform(const QuarantineKey& key, uint64_t offset, char* bytes, size_t size);

// The limits applied when a monitor starts: every item older than days
// (0: no age limit), then the oldest until the rest hold at most
// megabytes. Items are given with their time in seconds and the bytes
// they take; returns the ids to remove for good, oldest first.
struct QuarantineUse {
  std::string id;
  int64_t whenSeconds = 0;
  uint64_t bytes = 0;
};
std::vector<std::string> QuarantineItemsBeyondLimits(std::vector<QuarantineUse> items, int64_t nowSeconds,
                                                     uint32_t days, uint32_t megabytes);

// The exit codes of "Quellant.exe /quarantine ..." from a console.
enum QuarantineExit : int {
  kQuarantineDone = 0,
  kQuarantineUsage = 2,        // unknown command or missing id
  kQuarantineNoSuchItem = 3,   // no item of that id
  kQuarantineDamaged = 4,      // metadata or content damaged, or digest differs
  kQuarantineTargetExists = 5, // something stands at the original path, or a value of that name exists
  kQuarantineFailed = 6,       // the system refused (rights, disk); the message says why
};
