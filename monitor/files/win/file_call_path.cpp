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
