// The few things the data layer needs from the operating system: reading
// and writing files, replacing a file in one step (also only while no other
// program has changed it since it was read), attributes, directory
// sizes and the processes stopped and started around deletions. Win32
// implements it for the program; a POSIX one serves native builds and an
// in-memory one (memory_data_files.h) the unit tests and fuzzers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/sha256.h"

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Bytes read into buffer: 0 at the end of the file, -1 on an error.
  virtual long long Read(char* buffer, size_t size) = 0;
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual bool Write(std::string_view bytes) = 0;
  // Overwrites bytes already written, at offset from the start.
  virtual bool WriteAt(uint64_t offset, std::string_view bytes) = 0;
  // Everything written so far reaches the disk.
  virtual bool Flush() = 0;
  virtual bool Close() = 0;
};

// What tells one version of a file from another: its size, last-write
// time and identity (volume and file index; a file put in its place is
// another file even with the same bytes).
struct FileStamp {
  uint64_t size = 0;
  uint64_t lastWrite = 0;
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileStamp& other) const {
    return size == other.size && lastWrite == other.lastWrite && volume == other.volume && index == other.index;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

enum class GuardedReplace {
  Replaced,
  Changed,  // target is no longer the version stamped, or a writer has it open
  Failed,
};

// One entry of a folder listing. attributes are the system's file
// attribute bits (kFolderAttribute and the others of the Win32 API).
struct FolderEntry {
  // The name as paths spell it: on Windows the entry's own name when the
  // ANSI code page spells it exactly and a path reaches it as written (it
  // does not end in "." or " "), else its short (8.3) name, else (see
  // verbatim) its own name; entries with none of these are not listed.
  std::string name;
  // The entry's own name in the code page ("?" for what it cannot spell),
  // when name is the short one; empty otherwise.
  std::string longName;
  uint32_t attributes = 0;
  int64_t size = 0;  // 64-bit; a folder gives what the system lists (0)
  uint64_t lastWrite = 0;  // as in FileStamp
  uint64_t changeTime = 0;  // as lastWrite; any write or time change moves it
  uint64_t fileId = 0;      // the file's id on its volume; 0 when unknown
  // name is the entry's own name, which a path reaches only in its "\\?\"
  // form (VerbatimPath): it ends in "." or " ", which the system drops from
  // other paths, and the entry has no short name to go by.
  bool verbatim = false;
  // The entry's whole path as the system spells it (UTF-16, "\\?\" form)
  // when the code page cannot spell its own name and it has no short name:
  // name then holds the own name as alerts show it (ShownName), which no
  // path reaches, and only the exact calls (DeleteExactFile) act on it.
  std::u16string exactPath{};
  const std::string& OwnName() const { return longName.empty() ? name : longName; }
};
constexpr uint32_t kFolderAttribute = 0x10;
constexpr uint32_t kReparsePointAttribute = 0x400;

// One version of a file as a listing or a look-up tells it: a remembered
// head or content holds only while all four are the same. The change time
// moves at every write and time change, and cannot be set back; the id
// tells a file put in the place of another.
struct FileVersion {
  int64_t size = 0;
  uint64_t lastWrite = 0;
  uint64_t changeTime = 0;
  uint64_t fileId = 0;
  bool operator==(const FileVersion& other) const {
    return size == other.size && lastWrite == other.lastWrite && changeTime == other.changeTime &&
           fileId == other.fileId;
  }
  bool operator!=(const FileVersion& other) const { return !(*this == other); }
};

inline FileVersion VersionOf(const FolderEntry& entry) {
  return {entry.size, entry.lastWrite, entry.changeTime, entry.fileId};
}

// A file's whole content read for its digest. Whether the file is still
// the version its caller listed is the caller's question: asking the file
// again costs about as much as reading a small one.
struct ContentRead {
  enum class Status {
    Read,     // digest holds for the bytesRead bytes up to the file's end
    Failed,   // not opened, or not read to its end
    Stopped,  // stop said so between two blocks
  };
  Status status = Status::Failed;
  Sha256Digest digest{};
  uint64_t bytesRead = 0;
};

// A SHA-256 taken block by block.
class ContentDigest {
 public:
  virtual ~ContentDigest() = default;
  virtual void Update(const char* bytes, size_t size) = 0;
  // Once; nothing when the system failed to take it.
  virtual std::optional<Sha256Digest> Finish() = 0;
};

// Blocks the content is read in: large, for sequential reading.
inline constexpr size_t kContentBlockSize = size_t{1} << 20;

// What the quarantine keeps of a file besides its bytes, and puts back.
struct ExactFileFacts {
  bool folder = false;
  uint64_t size = 0;
  uint32_t attributes = 0;
  uint64_t creationTime = 0;  // FILETIME, 100 ns since 1601 (UTC)
  uint64_t lastAccessTime = 0;
  uint64_t lastWriteTime = 0;
};

// Listed: entries hold the folder's entries ("." and ".." where the system
// lists them). Missing: the folder is not there (nothing below it can
// exist). Failed: anything else; nothing can be concluded.
enum class ListStatus { Listed, Missing, Failed };

class DataFiles {
 public:
  virtual ~DataFiles() = default;
  // A file (not a folder) exists at path.
  virtual bool FileExists(const std::string& path) = 0;
  // Read-only, sharing read, write and delete with other programs. Null on
  // failure.
  virtual std::unique_ptr<InputFile> OpenRead(const std::string& path) = 0;
  // Created anew, or emptied when it exists. Null on failure.
  virtual std::unique_ptr<OutputFile> Create(const std::string& path) = 0;
  // target takes source's content in one step (the old target stays whole
  // until then) and source goes; the change is on disk when this returns.
  virtual bool Replace(const std::string& source, const std::string& target) = 0;
  // source takes the name target, only while no file has that name; the
  // change is on disk when this returns.
  virtual bool Rename(const std::string& source, const std::string& target) = 0;
  // The stamp of the file at path; nothing when it cannot be had.
  virtual std::optional<FileStamp> Stamp(const std::string& path) = 0;
  // As Replace, but only while target is still the version stamped: other
  // programs cannot write it from the check to the replace. On Changed and
  // Failed target is as it was and source stays.
  virtual GuardedReplace ReplaceIfUnchanged(const std::string& source, const std::string& target,
                                            const FileStamp& stamp) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;
  // Read-only, hidden, system and archive become off.
  virtual bool SetNormalAttributes(const std::string& path) = 0;
  // The first directory entry matching path (folders included; the name
  // as the system lists it); nothing when there is none. One look-up gives
  // a file's existence and size together.
  virtual std::optional<FolderEntry> DirectoryEntry(const std::string& path) = 0;
  // Its size, 64-bit.
  std::optional<int64_t> DirectoryEntrySize(const std::string& path);
  // Every entry of folder (a trailing "\" does not matter) in listing
  // order, replacing entries. A layer that cannot list says Failed, which
  // sends its callers back to per-file look-ups.
  virtual ListStatus ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);
  // The "\\?\" form of path as the system resolves the path (the rule of
  // VerbatimPath below where there is no system to ask); nothing when it
  // has none. Paths are not moved to where they lie on disk.
  virtual std::optional<std::string> Verbatim(const std::string& path);
  // Ends the programs running the file at path (a FolderEntry::exactPath),
  // makes its attributes normal and deletes it; true when it is gone. A
  // layer without such paths says false.
  virtual bool DeleteExactFile(const std::u16string& path);
  // The exact calls: paths as the system takes them (UTF-16, the "\\?\"
  // form past the plain-path limit), for what must reach a file whatever
  // its name or length (the quarantine). A layer without them fails each.
  // The exact path the file calls use for path (the scanner's view
  // applied); nothing when path names no file the calls can reach.
  virtual std::optional<std::u16string> ExactPathOf(const std::string& path);
  // Read-only, sharing read and delete (not write: one version is read).
  virtual std::unique_ptr<InputFile> OpenReadExact(const std::u16string& path);
  // Created only where nothing has that name; Flush writes it through.
  virtual std::unique_ptr<OutputFile> CreateNewExact(const std::u16string& path);
  // The facts of what stands at path (a file or a folder); nothing when
  // nothing does.
  virtual std::optional<ExactFileFacts> FactsExact(const std::u16string& path);
  // Sets the attributes and the three times.
  virtual bool SetFactsExact(const std::u16string& path, const ExactFileFacts& facts);
  // source takes the name target, only while nothing has that name; on
  // disk when this returns.
  virtual bool RenameExact(const std::u16string& source, const std::u16string& target);
  // Deletes the file at path (read-only cleared first); true when it is gone.
  virtual bool RemoveExact(const std::u16string& path);
  // The folder and its parents; true when it exists afterwards.
  virtual bool MakeFoldersExact(const std::u16string& path);
  // The names of the files (not folders) in folder; Missing when it is not
  // there.
  virtual ListStatus ListFilesExact(const std::u16string& folder, std::vector<std::u16string>& names);
  // KillProcessByName: every process whose exe is named name (the locker).
  virtual void StopProcesses(const std::string& name) = 0;
  // Ends every process, the caller aside, whose executable image is the
  // file at path (not others of the same name) and waits until they end.
  virtual void StopProcessesRunning(const std::string& path) = 0;
  // Opens program through the shell (verb "open", shown normally).
  virtual bool StartProgram(const std::string& path) = 0;
  // The SHA-256 digest of the whole file, read sequentially in blocks of
  // kContentBlockSize; stop is asked before each block and may handle the
  // program's messages. Never holds the whole file.
  virtual ContentRead ReadContentDigest(const std::string& path, const std::function<bool()>& stop);
  // A digest to take: Sha256, or the system's own SHA-256 where the layer
  // has one and it is the faster (Windows' CNG where the processor has no
  // SHA instructions).
  virtual std::unique_ptr<ContentDigest> NewDigest();
  // While on, the calling thread reads at background priority (the user's
  // own work goes first). False when the system refused.
  virtual bool SetBackgroundReading(bool on);
};

