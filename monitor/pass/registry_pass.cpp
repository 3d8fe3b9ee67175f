#include "pass/registry_pass.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pass/pass_reports.h"
#include "pass/registry_findings.h"
#include "shown_name.h"
#include "text_case.h"
#include "store/text_lines.h"

namespace {

// How deep the walk goes below a watched key at most: the registry's own
// limit of nesting, as a backstop should a key lead back up after all.
constexpr int kMaxKeyDepth = 512;

enum class Walk { Continue, Finding, Stop };

bool Asked(const std::function<bool()>& stop) { return stop && stop(); }

// Most names are ASCII, which every code page spells as itself: no need to
// ask the platform for those.
std::optional<std::string> ExactAnsiOf(RegistryView& registry, const RegName& name) {
  std::string ascii;
  ascii.reserve(name.size());
  for (char16_t unit : name) {
    if (unit == 0 || unit >= 0x80) return registry.ExactAnsi(name);
    ascii.push_back(static_cast<char>(unit));
  }
  return ascii;
}

// A name as the alert shows it (ShownName).
std::string ShownName(RegistryView& registry, const RegName& name) {
  return ::ShownName(name, [&](const RegName& character) { return ExactAnsiOf(registry, character); });
}

// A listed value name with its exact ANSI spelling, when it has one.
struct ListedName {
  RegName name;
  std::optional<std::string> ansi;
};

// The value names of the keys that recorded values live in, each key
// opened and listed once per pass: the deleted-values walk tests names
// against the list instead of asking the registry once per value, and the
// new-values walk goes through the same list when it comes to that key.
class ListedKeys {
 public:
  struct Key {
    KeyOpen open = KeyOpen::Missing;
    std::vector<ListedName> names;            // in the registry's order
    std::unordered_set<std::string> lowered;  // exact ANSI names, locale lower-cased
    bool complete = false;                    // not cut short by a stop
  };

  explicit ListedKeys(RegistryPass& pass) : pass_(pass) {}

  // Opens and lists the key the first time it is asked for; null when a
  // stop was asked for meanwhile.
  const Key* Of(int32_t rootIndex, const std::string& path) {
    const std::string id = RegistryKeyId(rootIndex, path);
    const auto found = keys_.find(id);
    if (found != keys_.end()) return &found->second;
    Key& entry = keys_[id];
    std::unique_ptr<RegistryKey> key;
    entry.open = pass_.registry.OpenKey(rootIndex, path, KeyAccess::Read, key);
    if (entry.open != KeyOpen::Opened) {
      entry.complete = true;
      return &entry;
    }
    RegName name;
    for (uint32_t i = 0; key->ValueName(i, name); ++i) {
      if (Asked(pass_.stopRequested)) return nullptr;
      ListedName listed{name, ExactAnsiOf(pass_.registry, name)};
      if (listed.ansi) entry.lowered.insert(LocaleLower(*listed.ansi));
      entry.names.push_back(std::move(listed));
    }
    entry.complete = true;
    return &entry;
  }

  const Key* Find(int32_t rootIndex, const std::string& path) const {
    const auto found = keys_.find(RegistryKeyId(rootIndex, path));
    return found == keys_.end() || !found->second.complete || found->second.open != KeyOpen::Opened ? nullptr
                                                                                                    : &found->second;
  }

