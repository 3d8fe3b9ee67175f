// Existence and size of recorded files, answered from one listing per
// folder where that is cheaper than one look-up per file, and always with
// the answers of the per-file rule: DataFiles::FileExists for existence,
// GetSizeOfFile for the size. A listing answers only what it can answer
// exactly (ListableName); every other question goes to the per-file rule.
// The listings made in a pass are kept, so the new-file walk lists no
// folder a second time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/data_files.h"

// A path that a listing of its folder answers exactly: folder as written
// (ending in "\"), and the keys its folder and name are matched by.
struct ListableParts {
  std::string folder;     // "C:\dir\"
  std::string folderKey;  // folder lower-cased
  std::string nameKey;    // name lower-cased
};

// Only "X:\...\name" with printable ASCII (the system's case table agrees
// with ours there), shorter than MAX_PATH, without "/", wildcards ("?",
// "*", "<", ">", "\""), "|", stream colons, empty, "." or ".." parts, parts
// ending in a dot or a blank (the system drops those), device names as the
// name, names the scanner's view moves apart from their folder, and "~" in
// the name (a short name may match another entry). Nothing otherwise.
std::optional<ListableParts> ListableName(std::string_view path);

// Lower-cases ASCII letters only: the keys of folders and names.
std::string AsciiLower(std::string_view text);

// A folder's listing as kept for the pass.
struct KeptListing {
  ListStatus status = ListStatus::Failed;
  std::vector<FolderEntry> entries;  // in listing order; empty unless Listed
  // Per entry: a recorded path was answered from it. The walk need not look
  // such an entry up again: it is recorded, whatever else it meets.
  std::vector<bool> recorded;
};

struct LookupCounts {
  size_t listings = 0;         // ListFolder calls
  size_t listingAnswers = 0;   // questions answered from a listing
  size_t perFileAnswers = 0;   // questions answered by the per-file rule
};

// One pass's look-ups. A folder is listed when it is decided that several
// recorded names will be asked in it (told by Expect, or met: the second
// name asked there), or when the new-file walk lists it anyway (under a
// folder given to WillWalk). Each folder is listed at most once.
class FileLookups {
 public:
  explicit FileLookups(DataFiles& files) : files_(files) {}
  FileLookups(const FileLookups&) = delete;
  FileLookups& operator=(const FileLookups&) = delete;

  // The walk will list folder and every folder below it in this pass.
  void WillWalk(const std::string& folder);
  // path will be asked in this pass (optional; saves one per-file look-up
  // in each folder with several recorded names).
  void Expect(const std::string& path);

  // The per-file rule's answers, from a listing where there is one.
  bool FileExists(const std::string& path);
  int64_t SizeOfFile(const std::string& path);
  // Both answers at once, with the last-write time, change time and file
  // id the same look-up gave (0 when the file was not found or the look-up
  // could not tell).
  struct Facts {
    bool exists = false;
    int64_t size = -1;
    uint64_t lastWrite = 0;
    uint64_t changeTime = 0;
    uint64_t fileId = 0;
    bool listedEntry = false;  // answered by an entry of a kept listing
  };
  Facts Look(const std::string& path);

  // The folder's listing for the pass: the kept one, or listed now and
  // kept. Entries as ListFolder gives them.
  const KeptListing& Listing(const std::string& folder);

  // The listing of the folder at an exact path (DataFiles::ListFolderExact),
  // kept as Listing's; no recorded path is answered from it.
  const KeptListing& ListingExact(const std::u16string& folder);

  // The "\\?\" form of path (DataFiles::Verbatim), for entries only that
  // form reaches (FolderEntry::verbatim).
  std::optional<std::string> Verbatim(const std::string& path) { return files_.Verbatim(path); }

  // Drops every listing kept: later questions see the disk as it is then.
  void Forget() {
    forgotten_ = true;
    folders_.clear();
    exactFolders_.clear();
    last_ = {};
    lastExpected_ = {};
    lastPerFile_ = {};
  }

  // Forget was called: no listing of the pass so far is kept.
  bool Forgotten() const { return forgotten_; }

  const LookupCounts& Counts() const { return counts_; }

 private:
  struct Folder {
    std::string key;                   // folder key, once a path was asked in it
    bool listed = false;               // ListFolder was asked; listing holds its answer
    int expected = 0;                  // Expect calls
    std::string firstName;             // first name asked before listing
    KeptListing listing;
    std::unordered_map<std::string, size_t> byName;  // name key -> entry; kAmbiguous
  };
  static constexpr size_t kAmbiguous = static_cast<size_t>(-1);

  // The listed entry answering path, or null: then the per-file rule answers.
  // missing is set when the folder is known not to exist, listable when
  // ListableName takes the path.
  const FolderEntry* Listed(const std::string& path, bool& missing, bool& listable);
  const FolderEntry* Answer(Folder& folder, const std::string& nameKey, bool& missing);

  struct LastFolder;
  // The record of path's folder, or null when ListableName refuses path;
  // last: the folder met last by these questions, updated. nameKey, when
  // given, gets the name's key.
  Folder* FolderOf(const std::string& path, LastFolder& last, std::string* nameKey);
  void List(Folder& folder, const std::string& path);
  bool Walked(const std::string& folderKey) const;
  static std::string FolderKeyOf(const std::string& folder);

  DataFiles& files_;
  std::unordered_map<std::string, Folder> folders_;
  std::unordered_map<std::u16string, KeptListing> exactFolders_;  // by the path as given
  std::vector<std::string> walkedKeys_;
  // The folder of the last listable path, as written, and its record.
  struct LastFolder {
    std::string path;
    Folder* folder = nullptr;
  } last_, lastExpected_;
  // The last per-file answer, for the next question on the same path.
  struct LastPerFile {
    std::string path;
    bool known = false;
    Facts facts;
  } lastPerFile_;
  LookupCounts counts_;
  bool forgotten_ = false;
};
