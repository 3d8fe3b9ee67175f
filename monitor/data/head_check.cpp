/*
 * Caches, per path, the size and last-write stamp at which a file's first bytes last matched the
 * hexadecimal head recorded for it, so later passes need not read the file again.
 * LoadHeadCheckCache parses the cache text, which the cache owns so that its string_view keys stay
 * valid. CompareRecordedHead checks the entry's shape, then the cache, then reads and compares the
 * bytes; a match is remembered and anything else forgets the path. SaveHeadCheckCache drops
 * entries left unconfirmed by a whole-database pass and rewrites the file only when something
 * changed.
 */
#include "head_check.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "file_head.h"
#include "text_lines.h"

namespace {

constexpr std::string_view kFormatLine = "Quellant HeadCheck 1";
constexpr std::string_view kLineEnd = "\r\n";

int HexDigitValue(char c) {
  // Both letter cases count; -1 marks any other character.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsHexText(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return HexDigitValue(c) >= 0; });
}

// hex (an even number of digits) spells bytes.
bool HexSpells(std::string_view hex, std::string_view bytes) {
  // Each byte takes two digits, high one first: "4D" spells the byte 77, which is 4*16+13.
  if (hex.size() != 2 * bytes.size()) return false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigitValue(hex[2 * i]);
    const int low = HexDigitValue(hex[2 * i + 1]);
    // The cast makes bytes above 0x7F compare as 128..255, as the digits spell them.
    if (high < 0 || low < 0 || static_cast<unsigned char>(bytes[i]) != high * 16 + low) return false;
  }
  return true;
}

// A path the one-line format can hold.
bool FitsOnALine(std::string_view path) {
  // An empty path, or one holding CR or LF, could not be written back as one line that parses
  // again.
  return !path.empty() && path.find_first_of("\r\n") == std::string_view::npos;
}

// Decimal digits only, within 64 bits.
std::optional<uint64_t> ParseUnsigned(std::string_view text) {
  // A 64-bit value has at most 20 digits; 20-digit values above UINT64_MAX are caught by the
  // overflow test below.
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // The test runs before multiplying: value*10+digit fits only when value is at most
    // (UINT64_MAX-digit)/10.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// "size lastWrite path": the path is the rest of the line, spaces and all.
bool ParseFileLine(std::string_view line, HeadCheckCache& cache) {
  // Example: "12 1330000 C:\a b.txt" gives size 12, lastWrite 1330000 and the path "C:\a b.txt".
  const size_t first = line.find(' ');
  if (first == std::string_view::npos) return false;
  const size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return false;
  const std::optional<uint64_t> size = ParseUnsigned(line.substr(0, first));
  const std::optional<uint64_t> lastWrite = ParseUnsigned(line.substr(first + 1, second - first - 1));
  const std::string_view path = line.substr(second + 1);
  // Sizes above INT64_MAX are refused because the size is stored as int64_t.
  if (!size || *size > static_cast<uint64_t>(INT64_MAX) || !lastWrite || !FitsOnALine(path)) return false;
  // The key views the cache's own text, and a path listed twice keeps the later line's values.
  HeadCheckCache::File& file = cache.files[path];
  file.size = static_cast<int64_t>(*size);
  file.lastWrite = *lastWrite;
  return true;
}

// Every line ends with CR LF, so a file cut short shows as damaged.
bool ParseCache(std::string_view text, HeadCheckCache& cache) {
  // Each file line ends with a line feed, so their count bounds the number of entries.
  cache.files.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
  bool formatLine = true;
  while (!text.empty()) {
    const size_t end = text.find(kLineEnd);
    // Text after the last CR LF, such as a cut-off line, rejects the whole cache.
    if (end == std::string_view::npos) return false;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + kLineEnd.size());
    if (formatLine) {
      if (line != kFormatLine) return false;
      formatLine = false;
    } else if (!ParseFileLine(line, cache)) {
      return false;
    }
  }
  // An empty text lacks the format line and is rejected too.
  return !formatLine;
}

}  // namespace

namespace {

// IsHeadComparable but for the hexadecimal digits themselves.
bool HasHeadShape(const FileEntryValues& entry) {
  if (entry.fileSize < 0) return false;
  const std::optional<int32_t> bufferSize = ParseDecimal(entry.bufferSize);
  // bufferSize must parse and lie within 1..HeadSize; for 8, each buffer must hold 16 digits.
  if (!bufferSize || *bufferSize < 1 || *bufferSize > HeadSize) return false;
  const size_t digits = 2 * static_cast<size_t>(*bufferSize);
  return entry.buffer1.size() == digits && entry.buffer2.size() == digits;
}

}  // namespace

bool IsHeadComparable(const FileEntryValues& entry) {
  return HasHeadShape(entry) && IsHexText(entry.buffer1) && IsHexText(entry.buffer2);
}

bool HeadMatches(std::string_view bytes, const std::string& buffer1, const std::string& buffer2) {
  // buffer1 spells the first half of the bytes and buffer2 the rest: with 16 digits each, bytes
  // 0..7, then 8..15.
  const size_t firstBytes = buffer1.size() / 2;
  if (bytes.size() < firstBytes) return false;
  return HexSpells(buffer1, bytes.substr(0, firstBytes)) && HexSpells(buffer2, bytes.substr(firstBytes));
}

