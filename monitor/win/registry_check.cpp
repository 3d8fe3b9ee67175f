// The registry section: recorded values that are gone, then values under
// the watched keys that are not recorded; the first one found is reported
// and the user's choice carried out.
#include <windows.h>

#include "monitor_app.h"
#include "registry_database.h"
#include "registry_findings.h"
#include "registry_keys.h"
#include "text_case.h"
#include "text_lines.h"

namespace {

enum class Walk { Continue, Finding, Stop };

// How deep the walk goes below a watched key at most: the registry's own
// limit of nesting, as a backstop should a key lead back up after all.
constexpr int kMaxKeyDepth = 512;

bool StopRequested() { return Monitor().scanStopRequested; }

bool IgnoredValue(int32_t rootIndex, const std::string& keyPath, const std::string& valueName) {
  const MonitorState& m = Monitor();
  return m.settings.useRegIgnoreList && IsRegValueIgnored(m.regIgnoreList, rootIndex, keyPath, valueName);
}

// Fills RegDatabaseList; false when a stop was requested.
bool LoadRegistrySection(DatabaseLineReader& reader) {
  MonitorState& m = Monitor();
  int32_t count = 0;
  if (ReadRegistryCount(reader, count) != ReadStatus::Ok) throw MonitorError("bad NumberOfRegs");
  m.regDatabaseList.clear();
  for (int32_t i = 0; i < count; ++i) {
    if (StopRequested()) return false;
    TDatRegList entry;
    const ReadStatus status = ReadRegistryEntry(reader, entry);
    if (status == ReadStatus::End) break;
    if (status != ReadStatus::Ok) throw MonitorError("bad registry entry");
    AddToRegDatabaseList(m.regDatabaseList, entry.RootKey, entry.KeyPath, entry.ValueName);
  }
  return true;
}

// The first recorded value whose key or value is gone becomes the current
// finding. Keys are only read, so a key the user may not write is still
// checked, and one that exists but cannot be read at all is passed over.
Walk FindDeletedValue(ValueNameCache& keys, bool& keyGone) {
  MonitorState& m = Monitor();
  for (const TDatRegList& entry : m.regDatabaseList) {
    if (StopRequested()) return Walk::Stop;
    if (IgnoredValue(entry.RootKey, entry.KeyPath, entry.ValueName)) continue;
    if (!IsWatchableRoot(entry.RootKey)) continue;
    const std::string path = KeyPathForOpen(entry.KeyPath);
    const ValueNameCache::Key& key = keys.Of(entry.RootKey, path);
    if (key.open == KeyOpen::Unreadable) continue;
    keyGone = key.open == KeyOpen::Missing;
    // A name missing from the listing is asked for once more, so only the
    // registry's own answer reports a value deleted.
    if (keyGone ||
        (key.lowered.count(LocaleLower(entry.ValueName)) == 0 && !ValueExists(entry.RootKey, path, entry.ValueName))) {
      m.currentRootIndex = entry.RootKey;
      m.currentKeyPath = entry.KeyPath;
      m.currentValueName = entry.ValueName;
      m.currentValueText.clear();
      return Walk::Finding;
    }
  }
  return Walk::Continue;
}

// Depth-first walk below one watched key (root: CurrentRootIndex).
class NewValueWalk {
 public:
  NewValueWalk(const RecordedValueIndex& recorded, const ValueNameCache& listed)
      : recorded_(recorded), listed_(listed) {}

  Walk CheckWatchedKey(const std::string& path) {
    UniqueRegKey key;
    if (OpenKeyForReading(Monitor().currentRootIndex, path, key) != KeyOpen::Opened) return Walk::Continue;
    return CheckKey(key.Get(), path, 0);
  }

 private:
  // The key at path (opened as key), then the keys below it. Sub-keys are
  // opened below their parent as themselves and links are passed over: a
  // link back to a parent would make the walk endless.
  Walk CheckKey(HKEY key, const std::string& path, int depth) {
    MonitorState& m = Monitor();
    const int32_t root = m.currentRootIndex;
    const RecordedValueIndex::KeyNames recordedNames = recorded_.NamesOf(root, path);
    // The key's names as the deleted-values walk listed them, or afresh.
    const ValueNameCache::Key* listed = listed_.Find(root, path);
    if (listed && listed->open != KeyOpen::Opened) listed = nullptr;
    std::string name;
    for (DWORD i = 0; listed ? NameAt(*listed, i, name) : names_.Value(key, i, name); ++i) {
      // The index answers in one look-up what comparing with every
      // recorded value would, so the stop test stands before each value.
      if (StopRequested()) return Walk::Stop;
      if (recordedNames.Contains(name) || IgnoredValue(root, path, name)) continue;
      m.currentKeyPath = path;
      m.currentValueName = name;
      const RegistryValueData data = ReadValueData(key, name);
      m.currentValueText = RegistryValueText(data.queried, data.type, data.bytes);
      return Walk::Finding;
    }
    if (!m.settings.scanRegSubFolders || depth >= kMaxKeyDepth) return Walk::Continue;
    for (DWORD i = 0; names_.SubKey(key, i, name); ++i) {
      if (StopRequested()) return Walk::Stop;
      UniqueRegKey sub;
      if (OpenSubKeyForReading(key, name, sub) != KeyOpen::Opened || IsRegistryLink(sub.Get())) continue;
      const Walk below = CheckKey(sub.Get(), SubKeyPath(path, name), depth + 1);
      if (below != Walk::Continue) return below;
    }
    return Walk::Continue;
  }

