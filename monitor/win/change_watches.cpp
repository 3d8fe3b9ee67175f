#include "win/change_watches.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>

#include "ansi_text.h"
#include "message_pump.h"
#include "store/file_database.h"
#include "store/quarantine_item.h"
#include "handles.h"
#include "win/monitor_app.h"
#include "win/monitor_ids.h"
#include "pass/new_files.h"
#include "win/registry_keys.h"
#include "files/win/file_call_path.h"
#include "files/win/root_key.h"
#include "scanner_link.h"
#include "files/win/scanner_view_win.h"
#include "text_case.h"
#include "store/text_lines.h"
#include "pass/watched_folders.h"
#include "store/file_ignore_list.h"

namespace {

// File names apart from folder names: a file gone counts by its
// extension, a folder gone always.
constexpr DWORD kFilesFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
constexpr DWORD kFolderNamesFilter = FILE_NOTIFY_CHANGE_DIR_NAME;
constexpr DWORD kKeyFilter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
// Each watched folder holds up to two handles and their buffers, and shares
// the watch on its parent; beyond this many folders the rest are left to
// ScanEvery.
constexpr size_t kMostFolderWatches = 4096;
// The folders' own buffers cost memory only once a change is written in
// them (ChangeBufferSlab): a page holds the notices of many changes. A
// place watch's buffer is on the heap, small: there are few, and an
// overflow counts as a change anyway.
constexpr DWORD kFilesBufferBytes = 4096;
constexpr DWORD kNamesBufferBytes = 512;
constexpr DWORD kPlaceBufferBytes = 512;
// How long a monitor that ends waits for the next one to watch: past it,
// it hands its changes on anyway, to an event the next one may already
// have made (its pass then comes soon after it watches).
constexpr DWORD kSuccessorWatchWaitMs = 30000;

// Set by a monitor once its watches are set up, or once it knows it will
// not watch.
std::string WatchesSetEventName(DWORD processId) {
  return "Local\\QuellantWatchesSet." + std::to_string(processId);
}

// Created by a monitor before it says its watches are set up; the monitor
// before it sets one to hand on a change that counts: the files' one when
// some of it is for the file checks.
std::string HandOverEventName(DWORD processId, bool forFileChecks) {
  return (forFileChecks ? "Local\\QuellantFileChangesHandedOn." : "Local\\QuellantChangesHandedOn.") +
         std::to_string(processId);
}

std::string WithoutTrailingSlash(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// The long form of a path told by a folder watch; nothing when Windows
// cannot find it (gone already) or it has no exact ANSI spelling.
std::optional<std::string> LongPathOf(const std::wstring& path) {
  std::wstring longPath(path.size() + MAX_PATH, L'\0');
  for (int tries = 0; tries < 2; ++tries) {
    const DWORD length = GetLongPathNameW(path.c_str(), longPath.data(), static_cast<DWORD>(longPath.size()));
    if (length == 0) return std::nullopt;
    if (length < longPath.size()) {
      longPath.resize(length);
      AnsiText ansi = AnsiFromWide(longPath);
      if (!ansi.exact) return std::nullopt;
      return std::move(ansi.text);
    }
    longPath.resize(length);  // the length it needs, with its NUL
  }
  return std::nullopt;
}

struct FoldersToWatch {
  std::vector<std::string> watched;  // as a pass walks them
  std::string extensions;            // the watched extensions' list
  std::vector<RecordedFolder> recorded;
};

// The watched folders and extensions of the database's head and the folders
// of the recorded files outside them; none when the head cannot be read
// (everything is then left to ScanEvery).
std::optional<FoldersToWatch> ReadFoldersToWatch() {
  DatabaseLineReader reader(PassFiles(), Monitor().fileDatabasePath);  // a large one takes a while
  if (!reader.Valid()) return std::nullopt;
  std::string line;
  while (reader.ReadLine(line)) {
    if (!LocaleEqualNoCase(line, "[FilesData]")) continue;
    FileSectionHead head;
    if (ReadFileSectionHead(reader, head) != ReadStatus::Ok) return std::nullopt;
    FoldersToWatch out;
    out.watched = FoldersToWalk(head.watchedFolders);
    out.extensions = std::move(head.watchedExtensions);
    RecordedFolders grouping(out.watched);
    FileEntryValues entry;
    for (int32_t i = 0; i < head.numberOfFiles && ReadFileEntry(reader, entry) == ReadStatus::Ok; ++i)
      grouping.Add(entry.fileName);
    out.recorded = grouping.Take();
    return out;
  }
  return std::nullopt;
}

}  // namespace

// What a watch is for.
enum class WatchRole {
  HandOver,     // this process's hand-over event: the monitor before it set it
  HandOverFiles,  // the same, for changes some of which are for the file checks
  Key,          // a watched key
  Files,        // a watched folder's file names, sizes and times, or a recorded file's folder
  FolderNames,  // a watched folder's folder names
  Place,        // the nearest existing parent of a watched key or folder: hears it come, go or be renamed away
};

struct ChangeWatches::Watch {
  HWND window = nullptr;
  size_t number = 0;
  bool active = false;
  WatchRole role = WatchRole::Key;
  bool IsHandOver() const { return role == WatchRole::HandOver || role == WatchRole::HandOverFiles; }
  // A folder's own or place watch, or what was handed on as such.
  bool ForFileChecks() const { return role == WatchRole::HandOverFiles || (!IsHandOver() && !key); }
  size_t target = 0;  // the Target it belongs to, unless HandOver
  // A key:
  UniqueRegKey key;
  std::wstring keyName;  // a target's own key: its full name when opened ("": not known)
  bool subKeys = false;
  UniqueHandle event;
  HANDLE wait = nullptr;  // the registered wait on event
  std::atomic<bool> told{false};
  // A folder:
  UniqueFileHandle folder;
  std::string folderPath;  // what the told names are joined to, without trailing "\"
  std::string guardNextName;  // a place watch's: its name below the place watch that guards it
  bool subFolders = false;
  std::shared_ptr<const WatchedExtensions> extensions;  // a watched folder's, or
  std::optional<RecordedFolder> recorded;               // a recorded file's folder
  std::shared_ptr<const FileIgnoreIndex> ignore;        // null when the list is not used
  OVERLAPPED overlapped{};
  // DWORD-aligned, as the changes must be: a slot of the slab, or for a
  // place watch heapBuffer.
  DWORD* buffer = nullptr;
  DWORD bufferBytes = 0;
  std::unique_ptr<DWORD[]> heapBuffer;