 private:
  RegistryPass& pass_;
  std::unordered_map<std::string, Key> keys_;
};

bool Ignored(const RegistryPass& pass, int32_t rootIndex, const std::string& keyPath, const std::string& valueName) {
  return pass.settings.useRegIgnoreList && IsRegValueIgnored(pass.ignoreList, rootIndex, keyPath, valueName);
}

// The first recorded value whose key or value is gone. Keys are only read,
// so a key the user may not write is still checked, and one that exists but
// cannot be read at all is passed over.
Walk FindDeletedValue(RegistryPass& pass, const RegDatabaseList& recorded, ListedKeys& listed,
                      RegistryCheckResult& out) {
  for (const TDatRegList& entry : recorded) {
    if (Asked(pass.stopRequested)) return Walk::Stop;
    if (Ignored(pass, entry.RootKey, entry.KeyPath, entry.ValueName)) continue;
    if (!IsWatchableRoot(entry.RootKey)) continue;
    const std::string path = NormalKeyPath(entry.KeyPath);
    const ListedKeys::Key* key = listed.Of(entry.RootKey, path);
    if (!key) return Walk::Stop;
    if (key->open == KeyOpen::Unreadable) continue;
    const bool keyGone = key->open == KeyOpen::Missing;
    if (!keyGone && key->lowered.count(LocaleLower(entry.ValueName)) > 0) continue;
    if (!keyGone) {
      // A name missing from the listing is asked for once more, so only the
      // registry's own answer reports a value deleted.
      std::unique_ptr<RegistryKey> again;
      if (pass.registry.OpenKey(entry.RootKey, path, KeyAccess::Read, again) != KeyOpen::Opened) continue;
      if (!again->ValueMissing(AnsiNameAsWide(pass.registry, entry.ValueName))) continue;
    }
    RegistryFinding finding;
    finding.kind = keyGone ? RegistryFinding::Kind::DeletedKey : RegistryFinding::Kind::DeletedValue;
    finding.rootIndex = entry.RootKey;
    finding.keyPath = entry.KeyPath;
    finding.valueName = entry.ValueName;
    out.finding = std::move(finding);
    return Walk::Finding;
  }
  return Walk::Continue;
}

// Depth-first walk below the watched keys.
class NewValueWalk {
 public:
  NewValueWalk(RegistryPass& pass, const RecordedValueIndex& recorded, const ListedKeys& listed,
               RegistryCheckResult& out)
      : pass_(pass), recorded_(recorded), listed_(listed), out_(out) {}

  Walk CheckWatchedKey(int32_t rootIndex, const std::string& path) {
    std::unique_ptr<RegistryKey> key;
    if (pass_.registry.OpenKey(rootIndex, path, KeyAccess::Read, key) != KeyOpen::Opened) return Walk::Continue;
    root_ = rootIndex;
    watchedPath_ = path;
    subKeys_.clear();
    return CheckKey(*key, &path, 0);
  }

 private:
  // The key (its values, then the keys below it). exactPath is the key's
  // ANSI path, null when a name on the way has none: then no recorded or
  // ignored value can be in it.
  Walk CheckKey(RegistryKey& key, const std::string* exactPath, int depth) {
    const ListedKeys::Key* listed = exactPath ? listed_.Find(root_, *exactPath) : nullptr;
    RecordedValueIndex::KeyNames recordedNames;
    if (exactPath) recordedNames = recorded_.NamesOf(root_, *exactPath);
    ListedName read;  // a name listed here, when the key was not listed before
    for (uint32_t i = 0;; ++i) {
      const ListedName* name = &read;
      if (listed) {
        if (i >= listed->names.size()) break;
        name = &listed->names[i];
      } else {
        if (!key.ValueName(i, read.name)) break;
        read.ansi = ExactAnsiOf(pass_.registry, read.name);
      }
      if (Asked(pass_.stopRequested)) return Walk::Stop;
      if (exactPath && name->ansi &&
          (recordedNames.Contains(*name->ansi) || Ignored(pass_, root_, *exactPath, *name->ansi)))
        continue;
      Found(key, exactPath, *name);
      return Walk::Finding;
    }
    if (!pass_.settings.scanRegSubFolders || depth >= kMaxKeyDepth) return Walk::Continue;
    RegName subName;
    for (uint32_t i = 0; key.SubKeyName(i, subName); ++i) {
      if (Asked(pass_.stopRequested)) return Walk::Stop;
      std::unique_ptr<RegistryKey> sub;
      if (key.OpenSubKey(subName, KeyAccess::Read, sub) != KeyOpen::Opened || sub->IsLink()) continue;
      std::optional<std::string> subPath;
      if (exactPath) {
        const std::optional<std::string> ansi = ExactAnsiOf(pass_.registry, subName);
        if (ansi) subPath = SubKeyPath(*exactPath, *ansi);
      }
      subKeys_.push_back(subName);
      const Walk below = CheckKey(*sub, subPath ? &*subPath : nullptr, depth + 1);
      if (below != Walk::Continue) return below;
      subKeys_.pop_back();
    }
    return Walk::Continue;
  }