  static bool NameAt(const ValueNameCache::Key& listed, DWORD index, std::string& name) {
    if (index >= listed.names.size()) return false;
    name = listed.names[index];
    return true;
  }

  const RecordedValueIndex& recorded_;
  const ValueNameCache& listed_;
  RegistryNames names_;  // one name buffer for the whole walk
};

Walk FindNewValue(const ValueNameCache& listed) {
  const RecordedValueIndex recorded(Monitor().regDatabaseList);
  NewValueWalk walk(recorded, listed);
  for (int index = 0; index < WatchedKeyCount(); ++index) {
    if (StopRequested()) return Walk::Stop;
    SelectWatchedKey(index);
    const MonitorState& m = Monitor();
    if (!IsWatchableRoot(m.currentRootIndex)) continue;
    const Walk result = walk.CheckWatchedKey(KeyPathForOpen(m.currentKeyPath));
    if (result != Walk::Continue) return result;
  }
  return Walk::Continue;
}

void AddValueToIgnoreList(const std::string& valueText, bool newValue) {
  MonitorState& m = Monitor();
  AddRegIgnore(m.regIgnoreList, m.currentRootIndex, m.currentKeyPath, m.currentValueName, "", valueText, newValue);
  SaveMonitorList(MonitorList::RegIgnore);
}

void NewValueAlert() {
  MonitorState& m = Monitor();
  SetTrayHint(kRegistryChangesHint);
  const std::string finding =
      NewValueFindingText(m.currentRootIndex, m.currentKeyPath, m.currentValueName, m.currentValueText);
  switch (ShowAlert(kRegistryChangesHead + finding, kNewValueChoices, 3)) {
    case 1:
      SendScannerMessage("startscan");
      break;
    case 2:
      // Write access is asked for here only; a refusal is reported.
      if (!DeleteRegistryValue(m.currentRootIndex, m.currentKeyPath, m.currentValueName))
        ShowErrorBox(kCannotDeleteValueFromRegistry);
      break;
    case 3:
      if (!AddRegValueToDatabase(m.fileDatabasePath, m.currentKeyPath, m.currentValueName, m.currentRootIndex))
        ShowErrorBox(kCannotAddRegValueToDatabase);
      break;
    case 4:
      AddValueToIgnoreList(m.currentValueText, true);
      break;
    default:
      break;
  }
}

void DeletedValueAlert(bool keyGone) {
  MonitorState& m = Monitor();
  int choice = 2;  // removed from the database without asking
  if (m.settings.informForDeletedValues) {
    SetTrayHint(kRegistryChangesHint);
    const std::string finding =
        DeletedValueFindingText(keyGone, m.currentRootIndex, m.currentKeyPath, m.currentValueName);
    choice = ShowAlert(kRegistryChangesHead + finding, kDeletedValueChoices, 2);
  }
  switch (choice) {
    case 1:
      SendScannerMessage("startscan");
      break;
    case 2:
      if (!DeleteRegValueFromDatabase(m.fileDatabasePath, m.currentKeyPath, m.currentValueName, m.currentRootIndex))
        ShowErrorBox(kCannotDeleteRegValueFromDatabase);
      break;
    case 3:
      AddValueToIgnoreList("", false);
      break;
    default:
      break;
  }
}

}  // namespace

int WatchedKeyCount() { return static_cast<int>(Monitor().watchedKeyList.size()); }

bool SelectWatchedKey(int index) {
  MonitorState& m = Monitor();
  if (index < 0 || index >= WatchedKeyCount()) return false;
  const TRegList& key = m.watchedKeyList[static_cast<size_t>(index)];
  m.currentRootIndex = key.RootKey;
  m.currentKeyPath = key.KeyPath;
  return true;
}

PhaseOutcome RegistryCheck(std::unique_ptr<DatabaseLineReader>& reader) {
  if (!LoadRegistrySection(*reader)) return PhaseOutcome::EndPass;

  ValueNameCache keys;
  bool keyGone = false;
  Walk result = FindDeletedValue(keys, keyGone);
  if (result == Walk::Finding) {
    reader.reset();  // closed before the alert and any rewrite
    DeletedValueAlert(keyGone);
  }
  if (result != Walk::Continue) return PhaseOutcome::EndPass;

  result = FindNewValue(keys);
  if (result == Walk::Finding) {
    reader.reset();
    NewValueAlert();
  }
  return result == Walk::Continue ? PhaseOutcome::GoOn : PhaseOutcome::EndPass;
}
