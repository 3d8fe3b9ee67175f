/*
 * Reads, lists, opens, deletes and writes registry keys and values by exact names. A name with no
 * NUL goes through the wide registry API. A name that holds a NUL, and every value read, delete or
 * write, goes through ntdll calls that take a counted UNICODE_STRING; those calls are looked up
 * once by NtCalls, and each caller checks for a null pointer. Each open adds ScannerRegistryView()
 * to the access mask. A RegistryNames object keeps one growing name buffer for listing values and
 * sub-keys.
 */
#include "win/registry_keys.h"

#include <winternl.h>

#include <algorithm>
#include <cstring>

#include "files/win/scanner_view_win.h"

namespace {

// Status codes compared against the native calls' results. A buffer overflow or a too-small buffer
// makes QueryPartial ask again, and a missing name is the only answer that ValueMissingExactly
// treats as missing.
constexpr NTSTATUS kStatusSuccess = 0;
constexpr NTSTATUS kStatusBufferOverflow = static_cast<NTSTATUS>(0x80000005);
constexpr NTSTATUS kStatusBufferTooSmall = static_cast<NTSTATUS>(0xC0000023);
constexpr NTSTATUS kStatusObjectNameNotFound = static_cast<NTSTATUS>(0xC0000034);
constexpr ULONG kObjCaseInsensitive = 0x40;
constexpr ULONG kObjOpenLink = 0x100;
constexpr int kKeyValuePartialInformation = 2;
constexpr int kKeyValueBasicInformation = 0;

// The answer to KeyValuePartialInformation.
struct PartialValue {
  ULONG titleIndex;
  ULONG type;
  ULONG dataLength;
  // the data follows
};

using NtOpenKeyFunction = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES);
using NtQueryValueKeyFunction = NTSTATUS(NTAPI*)(HANDLE, PUNICODE_STRING, int, PVOID, ULONG, PULONG);
using NtDeleteValueKeyFunction = NTSTATUS(NTAPI*)(HANDLE, PUNICODE_STRING);
using NtSetValueKeyFunction = NTSTATUS(NTAPI*)(HANDLE, PUNICODE_STRING, ULONG, ULONG, PVOID, ULONG);
using NtQueryKeyFunction = NTSTATUS(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);

// One pointer for each ntdll call. Any pointer stays null when its export, or ntdll itself, is not
// found.
struct Ntdll {
  NtOpenKeyFunction openKey = nullptr;
  NtQueryValueKeyFunction queryValueKey = nullptr;
  NtDeleteValueKeyFunction deleteValueKey = nullptr;
  NtSetValueKeyFunction setValueKey = nullptr;
  NtQueryKeyFunction queryKey = nullptr;
};

// The lookup runs once, in a function-local static whose initialisation C++ makes thread-safe.
// Every later call returns the same table.
const Ntdll& NtCalls() {
  static const Ntdll calls = [] {
    Ntdll found;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return found;
    found.openKey = reinterpret_cast<NtOpenKeyFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtOpenKey")));
    found.queryValueKey = reinterpret_cast<NtQueryValueKeyFunction>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryValueKey")));
    found.deleteValueKey = reinterpret_cast<NtDeleteValueKeyFunction>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDeleteValueKey")));
    found.setValueKey = reinterpret_cast<NtSetValueKeyFunction>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSetValueKey")));
    found.queryKey =
        reinterpret_cast<NtQueryKeyFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryKey")));
    return found;
  }();
  return calls;
}

// A counted name; false when it is too long to be one (no registry name is).
bool Counted(const WideName& name, UNICODE_STRING& counted) {
  // Length is a USHORT in bytes. At most 0x7FFF units gives 0xFFFE bytes, which still fits, while
  // 0x8000 units would wrap to 0. Buffer points into name, so name must outlive every use of
  // counted, and no terminating NUL is needed.
  if (name.size() > 0x7FFF) return false;
  counted.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  counted.MaximumLength = counted.Length;
  counted.Buffer = const_cast<wchar_t*>(name.data());
  return true;
}

bool HasNul(const WideName& name) { return name.find(L'\0') != WideName::npos; }