  void Found(RegistryKey& key, const std::string* exactPath, const ListedName& name) {
    RegistryFinding finding;
    finding.kind = RegistryFinding::Kind::NewValue;
    finding.rootIndex = root_;
    finding.exactAnsi = exactPath && name.ansi;
    if (exactPath) {
      finding.keyPath = *exactPath;
    } else {
      finding.keyPath = watchedPath_;
      for (const RegName& sub : subKeys_) finding.keyPath = SubKeyPath(finding.keyPath, ShownName(pass_.registry, sub));
    }
    finding.valueName = name.ansi ? *name.ansi : ShownName(pass_.registry, name.name);
    finding.watchedPath = watchedPath_;
    finding.subKeys = subKeys_;
    finding.exactName = name.name;
    const RegistryValueData data = key.ReadValue(name.name);
    finding.valueText = RegistryValueText(data.queried, data.type, data.bytes);
    out_.finding = std::move(finding);
  }

  RegistryPass& pass_;
  const RecordedValueIndex& recorded_;
  const ListedKeys& listed_;
  RegistryCheckResult& out_;
  int32_t root_ = 0;
  std::string watchedPath_;
  std::vector<RegName> subKeys_;  // from the watched key down to the one checked
};

Walk FindNewValue(RegistryPass& pass, const RegDatabaseList& recorded, const ListedKeys& listed,
                  RegistryCheckResult& out) {
  const RecordedValueIndex index(recorded);
  NewValueWalk walk(pass, index, listed, out);
  for (const TRegList& watched : pass.watchedKeys) {
    if (Asked(pass.stopRequested)) return Walk::Stop;
    if (!IsWatchableRoot(watched.RootKey)) continue;
    const Walk result = walk.CheckWatchedKey(watched.RootKey, NormalKeyPath(watched.KeyPath));
    if (result != Walk::Continue) return result;
  }
  return Walk::Continue;
}

// Opens the key of a new value afresh from its root, with the access asked
// on the last one only (the right to set values to delete it).
KeyOpen OpenValueKey(RegistryPass& pass, const RegistryFinding& finding, KeyAccess last,
                     std::unique_ptr<RegistryKey>& key) {
  const bool atWatched = finding.subKeys.empty();
  KeyOpen open = pass.registry.OpenKey(finding.rootIndex, finding.watchedPath, atWatched ? last : KeyAccess::Read, key);
  for (size_t i = 0; open == KeyOpen::Opened && i < finding.subKeys.size(); ++i) {
    std::unique_ptr<RegistryKey> sub;
    const KeyAccess access = i + 1 == finding.subKeys.size() ? last : KeyAccess::Read;
    open = key->OpenSubKey(finding.subKeys[i], access, sub);
    key = std::move(sub);
  }
  return open;
}

FindingRecord ValueRecord(const RegistryFinding& finding, const std::string& text) {
  FindingRecord record;
  record.kind = finding.kind == RegistryFinding::Kind::NewValue ? RecordKind::RegistryValueNew
                                                                : RecordKind::RegistryValueDeleted;
  record.root = RootKeyName(finding.rootIndex);
  record.key = finding.keyPath;
  record.value = finding.valueName;
  if (finding.kind == RegistryFinding::Kind::NewValue) record.exactValue = finding.exactName;
  record.text = text;
  return record;
}

// The value as the quarantine keeps it: root, the scanner's view the
// monitor opened it in, the key's exact path, the exact name and the raw
// data. Nothing when its data cannot be read.
std::optional<QuarantineItem> ValueToKeep(RegistryPass& pass, const RegistryFinding& finding) {
  // Read through a key opened to read: the right to set values is not the
  // right to query them.
  std::unique_ptr<RegistryKey> key;
  if (OpenValueKey(pass, finding, KeyAccess::Read, key) != KeyOpen::Opened) return std::nullopt;
  const RegistryValueData data = key->ReadRawValue(finding.exactName);
  if (!data.queried) return std::nullopt;
  QuarantineItem item;
  item.kind = QuarantineKind::RegistryValue;
  item.root = RootKeyName(finding.rootIndex);
  item.view = pass.settings.scanner64Bit ? 64 : 32;
  item.key = AnsiNameAsWide(pass.registry, finding.watchedPath);
  for (const RegName& sub : finding.subKeys) item.key += u"\\" + sub;
  item.name = finding.exactName;
  item.type = data.type;
  item.data = data.bytes;
  item.findingKind = RecordKindName(RecordKind::RegistryValueNew);
  item.action = ChoiceText(kNewValueChoices, 2);
  return item;
}

// Deletes the new value, kept in the quarantine first while it is on: a
// value that cannot be kept is not deleted.
void DeleteNewValue(RegistryPass& pass, const RegistryFinding& finding, const FindingRecord& found,
                    std::string& result) {
  std::unique_ptr<RegistryKey> key;
  if (OpenValueKey(pass, finding, KeyAccess::SetValue, key) != KeyOpen::Opened) {
    Fail(pass, kCannotDeleteValueFromRegistry, result);
    return;
  }
  const bool keeps = pass.settings.quarantine && pass.quarantinePlace;
  std::optional<QuarantinePlace> place = keeps ? pass.quarantinePlace() : std::nullopt;
  std::optional<std::string> id;
  if (place) {
    if (const std::optional<QuarantineItem> item = ValueToKeep(pass, finding)) id = KeepValue(*place, *item);
  }
  if (keeps && !id) {
    Fail(pass, kCannotKeepValueInQuarantine, result);
    return;
  }
  if (!key->DeleteValue(finding.exactName)) {
    // Still there: so must nothing of its copy be.
    if (id) DropItem(place->files, place->folder, *id);
    Fail(pass, kCannotDeleteValueFromRegistry, result);
    return;
  }
  if (!id) return;
  FindingRecord record = found;
  record.event = RecordEvent::Quarantine;
  record.kind = RecordKind::ValueQuarantined;
  record.text.clear();
  record.quarantineId = *id;
  record.action = ChoiceText(kNewValueChoices, 2);
  Record(pass, record);
}

void ActOnNewValue(RegistryPass& pass, const RegistryFinding& finding) {
  pass.surface.SetTrayHint(kRegistryChangesHint);
  const std::string text =
      NewValueFindingText(finding.rootIndex, finding.keyPath, finding.valueName, finding.valueText);
  const FindingRecord record = ValueRecord(finding, text);
  Record(pass, record);
  const int choice = pass.surface.ShowAlert(kRegistryChangesHead + text, kNewValueChoices, 3).choice;
  std::string result = "done";
  switch (choice) {
    case 1:
      if (!Send(pass, "startscan")) result = kNotDelivered;
      break;
    case 2:
      DeleteNewValue(pass, finding, record, result);
      break;
    case 3:
      if (!finding.exactAnsi)
        Fail(pass, CannotWriteNameText("FileBase.dts"), result);
      else if (!AddRegValueToDatabase(pass.databasePath, finding.keyPath, finding.valueName, finding.rootIndex,
                                      pass.files))
        Fail(pass, kCannotAddRegValueToDatabase, result);
      break;
    case 4:
      if (!finding.exactAnsi) {
        Fail(pass, CannotWriteNameText("RegIgnoreL.fil"), result);
        break;
      }
      AddRegIgnore(pass.ignoreList, finding.rootIndex, finding.keyPath, finding.valueName, "", finding.valueText,
                   true);
      SaveList(pass, MonitorList::RegIgnore, result);
      break;
    default:
      break;
  }
  pass.findingLeftStanding = choice < 2 || result != "done";
  RecordAction(pass, record, ChoiceText(kNewValueChoices, choice), result);
}

void ActOnDeletedValue(RegistryPass& pass, const RegistryFinding& finding) {
  int choice = 2;  // removed from the database without asking
  const std::string text = DeletedValueFindingText(finding.kind == RegistryFinding::Kind::DeletedKey,
                                                   finding.rootIndex, finding.keyPath, finding.valueName);
  const FindingRecord record = ValueRecord(finding, text);
  Record(pass, record);
  if (pass.settings.informForDeletedValues) {
    pass.surface.SetTrayHint(kRegistryChangesHint);
    choice = pass.surface.ShowAlert(kRegistryChangesHead + text, kDeletedValueChoices, 2).choice;
  }
  std::string result = "done";
  switch (choice) {
    case 1:
      if (!Send(pass, "startscan")) result = kNotDelivered;
      break;
    case 2:
      if (!DeleteRegValueFromDatabase(pass.databasePath, finding.keyPath, finding.valueName, finding.rootIndex,
                                      pass.files))
        Fail(pass, kCannotDeleteRegValueFromDatabase, result);
      break;
    case 3:
      AddRegIgnore(pass.ignoreList, finding.rootIndex, finding.keyPath, finding.valueName, "", "", false);
      SaveList(pass, MonitorList::RegIgnore, result);
      break;
    default:
      break;
  }
  pass.findingLeftStanding = choice < 2 || result != "done";
  RecordAction(pass, record, ChoiceText(kDeletedValueChoices, choice), result);
}

}  // namespace

