/*
 * Collects the files the scanner should watch and writes its data files. WriteBaseline walks each
 * folder of the semicolon-separated list in turn. Walk keeps files whose extension is listed,
 * together with their size and first 256 bytes. The formatted text then replaces the output file
 * in one write. WriteRegBase only formats the given keys and writes them the same way.
 */
#include "baseline_writer.h"

#include <windows.h>

#include "delimited.h"
#include "handles.h"
#include "text_case.h"

namespace {

// CREATE_ALWAYS truncates an existing file; a short write counts as failure.
bool WriteWholeFile(const std::string& path, const std::string& text) {
  UniqueFileHandle file(
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

// One read of at most 256 bytes. A file that cannot be opened or read is still listed, with an
// empty head and so with empty buffer lines.
std::string ReadHead(const std::string& path) {
  UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {};
  std::string head(256, '\0');
  DWORD got = 0;
  if (!ReadFile(file.Get(), head.data(), static_cast<DWORD>(head.size()), &got, nullptr)) return {};
  head.resize(got);
  return head;
}

// The extension runs from the last dot, dot included, so "Tool.EXE" becomes ".exe" and matches an
// item of ".exe;.dll;". A name without a dot gives an empty extension.
bool HasWatchedExtension(const std::string& name, const std::string& extensions) {
  const size_t dot = name.rfind('.');
  const std::string ext = LocaleLower(dot == std::string::npos ? std::string() : name.substr(dot));
  const int count = CountDelimited(extensions, ";");
  for (int i = 0; i < count; ++i)
    if (ext == LocaleLower(GetDelimitedItem(extensions, i, ";"))) return true;
  return false;
}

// Depth-first, in listing order; folders starting with "." and links are
// not entered, so a junction back to a parent cannot loop.
void Walk(const std::string& folder, const std::string& extensions, std::vector<BaselineFile>& files) {
  // Adds the backslash only when it is missing, so "C:\a" and "C:\a\" produce the same file paths.
  const std::string dir = (!folder.empty() && folder.back() == '\\') ? folder : folder + "\\";
  WIN32_FIND_DATAA found;
  UniqueFindHandle find(FindFirstFileA((dir + "*").c_str(), &found));
  if (!find) return;
  do {
    const std::string name = found.cFileName;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The dot test also skips the "." and ".." entries.
      if (name[0] != '.' && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        Walk(dir + name, extensions, files);
      continue;
    }
    if (!HasWatchedExtension(name, extensions)) continue;
    BaselineFile file;
    file.path = dir + name;
    file.size = (static_cast<long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    file.head = ReadHead(file.path);
    files.push_back(std::move(file));
  } while (FindNextFileA(find.Get(), &found));
}

std::string TodayShortDate() {
  char date[80];
  // A failed date lookup gives an empty date in the Made and FileDate lines.
  const int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, sizeof date);
  return n > 0 ? std::string(date) : std::string();
}

}  // namespace

bool WriteBaseline(const BaselineRequest& request) {
  std::vector<BaselineFile> files;
  const int folderCount = CountDelimited(request.folders, ";");
  for (int i = 0; i < folderCount; ++i) Walk(GetDelimitedItem(request.folders, i, ";"), request.extensions, files);
  return WriteWholeFile(request.outPath,
                        FormatFileBase(request.withRegistry ? &request.registryValues : nullptr, request.folders,
                                       request.extensions, TodayShortDate(), files));
}

bool WriteRegBase(const std::string& outPath, const std::vector<RegistryName>& keys) {
  return WriteWholeFile(outPath, FormatRegBase(keys));
}
