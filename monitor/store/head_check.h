// Changes that keep a file's size: the first bytes of a recorded file are
// compared with the copy its database entry holds (Buffer1, Buffer2), and
// the SHA-256 digest of its whole content with the one taken when the
// monitor first met it. Opening every recorded file at every pass would
// cost far more than the listing the pass already makes, so
// "HeadCheck.dat" remembers the files whose head matched and their
// digests, with the version (size, last-write time, change time, file id)
// the file had then; a file is read again when its version changed, and,
// since a version can be kept through a change, when its digest was
// checked long ago (the time of each file's last read is kept too; a file
// read only partway, with no digest, is kept with that time alone).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/data_files.h"
#include "store/file_database.h"

// The entry's head is to be compared: a size is recorded, BufferSize is a
// decimal number from 1 to HeadSize and Buffer1 and Buffer2 each hold
// exactly 2 x BufferSize hexadecimal digits (either letter case). A file
// shorter than 256 bytes was recorded with both buffers empty; a damaged
// head copy is never compared either, so it cannot raise an alert.
bool IsHeadComparable(const FileEntryValues& entry);

// bytes are Buffer1 followed by Buffer2 in hexadecimal (either letter
// case): as many bytes as the two texts have digit pairs, each equal.
bool HeadMatches(std::string_view bytes, const std::string& buffer1, const std::string& buffer2);

// The first count bytes of the file at path; nothing when it cannot be
// opened or read, or is shorter.
std::optional<std::string> ReadHeadBytes(DataFiles& fs, const std::string& path, size_t count);

// What HeadCheck.dat holds, in memory for one pass.
struct HeadCheckCache {
  // What the digest says about the version.
  enum class Content : uint8_t {
    None,     // no digest kept
    Current,  // the content at version has the digest
    ToCheck,  // the digest of an earlier version: read and compare
  };
  struct File {
    FileVersion version;
    bool headMatched = false;  // the head matched the database's at version
    Content content = Content::None;
    Sha256Digest digest{};
    // When its content was last read, whole or not (100-ns ticks since
    // 1601; 0: never): the reads of a pass go to the files read longest ago.
    uint64_t checked = 0;
    // Passes in a row this version could not be read, up to
    // kUnreadablePasses, where it stays once that was recorded.
    uint8_t unread = 0;
    bool confirmed = false;  // met at its version in this pass
  };
  // The files as loaded, in path order, their paths pointing into text: a
  // pass loads some hundred thousand, and one allocation each would cost
  // more than the rest of the load. A file forgotten since is marked gone.
  struct Loaded {
    std::string_view path;
    File file;
    bool gone = false;
  };
  std::unique_ptr<const std::string> text;  // HeadCheck.dat as loaded
  std::vector<Loaded> loaded;
  size_t next = 0;  // where the next path is looked for first: passes ask in database order
  std::unordered_map<std::string, File> added;  // remembered since, not among loaded
  bool changed = false;                         // HeadCheck.dat no longer matches the files
};

// The file remembered for path (by its exact text), or null.
const HeadCheckCache::File* RememberedHead(const HeadCheckCache& cache, const std::string& path);
size_t RememberedHeadCount(const HeadCheckCache& cache);

inline constexpr char kHeadCheckFileName[] = "HeadCheck.dat";

// A HeadCheck.dat larger than this is damaged: a line per recorded file
// leaves room for over a million files with long paths.
inline constexpr size_t kMostHeadCheckBytes = size_t{256} << 20;
// A damaged HeadCheck.dat is set aside under its name and this.
inline constexpr char kHeadCheckSetAsideSuffix[] = ".bad";

// The cache of path. A file that is missing or cannot be read gives an
// empty cache that is written anew at the next save: its heads are read
// once more. So does a file of another format version, damaged anywhere or
// larger than kMostHeadCheckBytes, which is first set aside (renamed to
// path + kHeadCheckSetAsideSuffix, replacing an earlier one). The format
// line is read first, and memory grows only with the lines that read.
HeadCheckCache LoadHeadCheckCache(DataFiles& fs, const std::string& path);