  // A thread-pool thread: only notes and posts.
  static void CALLBACK KeyTold(void* context, BOOLEAN) {
    auto* watch = static_cast<Watch*>(context);
    watch->told = true;
    PostMessageA(watch->window, kChangeToldMessage, watch->number, 0);
  }

  bool Arm() {
    if (IsHandOver()) return true;  // the registered wait waits on
    if (key) {
      if (role == WatchRole::Place)
        return RegNotifyChangeKeyValue(key.Get(), FALSE, REG_NOTIFY_CHANGE_NAME, event.Get(), TRUE) == ERROR_SUCCESS;
      return RegNotifyChangeKeyValue(key.Get(), subKeys, kKeyFilter, event.Get(), TRUE) == ERROR_SUCCESS;
    }
    overlapped = OVERLAPPED{};  // no event: the completion goes to the port
    const DWORD filter = role == WatchRole::Files ? kFilesFilter : kFolderNamesFilter;
    return ReadDirectoryChangesW(folder.Get(), buffer, bufferBytes,
                                 subFolders, filter, nullptr, &overlapped, nullptr) != 0;
  }

  // Starts hearing the opened key or folder: a key through a registered
  // wait, a folder through the port. False when it cannot be heard.
  bool Begin(HANDLE port) {
    if (key || IsHandOver()) {
      if (!event) event.Reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
      if (!event || !Arm()) return false;
      if (!RegisterWaitForSingleObject(&wait, event.Get(), &Watch::KeyTold, this, INFINITE, WT_EXECUTEDEFAULT)) {
        wait = nullptr;
        return false;
      }
    } else {
      // The completion key is the watch's number + 1; 0 ends the poster.
      if (!folder || !port || CreateIoCompletionPort(folder.Get(), port, number + 1, 0) != port) return false;
      if (!buffer) {
        if (bufferBytes == 0) bufferBytes = kPlaceBufferBytes;
        heapBuffer.reset(new DWORD[bufferBytes / sizeof(DWORD)]);
        buffer = heapBuffer.get();
      }
      if (!Arm()) return false;
    }
    active = true;
    return true;
  }

