/*
 * Turns a quarantine item into its metadata JSON and back, builds and reads the content file's
 * header, masks content with the item's key, and makes and checks ids and item file names. Text
 * that must come back exactly (a path, a key, a value name) is stored as hex of its UTF-16 units
 * beside a readable UTF-8 copy, and only the hex is read back. The header holds the key that
 * QuarantineTransform applies. Because XOR undoes itself, content is unmasked by reading the
 * header and calling the same transform at the same offsets. QuarantineItemsBeyondLimits picks the
 * ids a cleanup removes.
 */
#include "store/quarantine_item.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "utf16_text.h"

namespace {

using Json = nlohmann::json;

constexpr char kMagic[8] = {'Q', 'U', 'E', 'L', 'Q', 'U', 'A', 'R'};
// Written into both the JSON and the header; either is refused on read when its value differs.
constexpr uint32_t kFormat = 1;

// High nibble first, in lower case, so that a byte 0xA5 becomes "a5".
std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Takes either case; an odd length or any non-hex character gives nothing, never a partial result.
std::optional<std::string> Unhex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = nibble(hex[i]);
    const int low = nibble(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high << 4 | low);
  }
  return out;
}

// UTF-16 code units as hexadecimal, four digits each, high byte first.
std::string Utf16Hex(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit >> 8);
    bytes += static_cast<char>(unit & 0xFF);
  }
  return Hex(bytes);
}

std::optional<std::u16string> Utf16FromHex(std::string_view hex) {
  // Each unit takes four digits, so any other length cannot be whole units.
  if (hex.size() % 4 != 0) return std::nullopt;
  const std::optional<std::string> bytes = Unhex(hex);
  if (!bytes) return std::nullopt;
  std::u16string out;
  for (size_t i = 0; i < bytes->size(); i += 2)
    out += static_cast<char16_t>(static_cast<uint8_t>((*bytes)[i]) << 8 | static_cast<uint8_t>((*bytes)[i + 1]));
  return out;
}

// Little-endian, lowest byte first, so that the header reads the same on any host.
void PutLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// The caller must first make sure that in holds at + bytes bytes; nothing is checked here.
uint64_t GetLe(std::string_view in, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
  return value;
}

// An empty text passes. Upper case fails, so a stored digest or id has one spelling only.
bool IsLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::string QuarantineMetadataJson(const QuarantineItem& item) {
  nlohmann::ordered_json j;
  j["format"] = kFormat;
  j["id"] = item.id;
  j["when"] = item.when;
  if (item.kind == QuarantineKind::File) {
    j["kind"] = "file";
    j["path"] = Utf8FromUtf16(item.path);
    j["pathUtf16"] = Utf16Hex(item.path);
    j["size"] = item.size;
    j["attributes"] = item.attributes;
    j["creationTime"] = item.creationTime;
    j["lastAccessTime"] = item.lastAccessTime;
    j["lastWriteTime"] = item.lastWriteTime;
    j["sha256"] = item.sha256;
  } else {
    j["kind"] = "registry-value";
    j["root"] = item.root;
    j["view"] = item.view;
    j["key"] = Utf8FromUtf16(item.key);
    j["keyUtf16"] = Utf16Hex(item.key);
    j["name"] = Utf8FromUtf16(item.name);
    j["nameUtf16"] = Utf16Hex(item.name);
    j["type"] = item.type;
    j["data"] = Hex(item.data);
  }
  j["findingKind"] = item.findingKind;
  j["action"] = item.action;
  // replace keeps dump from throwing when a UTF-8 copy holds invalid sequences; those copies are
  // never read back.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<QuarantineItem> ParseQuarantineMetadata(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value, which is_object rejects.
  const Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto str = [&](const char* name) -> std::optional<std::string> {
    const auto it = j.find(name);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto num = [&](const char* name) -> std::optional<uint64_t> {
    const auto it = j.find(name);
    // Only unsigned integers count, so a negative, fractional or quoted number makes the field
    // absent.
    if (it == j.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<uint64_t>();
  };
  const auto format = num("format");
  const auto id = str("id");
  const auto when = str("when");
  const auto kind = str("kind");
  const auto findingKind = str("findingKind");
  const auto action = str("action");
  if (!format || *format != kFormat || !id || !IsQuarantineId(*id) || !when || !kind || !findingKind || !action)
    return std::nullopt;
  QuarantineItem item;
  item.id = *id;
  item.when = *when;
  item.findingKind = *findingKind;
  item.action = *action;
  if (*kind == "file") {
    const auto path = str("pathUtf16");
    const auto size = num("size");
    const auto attributes = num("attributes");
    const auto creation = num("creationTime");
    const auto access = num("lastAccessTime");
    const auto write = num("lastWriteTime");
    const auto sha = str("sha256");
    // Attributes and type are stored in 32 bits, so larger numbers are refused before the
    // narrowing casts below.
    if (!path || !size || !attributes || *attributes > 0xFFFFFFFFu || !creation || !access || !write || !sha ||
        sha->size() != 64 || !IsLowerHex(*sha))
      return std::nullopt;
    const auto exactPath = Utf16FromHex(*path);
    // A file needs a path to go back to; an empty key or name stays allowed below for registry
    // values.
    if (!exactPath || exactPath->empty()) return std::nullopt;
    item.kind = QuarantineKind::File;
    item.path = *exactPath;
    item.size = *size;
    item.attributes = static_cast<uint32_t>(*attributes);
    item.creationTime = *creation;
    item.lastAccessTime = *access;
    item.lastWriteTime = *write;
    item.sha256 = *sha;
    return item;
  }
  if (*kind == "registry-value") {
    const auto root = str("root");
    const auto view = num("view");
    const auto key = str("keyUtf16");
    const auto name = str("nameUtf16");
    const auto type = num("type");
    const auto data = str("data");
    // Only the 32- and 64-bit registry views are accepted.
    if (!root || root->empty() || !view || (*view != 32 && *view != 64) || !key || !name || !type ||
        *type > 0xFFFFFFFFu || !data)
      return std::nullopt;
    const auto exactKey = Utf16FromHex(*key);
    const auto exactName = Utf16FromHex(*name);
    const auto bytes = Unhex(*data);
    if (!exactKey || !exactName || !bytes) return std::nullopt;
    item.kind = QuarantineKind::RegistryValue;
    item.root = *root;
    item.view = static_cast<int>(*view);
    item.key = *exactKey;
    item.name = *exactName;
    item.type = static_cast<uint32_t>(*type);
    item.data = *bytes;
    return item;
  }
  // An unknown kind is refused, not defaulted.
  return std::nullopt;
}

std::string QuarantineId(const std::string& utcCompact, uint32_t random) {
  static const char digits[] = "0123456789abcdef";
  std::string id = utcCompact + "-";
  // Eight hex digits, high nibble first, so that random 0x1a2b gives "00001a2b".
  for (int shift = 28; shift >= 0; shift -= 4) id += digits[random >> shift & 15];
  return id;
}

bool IsQuarantineId(std::string_view id) {
  // yyyymmddThhmmssZ-xxxxxxxx
  if (id.size() != 25 || id[8] != 'T' || id[15] != 'Z' || id[16] != '-') return false;
  // Positions 0–7 and 9–14 must be digits, and 17–24 lower-case hex. Because the time comes first
  // at a fixed width, sorting ids sorts them by time.
  for (size_t i = 0; i < 15; ++i)
    if (i != 8 && (id[i] < '0' || id[i] > '9')) return false;
  return IsLowerHex(id.substr(17));
}

bool IsQuarantineItemName(std::string_view name) {
  // The name must be longer than the suffix, so a bare ".json" is not an item.
  for (std::string_view suffix : {".json", ".bin", ".json.part", ".bin.part"}) {
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix &&
        IsQuarantineId(name.substr(0, name.size() - suffix.size())))
      return true;
  }
  return false;
}

std::string QuarantineHeader(const QuarantineKey& key, uint64_t size) {
  // The magic bytes, then the format at offset 8, the key from offset 12, and the size, which
  // ParseQuarantineHeader reads at offset 20.
  std::string header(kMagic, sizeof kMagic);
  PutLe(header, kFormat, 4);
  header.append(reinterpret_cast<const char*>(key.data()), key.size());
  PutLe(header, size, 8);
  return header;
}

std::optional<QuarantineHeaderFields> ParseQuarantineHeader(std::string_view header) {
  // Bytes past the header are ignored, so the caller may pass the start of a content file.
  if (header.size() < kQuarantineHeaderSize || header.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic) ||
      GetLe(header, 8, 4) != kFormat)
    return std::nullopt;
  QuarantineHeaderFields fields;
  for (size_t i = 0; i < fields.key.size(); ++i) fields.key[i] = static_cast<uint8_t>(header[12 + i]);
  fields.size = GetLe(header, 20, 8);
  return fields;
}

