// The registry part of a scan pass: recorded values that are gone, then
// values under the watched keys that are not recorded. The first one found
// is reported and the user's choice carried out. The registry is read
// through RegistryView (the real one in the scanner's view on Windows, one
// held in memory in tests), and names are held exactly as the registry
// gives them: UTF-16 with their length, NULs included. The ANSI files can
// hold a name only when it has an exact spelling in the code page.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pass/file_pass.h"
#include "store/quarantine.h"
#include "store/reg_ignore_list.h"
#include "store/registry_database.h"
#include "pass/settings.h"
#include "store/watched_keys.h"

class DatabaseLineReader;

// A value or key name as the registry holds it.
using RegName = std::u16string;

enum class KeyOpen {
  Opened,
  Missing,     // no such key (or a root index that names no root)
  Unreadable,  // it exists, but cannot be opened as asked
};

// Reading is all the walk asks for; the right to set values is asked for
// only to delete one, so a key the user may read but not write is checked.
enum class KeyAccess { Read, SetValue };

// The data of a value: queried false when it cannot be read.
struct RegistryValueData {
  bool queried = false;
  uint32_t type = 0;
  std::string bytes;
};

// An open key.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // The index-th value or sub-key name, in the registry's order; false past
  // the last one or on an error, which ends the listing.
  virtual bool ValueName(uint32_t index, RegName& name) = 0;
  virtual bool SubKeyName(uint32_t index, RegName& name) = 0;
  // The sub-key opened as itself: a link key, not where it leads.
  virtual KeyOpen OpenSubKey(const RegName& name, KeyAccess access, std::unique_ptr<RegistryKey>& key) = 0;
  // A link key, holding nothing but its link: followed, a link back to a
  // parent would make the walk endless.
  virtual bool IsLink() = 0;
  virtual RegistryValueData ReadValue(const RegName& name) = 0;
  // The type and the data's bytes exactly as the registry holds them (text
  // stays UTF-16): what the quarantine keeps, to write it back as it was.
  virtual RegistryValueData ReadRawValue(const RegName& name) = 0;
  // True only when the registry answers that there is no such value.
  virtual bool ValueMissing(const RegName& name) = 0;
  virtual bool DeleteValue(const RegName& name) = 0;
};

class RegistryView {
 public:
  virtual ~RegistryView() = default;
  // The key at path (ANSI, as the files spell it) below the root of the index.
  virtual KeyOpen OpenKey(int32_t rootIndex, const std::string& path, KeyAccess access,
                          std::unique_ptr<RegistryKey>& key) = 0;
  // The exact ANSI spelling of a name: nothing when a character has none
  // in the code page (no best fit, no default character) or it holds a NUL.
  virtual std::optional<std::string> ExactAnsi(const RegName& name) = 0;
  // The name an ANSI text of the files stands for.
  virtual RegName WideFromAnsi(const std::string& text) = 0;
};

// WideFromAnsi, without asking the platform for ASCII text.
RegName AnsiNameAsWide(RegistryView& registry, const std::string& ansi);

// Everything the registry check reads and acts on.
struct RegistryPass {
  RegistryView& registry;
  PassSurface& surface;
  const MonitorSettings& settings;
  const WatchedKeyList& watchedKeys;
  RegIgnoreList& ignoreList;
  DataFiles& files;
  std::string databasePath;
  std::function<bool(const std::string&)> sendToScanner;
  std::function<ListSave(MonitorList)> saveList;  // refuses a list whose file did not load
  // Asked at every key and value met; true ends the check as a pass
  // without findings.
  std::function<bool()> stopRequested;
  // False once the database differs from the one the pass read: nothing
  // found may be acted on.
  std::function<bool()> databaseUnchanged;  // empty: unchanged
  // Each finding and each action carried out; empty: none kept.
  RecordSink record;
  // Where a deleted value is kept while settings.quarantine is on; nothing:
  // the folder could not be had. Empty: values are deleted without being kept.
  std::function<std::optional<QuarantinePlace>()> quarantinePlace = {};
  // Set by the check: its alert's finding was neither taken into the
  // database or the ignore list nor removed, so the next pass meets it again.
  bool findingLeftStanding = false;
};

// The value a finding is about.
struct RegistryFinding {
  enum class Kind { DeletedValue, DeletedKey, NewValue } kind = Kind::NewValue;
  int32_t rootIndex = 0;
  // For a deleted value: the recorded path and name, as the file spells them.
  // For a new one: the key's path and the value's name as the alert shows
  // them (characters the code page cannot spell written as \x{HHHH}).
  std::string keyPath;
  std::string valueName;
  // A new value: whether keyPath and valueName are its exact ANSI spelling
  // (only then can the files record it), the key's watched path and the
  // names below it, and the value's exact name.
  bool exactAnsi = true;
  std::string watchedPath;
  std::vector<RegName> subKeys;
  RegName exactName;
  std::string valueText;  // RegistryValueText of its data
};

struct RegistryCheckResult {
  std::optional<RegistryFinding> finding;
  bool stopped = false;
};

// Reads the section, the reader just past its "[Registry]" line, and looks
// for the first change. Throws PassError on a malformed section.
RegistryCheckResult FindRegistryChange(RegistryPass& pass, DatabaseLineReader& reader);

// The alert for the finding (none for a deleted value when the settings say
// so) and the action chosen.
void ActOnRegistryFinding(RegistryPass& pass, const RegistryFinding& finding);

// The check with its alert; the reader is closed before any alert or
// rewrite. EndPass after a finding or a stop.
PhaseOutcome RunRegistryCheck(RegistryPass& pass, std::unique_ptr<DatabaseLineReader>& reader);

// "This name cannot be written to <file>: ..." for names the code page cannot spell.
std::string CannotWriteNameText(const std::string& fileName);
