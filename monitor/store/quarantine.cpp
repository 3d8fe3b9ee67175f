#include "store/quarantine.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace {

constexpr uint64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
// Draws of an id before keeping gives up: a clash is rare, endless ones
// mean the clock and the draws are stuck.
constexpr int kIdDraws = 16;
// Metadata is small; a registry value's data may make it larger, never this.
constexpr uint64_t kMetadataLimit = uint64_t{64} << 20;

const std::u16string kBin = u".bin";
const std::u16string kJson = u".json";
const std::u16string kPart = u".part";

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The ASCII spelling of a name, which every name of an item has.
std::optional<std::string> AsciiOf(const std::u16string& name) {
  std::string out;
  for (char16_t unit : name) {
    if (unit == 0 || unit >= 0x80) return std::nullopt;
    out += static_cast<char>(unit);
  }
  return out;
}


bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Civil {
  int64_t year;
  unsigned month, day, hour, minute, second;
};

// Seconds since 1970 to the UTC calendar (days to civil, proleptic Gregorian).
Civil CivilOf(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shifted = (5 * dayOfYear + 2) / 153;
  Civil civil;
  civil.day = static_cast<unsigned>(dayOfYear - (153 * shifted + 2) / 5 + 1);
  civil.month = static_cast<unsigned>(shifted < 10 ? shifted + 3 : shifted - 9);
  civil.year = yearOfEra + era * 400 + (civil.month <= 2 ? 1 : 0);
  civil.hour = static_cast<unsigned>(rest / 3600);
  civil.minute = static_cast<unsigned>(rest / 60 % 60);
  civil.second = static_cast<unsigned>(rest % 60);
  return civil;
}

int64_t DaysOfCivil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

