#include "store/head_check.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "files/file_head.h"
#include "files/sha256.h"
#include "store/text_lines.h"

namespace {

constexpr std::string_view kFormatLine = "Quellant HeadCheck 3";
// Without the times of the last reads: its files count as never read.
constexpr std::string_view kPreviousFormatLine = "Quellant HeadCheck 2";
constexpr std::string_view kLineEnd = "\r\n";

int HexDigitValue(char c) {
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
  if (hex.size() != 2 * bytes.size()) return false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigitValue(hex[2 * i]);
    const int low = HexDigitValue(hex[2 * i + 1]);
    if (high < 0 || low < 0 || static_cast<unsigned char>(bytes[i]) != high * 16 + low) return false;
  }
  return true;
}

// A path the one-line format can hold.
bool FitsOnALine(std::string_view path) {
  // A plain loop: find_first_of asks the C library once per character.
  return !path.empty() && std::none_of(path.begin(), path.end(), [](char c) { return c == '\r' || c == '\n'; });
}

// Decimal digits only, within 64 bits.
std::optional<uint64_t> ParseUnsigned(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// "size lastWrite changeTime fileId checked unread head content path"
// (the previous format without checked and unread): the path is the rest
// of the line, spaces and all.
bool ParseFileLine(std::string_view line, bool withReads, HeadCheckCache& cache) {
  std::string_view fields[8];
  const size_t count = withReads ? 8 : 6;
  for (size_t i = 0; i < count; ++i) {
    const size_t end = line.find(' ');
    if (end == std::string_view::npos) return false;
    fields[i] = line.substr(0, end);
    line.remove_prefix(end + 1);
  }
  const std::string_view path = line;
  HeadCheckCache::File file;
  const std::optional<uint64_t> size = ParseUnsigned(fields[0]);
  const std::optional<uint64_t> lastWrite = ParseUnsigned(fields[1]);
  const std::optional<uint64_t> changeTime = ParseUnsigned(fields[2]);
  const std::optional<uint64_t> fileId = ParseUnsigned(fields[3]);
  if (!size || *size > static_cast<uint64_t>(INT64_MAX) || !lastWrite || !changeTime || !fileId ||
      !FitsOnALine(path))
    return false;
  file.version = {static_cast<int64_t>(*size), *lastWrite, *changeTime, *fileId};
  const std::string_view* marks = fields + 4;
  if (withReads) {
    const std::optional<uint64_t> checked = ParseUnsigned(fields[4]);
    const std::optional<uint64_t> unread = ParseUnsigned(fields[5]);
    if (!checked || !unread || *unread > kUnreadablePasses) return false;
    file.checked = *checked;
    file.unread = static_cast<uint8_t>(*unread);
    marks = fields + 6;
  }
  if (marks[0] == "H")
    file.headMatched = true;
  else if (marks[0] != "-")
    return false;
  const std::string_view content = marks[1];
  if (content != "-") {
    if (content.empty() || (content[0] != '=' && content[0] != '?')) return false;
    if (!ParseDigestHex(content.substr(1), file.digest)) return false;
    file.content = content[0] == '=' ? HeadCheckCache::Content::Current : HeadCheckCache::Content::ToCheck;
  }
  // A line holds a matched head, a digest or the time of a read tried.
  if (!file.headMatched && file.content == HeadCheckCache::Content::None && file.checked == 0) return false;
  cache.loaded.push_back({path, file, false});
  return true;
}

// The loaded entry of path (gone or not), or null. Looks where the last
// search ended first.
HeadCheckCache::Loaded* FindLoaded(HeadCheckCache& cache, std::string_view path) {
  std::vector<HeadCheckCache::Loaded>& loaded = cache.loaded;
  // The one found last (a pass asks a path more than once), then the ones
  // after it.
  for (size_t at : {cache.next - 1, cache.next, cache.next + 1}) {
    if (at < loaded.size() && loaded[at].path == path) {
      cache.next = at + 1;
      return &loaded[at];
    }
  }
  const auto found = std::lower_bound(loaded.begin(), loaded.end(), path,
                                      [](const HeadCheckCache::Loaded& l, std::string_view p) { return l.path < p; });
  if (found == loaded.end() || found->path != path) return nullptr;
  cache.next = static_cast<size_t>(found - loaded.begin()) + 1;
  return &*found;
}

HeadCheckCache::File* FindFile(HeadCheckCache& cache, const std::string& path) {
  HeadCheckCache::Loaded* loaded = FindLoaded(cache, path);
  if (loaded) return loaded->gone ? nullptr : &loaded->file;
  const auto added = cache.added.find(path);
  return added == cache.added.end() ? nullptr : &added->second;
}

// Every line ends with CR LF, so a file cut short shows as damaged. Nothing
// is reserved from a count of line ends: a file of line feeds would reserve
// far more than its bytes, and the entries grow only with lines that read.
bool ParseCache(std::string_view text, HeadCheckCache& cache) {
  bool formatLine = true;
  bool withReads = true;
  while (!text.empty()) {
    const size_t end = text.find(kLineEnd);
    if (end == std::string_view::npos) return false;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + kLineEnd.size());
    if (formatLine) {
      if (line != kFormatLine && line != kPreviousFormatLine) return false;
      withReads = line == kFormatLine;
      formatLine = false;
    } else if (!ParseFileLine(line, withReads, cache)) {
      return false;
    }
  }
  // Written in path order; a file put together otherwise is taken as it
  // reads, the last line of a path counting.
  auto before = [](const HeadCheckCache::Loaded& a, const HeadCheckCache::Loaded& b) { return a.path < b.path; };
  if (!std::is_sorted(cache.loaded.begin(), cache.loaded.end(), before)) {
    std::stable_sort(cache.loaded.begin(), cache.loaded.end(), before);
  }
  for (size_t i = 0; i + 1 < cache.loaded.size(); ++i)
    if (cache.loaded[i].path == cache.loaded[i + 1].path) cache.loaded[i].gone = true;
  cache.loaded.erase(std::remove_if(cache.loaded.begin(), cache.loaded.end(),
                                    [](const HeadCheckCache::Loaded& l) { return l.gone; }),
                     cache.loaded.end());
  return !formatLine;
}

}  // namespace

