#include "win/change_watches.h"

#include <atomic>
#include <optional>
#include <string>

#include "ansi_text.h"
#include "message_pump.h"
#include "store/file_database.h"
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

namespace {

constexpr DWORD kFolderFilter =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
constexpr DWORD kKeyFilter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
// Each folder watch holds a handle and its buffer; beyond this many the
// rest are left to ScanEvery.
constexpr size_t kMostFolderWatches = 4096;
// A watched folder's tree fills a buffer sooner than one folder's recorded
// names; an overflow counts as a change either way.
constexpr size_t kWatchedFolderBufferBytes = 64 * 1024;
constexpr size_t kRecordedFolderBufferBytes = 4 * 1024;
// In the settings key: a change told while the last pass ran.
constexpr char kChangedDuringPassValue[] = "QuelChangedDuringPass";

// How long a monitor that ends waits for the next one to watch: past it,
// it leaves its changes anyway (read then at the next one's pass).
constexpr DWORD kSuccessorWatchWaitMs = 30000;

// Set by a monitor once its watches are set up (or it has none).
std::string WatchesSetEventName(DWORD processId) {
  return "Local\\QuellantWatchesSet." + std::to_string(processId);
}

// Reads and clears the value a pass left; true when it said a change came.
bool TakeChangedDuringPass() {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kMonitorSettingsKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &raw) != ERROR_SUCCESS)
    return false;
  UniqueRegKey key(raw);
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExA(key.Get(), kChangedDuringPassValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
      ERROR_SUCCESS)
    return false;
  RegDeleteValueA(key.Get(), kChangedDuringPassValue);
  return type == REG_DWORD && size == sizeof value && value != 0;
}

void LeaveChangedDuringPass() {
  HKEY raw = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kMonitorSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &raw, nullptr) !=
      ERROR_SUCCESS)
    return;
  UniqueRegKey key(raw);
  const DWORD on = 1;
  RegSetValueExA(key.Get(), kChangedDuringPassValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
}

std::string WithoutTrailingSlash(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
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

struct ChangeWatches::Watch {
  HWND window = nullptr;
  size_t number = 0;
  bool active = true;
  // A watched key, or the settings key when handOver (only the value a
  // pass left counts there):
  UniqueRegKey key;
  bool handOver = false;
  bool subKeys = false;
  UniqueHandle event;
  HANDLE wait = nullptr;  // the registered wait on event
  std::atomic<bool> told{false};
  // A watched folder:
  UniqueFileHandle folder;
  std::string folderPath;  // as the database spells it, without trailing "\"
  std::shared_ptr<const WatchedExtensions> extensions;  // a watched folder's, or
  std::optional<RecordedFolder> recorded;               // a recorded file's folder
  OVERLAPPED overlapped{};
  std::vector<DWORD> buffer;  // DWORD-aligned, as the changes must be

  // A thread-pool thread: only notes and posts.
  static void CALLBACK KeyTold(void* context, BOOLEAN) {
    auto* watch = static_cast<Watch*>(context);
    watch->told = true;
    PostMessageA(watch->window, kChangeToldMessage, watch->number, 0);
  }

  bool Arm() {
    if (key) return RegNotifyChangeKeyValue(key.Get(), subKeys, kKeyFilter, event.Get(), TRUE) == ERROR_SUCCESS;
    overlapped = OVERLAPPED{};  // no event: the completion goes to the port
    return ReadDirectoryChangesW(folder.Get(), buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(DWORD)), !recorded,
                                 kFolderFilter, nullptr, &overlapped, nullptr) != 0;
  }

  // Whether a change was told and not yet taken.
  bool Told() const { return key ? told.load() : HasOverlappedIoCompleted(&overlapped); }

  // Takes the told change; true when it counts.
  bool TakeChange() {
    if (key) return told.exchange(false) && (!handOver || TakeChangedDuringPass());
    return FolderChangeCounts();
  }

  void End() {
    active = false;
    if (wait) UnregisterWaitEx(wait, INVALID_HANDLE_VALUE);  // its callback has run when this returns
    wait = nullptr;
    if (folder && !HasOverlappedIoCompleted(&overlapped)) {
      CancelIoEx(folder.Get(), &overlapped);
      DWORD bytes = 0;
      GetOverlappedResult(folder.Get(), &overlapped, &bytes, TRUE);
    }
    folder.Reset();
    key.Reset();
  }

  // Whether the folder's told changes hold one that counts.
  bool FolderChangeCounts() {
    DWORD bytes = 0;
    if (!GetOverlappedResult(folder.Get(), &overlapped, &bytes, FALSE)) return true;
    if (bytes == 0) return true;  // the buffer overflowed: anything may have changed
    const std::string programFolder = WithoutTrailingSlash(Monitor().programFolder);
    const auto* base = reinterpret_cast<const BYTE*>(buffer.data());
    for (DWORD offset = 0;;) {
      const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + offset);
      const std::wstring_view wide(info->FileName, info->FileNameLength / sizeof(WCHAR));
      const AnsiText name = AnsiFromWide(wide);
      if (!name.exact) return true;  // a name the checks cannot spell either: look
      const std::string full = folderPath + "\\" + name.text;
      const size_t slash = full.find_last_of('\\');
      const bool inProgramFolder = LocaleEqualNoCase(std::string_view(full).substr(0, slash), programFolder);
      const DWORD attributes = GetFileAttributesW(FileCallPath(ScannerFilePath(full)).c_str());
      const ChangedEntry entry = attributes == INVALID_FILE_ATTRIBUTES       ? ChangedEntry::Gone
                                 : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ChangedEntry::Folder
                                                                               : ChangedEntry::File;
      const std::string relative = inProgramFolder ? full.substr(slash + 1) : name.text;
      if (recorded) {
        if (recorded->Holds(name.text) && !(inProgramFolder && IsMonitorOwnFileName(name.text))) return true;
      } else if (WatchedFolderChangeCounts(relative, entry, *extensions, inProgramFolder)) {
        return true;
      }
      if (info->NextEntryOffset == 0) return false;
      offset += info->NextEntryOffset;
    }
  }
};

