#include "files/win/file_call_path.h"

#include <windows.h>

#include <algorithm>
#include <optional>

#include "ansi_text.h"
#include "files/data_files.h"

namespace {

// The shortest limit a plain path meets: a folder's path leaves room for
// an 8.3 name below MAX_PATH.
constexpr size_t kPlainPathLimit = MAX_PATH - 12;

}  // namespace

std::wstring FileCallPath(const std::string& path) {
  std::wstring wide = WideFromAnsi(path);
  if (wide.size() < kPlainPathLimit) return wide;
  // Resolved as the system resolves a plain path, so it names the same file.
  const std::optional<std::string> verbatim = VerbatimPath(path);
  return verbatim ? WideFromAnsi(*verbatim) : wide;
}

std::wstring ExactFormOf(const std::wstring& path) {
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  const DWORD n = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (n == 0 || n >= size) return {};
  full.resize(n);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  if (full.compare(0, 2, L"\\\\") == 0 && full.compare(0, 4, L"\\\\.\\") != 0)
    return L"\\\\?\\UNC\\" + full.substr(2);
  return {};
}

std::wstring LongFormOf(const std::wstring& path) {
  if (path.find(L'~') == std::wstring::npos) return path;
  // Part by part, each that may be short looked up in its folder: Wine's
  // GetLongPathNameW takes every "\\" path for a UNC one and gives it back
  // as it is, and the "\\?\" form is the one that reaches any length.
  const size_t root = path.compare(0, 8, L"\\\\?\\UNC\\") == 0 ? path.find(L'\\', path.find(L'\\', 8) + 1)
                      : path.compare(0, 4, L"\\\\?\\") == 0  ? path.find(L'\\', 4)
                                                               : std::wstring::npos;
  if (root == std::wstring::npos) return path;
  std::wstring out = path.substr(0, root);
  for (size_t at = root; at < path.size();) {
    const size_t end = std::min(path.find(L'\\', at + 1), path.size());
    const std::wstring part = path.substr(at + 1, end - at - 1);
    std::wstring name = part;
    if (part.find(L'~') != std::wstring::npos && part.find_first_of(L"*?") == std::wstring::npos) {
      WIN32_FIND_DATAW found;
      const HANDLE search = FindFirstFileW((out + L"\\" + part).c_str(), &found);
      if (search == INVALID_HANDLE_VALUE) return path;  // not there: nothing to tell
      FindClose(search);
      name = found.cFileName;
    }
    out += L"\\" + name;
    at = end;
  }
  return out;
}