namespace {

// IsHeadComparable but for the hexadecimal digits themselves.
bool HasHeadShape(const FileEntryValues& entry) {
  if (entry.fileSize < 0) return false;
  const std::optional<int32_t> bufferSize = ParseDecimal(entry.bufferSize);
  if (!bufferSize || *bufferSize < 1 || *bufferSize > HeadSize) return false;
  const size_t digits = 2 * static_cast<size_t>(*bufferSize);
  return entry.buffer1.size() == digits && entry.buffer2.size() == digits;
}

}  // namespace

bool IsHeadComparable(const FileEntryValues& entry) {
  return HasHeadShape(entry) && IsHexText(entry.buffer1) && IsHexText(entry.buffer2);
}

bool HeadMatches(std::string_view bytes, const std::string& buffer1, const std::string& buffer2) {
  const size_t firstBytes = buffer1.size() / 2;
  if (bytes.size() < firstBytes) return false;
  return HexSpells(buffer1, bytes.substr(0, firstBytes)) && HexSpells(buffer2, bytes.substr(firstBytes));
}

std::optional<std::string> ReadHeadBytes(DataFiles& fs, const std::string& path, size_t count) {
  std::unique_ptr<InputFile> in = fs.OpenRead(path);
  if (!in) return std::nullopt;
  std::string bytes(count, '\0');
  if (!ReadExactly(*in, bytes.data(), count)) return std::nullopt;
  return bytes;
}

