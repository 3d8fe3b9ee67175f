// The registry as the registry check reads it (registry_pass.h): keys opened
// for reading only, in the scanner's registry view, names taken exactly as
// the registry gives them, and the one write, deleting a value.
#include <windows.h>

#include <cstring>

#include "ansi_text.h"
#include "win/monitor_app.h"
#include "win/registry_keys.h"
#include "pass/registry_pass.h"
#include "files/win/root_key.h"

namespace {

// The reinterpret_casts and element copies between wchar_t and char16_t strings below rely on the
// two having the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "registry names are UTF-16");

WideName AsWide(const RegName& name) { return WideName(name.begin(), name.end()); }
RegName AsRegName(const WideName& name) { return RegName(name.begin(), name.end()); }

// Every access other than SetValue opens the key for reading.
REGSAM AccessOf(KeyAccess access) { return access == KeyAccess::SetValue ? KEY_SET_VALUE : KEY_READ; }

// Every status other than Opened and Missing becomes Unreadable.
KeyOpen OpenOf(KeyStatus status) {
  switch (status) {
    case KeyStatus::Opened:
      return KeyOpen::Opened;
    case KeyStatus::Missing:
      return KeyOpen::Missing;
    default:
      return KeyOpen::Unreadable;
  }
}

// Text data comes as UTF-16; the alert shows it in the code page.
std::string TextDataAsAnsi(const std::string& bytes) {
  // The byte count is halved, so an odd last byte is not copied: 7 bytes give 3 UTF-16 units.
  std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
  return AnsiFromWide(wide).text;
}

// Owns its key handle and shares names_ with the view that created it. Sub-keys it opens get the
// same names_, so one buffer serves the whole walk.
class WinRegistryKey : public RegistryKey {
 public:
  WinRegistryKey(UniqueRegKey key, RegistryNames& names) : key_(std::move(key)), names_(names) {}

  bool ValueName(uint32_t index, RegName& name) override {
    // wide_ is reused across calls, and the name is copied into the caller's RegName, so a later
    // call does not change it.
    if (!names_.Value(key_.Get(), index, wide_)) return false;
    name.assign(reinterpret_cast<const char16_t*>(wide_.data()), wide_.size());
    return true;
  }
  bool SubKeyName(uint32_t index, RegName& name) override {
    if (!names_.SubKey(key_.Get(), index, wide_)) return false;
    name.assign(reinterpret_cast<const char16_t*>(wide_.data()), wide_.size());
    return true;
  }
  KeyOpen OpenSubKey(const RegName& name, KeyAccess access, std::unique_ptr<RegistryKey>& key) override {
    // Cleared first, so on Missing or Unreadable the caller is left holding no key.
    key.reset();
    UniqueRegKey sub;
    const KeyStatus status = OpenSubKeyExactly(key_.Get(), AsWide(name), AccessOf(access), sub);
    if (status == KeyStatus::Opened) key = std::make_unique<WinRegistryKey>(std::move(sub), names_);
    return OpenOf(status);
  }
  bool IsLink() override { return IsRegistryLink(key_.Get()); }
  RegistryValueData ReadValue(const RegName& name) override {
    RegistryValueData data;
    DWORD type = REG_NONE;
    // On failure this returns a value-initialised result rather than one marked as queried.
    if (!QueryValueExactly(key_.Get(), AsWide(name), type, data.bytes)) return {};
    data.queried = true;
    data.type = type;
    // Only REG_SZ and REG_EXPAND_SZ data is converted to code-page text. Every other type keeps
    // its raw bytes.
    if (type == REG_SZ || type == REG_EXPAND_SZ) data.bytes = TextDataAsAnsi(data.bytes);
    return data;
  }
  // Same query as ReadValue but never converts, so text values stay UTF-16.
  RegistryValueData ReadRawValue(const RegName& name) override {
    RegistryValueData data;
    DWORD type = REG_NONE;
    if (!QueryValueExactly(key_.Get(), AsWide(name), type, data.bytes)) return {};
    data.queried = true;
    data.type = type;
    return data;
  }
  bool ValueMissing(const RegName& name) override { return ValueMissingExactly(key_.Get(), AsWide(name)); }
  bool DeleteValue(const RegName& name) override { return DeleteValueExactly(key_.Get(), AsWide(name)); }

 private:
  UniqueRegKey key_;
  RegistryNames& names_;
  WideName wide_;
};

// A high unit from D800 to DBFF must be followed by a low unit from DC00 to DFFF, and the pair is
// skipped. A high unit at the end or a low unit alone counts as lone. For example, u"A\xD800"
// gives true, while u"\xD83D\xDE00" gives false.
bool HasLoneSurrogate(const RegName& name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t unit = name[i];
    if (unit >= 0xD800 && unit < 0xDC00) {
      if (i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000) {
        ++i;
        continue;
      }
      return true;
    }
    if (unit >= 0xDC00 && unit < 0xE000) return true;
  }
  return false;
}

class WinRegistry : public RegistryView {
 public:
  KeyOpen OpenKey(int32_t rootIndex, const std::string& path, KeyAccess access,
                  std::unique_ptr<RegistryKey>& key) override {
    key.reset();
    UniqueRegKey opened;
    // The path arrives as code-page text and is widened. The root is looked up from its index.
    const KeyStatus status = OpenRootKey(RootKeyHandle(rootIndex), ::WideFromAnsi(path), AccessOf(access), opened);
    if (status == KeyStatus::Opened) key = std::make_unique<WinRegistryKey>(std::move(opened), names_);
    return OpenOf(status);
  }
  std::optional<std::string> ExactAnsi(const RegName& name) override {
    // A UTF-8 code page would spell a lone surrogate as the replacement
    // character and call it exact.
    if (name.find(u'\0') != RegName::npos || HasLoneSurrogate(name)) return std::nullopt;
    AnsiText ansi = AnsiFromWide(AsWide(name));
    // Only a conversion that AnsiFromWide reports as exact yields text. Any other conversion
    // yields nullopt.
    if (!ansi.exact) return std::nullopt;
    return std::move(ansi.text);
  }
  RegName WideFromAnsi(const std::string& text) override { return AsRegName(::WideFromAnsi(text)); }

 private:
  RegistryNames names_;  // one name buffer for the whole walk
};

}  // namespace

// A function-local static built on first call, so every caller shares one view and its name
// buffer.
RegistryView& SystemRegistry() {
  static WinRegistry registry;
  return registry;
}