// Only ERROR_FILE_NOT_FOUND counts as missing. Access denied or any other error is Unreadable.
KeyStatus StatusOf(LONG status) {
  if (status == ERROR_SUCCESS) return KeyStatus::Opened;
  return status == ERROR_FILE_NOT_FOUND ? KeyStatus::Missing : KeyStatus::Unreadable;
}

// The value's partial information; status of the last call.
NTSTATUS QueryPartial(HKEY key, const WideName& name, std::vector<BYTE>& info) {
  UNICODE_STRING counted;
  // A missing ntdll export or an uncountable name is reported as not found. The callers here test
  // only for success, so to them it is simply a failure.
  if (!NtCalls().queryValueKey || !Counted(name, counted)) return kStatusObjectNameNotFound;
  // needed starts as the first buffer size and is overwritten by each call with the size the reply
  // needs. For example, a value with 1000 data bytes overflows 256 on the first try and fits on
  // the second. After four tries the last overflow status is returned.
  ULONG needed = 256;
  NTSTATUS status = kStatusBufferOverflow;
  // The value may grow between two calls: ask again with the new size.
  for (int attempt = 0; attempt < 4 && (status == kStatusBufferOverflow || status == kStatusBufferTooSmall);
       ++attempt) {
    info.resize(needed);
    status = NtCalls().queryValueKey(key, &counted, kKeyValuePartialInformation, info.data(),
                                     static_cast<ULONG>(info.size()), &needed);
  }
  return status;
}

}  // namespace

KeyStatus OpenRootKey(HKEY root, const std::wstring& path, REGSAM access, UniqueRegKey& key) {
  key.Reset();
  if (!root) return KeyStatus::Missing;
  HKEY opened = nullptr;
  // A null root returns early, so RegOpenKeyExW is called only with a real handle.
  const LONG status = RegOpenKeyExW(root, path.c_str(), 0, access | ScannerRegistryView(), &opened);
  if (status == ERROR_SUCCESS) key.Reset(opened);
  return StatusOf(status);
}

KeyStatus OpenSubKeyExactly(HKEY parent, const WideName& name, REGSAM access, UniqueRegKey& key) {
  key.Reset();
  // With no NUL the wide API sees the whole name, and REG_OPTION_OPEN_LINK opens a link key rather
  // than its target.
  if (!HasNul(name)) {
    HKEY opened = nullptr;
    const LONG status =
        RegOpenKeyExW(parent, name.c_str(), REG_OPTION_OPEN_LINK, access | ScannerRegistryView(), &opened);
    if (status == ERROR_SUCCESS) key.Reset(opened);
    return StatusOf(status);
  }
  UNICODE_STRING counted;
  // A name holding a NUL is opened relative to parent as RootDirectory. OBJ_OPENLINK keeps link
  // keys as themselves, and OBJ_CASE_INSENSITIVE looks the name up the way the wide API does.
  if (!NtCalls().openKey || !Counted(name, counted)) return KeyStatus::Unreadable;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &counted, kObjCaseInsensitive | kObjOpenLink, parent, nullptr);
  HANDLE opened = nullptr;
  const NTSTATUS status = NtCalls().openKey(&opened, access | ScannerRegistryView(), &attributes);
  if (status == kStatusSuccess) {
    key.Reset(static_cast<HKEY>(opened));
    return KeyStatus::Opened;
  }
  return status == kStatusObjectNameNotFound ? KeyStatus::Missing : KeyStatus::Unreadable;
}

bool IsRegistryLink(HKEY key) {
  DWORD type = REG_NONE;
  // Only the type is asked for, with no data buffer. A key lacking the value, or holding it with
  // another type, is not a link.
  if (RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS ||
      type != REG_LINK)
    return false;
  DWORD subKeys = 0;
  DWORD values = 0;
  // If the counts cannot be read, the key is treated as a plain key and walked.
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                       nullptr) != ERROR_SUCCESS)
    return false;
  return subKeys == 0 && values == 1;
}