namespace {

enum class CacheRead { Unreadable, Damaged, Read };

// The file's bytes, its format line read first: a file of another kind
// costs no more than that. One larger than kMostHeadCheckBytes is damaged.
CacheRead ReadCacheText(DataFiles& fs, const std::string& path, std::string& text) {
  std::unique_ptr<InputFile> in = fs.OpenRead(path);
  if (!in) return CacheRead::Unreadable;
  // The previous format's line is as long; ParseCache tells the two apart.
  const std::string formatLine = std::string(kFormatLine) + std::string(kLineEnd);
  const std::string previousLine = std::string(kPreviousFormatLine) + std::string(kLineEnd);
  static_assert(kFormatLine.size() == kPreviousFormatLine.size());
  text.assign(formatLine.size(), '\0');
  if (!ReadExactly(*in, text.data(), text.size()) || (text != formatLine && text != previousLine))
    return CacheRead::Damaged;
  // Sized for the whole file where its size is known, and one byte more so
  // the end shows without growing; never past one byte more than the most.
  const std::optional<FileStamp> stamp = fs.Stamp(path);
  if (stamp && stamp->size > kMostHeadCheckBytes) return CacheRead::Damaged;
  const uint64_t expected = stamp ? std::min<uint64_t>(stamp->size, kMostHeadCheckBytes) : uint64_t{1} << 16;
  size_t used = text.size();
  text.resize(std::max(static_cast<size_t>(expected), used) + 1);
  for (;;) {
    if (used == text.size()) {
      if (used > kMostHeadCheckBytes) return CacheRead::Damaged;
      text.resize(std::min(2 * used, kMostHeadCheckBytes + 1));
    }
    const long long got = in->Read(text.data() + used, text.size() - used);
    if (got < 0) return CacheRead::Unreadable;
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  if (used > kMostHeadCheckBytes) return CacheRead::Damaged;
  text.resize(used);
  return CacheRead::Read;
}

}  // namespace

HeadCheckCache LoadHeadCheckCache(DataFiles& fs, const std::string& path) {
  HeadCheckCache cache;
  CacheRead read = CacheRead::Unreadable;
  try {
    std::string text;
    read = ReadCacheText(fs, path, text);
    if (read == CacheRead::Read) {
      cache.text = std::make_unique<const std::string>(std::move(text));
      if (!ParseCache(*cache.text, cache)) read = CacheRead::Damaged;
    }
  } catch (const std::bad_alloc&) {
    read = CacheRead::Damaged;  // more than this process can hold: as damaged
  }
  if (read != CacheRead::Read) {
    cache.loaded = std::vector<HeadCheckCache::Loaded>();  // and its memory
    cache.text.reset();
    cache.changed = true;
  }
  // Kept for a look, out of the way of the next load; should that fail,
  // the next save replaces the file anyway.
  if (read == CacheRead::Damaged) fs.Replace(path, path + kHeadCheckSetAsideSuffix);
  return cache;
}

const HeadCheckCache::File* RememberedHead(const HeadCheckCache& cache, const std::string& path) {
  const std::string_view key = path;
  const auto found =
      std::lower_bound(cache.loaded.begin(), cache.loaded.end(), key,
                       [](const HeadCheckCache::Loaded& l, std::string_view p) { return l.path < p; });
  if (found != cache.loaded.end() && found->path == key) return found->gone ? nullptr : &found->file;
  const auto added = cache.added.find(path);
  return added == cache.added.end() ? nullptr : &added->second;
}

size_t RememberedHeadCount(const HeadCheckCache& cache) {
  size_t count = cache.added.size();
  for (const HeadCheckCache::Loaded& loaded : cache.loaded) count += loaded.gone ? 0 : 1;
  return count;
}

namespace {

// The remembered file of path, or null; the loaded entry when there is one.
HeadCheckCache::File* FindRemembered(HeadCheckCache& cache, const std::string& path, HeadCheckCache::Loaded*& loaded) {
  loaded = FindLoaded(cache, path);
  if (loaded) return loaded->gone ? nullptr : &loaded->file;
  const auto added = cache.added.find(path);
  return added == cache.added.end() ? nullptr : &added->second;
}

// Stores file for path, marked met; a path the format cannot hold is not.
void Store(HeadCheckCache& cache, const std::string& path, HeadCheckCache::Loaded* loaded, HeadCheckCache::File file) {
  if (!FitsOnALine(path)) return;  // read at every pass instead
  file.confirmed = true;
  if (loaded) {
    loaded->file = file;
    loaded->gone = false;
  } else {
    cache.added[path] = file;
  }
  cache.changed = true;
}

// A file that moved on from its remembered version: its head unknown, its
// digest one to check.
void MoveTo(HeadCheckCache::File& file, const FileVersion& version) {
  file.version = version;
  file.headMatched = false;
  file.unread = 0;
  if (file.content == HeadCheckCache::Content::Current) file.content = HeadCheckCache::Content::ToCheck;
}

}  // namespace

bool MustReadHeadAgain(HeadCheckCache& cache, const std::string& path, const FileVersion& version) {
  HeadCheckCache::File* file = FindFile(cache, path);
  if (!file || file->version != version || !file->headMatched) return true;
  file->confirmed = true;
  return false;
}

void RememberMatchedHead(HeadCheckCache& cache, const std::string& path, const FileVersion& version) {
  HeadCheckCache::Loaded* loaded = nullptr;
  HeadCheckCache::File* known = FindRemembered(cache, path, loaded);
  if (known && known->version == version && known->headMatched) {
    known->confirmed = true;
    return;
  }
  HeadCheckCache::File file = known ? *known : HeadCheckCache::File{};
  if (file.version != version) MoveTo(file, version);
  file.headMatched = true;
  Store(cache, path, loaded, file);
}

void ForgetHead(HeadCheckCache& cache, const std::string& path) {
  HeadCheckCache::Loaded* loaded = nullptr;
  HeadCheckCache::File* known = FindRemembered(cache, path, loaded);
  if (!known) return;
  // A digest, or the time of a read tried, outlives the head: the order of
  // the reads relies on it.
  if (known->content != HeadCheckCache::Content::None || known->checked != 0) {
    if (known->headMatched) {
      known->headMatched = false;
      cache.changed = true;
    }
    known->confirmed = true;
    return;
  }
  ForgetFile(cache, path);
}

void NoteVersion(HeadCheckCache& cache, const std::string& path, const FileVersion& version) {
  HeadCheckCache::File* file = FindFile(cache, path);
  if (!file) return;
  file->confirmed = true;
  if (file->version == version) return;
  MoveTo(*file, version);
  cache.changed = true;
}

bool ContentTrusted(HeadCheckCache& cache, const std::string& path, const FileVersion& version) {
  const HeadCheckCache::File* file = FindFile(cache, path);
  return file && file->version == version && file->content == HeadCheckCache::Content::Current;
}

ContentWait ContentWaitOf(HeadCheckCache& cache, const std::string& path, const FileVersion& version,
                          uint64_t recheckBefore, uint64_t now) {
  const HeadCheckCache::File* file = FindFile(cache, path);
  if (!file) return {ContentNeed::Read, 0};
  if (file->version != version || file->content != HeadCheckCache::Content::Current)
    return {ContentNeed::Read, file->checked};
  if (recheckBefore != 0 && (file->checked < recheckBefore || file->checked > now))
    return {ContentNeed::Recheck, file->checked};
  return {ContentNeed::None, file->checked};
}

void NoteContentRead(HeadCheckCache& cache, const std::string& path, const FileVersion& version, uint64_t now) {
  HeadCheckCache::Loaded* loaded = nullptr;
  HeadCheckCache::File* known = FindRemembered(cache, path, loaded);
  if (known && known->checked == now) return;
  if (known) {
    known->checked = now;
    cache.changed = true;
    return;
  }
  // Never digested nor its head remembered, and not read to its end: kept
  // with the time alone, or it would come first at every pass.
  HeadCheckCache::File file;
  file.version = version;
  file.checked = now;
  Store(cache, path, loaded, file);
}

bool NoteUnreadable(HeadCheckCache& cache, const std::string& path) {
  HeadCheckCache::File* file = FindFile(cache, path);
  if (!file) return false;
  // A check due that could not read the file verified nothing: its digest
  // stays to be checked, first in the next passes' reads.
  if (file->content == HeadCheckCache::Content::Current) {
    file->content = HeadCheckCache::Content::ToCheck;
    cache.changed = true;
  }
  if (file->content != HeadCheckCache::Content::ToCheck || file->unread >= kUnreadablePasses) return false;
  ++file->unread;
  cache.changed = true;
  return file->unread == kUnreadablePasses;
}

void KeepRemembered(HeadCheckCache& cache, const std::string& path) {
  HeadCheckCache::File* file = FindFile(cache, path);
  if (file) file->confirmed = true;
}

ContentCompare CompareContent(HeadCheckCache& cache, const std::string& path, const FileVersion& version,
                              const Sha256Digest& digest) {
  HeadCheckCache::Loaded* loaded = nullptr;
  HeadCheckCache::File* known = FindRemembered(cache, path, loaded);
  HeadCheckCache::File file = known ? *known : HeadCheckCache::File{};
  if (file.version != version) MoveTo(file, version);
  ContentCompare result = ContentCompare::Recorded;
  if (file.unread < kUnreadablePasses) file.unread = 0;  // read: the run is broken
  if (file.content != HeadCheckCache::Content::None) {
    if (file.digest != digest) {
      file.content = HeadCheckCache::Content::ToCheck;
      Store(cache, path, loaded, file);
      return ContentCompare::Differs;
    }
    result = ContentCompare::Same;
  }
  file.content = HeadCheckCache::Content::Current;
  file.digest = digest;
  Store(cache, path, loaded, file);
  return result;
}

void RecordContent(HeadCheckCache& cache, const std::string& path, const FileVersion& version,
                   const Sha256Digest& digest) {
  HeadCheckCache::Loaded* loaded = nullptr;
  FindRemembered(cache, path, loaded);
  HeadCheckCache::File file;
  file.version = version;
  file.content = HeadCheckCache::Content::Current;
  file.digest = digest;
  Store(cache, path, loaded, file);
}

void ForgetFile(HeadCheckCache& cache, const std::string& path) {
  HeadCheckCache::Loaded* loaded = FindLoaded(cache, path);
  if (loaded && !loaded->gone) {
    loaded->gone = true;
    cache.changed = true;
  } else if (!loaded && cache.added.erase(path)) {
    cache.changed = true;
  }
}

namespace {

// The decimal digits std::to_string writes for value.
size_t Digits(uint64_t value) {
  size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

}  // namespace

bool SaveHeadCheckCache(DataFiles& fs, const std::string& path, HeadCheckCache& cache, bool wholeDatabaseRead) {
  if (wholeDatabaseRead) {
    for (HeadCheckCache::Loaded& loaded : cache.loaded) {
      if (!loaded.gone && !loaded.file.confirmed) {
        loaded.gone = true;
        cache.changed = true;
      }
    }
    for (auto it = cache.added.begin(); it != cache.added.end();) {
      if (it->second.confirmed) {
        ++it;
      } else {
        it = cache.added.erase(it);
        cache.changed = true;
      }
    }
  }
  if (!cache.changed) return true;
  // In path order, so one cache always gives the same bytes.
  std::vector<std::pair<std::string_view, const HeadCheckCache::File*>> files;
  files.reserve(cache.loaded.size() + cache.added.size());
  for (const HeadCheckCache::Loaded& loaded : cache.loaded)
    if (!loaded.gone) files.emplace_back(loaded.path, &loaded.file);
  for (const auto& [added, file] : cache.added) files.emplace_back(added, &file);
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Sized once: a first pass over a large database writes tens of
  // megabytes, and growing by doubling would hold half as much again twice.
  size_t length = kFormatLine.size() + kLineEnd.size();
  for (const auto& [file, remembered] : files) {
    const FileVersion& v = remembered->version;
    length += Digits(static_cast<uint64_t>(v.size)) + Digits(v.lastWrite) + Digits(v.changeTime) + Digits(v.fileId) +
              Digits(remembered->checked) + Digits(remembered->unread) + 10 + 1 + 2 * sizeof(Sha256Digest) +
              file.size() + kLineEnd.size();
  }
  std::string text;
  text.reserve(length);
  text += kFormatLine;
  text += kLineEnd;
  for (const auto& [file, remembered] : files) {
    const FileVersion& v = remembered->version;
    text += std::to_string(v.size) + ' ' + std::to_string(v.lastWrite) + ' ' + std::to_string(v.changeTime) + ' ' +
            std::to_string(v.fileId) + ' ' + std::to_string(remembered->checked) + ' ' +
            std::to_string(remembered->unread) + (remembered->headMatched ? " H " : " - ");
    switch (remembered->content) {
      case HeadCheckCache::Content::None:
        text += '-';
        break;
      case HeadCheckCache::Content::Current:
        text += '=' + DigestHex(remembered->digest);
        break;
      case HeadCheckCache::Content::ToCheck:
        text += '?' + DigestHex(remembered->digest);
        break;
    }
    text += ' ';
    text += file;
    text += kLineEnd;
  }
  if (!WriteFileReplacing(fs, path, text)) return false;
  cache.changed = false;
  return true;
}

HeadCompare CompareRecordedHead(DataFiles& fs, HeadCheckCache& cache, const FileEntryValues& entry,
                                const FileVersion& version) {
  const std::string& path = entry.fileName;
  if (!HasHeadShape(entry) || version.size != entry.fileSize) {
    ForgetHead(cache, path);
    return HeadCompare::NotCompared;
  }
  // A remembered match needs neither the file nor the digits read again
  // (either way nothing is reported); at every pass they cost as much as
  // the rest of a file's check.
  if (!MustReadHeadAgain(cache, path, version)) return HeadCompare::Same;
  if (!IsHexText(entry.buffer1) || !IsHexText(entry.buffer2)) {
    ForgetHead(cache, path);
    return HeadCompare::NotCompared;
  }
  const std::optional<std::string> bytes = ReadHeadBytes(fs, path, (entry.buffer1.size() + entry.buffer2.size()) / 2);
  if (!bytes) {
    ForgetHead(cache, path);
    return HeadCompare::NotCompared;
  }
  if (!HeadMatches(*bytes, entry.buffer1, entry.buffer2)) {
    ForgetHead(cache, path);
    return HeadCompare::Differs;
  }
  RememberMatchedHead(cache, path, version);
  return HeadCompare::Same;
}