// The operating system's implementation, one for the program's life; on
// Windows it sees the files as the scanner does (scanner_view_win.h).
DataFiles& SystemDataFiles();

// Whole content of a small file (list files, RegBase.rgk); nothing when it
// cannot be opened or read.
std::optional<std::string> ReadWholeFile(DataFiles& fs, const std::string& path);

// A path the file calls may be given: no "?" or "*" (after a leading
// "\\?\"). Those are wildcards to the directory search, which would then
// answer for another file, and a "?" is also what the ANSI listing puts in
// place of characters the code page cannot spell.
bool IsPlainPath(std::string_view path);

// A path ending in name reaches the entry of that name as written: the
// system drops a trailing "." or " " from each part of a path unless the
// path is in its "\\?\" form. "." and ".." are taken as they are.
bool PathReachesName(std::string_view name);

// The "\\?\" form of path, which the system takes as it stands: "X:\..." and
// "\\server\share\..." paths with their parts resolved as the system resolves
// other paths ("/" as "\", empty and "." parts dropped, ".." parts going
// up, trailing dots and blanks dropped), a trailing "\" kept; a path already
// in that form as it is. Nothing for other paths (relative ones, devices).
std::optional<std::string> VerbatimPath(std::string_view path);

// Where a guarded replace of path sets the replaced file aside while the
// new one takes its name: path + "~". Nothing else names a file so.
std::string SetAsidePathFor(const std::string& path);

// A replace cut short (the program ended between setting the old file aside
// and moving the new one in) leaves no file at path and the whole old one
// beside it: this puts it back under its name. A set-aside file beside a
// file at path is left as it is. True when it was put back.
bool PutBackSetAside(DataFiles& fs, const std::string& path);

// Name of the temporary file beside path that rewrites of path go through.
std::string TemporaryPathFor(const std::string& path);

// Writes bytes to the temporary file, flushes it and replaces path with it
// in one step. On any failure path keeps its previous content and the
// temporary file is removed.
bool WriteFileReplacing(DataFiles& fs, const std::string& path, std::string_view bytes);
