#include "win/quarantine_place.h"

#include <windows.h>
#include <bcrypt.h>

#include <atomic>

#include "files/win/file_call_path.h"

namespace {

// The program's folder with its trailing "\", taken wide: an ANSI name of
// it may not reach it.
std::optional<std::wstring> ProgramFolderWide() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::nullopt;
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768) return std::nullopt;
    path.resize(path.size() * 2);  // cut short: a longer buffer
  }
  const size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos) return std::nullopt;
  return path.substr(0, slash + 1);
}

bool IsAbsolute(const std::wstring& path) {
  return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
         path.compare(0, 2, L"\\\\") == 0;
}

uint64_t SystemNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
}

uint32_t SystemRandom() {
  uint32_t draw = 0;
  if (BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&draw), sizeof draw,
                                     BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    return draw;
  // Without the system's numbers the draws still differ: an id that clashes
  // is only drawn again, and the key needs no secrecy.
  static std::atomic<uint32_t> counter{0};
  return GetTickCount() * 2654435761u ^ GetCurrentProcessId() << 16 ^ counter++;
}

}  // namespace

std::optional<std::u16string> SystemQuarantineFolder(const std::u16string& folderSetting) {
  std::wstring folder(folderSetting.begin(), folderSetting.end());
  if (folder.empty() || !IsAbsolute(folder)) {
    const std::optional<std::wstring> program = ProgramFolderWide();
    if (!program) return std::nullopt;
    folder = *program + (folder.empty() ? L"Quarantine" : folder);
  }
  // Long names: the watches and the walk compare paths with it.
  std::wstring exact = LongFormOf(ExactFormOf(folder));
  while (exact.size() > 7 && (exact.back() == L'\\' || exact.back() == L'/')) exact.pop_back();
  if (exact.empty()) return std::nullopt;
  return std::u16string(exact.begin(), exact.end());
}

std::optional<QuarantinePlace> SystemQuarantinePlace(const std::u16string& folderSetting, DataFiles& files) {
  std::optional<std::u16string> folder = SystemQuarantineFolder(folderSetting);
  if (!folder) return std::nullopt;
  return QuarantinePlace{files, std::move(*folder), SystemNow, SystemRandom};
}

bool IsWithinFolder(const std::u16string& exactPath, const std::u16string& folder) {
  if (folder.empty() || exactPath.size() < folder.size()) return false;
  if (exactPath.size() > folder.size() && exactPath[folder.size()] != u'\\') return false;
  return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(exactPath.data()), static_cast<int>(folder.size()),
                              reinterpret_cast<const wchar_t*>(folder.data()), static_cast<int>(folder.size()),
                              TRUE) == CSTR_EQUAL;
}