bool RegistryNames::Value(HKEY key, DWORD index, WideName& name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    // length goes in as the buffer size in characters and comes back as the name's length without
    // its NUL.
    DWORD length = static_cast<DWORD>(buffer_.size());
    const LONG status = RegEnumValueW(key, index, buffer_.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_SUCCESS) {
      name.assign(buffer_.data(), length);
      return true;
    }
    // Names written through the native calls may pass the documented limit.
    if (status != ERROR_MORE_DATA) return false;
    // The key's longest value name in characters. If that is not longer than the buffer, growing
    // it cannot help, so the listing ends.
    DWORD longest = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS ||
        longest < buffer_.size())
      return false;
    // For example, a 20000-character name grows the buffer to 20001, and the second pass of the
    // loop reads it. The buffer then stays at that size for the rest of the walk.
    buffer_.resize(longest + 1);
  }
  return false;
}

bool RegistryNames::SubKey(HKEY key, DWORD index, WideName& name) {
  DWORD length = static_cast<DWORD>(buffer_.size());
  if (RegEnumKeyExW(key, index, buffer_.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  name.assign(buffer_.data(), length);
  return true;
}

bool QueryValueExactly(HKEY key, const WideName& name, DWORD& type, std::string& bytes) {
  std::vector<BYTE> info;
  if (QueryPartial(key, name, info) != kStatusSuccess) return false;
  PartialValue partial;
  const size_t header = sizeof partial;
  // Rejects replies shorter than the header and data lengths beyond the bytes actually returned,
  // so the copy never reads past info.
  if (info.size() < header) return false;
  std::memcpy(&partial, info.data(), header);
  if (partial.dataLength > info.size() - header) return false;
  type = partial.type;
  bytes.assign(reinterpret_cast<const char*>(info.data() + header), partial.dataLength);
  return true;
}

bool ValueMissingExactly(HKEY key, const WideName& name) {
  UNICODE_STRING counted;
  if (!NtCalls().queryValueKey || !Counted(name, counted)) return false;
  // A reply too long for 64 bytes gives an overflow status, not not-found, so the answer is false.
  // True comes only from an explicit not-found.
  BYTE info[64];
  ULONG needed = 0;
  return NtCalls().queryValueKey(key, &counted, kKeyValueBasicInformation, info, sizeof info, &needed) ==
         kStatusObjectNameNotFound;
}

bool DeleteValueExactly(HKEY key, const WideName& name) {
  UNICODE_STRING counted;
  // Short-circuit order: the export must exist and the name must be countable before the delete is
  // called.
  return NtCalls().deleteValueKey && Counted(name, counted) && NtCalls().deleteValueKey(key, &counted) == kStatusSuccess;
}

bool SetValueExactly(HKEY key, const WideName& name, DWORD type, const std::string& bytes) {
  UNICODE_STRING counted;
  // The size check comes before the cast to ULONG, so large data is refused rather than truncated.
  // The title index is passed as 0.
  if (!NtCalls().setValueKey || !Counted(name, counted) || bytes.size() > MAXDWORD) return false;
  return NtCalls().setValueKey(key, &counted, 0, type, const_cast<char*>(bytes.data()),
                               static_cast<ULONG>(bytes.size())) == kStatusSuccess;
}

std::wstring KeyFullName(HKEY key) {
  constexpr int kKeyNameInformation = 3;
  if (!NtCalls().queryKey) return {};
  // 1024 ULONGs give 4096 bytes. The first ULONG is the name's byte count, and at most 4092 bytes,
  // 2046 characters, follow it.
  std::vector<ULONG> buffer(1024);  // KEY_NAME_INFORMATION: the name's length in bytes, then the name
  ULONG needed = 0;
  if (!NT_SUCCESS(NtCalls().queryKey(key, kKeyNameInformation, buffer.data(),
                                     static_cast<ULONG>(buffer.size() * sizeof(ULONG)), &needed)))
    return {};
  // The byte count is clamped to what the buffer holds after the count, so the string never reads
  // past the vector.
  const ULONG bytes = std::min<ULONG>(buffer[0], static_cast<ULONG>((buffer.size() - 1) * sizeof(ULONG)));
  return std::wstring(reinterpret_cast<const wchar_t*>(buffer.data() + 1), bytes / sizeof(wchar_t));
}