ChangeWatches::ChangeWatches() = default;
ChangeWatches::~ChangeWatches() { Stop(); }

// Sets the watch up and arms it; one that cannot be set up is dropped (its
// item is left to ScanEvery).
void ChangeWatches::Add(std::unique_ptr<Watch> watch) {
  watch->window = window_;
  watch->number = watches_.size();
  if (watch->key) {
    watch->event.Reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (!watch->event || !watch->Arm()) return;
    if (!RegisterWaitForSingleObject(&watch->wait, watch->event.Get(), &Watch::KeyTold, watch.get(), INFINITE,
                                     WT_EXECUTEDEFAULT)) {
      watch->wait = nullptr;
      return;
    }
  } else {
    if (folderCount_ >= kMostFolderWatches) return;
    if (!port_) {
      port_.Reset(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
      if (!port_) return;
      poster_ = std::thread(&ChangeWatches::PostFolderCompletions, this);
    }
    // The completion key is the watch's number + 1; 0 ends the poster.
    if (CreateIoCompletionPort(watch->folder.Get(), port_.Get(), watch->number + 1, 0) != port_.Get()) return;
    watch->buffer.resize((watch->recorded ? kRecordedFolderBufferBytes : kWatchedFolderBufferBytes) / sizeof(DWORD));
    if (!watch->Arm()) return;
    ++folderCount_;
  }
  watches_.push_back(std::move(watch));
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

void ChangeWatches::Start(HWND window, uint64_t startTick, const WatchedKeyList& keys) {
  window_ = window;
  startTick_ = startTick;
  const MonitorState& m = Monitor();
  timing_ = PassTimingInput{};
  timing_.scanEvery = m.settings.scanEvery;
  timing_.firstTime = m.settings.firstTime;
  // Whatever happens below, the last monitor waits for this.
  struct SayWatchesSet {
    UniqueHandle event{CreateEventA(nullptr, TRUE, FALSE, WatchesSetEventName(GetCurrentProcessId()).c_str())};
    ~SayWatchesSet() {
      if (event) SetEvent(event.Get());
      static_cast<void>(event.Release());  // kept open: the last monitor may not have opened it yet
    }
  } sayWatchesSet;
  if (!m.settings.passOnChange || m.settings.firstTime) {
    TakeChangedDuringPass();  // nothing to hand on to
    return;
  }
  // The value the last monitor leaves may come before or after this point.
  HKEY settingsKey = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kMonitorSettingsKey, 0, nullptr, 0, KEY_NOTIFY, nullptr, &settingsKey,
                      nullptr) == ERROR_SUCCESS) {
    auto handOver = std::make_unique<Watch>();
    handOver->handOver = true;
    handOver->key.Reset(settingsKey);
    Add(std::move(handOver));
  }
  if (TakeChangedDuringPass()) Changed();

  if (m.settings.scanRegistry) {
    for (const TRegList& item : keys) {
      auto watch = std::make_unique<Watch>();
      if (OpenRootKey(RootKeyHandle(item.RootKey), WideFromAnsi(item.KeyPath), KEY_NOTIFY, watch->key) !=
          KeyStatus::Opened)
        continue;
      watch->subKeys = m.settings.scanRegSubFolders;
      Add(std::move(watch));
    }
  }
  std::optional<FoldersToWatch> folders = ReadFoldersToWatch();
  if (!folders) return;
  auto openFolder = [](Watch& watch, const std::string& folder) {
    watch.folderPath = WithoutTrailingSlash(folder);
    watch.folder.Reset(CreateFileW(FileCallPath(ScannerFilePath(watch.folderPath)).c_str(), FILE_LIST_DIRECTORY,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    return static_cast<bool>(watch.folder);
  };
  const auto extensions = std::make_shared<const WatchedExtensions>(folders->extensions);
  for (const std::string& folder : folders->watched) {
    auto watch = std::make_unique<Watch>();
    if (!openFolder(*watch, folder)) continue;
    watch->extensions = extensions;
    Add(std::move(watch));
  }
  for (RecordedFolder& folder : folders->recorded) {
    if (folderCount_ >= kMostFolderWatches) break;
    auto watch = std::make_unique<Watch>();
    if (!openFolder(*watch, folder.folder)) continue;
    watch->recorded = std::move(folder);
    Add(std::move(watch));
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
  bool counts = false;
  if (watch.handOver && passStarted_)
    watch.told = false;  // a value left in the settings now is this monitor's own, for the next one
  else
    counts = watch.TakeChange();
  if (counts && passStarted_) changedDuringPass_ = true;
  if (counts) Changed();
  if (!watch.Arm()) watch.End();  // it can no longer be watched: left to ScanEvery
}

void ChangeWatches::PassStarted() {
  passStarted_ = true;
  timing_.firstChange.reset();
  timing_.lastChange.reset();
}

void ChangeWatches::LeaveChangesToSuccessor(HANDLE successor) {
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
  bool changed = changedDuringPass_;
  // Told but not yet taken: the message may still be on its way.
  for (auto& watch : watches_) {
    if (changed) break;
    if (watch->active && !watch->handOver && watch->Told()) changed = watch->TakeChange();
  }
  if (changed) LeaveChangedDuringPass();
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
  folderCount_ = 0;
  timing_.firstChange.reset();
  timing_.lastChange.reset();
}
