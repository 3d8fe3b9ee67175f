#include "files/win/file_call_path.h"

#include <windows.h>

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