// True when the head of path, listed at version, was not remembered as
// matched at that version; a remembered file is kept at the next save.
bool MustReadHeadAgain(HeadCheckCache& cache, const std::string& path, const FileVersion& version);
// After a match. A path the format cannot hold (empty, or with a carriage
// return or line feed) is not remembered: it is read at every pass. A
// digest of an earlier version is to be checked again.
void RememberMatchedHead(HeadCheckCache& cache, const std::string& path, const FileVersion& version);
// After a difference, or when the head could not be compared. A digest
// stays, to be checked again: a head put back must not hide a body changed;
// so does the time of the last read.
void ForgetHead(HeadCheckCache& cache, const std::string& path);

// A remembered file listed at version, its head not compared: kept at the
// next save, its digest to be checked again when the version changed.
void NoteVersion(HeadCheckCache& cache, const std::string& path, const FileVersion& version);
// The digest of path holds for version: its content need not be read.
bool ContentTrusted(HeadCheckCache& cache, const std::string& path, const FileVersion& version);

// What the pass reads of a file listed at version: nothing, its content
// because no digest holds for the version, or its content again because the
// digest holds but was checked before recheckBefore (0: never again) or
// after now (the clock was put back since: its time says nothing).
enum class ContentNeed { None, Read, Recheck };
struct ContentWait {
  ContentNeed need = ContentNeed::None;
  uint64_t checked = 0;  // its last read, as File::checked
};
ContentWait ContentWaitOf(HeadCheckCache& cache, const std::string& path, const FileVersion& version,
                          uint64_t recheckBefore, uint64_t now);

// The file's content, listed at version, was read, or its read tried, at
// the time now; a file not remembered is remembered with that time alone.
void NoteContentRead(HeadCheckCache& cache, const std::string& path, const FileVersion& version, uint64_t now);
// The passes in a row after which a changed file that cannot be read is
// recorded, once per version.
inline constexpr uint8_t kUnreadablePasses = 3;
// A file whose digest is to be checked, or was due to be checked again,
// could not be read at this pass: its digest stays to be checked; true
// exactly when that makes kUnreadablePasses in a row at its version.
bool NoteUnreadable(HeadCheckCache& cache, const std::string& path);
// The file of a database entry, met this pass or not (missing, or its size
// not the recorded one): what is kept of it stays while the entry does.
void KeepRemembered(HeadCheckCache& cache, const std::string& path);

enum class ContentCompare { Recorded, Same, Differs };
// A digest read at version: recorded when none was kept, else compared
// with the kept one. A difference keeps the old digest, to be checked
// again, so the finding comes back until the file is accepted.
ContentCompare CompareContent(HeadCheckCache& cache, const std::string& path, const FileVersion& version,
                              const Sha256Digest& digest);
// The file as accepted now: its digest at version, its head to be read again.
void RecordContent(HeadCheckCache& cache, const std::string& path, const FileVersion& version,
                   const Sha256Digest& digest);
// Drops all that is remembered of path.
void ForgetFile(HeadCheckCache& cache, const std::string& path);

// Writes the cache to path through its temporary file and a one-step
// replace, only when it changed. With wholeDatabaseRead, files that this
// pass neither remembered nor found remembered are dropped (they left the
// database, changed size or are not compared); without it (the pass
// stopped early) every file is kept. True when path holds the cache afterwards; on failure path
// keeps its previous content.
bool SaveHeadCheckCache(DataFiles& fs, const std::string& path, HeadCheckCache& cache, bool wholeDatabaseRead);

enum class HeadCompare { Same, Differs, NotCompared };

// The pass's question for a recorded file listed at version:
// NotCompared when the entry is not comparable, the size is not the
// recorded size, or the file cannot be opened or read far enough (never a
// finding); otherwise Same or Differs, asking the cache first and
// updating it.
HeadCompare CompareRecordedHead(DataFiles& fs, HeadCheckCache& cache, const FileEntryValues& entry,
                                const FileVersion& version);
