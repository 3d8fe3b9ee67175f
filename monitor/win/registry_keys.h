// Registry calls on exact names: the wide API for listing and opening, and
// ntdll's calls that take counted names wherever a name may hold a NUL
// (the wide API would stop at it and act on another value). Keys are
// opened in the scanner's registry view (scanner_view_win.h).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "handles.h"

// A registry name: UTF-16 with its length, NULs included.
using WideName = std::wstring;

enum class KeyStatus { Opened, Missing, Unreadable };

// The key at path below root; access is KEY_READ or KEY_SET_VALUE.
KeyStatus OpenRootKey(HKEY root, const std::wstring& path, REGSAM access, UniqueRegKey& key);
// The sub-key of parent, opened as itself: when it is a registry link, the
// link key and not where it leads. A name with a NUL is opened by its
// counted name.
KeyStatus OpenSubKeyExactly(HKEY parent, const WideName& name, REGSAM access, UniqueRegKey& key);
// A registry link, opened as itself: a key that holds nothing but a
// REG_LINK value "SymbolicLinkValue". A key that holds more is walked as
// any other, so such a value cannot hide what is beside it.
bool IsRegistryLink(HKEY key);
// The key's full name as the system holds it (\REGISTRY\USER\...), which
// follows the key when it or a key above it is renamed; "" when not known.
std::wstring KeyFullName(HKEY key);

// The index-th value or sub-key name of key; false past the last one or on
// an error, which ends the listing. One buffer for a whole walk.
class RegistryNames {
 public:
  bool Value(HKEY key, DWORD index, WideName& name);
  bool SubKey(HKEY key, DWORD index, WideName& name);

 private:
  std::vector<wchar_t> buffer_ = std::vector<wchar_t>(16384);  // the longest name the registry allows, and its NUL
};

// A value's type and bytes, by its exact name; false when it cannot be read.
bool QueryValueExactly(HKEY key, const WideName& name, DWORD& type, std::string& bytes);
// True only when the registry answers that the key has no such value.
bool ValueMissingExactly(HKEY key, const WideName& name);
bool DeleteValueExactly(HKEY key, const WideName& name);
// Writes the value by its exact name, with its type and bytes as they are.
bool SetValueExactly(HKEY key, const WideName& name, DWORD type, const std::string& bytes);