void QuarantineTransform(const QuarantineKey& key, uint64_t offset, char* bytes, size_t size) {
  // The key as it falls on the next eight bytes, applied eight at a time: a
  // byte at a time costs as much as a digest of a large file.
  uint8_t rotated[8];
  // The pattern is lined up with the byte's offset in the whole content, so any chunk can be
  // masked on its own. With an 8-byte key and offset 3, rotated holds key[3] to key[7], then
  // key[0] to key[2].
  for (size_t i = 0; i < 8; ++i) rotated[i] = key[(offset + i) % key.size()];
  uint64_t word;
  // Copying the bytes into the word keeps them in memory order, so the XOR gives the same bytes
  // whatever the host's byte order.
  std::memcpy(&word, rotated, sizeof word);
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, bytes + i, sizeof chunk);
    chunk ^= word;
    std::memcpy(bytes + i, &chunk, sizeof chunk);
  }
  // The tail shorter than eight bytes goes one byte at a time, using the same rotated pattern.
  for (; i < size; ++i) bytes[i] = static_cast<char>(bytes[i] ^ rotated[i % 8]);
}

std::vector<std::string> QuarantineItemsBeyondLimits(std::vector<QuarantineUse> items, int64_t nowSeconds,
                                                     uint32_t days, uint32_t megabytes) {
  // Sorting is oldest first and stable, so items with equal times keep the caller's order.
  std::stable_sort(items.begin(), items.end(),
                   [](const QuarantineUse& a, const QuarantineUse& b) { return a.whenSeconds < b.whenSeconds; });
  // megabytes is counted in units of 2^20 bytes, so 5 gives 5242880. Zero gives no room, and every
  // item with any bytes is removed.
  const uint64_t room = static_cast<uint64_t>(megabytes) << 20;
  uint64_t total = 0;
  for (const QuarantineUse& item : items) total += item.bytes;
  std::vector<std::string> remove;
  for (const QuarantineUse& item : items) {
    // A days value of 0 turns the age limit off.
    const bool tooOld = days != 0 && nowSeconds - item.whenSeconds > static_cast<int64_t>(days) * 86400;
    // Items are removed from the oldest onward while one is too old or the total is over. For
    // example, with items of 3, 4 and 5 MB and a limit of 8 MB, the total of 12 drops to 9 and
    // then 5, so the two oldest go. The loop stops at the first item that is neither too old nor
    // over, and every later item is newer.
    if (!tooOld && total <= room) break;
    remove.push_back(item.id);
    total -= item.bytes;
  }
  return remove;
}
