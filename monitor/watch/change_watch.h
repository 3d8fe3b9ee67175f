// What a waiting monitor does with the changes Windows tells it of: which
// ones can change a finding, and when the pass they bring comes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <map>
#include <unordered_map>
#include <vector>

#include "pass/new_files.h"
#include "pass/watched_folders.h"
#include "store/watched_keys.h"

// What a changed name is, as far as the watcher could tell afterwards.
enum class ChangedEntry {
  File,
  Folder,  // told by the watch for folder names alone
  Gone,    // a file no longer there: removed or renamed away
};

// A change to an entry of a watched folder (relativeName as the folder
// watch gives it, possibly with sub-folders) counts when it could change a
// finding of the new-files or change checks: a file, there or gone, with a
// watched extension, or a folder (which may hold or have held such files).
// The monitor's own files never count when the changed folder is the
// program folder.
bool WatchedFolderChangeCounts(std::string_view relativeName, ChangedEntry entry, const WatchedExtensions& extensions,
                               bool inProgramFolder);

// One of the monitor's own files of the program folder: FileBase.dts, the
// three lists, the check file, each also under its temporary ("_") and
// set-aside ("~") names. Compared ignoring case.
bool IsMonitorOwnFileName(std::string_view fileName);

// The path a folder watch opens: without a trailing "\\", except that a
// drive root keeps it ("C:" alone names the drive's current folder).
std::string FolderToOpen(std::string_view folder);

// A name Windows may have told in its short (8.3) form: some part of it
// fits 8.3 and holds a "~".
bool MayBeShortName(std::string_view relativeName);

// The name a told change of a folder watch is decided on: as told, or when
// it may be short, as many trailing parts of longPath (the whole path as
// Windows resolved it to long names). Nothing when it may be short and was
// not resolved (gone already): the change then counts.
std::optional<std::string> NameToDecide(std::string_view told, const std::optional<std::string>& longPath);

// A registry key a watch opens: a root index and a path below it.
struct KeyToWatch {
  int32_t rootIndex = 0;
  std::string path;
  bool operator==(const KeyToWatch& other) const { return rootIndex == other.rootIndex && path == other.path; }
};

// The keys watched for a watched key: its path as the pass reads it (no
// leading or trailing "\\"), and for one under HKEY_CLASSES_ROOT also the
// user's own Software\Classes key of that path, which Windows merges over
// the machine's.
std::vector<KeyToWatch> KeysToWatch(const TRegList& watched);

// A key's or folder's path one level up: the text before its last "\\",
// "" when it has none.
std::string ParentPath(std::string_view path);

// The watches on the nearest existing parents of the watched keys and
// folders ("places"), one for each parent however many watched items it
// holds: watched folders are often siblings, and each pending folder read
// costs memory (some 16 KiB under Wine). A place is named by whether it is
// a key (and its root) and its path, compared ignoring case.
class SharedPlaces {
 public:
  static constexpr int32_t kFolder = -1;  // rootIndex of a folder's place

  // The watch already heard at that place, if any.
  std::optional<size_t> Find(int32_t rootIndex, std::string_view path) const;
  // The item now hears its place through watch (found, or just begun). It
  // leaves the place it heard before: that place's watch, to end, when it
  // has none left.
  [[nodiscard]] std::optional<size_t> Join(int32_t rootIndex, std::string_view path, size_t watch, size_t item);
  // The item leaves its place; the watch to end when none is left there.
  [[nodiscard]] std::optional<size_t> Leave(size_t item);
  // The items heard through watch, in the order they joined.
  std::vector<size_t> Users(size_t watch) const;
  // How many places are heard.
  size_t Count() const { return watchOfPlace_.size(); }

 private:
  struct Place {
    std::string name;
    std::vector<size_t> users;
  };
  std::map<std::string, size_t> watchOfPlace_;
  std::unordered_map<size_t, Place> places_;  // by watch
  std::unordered_map<size_t, size_t> watchOfItem_;
};

// The moments of one monitor process, in milliseconds since its start.
struct PassTimingInput {
  uint32_t scanEvery = 20000;  // the latest moment of the pass
  bool firstTime = false;      // the pass comes at 2 s whatever happens
  std::optional<uint64_t> firstChange;  // the first change that counts
  std::optional<uint64_t> lastChange;   // the latest one
};

inline constexpr uint64_t kFirstTimeDelayMs = 2000;    // also the earliest a change brings the pass
inline constexpr uint64_t kChangeQuietMs = 1000;       // a burst ends after this much quiet
inline constexpr uint64_t kChangeLongestWaitMs = 5000;  // after the first change at most

// When the pass starts: ScanEvery (or 2 s with FirstTime) at the latest; 1 s
// after the last change, at most 5 s after the first, and never before 2 s.
uint64_t PassDueMs(const PassTimingInput& in);

// The folder of recorded files outside the watched folders, watched without
// its sub-folders: only a change to a recorded name counts.
struct RecordedFolder {
  std::string folder;               // as the database spells it, without trailing "\\"
  std::vector<std::string> names;   // locale lower-cased, sorted, each once
  bool Holds(std::string_view name) const;
};

// Groups the recorded files' paths by folder, one entry per distinct folder
// (compared ignoring case), leaving out files inside a watched folder and
// paths without a folder.
class RecordedFolders {
 public:
  explicit RecordedFolders(const std::vector<std::string>& watchedFolders);
  void Add(std::string_view filePath);
  // The folders in the order first met, their names sorted.
  std::vector<RecordedFolder> Take();

 private:
  WalkedFolders watched_;
  std::unordered_map<std::string, size_t> index_;
  std::vector<RecordedFolder> folders_;
};
