/*
 * Maps a path a 32-bit scanner wrote to where a 64-bit caller finds the same file. Below the
 * Windows folder, System32 moves to SysWOW64 unless its subfolder is one listed as not redirected,
 * and Sysnative moves to System32. ScannerViewFiles maps plain paths through OnDisk before
 * forwarding them. OnDisk reads the 64-bit flag on every call, so SetScanner64Bit applies from the
 * next call. ScannerViewMovesName tells which entry names may map differently from their parent
 * folder.
 */
#include "files/scanner_view.h"

#include "text_case.h"

namespace {

// Below System32, what the system does not redirect for 32-bit programs.
constexpr std::string_view kNotRedirectedFolders[] = {
    "catroot", "catroot2", "driverstore", "drivers\\etc", "logfiles", "spool",
};

// text begins with folder as a whole path component (the end or a "\"
// follows it).
bool BeginsWithFolder(std::string_view text, std::string_view folder) {
  // Example: folder C:\Windows matches C:\Windows and C:\Windows\System32 but not C:\WindowsOld,
  // whose next character is not a backslash; case is ignored.
  return text.size() >= folder.size() && LocaleEqualNoCase(text.substr(0, folder.size()), folder) &&
         (text.size() == folder.size() || text[folder.size()] == '\\');
}

// An empty remainder (System32 itself) matches no listed folder, so it counts as redirected;
// drivers\etc\hosts stays put and drivers\x.sys moves.
bool IsRedirected(std::string_view belowSystem32) {
  for (std::string_view folder : kNotRedirectedFolders)
    if (BeginsWithFolder(belowSystem32, folder)) return false;
  return true;
}

}  // namespace

std::string ScannerViewPath(const std::string& path, std::string_view windowsFolder, bool scanner64Bit) {
  if (scanner64Bit) return path;
  // The "\\?\" form is redirected like the plain one.
  constexpr std::string_view kVerbatim = "\\\\?\\";
  if (path.compare(0, kVerbatim.size(), kVerbatim) == 0)
    return std::string(kVerbatim) + ScannerViewPath(path.substr(kVerbatim.size()), windowsFolder, scanner64Bit);
  while (!windowsFolder.empty() && windowsFolder.back() == '\\') windowsFolder.remove_suffix(1);
  if (windowsFolder.empty()) return path;
  const std::string_view whole(path);
  // The Windows folder itself, or a path outside it, is returned unchanged; this also keeps the
  // substr below in range.
  if (!BeginsWithFolder(whole, windowsFolder) || whole.size() == windowsFolder.size()) return path;
  const size_t start = windowsFolder.size() + 1;  // first character below the Windows folder
  const std::string_view below = whole.substr(start);
  const size_t end = below.find('\\');
  const std::string_view folder = below.substr(0, end);
  const std::string_view rest = end == std::string_view::npos ? std::string_view() : below.substr(end);
  const std::string head(whole.substr(0, start));
  if (LocaleEqualNoCase(folder, "System32")) {
    // Trace with C:\Windows: C:\Windows\System32\drivers\x.sys gives head C:\Windows\, folder
    // System32 and rest \drivers\x.sys, and it becomes C:\Windows\SysWOW64\drivers\x.sys.
    // C:\Windows\System32\drivers\etc\hosts is returned as it was.
    if (!IsRedirected(rest.empty() ? rest : rest.substr(1))) return path;
    return head + "SysWOW64" + std::string(rest);
  }
  // Sysnative moves everything below it, with no exceptions.
  if (LocaleEqualNoCase(folder, "Sysnative")) return head + "System32" + std::string(rest);
  return path;
}

// Each listed folder gives its first and last component, so drivers\etc yields drivers and etc,
// and a one-part entry yields its own name twice.
bool ScannerViewMovesName(std::string_view name) {
  if (LocaleEqualNoCase(name, "System32") || LocaleEqualNoCase(name, "Sysnative")) return true;
  for (std::string_view folder : kNotRedirectedFolders) {
    const std::string_view first = folder.substr(0, folder.find('\\'));
    const std::string_view last = folder.substr(folder.rfind('\\') + 1);  // npos + 1 is 0
    if (LocaleEqualNoCase(name, first) || LocaleEqualNoCase(name, last)) return true;
  }
  return false;
}

bool ScannerViewFiles::FileExists(const std::string& path) { return files_.FileExists(OnDisk(path)); }
std::unique_ptr<InputFile> ScannerViewFiles::OpenRead(const std::string& path) { return files_.OpenRead(OnDisk(path)); }
std::unique_ptr<OutputFile> ScannerViewFiles::Create(const std::string& path) { return files_.Create(OnDisk(path)); }
bool ScannerViewFiles::Replace(const std::string& source, const std::string& target) {
  return files_.Replace(OnDisk(source), OnDisk(target));
}
bool ScannerViewFiles::Rename(const std::string& source, const std::string& target) {
  return files_.Rename(OnDisk(source), OnDisk(target));
}
std::optional<FileStamp> ScannerViewFiles::Stamp(const std::string& path) { return files_.Stamp(OnDisk(path)); }
GuardedReplace ScannerViewFiles::ReplaceIfUnchanged(const std::string& source, const std::string& target,
                                                    const FileStamp& stamp) {
  return files_.ReplaceIfUnchanged(OnDisk(source), OnDisk(target), stamp);
}
bool ScannerViewFiles::RemoveFile(const std::string& path) { return files_.RemoveFile(OnDisk(path)); }
bool ScannerViewFiles::SetNormalAttributes(const std::string& path) {
  return files_.SetNormalAttributes(OnDisk(path));
}
std::optional<FolderEntry> ScannerViewFiles::DirectoryEntry(const std::string& path) {
  return files_.DirectoryEntry(OnDisk(path));
}
ListStatus ScannerViewFiles::ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  return files_.ListFolder(OnDisk(folder), entries);
}
// A process name is not a path, so nothing is mapped; StopProcessesRunning does map its path.
void ScannerViewFiles::StopProcesses(const std::string& name) { files_.StopProcesses(name); }
void ScannerViewFiles::StopProcessesRunning(const std::string& path) { files_.StopProcessesRunning(OnDisk(path)); }
bool ScannerViewFiles::StartProgram(const std::string& path) { return files_.StartProgram(path); }
ContentRead ScannerViewFiles::ReadContentDigest(const std::string& path, const std::function<bool()>& stop) {
  return files_.ReadContentDigest(OnDisk(path), stop);
}
bool ScannerViewFiles::SetBackgroundReading(bool on) { return files_.SetBackgroundReading(on); }
