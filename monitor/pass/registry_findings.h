// Decisions and alert texts of the registry check: which root indexes can
// be watched, how a value's data is described, the finding texts, and the
// index that tells whether a value is recorded in the registry section.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "store/registry_database.h"

// Only the stored indexes 0..4 name a registry root; an entry or watched
// key with any other index is passed over.
bool IsWatchableRoot(int32_t rootIndex);

// The path of sub-key `name` of the key at `path` (no "\" in front when
// path is a root itself).
std::string SubKeyPath(const std::string& path, const std::string& name);

// Registry data kinds the descriptions tell apart (the platform's numbers).
constexpr uint32_t kRegString = 1;        // REG_SZ
constexpr uint32_t kRegExpandString = 2;  // REG_EXPAND_SZ
constexpr uint32_t kRegNumber = 4;        // REG_DWORD

// CurrentValueText: "No value" for no data (queried false or empty data)
// and for an empty string, "String value:\r" + text up to its first NUL,
// "Integer value:\r" + the signed number, "Cannot read value" for any
// other kind (and a number shorter than 4 bytes).
std::string RegistryValueText(bool queried, uint32_t type, std::string_view data);

// Finding texts, lines joined with "\r".
std::string DeletedValueFindingText(bool keyGone, int32_t rootIndex, const std::string& keyPath,
                                    const std::string& valueName);
std::string NewValueFindingText(int32_t rootIndex, const std::string& keyPath, const std::string& valueName,
                                const std::string& valueText);

// One text per key, equal for two keys when their root indexes are equal
// and their paths equal after NormalKeyPath and locale lower-casing.
std::string RegistryKeyId(int32_t rootIndex, const std::string& keyPath);

// RegDatabaseList looked up by root index, normal locale lower-cased key
// path and value name: the same answers as comparing with every entry, at the cost
// of one look-up.
class RecordedValueIndex {
 public:
  explicit RecordedValueIndex(const RegDatabaseList& list);

  // The recorded value names of one key, for looking up its values in turn.
  class KeyNames {
   public:
    // valueName equals a recorded name of the key after lower-casing.
    bool Contains(std::string_view valueName) const;

   private:
    friend class RecordedValueIndex;
    const std::unordered_set<std::string>* names_ = nullptr;
  };
  KeyNames NamesOf(int32_t rootIndex, const std::string& keyPath) const;

  bool Contains(int32_t rootIndex, const std::string& keyPath, const std::string& valueName) const;

 private:
  // root index and lower-cased path -> lower-cased value names
  std::unordered_map<std::string, std::unordered_set<std::string>> keys_;
};

// Alert texts and tray hint of both registry alerts.
inline constexpr char kRegistryChangesHint[] = "You have some registry changes in your computer";
inline constexpr char kRegistryChangesHead[] =
    "You have some registry changes in your computer that can be changed by virus, Please scan your disk now with "
    "Tarvisk scan tool for details.\r\r";
inline constexpr char kNewValueChoices[] =
    "Scan your computer now\rDelete new value from registry\rAdd new value to database\rAdd value to ignore list";
inline constexpr char kDeletedValueChoices[] =
    "Scan your computer now\rDelete value from database\rAdd value to ignore list";

// Error boxes of the registry actions.
inline constexpr char kCannotAddRegValueToDatabase[] = "Cannot add registry value too database!";
inline constexpr char kCannotDeleteRegValueFromDatabase[] = "Cannot delete registry value from database!";
inline constexpr char kCannotDeleteValueFromRegistry[] = "Cannot delete value from registry!";
// The quarantine is on but the value could not be kept there: it stays.
inline constexpr char kCannotKeepValueInQuarantine[] = "Cannot keep value in quarantine! It was not deleted.";
