/*
 * Describes registry values and builds the finding texts for deleted and new values. It also
 * indexes the recorded values by key, so the check can ask per key, then per value name, whether a
 * value is recorded. RegistryKeyId keys that index, and paths and names are compared after locale
 * lower-casing.
 */
#include "pass/registry_findings.h"

#include <cstring>

#include "text_case.h"

bool IsWatchableRoot(int32_t rootIndex) { return rootIndex >= 0 && rootIndex <= 4; }

std::string SubKeyPath(const std::string& path, const std::string& name) {
  return path.empty() ? name : path + "\\" + name;
}

std::string RegistryValueText(bool queried, uint32_t type, std::string_view data) {
  if (!queried || data.empty()) return "No value";
  switch (type) {
    case kRegString:
    case kRegExpandString: {
      // A string counts up to its first NUL, so data holding only a NUL gives "No value".
      const std::string_view text = data.substr(0, data.find('\0'));
      return text.empty() ? "No value" : "String value:\r" + std::string(text);
    }
    case kRegNumber: {
      // Stored little-endian, as the platform writes it.
      if (data.size() < 4) return "Cannot read value";
      uint32_t bits = 0;
      // Byte 3 ends up highest: 01 00 00 00 gives 1, and bytes past the fourth are ignored.
      for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(data[i]);
      int32_t number;
      // The copy reads the same bits as signed, so FF FF FF FF shows as -1.
      std::memcpy(&number, &bits, sizeof number);
      return "Integer value:\r" + std::to_string(number);
    }
    default:
      return "Cannot read value";
  }
}

namespace {

std::string ValueLines(int32_t rootIndex, const std::string& keyPath, const std::string& valueName) {
  return RootKeyName(rootIndex) + "\rPath key:\r" + keyPath + "\rValue name:\r" + valueName;
}

}  // namespace

std::string DeletedValueFindingText(bool keyGone, int32_t rootIndex, const std::string& keyPath,
                                    const std::string& valueName) {
  const char* head =
      keyGone ? "Path and value has been deleted from registry:\r" : "Value has been deleted from registry:\r";
  return head + ValueLines(rootIndex, keyPath, valueName);
}

std::string NewValueFindingText(int32_t rootIndex, const std::string& keyPath, const std::string& valueName,
                                const std::string& valueText) {
  return "New registry value was found:\r" + ValueLines(rootIndex, keyPath, valueName) + "\r" + valueText;
}

std::string RegistryKeyId(int32_t rootIndex, const std::string& keyPath) {
  // A fixed-width root in front keeps keys of different roots apart.
  std::string key(sizeof rootIndex, '\0');
  std::memcpy(key.data(), &rootIndex, sizeof rootIndex);
  return key + LocaleLower(NormalKeyPath(keyPath));
}

RecordedValueIndex::RecordedValueIndex(const RegDatabaseList& list) {
  for (const TDatRegList& entry : list)
    keys_[RegistryKeyId(entry.RootKey, entry.KeyPath)].insert(LocaleLower(entry.ValueName));
}

RecordedValueIndex::KeyNames RecordedValueIndex::NamesOf(int32_t rootIndex, const std::string& keyPath) const {
  KeyNames names;
  const auto found = keys_.find(RegistryKeyId(rootIndex, keyPath));
  // The pointer refers into keys_, which nothing changes after construction; an unrecorded key
  // leaves it null, and Contains then answers false.
  if (found != keys_.end()) names.names_ = &found->second;
  return names;
}

bool RecordedValueIndex::KeyNames::Contains(std::string_view valueName) const {
  return names_ && names_->count(LocaleLower(valueName)) > 0;
}

bool RecordedValueIndex::Contains(int32_t rootIndex, const std::string& keyPath, const std::string& valueName) const {
  return NamesOf(rootIndex, keyPath).Contains(valueName);
}