int64_t SecondsOfFileTime(uint64_t fileTime) {
  return static_cast<int64_t>(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970;
}

std::string Formatted(const Civil& c, bool compact) {
  char text[40];
  std::snprintf(text, sizeof text, compact ? "%04lld%02u%02uT%02u%02u%02uZ" : "%04lld-%02u-%02uT%02u:%02u:%02uZ",
                static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
  return text;
}

// "yyyy-mm-ddThh:mm:ssZ" to seconds since 1970; nothing for anything else.
std::optional<int64_t> SecondsOfWhen(const std::string& when) {
  unsigned year, month, day, hour, minute, second;
  char end = 0;
  if (when.size() != 20 ||
      std::sscanf(when.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u%c", &year, &month, &day, &hour, &minute, &second, &end) != 7 ||
      end != 'Z' || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  return DaysOfCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}


// The first kQuarantineHeaderSize bytes (fewer when the file is shorter).
std::optional<std::string> ReadHeadExact(DataFiles& files, const std::u16string& path) {
  std::unique_ptr<InputFile> in = files.OpenReadExact(path);
  if (!in) return std::nullopt;
  std::string head(kQuarantineHeaderSize, '\0');
  size_t have = 0;
  while (have < head.size()) {
    const long long got = in->Read(&head[have], head.size() - have);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    have += static_cast<size_t>(got);
  }
  head.resize(have);
  return head;
}

// Written new and through, closed; false when any of it failed.
bool WriteNewExact(DataFiles& files, const std::u16string& path, const std::string& bytes) {
  std::unique_ptr<OutputFile> out = files.CreateNewExact(path);
  if (!out) return false;
  const bool written = out->Write(bytes) && out->Flush();
  return out->Close() && written;
}

bool AnyNameOf(DataFiles& files, const std::u16string& folder, const std::string& id) {
  for (const std::u16string& suffix : {kBin, kJson, kBin + kPart, kJson + kPart})
    if (files.FactsExact(QuarantineItemPath(folder, id, suffix))) return true;
  return false;
}

// A new item's id and when. Nothing of an item of that id may exist: items
// never take another's names, and a clash means another draw.
struct NewId {
  std::string id;
  std::string when;
};
std::optional<NewId> DrawId(QuarantinePlace& place) {
  for (int draw = 0; draw < kIdDraws; ++draw) {
    const Civil now = CivilOf(SecondsOfFileTime(place.now()));
    NewId fresh{QuarantineId(Formatted(now, true), place.random()), Formatted(now, false)};
    if (!AnyNameOf(place.files, place.folder, fresh.id)) return fresh;
  }
  return std::nullopt;
}

QuarantineKey DrawKey(QuarantinePlace& place) {
  QuarantineKey key{};
  for (size_t at = 0; at < key.size(); at += 4) {
    const uint32_t draw = place.random();
    for (size_t i = 0; i < 4; ++i) key[at + i] = static_cast<uint8_t>(draw >> (8 * i));
  }
  // An all-zero key would store the bytes as they are.
  if (std::all_of(key.begin(), key.end(), [](uint8_t b) { return b == 0; })) key[0] = 0x5a;
  return key;
}

// A block to read bytes of a file of that size through: the whole file with
// one read more where it is small, at most kContentBlockSize. A block of
// 1 MiB for each small file made keeping many of them several times slower
// under Wine, where each such allocation maps and unmaps memory.
std::string BlockFor(uint64_t bytes) {
  return std::string(static_cast<size_t>(std::clamp<uint64_t>(bytes + 1, 4096, kContentBlockSize)), '\0');
}

// Stores the file's bytes at part: the header, then the bytes transformed.
// The digest and size of the bytes read; why not, when it failed.
struct Stored {
  Sha256Digest digest{};
  uint64_t size = 0;
  std::string why;
};
Stored StoreContent(DataFiles& files, const std::u16string& path, const std::u16string& part,
                    const QuarantineKey& key, uint64_t expectedSize) {
  Stored stored;
  std::unique_ptr<InputFile> in = files.OpenReadExact(path);
  if (!in) {
    stored.why = "the file could not be opened for reading";
    return stored;
  }
  std::unique_ptr<OutputFile> out = files.CreateNewExact(part);
  if (!out) {
    stored.why = "the quarantine's copy could not be created";
    return stored;
  }
  bool written = out->Write(QuarantineHeader(key, expectedSize));
  const std::unique_ptr<ContentDigest> sha = files.NewDigest();
  std::string block = BlockFor(expectedSize);
  while (written) {
    const long long got = in->Read(&block[0], block.size());
    if (got < 0) {
      stored.why = "the file could not be read";
      break;
    }
    if (got == 0) break;
    sha->Update(block.data(), static_cast<size_t>(got));
    QuarantineTransform(key, stored.size, &block[0], static_cast<size_t>(got));
    stored.size += static_cast<uint64_t>(got);
    written = out->Write(std::string_view(block.data(), static_cast<size_t>(got)));
  }
  // The file may have changed its size since its facts were taken: the
  // header holds what was read.
  if (written && stored.why.empty() && stored.size != expectedSize)
    written = out->WriteAt(0, QuarantineHeader(key, stored.size));
  written = written && out->Flush();
  written = out->Close() && written;
  if (stored.why.empty() && !written) stored.why = "the quarantine's copy could not be written";
  const std::optional<Sha256Digest> digest = sha->Finish();
  if (stored.why.empty() && !digest) stored.why = "the file's digest could not be taken";
  if (digest) stored.digest = *digest;
  return stored;
}

// The digest of the stored content at part, decoded, when its header is
// the one written (key and size); nothing otherwise.
std::optional<Sha256Digest> ReadBackDigest(DataFiles& files, const std::u16string& part, const QuarantineKey& key,
                                           uint64_t size) {
  std::unique_ptr<InputFile> in = files.OpenReadExact(part);
  if (!in) return std::nullopt;
  std::string block = BlockFor(kQuarantineHeaderSize + size);
  std::string header;
  uint64_t offset = 0;
  const std::unique_ptr<ContentDigest> sha = files.NewDigest();
  for (;;) {
    const long long got = in->Read(&block[0], block.size());
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    size_t at = 0;
    if (header.size() < kQuarantineHeaderSize) {
      at = std::min(kQuarantineHeaderSize - header.size(), static_cast<size_t>(got));
      header.append(block.data(), at);
    }
    const size_t count = static_cast<size_t>(got) - at;
    QuarantineTransform(key, offset, &block[at], count);
    sha->Update(block.data() + at, count);
    offset += count;
  }
  const std::optional<QuarantineHeaderFields> fields = ParseQuarantineHeader(header);
  if (!fields || fields->key != key || fields->size != size || offset != size) return std::nullopt;
  return sha->Finish();
}

void RemoveParts(DataFiles& files, const std::u16string& folder, const std::string& id) {
  files.RemoveExact(QuarantineItemPath(folder, id, kBin + kPart));
  files.RemoveExact(QuarantineItemPath(folder, id, kJson + kPart));
}

// One look, where making the folders would be one call per level of it.
bool FolderExists(DataFiles& files, const std::u16string& folder) {
  const std::optional<ExactFileFacts> facts = files.FactsExact(folder);
  return facts && facts->folder;
}

uint64_t SizeOf(DataFiles& files, const std::u16string& path) {
  const std::optional<ExactFileFacts> facts = files.FactsExact(path);
  return facts && !facts->folder ? facts->size : 0;
}

// What a name in the folder is: the id of an item's metadata or content,
// a part, or nothing of ours.
struct NameOf {
  std::string id;
  bool json = false;  // else content
  bool part = false;
};
std::optional<NameOf> ParseName(const std::u16string& wide) {
  const std::optional<std::string> name = AsciiOf(wide);
  if (!name) return std::nullopt;
  NameOf parsed;
  std::string rest = *name;
  if (EndsWith(rest, ".part")) {
    parsed.part = true;
    rest.resize(rest.size() - 5);
  }
  if (EndsWith(rest, ".json")) {
    parsed.json = true;
    rest.resize(rest.size() - 5);
  } else if (EndsWith(rest, ".bin")) {
    rest.resize(rest.size() - 4);
  } else {
    return std::nullopt;
  }
  if (!IsQuarantineId(rest)) return std::nullopt;
  parsed.id = rest;
  return parsed;
}

}  // namespace

std::u16string QuarantineItemPath(const std::u16string& folder, const std::string& id, const std::u16string& suffix) {
  return folder + u"\\" + Wide(id) + suffix;
}

std::optional<std::string> ReadQuarantineMetadataFile(DataFiles& files, const std::u16string& path) {
  std::unique_ptr<InputFile> in = files.OpenReadExact(path);
  if (!in) return std::nullopt;
  std::string content;
  std::string block(1 << 16, '\0');
  for (;;) {
    const long long got = in->Read(&block[0], block.size());
    if (got < 0) return std::nullopt;
    if (got == 0) return content;
    content.append(block.data(), static_cast<size_t>(got));
    if (content.size() > kMetadataLimit) return std::nullopt;
  }
}

uint64_t QuarantineBytesUsed(DataFiles& files, const std::u16string& folder) {
  uint64_t used = 0;
  for (const QuarantineEntry& entry : ListQuarantine(files, folder)) used += entry.bytes;
  return used;
}

KeepResult KeepFile(QuarantinePlace& place, const std::u16string& path, const std::string& findingKind,
                    const std::string& action, uint64_t& roomLeft) {
  KeepResult result;
  DataFiles& files = place.files;
  const std::optional<ExactFileFacts> facts = files.FactsExact(path);
  if (!facts || facts->folder) {
    result.notKeptWhy = facts ? "it is a folder" : "the file was not found";
    return result;
  }
  QuarantineItem item;
  item.kind = QuarantineKind::File;
  item.path = path;
  item.size = facts->size;
  item.attributes = facts->attributes;
  item.creationTime = facts->creationTime;
  item.lastAccessTime = facts->lastAccessTime;
  item.lastWriteTime = facts->lastWriteTime;
  item.findingKind = findingKind;
  item.action = action;
  item.sha256 = std::string(64, '0');  // as long as the digest it stands for
  item.id = QuarantineId("00000000T000000Z", 0);
  item.when = "0000-00-00T00:00:00Z";
  const auto takes = [&item] {
    return kQuarantineHeaderSize + item.size + QuarantineMetadataJson(item).size();
  };
  const auto noRoom = [&] {
    return "it is larger than the room left in the quarantine (" + std::to_string(roomLeft) + " bytes)";
  };
  if (takes() > roomLeft) {
    result.notKeptWhy = noRoom();
    return result;
  }
  if (!FolderExists(files, place.folder) && !files.MakeFoldersExact(place.folder)) {
    result.notKeptWhy = "the quarantine folder could not be made";
    return result;
  }
  const std::optional<NewId> fresh = DrawId(place);
  if (!fresh) {
    result.notKeptWhy = "no free item name was found";
    return result;
  }
  item.id = fresh->id;
  item.when = fresh->when;
  const std::u16string binPart = QuarantineItemPath(place.folder, item.id, kBin + kPart);
  const std::u16string jsonPart = QuarantineItemPath(place.folder, item.id, kJson + kPart);
  const QuarantineKey key = DrawKey(place);

  // 1. The content, its digest taken from the bytes as they were read.
  const Stored stored = StoreContent(files, path, binPart, key, item.size);
  item.size = stored.size;
  if (!stored.why.empty() || takes() > roomLeft) {
    result.notKeptWhy = stored.why.empty() ? noRoom() : stored.why;
    RemoveParts(files, place.folder, item.id);
    return result;
  }
  item.sha256 = DigestHex(stored.digest);
  // 2. Read back: what lies on disk decodes to the bytes read.
  const std::optional<Sha256Digest> back = ReadBackDigest(files, binPart, key, item.size);
  if (!back || *back != stored.digest) {
    result.notKeptWhy = "the quarantine's copy did not read back as the file";
    RemoveParts(files, place.folder, item.id);
    return result;
  }
  // 3.-5. The metadata, then the names that make the item.
  const std::string metadata = QuarantineMetadataJson(item);
  if (!WriteNewExact(files, jsonPart, metadata) ||
      !files.RenameExact(binPart, QuarantineItemPath(place.folder, item.id, kBin)) ||
      !files.RenameExact(jsonPart, QuarantineItemPath(place.folder, item.id, kJson))) {
    result.notKeptWhy = "the quarantine's item could not be written";
    files.RemoveExact(QuarantineItemPath(place.folder, item.id, kBin));
    RemoveParts(files, place.folder, item.id);
    return result;
  }
  roomLeft -= std::min<uint64_t>(roomLeft, kQuarantineHeaderSize + item.size + metadata.size());
  result.id = item.id;
  return result;
}

std::optional<std::string> KeepValue(QuarantinePlace& place, QuarantineItem item) {
  DataFiles& files = place.files;
  item.kind = QuarantineKind::RegistryValue;
  if (!FolderExists(files, place.folder) && !files.MakeFoldersExact(place.folder)) return std::nullopt;
  const std::optional<NewId> fresh = DrawId(place);
  if (!fresh) return std::nullopt;
  item.id = fresh->id;
  item.when = fresh->when;
  const std::u16string jsonPart = QuarantineItemPath(place.folder, item.id, kJson + kPart);
  if (!WriteNewExact(files, jsonPart, QuarantineMetadataJson(item)) ||
      !files.RenameExact(jsonPart, QuarantineItemPath(place.folder, item.id, kJson))) {
    files.RemoveExact(jsonPart);
    return std::nullopt;
  }
  return item.id;
}

bool DropItem(DataFiles& files, const std::u16string& folder, const std::string& id) {
  // The metadata first: content without it is a leftover, never an item.
  const std::u16string json = QuarantineItemPath(folder, id, kJson);
  const std::u16string bin = QuarantineItemPath(folder, id, kBin);
  if (files.FactsExact(json) && !files.RemoveExact(json)) return false;
  if (files.FactsExact(bin) && !files.RemoveExact(bin)) return false;
  return true;
}

std::vector<QuarantineEntry> ListQuarantine(DataFiles& files, const std::u16string& folder) {
  std::vector<std::u16string> names;
  if (files.ListFilesExact(folder, names) != ListStatus::Listed) return {};
  std::set<std::string> metadata, content;
  for (const std::u16string& name : names) {
    const std::optional<NameOf> parsed = ParseName(name);
    if (!parsed || parsed->part) continue;
    (parsed->json ? metadata : content).insert(parsed->id);
  }
  std::vector<QuarantineEntry> entries;
  for (const std::string& id : metadata) {  // a set: oldest first, by id
    QuarantineEntry entry;
    entry.id = id;
    const std::u16string json = QuarantineItemPath(folder, id, kJson);
    const std::u16string bin = QuarantineItemPath(folder, id, kBin);
    const std::optional<std::string> text = ReadQuarantineMetadataFile(files, json);
    entry.bytes = text ? text->size() : SizeOf(files, json);
    std::optional<QuarantineItem> item = text ? ParseQuarantineMetadata(*text) : std::nullopt;
    if (item && item->id != id) item.reset();
    if (content.count(id)) entry.bytes += SizeOf(files, bin);
    if (item && item->kind == QuarantineKind::File) {
      std::optional<QuarantineHeaderFields> header;
      if (content.count(id))
        if (const std::optional<std::string> head = ReadHeadExact(files, bin)) header = ParseQuarantineHeader(*head);
      if (!header || header->size != item->size ||
          SizeOf(files, bin) != kQuarantineHeaderSize + item->size)
        item.reset();
    }
    entry.item = std::move(item);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::string> CleanUpQuarantine(QuarantinePlace& place, uint32_t days, uint32_t megabytes) {
  DataFiles& files = place.files;
  std::vector<std::u16string> names;
  if (files.ListFilesExact(place.folder, names) != ListStatus::Listed) return {};
  // Leftovers of keepings cut short: parts, and content without metadata.
  // Their originals were never deleted.
  std::set<std::string> metadata;
  for (const std::u16string& name : names) {
    const std::optional<NameOf> parsed = ParseName(name);
    if (parsed && parsed->json && !parsed->part) metadata.insert(parsed->id);
  }
  for (const std::u16string& name : names) {
    const std::optional<NameOf> parsed = ParseName(name);
    if (parsed && (parsed->part || (!parsed->json && !metadata.count(parsed->id))))
      files.RemoveExact(place.folder + u"\\" + name);
  }
  std::vector<QuarantineUse> uses;
  for (const QuarantineEntry& entry : ListQuarantine(files, place.folder)) {
    std::optional<int64_t> when = entry.item ? SecondsOfWhen(entry.item->when) : std::nullopt;
    if (!when) {
      // Damaged: its metadata's file time says how old it is.
      const std::optional<ExactFileFacts> facts = files.FactsExact(QuarantineItemPath(place.folder, entry.id, kJson));
      when = SecondsOfFileTime(facts ? facts->lastWriteTime : 0);
    }
    uses.push_back({entry.id, *when, entry.bytes});
  }
  std::vector<std::string> removed;
  for (const std::string& id :
       QuarantineItemsBeyondLimits(std::move(uses), SecondsOfFileTime(place.now()), days, megabytes))
    if (DropItem(files, place.folder, id)) removed.push_back(id);
  return removed;
}