RegName AnsiNameAsWide(RegistryView& registry, const std::string& ansi) {
  RegName wide;
  wide.reserve(ansi.size());
  for (char c : ansi) {
    if (static_cast<unsigned char>(c) >= 0x80) return registry.WideFromAnsi(ansi);
    wide.push_back(static_cast<char16_t>(c));
  }
  return wide;
}

std::string CannotWriteNameText(const std::string& fileName) {
  return "This name cannot be written to " + fileName + ": it holds characters the code page cannot spell.";
}

RegistryCheckResult FindRegistryChange(RegistryPass& pass, DatabaseLineReader& reader) {
  RegistryCheckResult out;
  int32_t count = 0;
  if (ReadRegistryCount(reader, count) != ReadStatus::Ok) throw PassError("bad NumberOfRegs");
  RegDatabaseList recorded;
  for (int32_t i = 0; i < count; ++i) {
    if (Asked(pass.stopRequested)) {
      out.stopped = true;
      return out;
    }
    TDatRegList entry;
    const ReadStatus status = ReadRegistryEntry(reader, entry);
    if (status == ReadStatus::End) break;
    if (status != ReadStatus::Ok) throw PassError("bad registry entry");
    AddToRegDatabaseList(recorded, entry.RootKey, entry.KeyPath, entry.ValueName);
  }

  ListedKeys listed(pass);
  Walk result = FindDeletedValue(pass, recorded, listed, out);
  if (result == Walk::Continue) result = FindNewValue(pass, recorded, listed, out);
  out.stopped = result == Walk::Stop;
  return out;
}

void ActOnRegistryFinding(RegistryPass& pass, const RegistryFinding& finding) {
  if (finding.kind == RegistryFinding::Kind::NewValue)
    ActOnNewValue(pass, finding);
  else
    ActOnDeletedValue(pass, finding);
}

PhaseOutcome RunRegistryCheck(RegistryPass& pass, std::unique_ptr<DatabaseLineReader>& reader) {
  const RegistryCheckResult result = FindRegistryChange(pass, *reader);
  if (result.stopped) return PhaseOutcome::EndPass;
  if (!result.finding) return PhaseOutcome::GoOn;
  reader.reset();  // closed before the alert and any rewrite
  // A database the scanner changed meanwhile may already know the value.
  if (pass.databaseUnchanged && !pass.databaseUnchanged()) return PhaseOutcome::EndPass;
  ActOnRegistryFinding(pass, *result.finding);
  return PhaseOutcome::EndPass;
}