  // Whether a change was told and not yet taken.
  bool Told() const { return key || IsHandOver() ? told.load() : HasOverlappedIoCompleted(&overlapped); }

  // Takes the told change of a HandOver, Key, Files or FolderNames watch;
  // true when it counts.
  bool TakeChange() {
    if (key || IsHandOver()) return told.exchange(false);
    return FolderChangeCounts();
  }

  void End() {
    active = false;
    if (wait) UnregisterWaitEx(wait, INVALID_HANDLE_VALUE);  // its callback has run when this returns
    wait = nullptr;
    told = false;
    if (folder && !HasOverlappedIoCompleted(&overlapped)) {
      CancelIoEx(folder.Get(), &overlapped);
      DWORD bytes = 0;
      GetOverlappedResult(folder.Get(), &overlapped, &bytes, TRUE);
    }
    folder.Reset();
    key.Reset();
  }

  // Opens a folder to watch; false when it cannot be opened.
  bool OpenFolder(const std::string& path) {
    folderPath = WithoutTrailingSlash(path);
    folder.Reset(CreateFileW(FileCallPath(ScannerFilePath(FolderToOpen(path))).c_str(), FILE_LIST_DIRECTORY,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    return static_cast<bool>(folder);
  }

  // Visits the told entries until visit returns true; false when there
  // were none to visit (the buffer overflowed or the watch failed:
  // anything may have changed).
  template <typename Visit>
  bool ForEachTold(Visit visit) {
    DWORD bytes = 0;
    if (!GetOverlappedResult(folder.Get(), &overlapped, &bytes, FALSE) || bytes == 0) return false;
    const auto* base = reinterpret_cast<const BYTE*>(buffer);
    for (DWORD offset = 0;;) {
      const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + offset);
      if (visit(*info, std::wstring_view(info->FileName, info->FileNameLength / sizeof(WCHAR)))) return true;
      if (info->NextEntryOffset == 0) return true;
      offset += info->NextEntryOffset;
    }
  }

  // Whether the folder's told changes hold one that counts.
  bool FolderChangeCounts() {
    bool counts = false;
    const std::string programFolder = WithoutTrailingSlash(Monitor().programFolder);
    const bool visited = ForEachTold([&](const FILE_NOTIFY_INFORMATION& info, std::wstring_view wide) {
      const AnsiText told = AnsiFromWide(wide);
      if (!told.exact) return counts = true;  // a name the checks cannot spell either: look
      std::optional<std::string> longPath;
      if (MayBeShortName(told.text))
        longPath = LongPathOf(WideFromAnsi(ScannerFilePath(folderPath)) + L"\\" + std::wstring(wide));
      const std::optional<std::string> name = NameToDecide(told.text, longPath);
      if (!name) return counts = true;  // told by a short name whose long one is gone: look
      const std::string full = folderPath + "\\" + *name;
      const size_t slash = full.find_last_of('\\');
      const bool inProgramFolder = LocaleEqualNoCase(std::string_view(full).substr(0, slash), programFolder);
      const std::string leaf = full.substr(slash + 1);
      // The quarantine's own files, wherever its folder lies: keeping a file
      // must not bring a pass. Its folder's coming, and its items; anything
      // else planted there counts as anywhere.
      if (IsInQuarantine(full) && (IsQuarantineItemName(leaf) || !IsInQuarantine(folderPath))) return false;
      if (role == WatchRole::FolderNames) {
        counts = WatchedFolderChangeCounts(*name, ChangedEntry::Folder, *extensions, inProgramFolder);
      } else if (ignore && ignore->IgnoresFile(full)) {
        counts = false;
      } else if (recorded) {
        counts = recorded->Holds(leaf) && !(inProgramFolder && IsMonitorOwnFileName(leaf));
      } else {
        const bool gone = info.Action == FILE_ACTION_REMOVED || info.Action == FILE_ACTION_RENAMED_OLD_NAME;
        counts = WatchedFolderChangeCounts(inProgramFolder ? leaf : *name, gone ? ChangedEntry::Gone : ChangedEntry::File,
                                           *extensions, inProgramFolder);
      }
      return counts;
    });
    return !visited || counts;
  }

  // The names a folder's place watch was told of, lower-cased and sorted;
  // nothing when it may have been told of any (the buffer overflowed, or a
  // name told that the code page cannot spell or that may be short).
  std::optional<std::vector<std::string>> PlaceToldNames() {
    std::vector<std::string> names;
    bool any = false;
    const bool visited = ForEachTold([&](const FILE_NOTIFY_INFORMATION&, std::wstring_view wide) {
      const AnsiText told = AnsiFromWide(wide);
      any = !told.exact || MayBeShortName(told.text);
      if (!any) names.push_back(LocaleLower(told.text));
      return any;
    });
    if (!visited || any) return std::nullopt;
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A watched key or folder: its own watches while it is there, and a watch
// on its nearest existing parent (shared with the others placed there)
// that hears it come, go or be renamed away.
struct ChangeWatches::Target {
  std::optional<KeyToWatch> key;  // a watched key, or
  std::string folder;             // a folder, as the database spells it, without trailing "\"
  std::vector<size_t> own;        // its own watches
  bool present = false;           // its own watches are open
  std::string nextName;           // below the place watch's path, on the way to it

  const std::string& Path() const { return key ? key->path : folder; }
  int32_t PlaceRoot() const { return key ? key->rootIndex : SharedPlaces::kFolder; }
};

namespace {

KeyStatus OpenKeyToWatch(const KeyToWatch& key, const std::string& path, UniqueRegKey& opened) {
  return OpenRootKey(RootKeyHandle(key.rootIndex), WideFromAnsi(path), KEY_NOTIFY | KEY_QUERY_VALUE, opened);
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(FileCallPath(ScannerFilePath(FolderToOpen(path))).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The part of path right below parent ("" is a key's root).
std::string NextNameBelow(const std::string& parent, const std::string& path) {
  const size_t start = parent.empty() ? 0 : parent.size() + 1;
  const size_t end = path.find('\\', start);
  return path.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

ChangeWatches::ChangeWatches() = default;
ChangeWatches::~ChangeWatches() { Stop(); }

// Numbers the watch by its place; it is begun by the caller.
size_t ChangeWatches::Add(std::unique_ptr<Watch> watch) {
  watch->window = window_;
  watch->number = watches_.size();
  watches_.push_back(std::move(watch));
  return watches_.size() - 1;
}

bool ChangeWatches::EnsurePort() {
  if (port_) return true;
  port_.Reset(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  if (!port_) return false;
  poster_ = std::thread(&ChangeWatches::PostFolderCompletions, this);
  return true;
}

ChangeBufferSlab::~ChangeBufferSlab() { Release(); }

bool ChangeBufferSlab::Reserve(size_t bytes) {
  Release();
  // Committed, yet no page is resident until written.
  base_ = static_cast<BYTE*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  size_ = base_ ? bytes : 0;
  return base_ != nullptr;
}

DWORD* ChangeBufferSlab::Take(DWORD bytes) {
  if (!base_ || bytes % sizeof(DWORD) != 0 || size_ - used_ < bytes) return nullptr;
  DWORD* slot = reinterpret_cast<DWORD*>(base_ + used_);
  used_ += bytes;
  return slot;
}

void ChangeBufferSlab::Release() {
  if (base_) VirtualFree(base_, 0, MEM_RELEASE);
  base_ = nullptr;
  size_ = used_ = 0;
}

// Opens and begins the target's own watches; false, with none open, when
// it is not there or cannot be watched.
bool ChangeWatches::BeginOwn(Target& target) {
  for (size_t number : target.own) {
    Watch& watch = *watches_[number];
    if (!target.key && !watch.buffer) {
      // A slot kept for the watch's life; without one (the slab is full or
      // was refused) it gets a heap buffer as a place watch does.
      watch.bufferBytes = watch.role == WatchRole::Files ? kFilesBufferBytes : kNamesBufferBytes;
      watch.buffer = buffers_.Take(watch.bufferBytes);
    }
    const bool opened = target.key ? OpenKeyToWatch(*target.key, target.key->path, watch.key) == KeyStatus::Opened
                                   : watch.OpenFolder(target.folder);
    if (opened && target.key) watch.keyName = KeyFullName(watch.key.Get());
    if (opened && watch.Begin(port_.Get())) continue;
    for (size_t each : target.own) watches_[each]->End();
    return false;
  }
  return true;
}

// A key deleted or renamed away under its own watch: its handle says so.
bool ChangeWatches::OwnKeyGone(const Target& target) const {
  if (!target.present || !target.key) return false;
  const Watch& own = *watches_[target.own.front()];
  if (RegQueryInfoKeyW(own.key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr) == ERROR_KEY_DELETED)
    return true;
  // Renamed away: the handle follows the key, its path is left unwatched.
  return !own.keyName.empty() && KeyFullName(own.key.Get()) != own.keyName;
}

// Looks again at where the target is: its own watches are reopened when
// told to (a folder renamed away, or made again) or when its key was
// deleted, and begun when it has come; the place watch moves to its
// nearest existing parent. True when the target came, went or was made
// again: a change that counts.
bool ChangeWatches::Place(size_t index, bool reopen) {
  Target& target = targets_[index];
  bool changed = false;
  if (!reopen) reopen = OwnKeyGone(target);
  if (target.present && reopen) {
    for (size_t number : target.own) watches_[number]->End();
    target.present = false;
    changed = true;
  }
  // A parent made while this looked is found in the next round.
  for (size_t round = 0; round <= target.Path().size(); ++round) {
    if (!target.present && BeginOwn(target)) {
      target.present = true;
      changed = true;
    }
    LeavePlace(index);
    std::string path = ParentPath(target.Path());
    for (;;) {
      const PlaceJoin joined = JoinPlace(index, path);
      if (joined == PlaceJoin::Joined) break;
      if (joined == PlaceJoin::NotHeard) return changed;
      if (path.empty()) return changed;  // nothing above to watch: its coming is left to ScanEvery
      path = ParentPath(path);
    }
    target.nextName = NextNameBelow(path, target.Path());
    // Heard from now on; what came before is looked for here.
    if (target.present) return changed;
    const std::string next = path.empty() ? target.nextName : path + "\\" + target.nextName;
    UniqueRegKey nextKey;
    if (!(target.key ? OpenKeyToWatch(*target.key, next, nextKey) == KeyStatus::Opened : FolderExists(next)))
      return changed;
  }
  return changed;
}

// The target hears path through the place watch there: one already heard,
// or one opened and begun.
ChangeWatches::PlaceJoin ChangeWatches::JoinPlace(size_t index, const std::string& path) {
  const Target& target = targets_[index];
  if (const std::optional<size_t> heard = places_.Find(target.PlaceRoot(), path)) {
    EndPlaceWatch(places_.Join(target.PlaceRoot(), path, *heard, index));
    return PlaceJoin::Joined;
  }
  auto place = std::make_unique<Watch>();
  place->role = WatchRole::Place;
  const bool opened = target.key ? !target.key->path.empty() &&
                                       OpenKeyToWatch(*target.key, path, place->key) == KeyStatus::Opened
                                 : !path.empty() && place->OpenFolder(path);
  if (!opened) return PlaceJoin::NotOpened;
  const size_t number = Add(std::move(place));
  if (!watches_[number]->Begin(port_.Get())) {
    watches_[number]->End();
    return PlaceJoin::NotHeard;
  }
  EndPlaceWatch(places_.Join(target.PlaceRoot(), path, number, index));
  if (!target.key) GuardPlace(number, path);
  return PlaceJoin::Joined;
}

namespace {

// A place watch among the users of another place watch (its guard), apart
// from the targets, which are numbered from 0.
constexpr size_t kGuardItem = size_t{1} << (sizeof(size_t) * 8 - 1);

}  // namespace

// A folder's place watch is heard from its own nearest existing parent, and
// that one from its parent, up to the drive: a folder renamed away or made
// anywhere above a target moves where the target is.
void ChangeWatches::GuardPlace(size_t number, const std::string& path) {
  for (std::string above = ParentPath(path); !above.empty(); above = ParentPath(above)) {
    watches_[number]->guardNextName = NextNameBelow(above, path);
    if (const std::optional<size_t> heard = places_.Find(SharedPlaces::kFolder, above)) {
      EndPlaceWatch(places_.Join(SharedPlaces::kFolder, above, *heard, kGuardItem | number));
      return;
    }
    auto guard = std::make_unique<Watch>();
    guard->role = WatchRole::Place;
    if (!guard->OpenFolder(above)) continue;
    const size_t guardNumber = Add(std::move(guard));
    if (!watches_[guardNumber]->Begin(port_.Get())) {
      watches_[guardNumber]->End();
      return;  // not heard above: a rename there is left to ScanEvery
    }
    EndPlaceWatch(places_.Join(SharedPlaces::kFolder, above, guardNumber, kGuardItem | number));
    GuardPlace(guardNumber, above);
    return;
  }
}

// The targets heard through a place watch, also through the places it guards.
void ChangeWatches::TargetsBelow(size_t number, std::vector<size_t>& targets) const {
  for (size_t item : places_.Users(number)) {
    if (item & kGuardItem)
      TargetsBelow(item & ~kGuardItem, targets);
    else
      targets.push_back(item);
  }
}

// The target no longer hears its place; the place's watch ends with its
// last user.
void ChangeWatches::LeavePlace(size_t index) { EndPlaceWatch(places_.Leave(index)); }

void ChangeWatches::EndPlaceWatch(std::optional<size_t> ended) {
  if (!ended) return;
  Watch& place = *watches_[*ended];
  place.End();
  place.heapBuffer.reset();  // not begun again: a place heard anew gets a watch of its own
  place.buffer = nullptr;
  EndPlaceWatch(places_.Leave(kGuardItem | *ended));  // its guard too, when it guarded only this one
}

// A place watch was told: each target placed there that it may be about
// is looked at again; the watch hears on for the others.
bool ChangeWatches::PlaceTold(Watch& place) {
  std::optional<std::vector<std::string>> names;  // nothing: it may be about any
  if (place.key)
    place.told = false;  // a key's parent tells no names
  else
    names = place.PlaceToldNames();
  const std::vector<size_t> users = places_.Users(place.number);
  std::vector<std::pair<size_t, bool>> toPlace;  // the target, and whether its own watches are reopened
  const auto placeAnew = [&toPlace](size_t index, bool reopen) {
    const auto placed = std::find_if(toPlace.begin(), toPlace.end(), [index](const auto& p) { return p.first == index; });
    if (placed == toPlace.end())
      toPlace.emplace_back(index, reopen);
    else
      placed->second = placed->second || reopen;
  };
  const auto toldOf = [&names](const std::string& name) {
    return !names || std::binary_search(names->begin(), names->end(), LocaleLower(name));
  };
  for (size_t item : users) {
    if (item & kGuardItem) {
      // A folder above targets made, removed or renamed: each is looked for anew.
      std::vector<size_t> below;
      if (toldOf(watches_[item & ~kGuardItem]->guardNextName)) TargetsBelow(item & ~kGuardItem, below);
      for (size_t index : below) placeAnew(index, true);
      continue;
    }
    const size_t index = item;
    const Target& target = targets_[index];
    const bool aboutTarget = toldOf(target.nextName);
    // Only a neighbour changed: heard on where it is.
    const bool neighbour = !aboutTarget || (target.present && target.key && !OwnKeyGone(target));
    if (!neighbour) placeAnew(index, aboutTarget && !target.key);
  }
  if (!place.Arm()) {
    // The place cannot be heard any longer: each target heard through it is placed anew.
    std::vector<size_t> below;
    TargetsBelow(place.number, below);
    for (size_t item : users) {
      EndPlaceWatch(places_.Leave(item));  // a place it guarded ends as its targets move
    }
    for (size_t index : below) placeAnew(index, false);
  }
  bool counts = false;
  for (const auto& [index, reopen] : toPlace) counts = Place(index, reopen) || counts;
  return counts;
}

// The poster: takes the folders' completions and only posts them to the
// main thread, which reads them.
void ChangeWatches::PostFolderCompletions() const {
  for (;;) {
    DWORD bytes = 0;
    ULONG_PTR completionKey = 0;
    OVERLAPPED* overlapped = nullptr;
    const BOOL got = GetQueuedCompletionStatus(port_.Get(), &bytes, &completionKey, &overlapped, INFINITE);
    if (!got && !overlapped) return;  // the port itself failed
    if (completionKey == 0) return;
    PostMessageA(window_, kChangeToldMessage, completionKey - 1, 0);
  }
}

// Sets up a watched key or folder with its own watches and its place
// watch, and watches it where it can.
void ChangeWatches::AddTarget(Target target, std::vector<std::unique_ptr<Watch>> own) {
  const size_t index = targets_.size();
  for (auto& watch : own) {
    watch->target = index;
    target.own.push_back(Add(std::move(watch)));
  }
  targets_.push_back(std::move(target));
  Place(index, false);
}

void ChangeWatches::Start(HWND window, uint64_t startTick, const WatchedKeyList& keys) {
  // A "startscan" runs start-up again just before its pass: the watches
  // set up then hear on, and what they heard stays.
  if (started_) return;
  started_ = true;
  window_ = window;
  startTick_ = startTick;
  const MonitorState& m = Monitor();
  timing_ = PassTimingInput{};
  timing_.scanEvery = m.settings.scanEvery;
  timing_.firstTime = m.settings.firstTime;
  // Whatever happens below, the last monitor waits for this.
  struct SayingSetUp {
    ChangeWatches& watches;
    ~SayingSetUp() { watches.SaySetUp(); }
  } sayingSetUp{*this};
  // With FirstTime too: a change made while the first pass runs is handed on.
  if (!m.settings.passOnChange) return;
  // Only this process and the last monitor know the name; that one sets
  // it once it saw this one set up, so it exists by then.
  for (const WatchRole role : {WatchRole::HandOver, WatchRole::HandOverFiles}) {
    auto handOver = std::make_unique<Watch>();
    handOver->role = role;
    handOver->event.Reset(CreateEventA(nullptr, FALSE, FALSE,
                                       HandOverEventName(GetCurrentProcessId(), role == WatchRole::HandOverFiles).c_str()));
    if (handOver->event) {
      Watch& added = *watches_[Add(std::move(handOver))];
      if (!added.Begin(nullptr)) added.End();
    }
  }

  if (m.settings.scanRegistry) {
    for (const TRegList& item : keys) {
      for (KeyToWatch& key : KeysToWatch(item)) {
        Target target;
        target.key = std::move(key);
        std::vector<std::unique_ptr<Watch>> own;
        own.push_back(std::make_unique<Watch>());
        own.back()->subKeys = m.settings.scanRegSubFolders;
        AddTarget(std::move(target), std::move(own));
      }
    }
  }
  std::optional<FoldersToWatch> folders = ReadFoldersToWatch();
  if (!folders || !EnsurePort()) return;
  const auto extensions = std::make_shared<const WatchedExtensions>(folders->extensions);
  const auto ignore = m.settings.useFileIgnoreList ? std::make_shared<const FileIgnoreIndex>(m.fileIgnoreList)
                                                   : std::shared_ptr<const FileIgnoreIndex>();
  const size_t watchedCount = std::min(folders->watched.size(), kMostFolderWatches);
  const size_t recordedCount = std::min(folders->recorded.size(), kMostFolderWatches - watchedCount);
  // Refused, each buffer is taken from the heap instead.
  static_cast<void>(buffers_.Reserve(watchedCount * (kFilesBufferBytes + kNamesBufferBytes) +
                                     recordedCount * kFilesBufferBytes));
  size_t folderCount = 0;
  for (const std::string& folder : folders->watched) {
    if (++folderCount > kMostFolderWatches) return;
    Target target;
    target.folder = WithoutTrailingSlash(folder);
    std::vector<std::unique_ptr<Watch>> own;
    for (WatchRole role : {WatchRole::Files, WatchRole::FolderNames}) {
      own.push_back(std::make_unique<Watch>());
      own.back()->role = role;
      own.back()->subFolders = true;
      own.back()->extensions = extensions;
      own.back()->ignore = ignore;
    }
    AddTarget(std::move(target), std::move(own));
  }
  for (RecordedFolder& folder : folders->recorded) {
    if (++folderCount > kMostFolderWatches) return;
    Target target;
    target.folder = WithoutTrailingSlash(folder.folder);
    std::vector<std::unique_ptr<Watch>> own;
    own.push_back(std::make_unique<Watch>());
    own.back()->role = WatchRole::Files;
    own.back()->recorded = std::move(folder);
    own.back()->ignore = ignore;
    AddTarget(std::move(target), std::move(own));
  }
}

void ChangeWatches::Changed() {
  const uint64_t now = GetTickCount64() - startTick_;
  if (!timing_.firstChange) timing_.firstChange = now;
  timing_.lastChange = now;
}

void ChangeWatches::Told(size_t number) {
  if (number >= watches_.size()) return;
  Watch& watch = *watches_[number];
  if (!watch.active || !watch.Told()) return;
  const bool handedOn = watch.IsHandOver();
  const bool forFileChecks = watch.ForFileChecks();
  bool counts = false;
  if (watch.role == WatchRole::Place) {
    counts = PlaceTold(watch);
  } else {
    counts = watch.TakeChange();
    if (!watch.Arm()) {
      // It can no longer be watched (its key deleted): watched again from where it is.
      if (handedOn)
        watch.End();
      else
        counts = Place(watch.target, true) || counts;
    }
  }
  if (counts) {
    if (passStarted_)
      changes_.toldDuring = true;
    else if (handedOn)
      changes_.handedOn = true;
    else
      changes_.toldBefore = true;
    (passStarted_ ? changes_.filesToldDuring : handedOn ? changes_.filesHandedOn : changes_.filesToldBefore) |=
        forFileChecks;
    Changed();
  }
}

void ChangeWatches::PassStarted() {
  passStarted_ = true;
  timing_.firstChange.reset();
  timing_.lastChange.reset();
}

void ChangeWatches::SaySetUp() {
  if (setUp_) return;
  setUp_.Reset(CreateEventA(nullptr, TRUE, FALSE, WatchesSetEventName(GetCurrentProcessId()).c_str()));
  // Kept open for the process's life: the last monitor may not have opened it yet.
  if (setUp_) SetEvent(setUp_.Get());
}

void ChangeWatches::DropDue() {
  if (passStarted_) return;
  timing_.firstChange.reset();
  timing_.lastChange.reset();
  changes_ = PassChanges{};
}

void ChangeWatches::LeaveChangesToSuccessor(HANDLE successor, PassEnd end) {
  if (!passStarted_) return;
  if (successor) {
    // Watching on meanwhile (told changes come as messages); the window
    // keeps answering the scanner.
    const UniqueHandle watchesSet(
        CreateEventA(nullptr, TRUE, FALSE, WatchesSetEventName(GetProcessId(successor)).c_str()));
    const HANDLE ends[] = {watchesSet.Get(), successor};
    const DWORD count = watchesSet ? 2 : 1;
    const uint64_t until = GetTickCount64() + kSuccessorWatchWaitMs;
    for (uint64_t now = GetTickCount64(); now < until; now = GetTickCount64()) {
      const DWORD result = MsgWaitForMultipleObjectsEx(count, watchesSet ? ends : ends + 1,
                                                       static_cast<DWORD>(until - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      if (result != WAIT_OBJECT_0 + count) break;
      ProcessMessages();
    }
  }
  // Told but not yet taken: the message may still be on its way.
  for (auto& watch : watches_) {
    if (changes_.filesToldDuring) break;
    if (!watch->active || watch->role == WatchRole::Place || !watch->Told() || !watch->TakeChange()) continue;
    changes_.toldDuring = true;
    changes_.filesToldDuring |= watch->ForFileChecks();
  }
  if (!successor || !HandsOnChanges(end, changes_)) return;
  const UniqueHandle handOver(OpenEventA(
      EVENT_MODIFY_STATE, FALSE, HandOverEventName(GetProcessId(successor), HandsOnFileChanges(changes_)).c_str()));
  if (handOver) SetEvent(handOver.Get());  // none: the next one does not watch, and its tick stands
}

DWORD ChangeWatches::WaitMs() const {
  if (passStarted_ || !timing_.firstChange) return INFINITE;  // the window timer keeps ScanEvery
  const uint64_t now = GetTickCount64() - startTick_;
  const uint64_t due = PassDueMs(timing_);
  return due <= now ? 0 : static_cast<DWORD>(due - now);
}

void ChangeWatches::Stop() {
  for (auto& watch : watches_) watch->End();
  if (poster_.joinable()) {
    PostQueuedCompletionStatus(port_.Get(), 0, 0, nullptr);
    poster_.join();
  }
  port_.Reset();
  watches_.clear();
  buffers_.Release();  // no read is pending any more
  started_ = false;
  targets_.clear();
  places_ = SharedPlaces();
  timing_.firstChange.reset();
  timing_.lastChange.reset();
}