std::optional<std::string> ReadHeadBytes(DataFiles& fs, const std::string& path, size_t count) {
  std::unique_ptr<InputFile> in = fs.OpenRead(path);
  if (!in) return std::nullopt;
  std::string bytes(count, '\0');
  // Nothing is returned unless ReadExactly reports success for all count bytes.
  if (!ReadExactly(*in, bytes.data(), count)) return std::nullopt;
  return bytes;
}

HeadCheckCache LoadHeadCheckCache(DataFiles& fs, const std::string& path) {
  HeadCheckCache cache;
  std::optional<std::string> text = ReadWholeFile(fs, path);
  // The text sits behind a unique_ptr, so its address, and with it every key viewing it, survives
  // moving the cache.
  if (text) cache.text = std::make_unique<const std::string>(std::move(*text));
  // An unreadable or damaged cache starts empty and is marked changed, so the next save rewrites
  // it in full.
  if (!cache.text || !ParseCache(*cache.text, cache)) {
    cache.files.clear();
    cache.changed = true;
  }
  return cache;
}

bool MustReadHeadAgain(HeadCheckCache& cache, const std::string& path, int64_t size, uint64_t lastWrite) {
  const auto found = cache.files.find(path);
  if (found == cache.files.end() || found->second.size != size || found->second.lastWrite != lastWrite) return true;
  // confirmed marks the entry as seen in this pass; SaveHeadCheckCache keeps only confirmed
  // entries after a whole-database read.
  found->second.confirmed = true;
  return false;
}

void RememberMatchedHead(HeadCheckCache& cache, const std::string& path, int64_t size, uint64_t lastWrite) {
  if (!FitsOnALine(path)) return;  // read at every pass instead
  const HeadCheckCache::File file{size, lastWrite, true};
  auto at = cache.files.find(path);
  if (at == cache.files.end()) {
    cache.added.push_back(path);  // a deque: earlier keys stay where they are
    at = cache.files.emplace(cache.added.back(), file).first;
  } else if (at->second.size == size && at->second.lastWrite == lastWrite) {
    at->second.confirmed = true;
    return;
  }
  // A new path or changed stamps mark the cache for saving.
  at->second = file;
  cache.changed = true;
}

void ForgetHead(HeadCheckCache& cache, const std::string& path) {
  if (cache.files.erase(path)) cache.changed = true;
}

bool SaveHeadCheckCache(DataFiles& fs, const std::string& path, HeadCheckCache& cache, bool wholeDatabaseRead) {
  // Only a whole-database pass prunes; after a partial pass, entries that were not checked are
  // kept.
  if (wholeDatabaseRead) {
    for (auto it = cache.files.begin(); it != cache.files.end();) {
      if (it->second.confirmed) {
        ++it;
      } else {
        it = cache.files.erase(it);
        cache.changed = true;
      }
    }
  }
  if (!cache.changed) return true;
  // In path order, so one cache always gives the same bytes.
  std::vector<const std::pair<const std::string_view, HeadCheckCache::File>*> files;
  files.reserve(cache.files.size());
  for (const auto& file : cache.files) files.push_back(&file);
  std::sort(files.begin(), files.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  std::string text(kFormatLine);
  text += kLineEnd;
  for (const auto* file : files) {
    // Each line reads like "12 1330000 C:\a b.txt", the form ParseFileLine reads back.
    text += std::to_string(file->second.size) + ' ' + std::to_string(file->second.lastWrite) + ' ';
    text += file->first;
    text += kLineEnd;
  }
  // After a failed write, changed stays set, so a later save tries again.
  if (!WriteFileReplacing(fs, path, text)) return false;
  cache.changed = false;
  return true;
}

HeadCompare CompareRecordedHead(DataFiles& fs, HeadCheckCache& cache, const FileEntryValues& entry, int64_t size,
                                uint64_t lastWrite) {
  const std::string& path = entry.fileName;
  // A size other than the recorded one cannot give a matching head, so any cached match is
  // dropped.
  if (!HasHeadShape(entry) || size != entry.fileSize) {
    ForgetHead(cache, path);
    return HeadCompare::NotCompared;
  }
  // A remembered match needs neither the file nor the digits read again
  // (either way nothing is reported); at every pass they cost as much as
  // the rest of a file's check.
  if (!MustReadHeadAgain(cache, path, size, lastWrite)) return HeadCompare::Same;
  if (!IsHexText(entry.buffer1) || !IsHexText(entry.buffer2)) {
    ForgetHead(cache, path);
    return HeadCompare::NotCompared;
  }
  // Both buffers together name the byte count: 16 digits each make 16 bytes.
  const std::optional<std::string> bytes = ReadHeadBytes(fs, path, (entry.buffer1.size() + entry.buffer2.size()) / 2);
  if (!bytes) {
    ForgetHead(cache, path);
    return HeadCompare::NotCompared;
  }
  // Differs is returned only when the bytes were read and disagree; read failures give
  // NotCompared.
  if (!HeadMatches(*bytes, entry.buffer1, entry.buffer2)) {
    ForgetHead(cache, path);
    return HeadCompare::Differs;
  }
  RememberMatchedHead(cache, path, size, lastWrite);
  return HeadCompare::Same;
}
