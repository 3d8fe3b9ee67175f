// Win32 files, attributes, directory search, process stop and shell start.
#include <windows.h>

#include <bcrypt.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstring>
#include <vector>

#include "ansi_text.h"
#include "files/data_files.h"
#include "files/file_lookup.h"
#include "handles.h"
#include "process_match.h"
#include "process_utils.h"
#include "shown_name.h"
#include "files/win/file_call_path.h"
#include "files/win/scanner_view_win.h"

namespace {

uint64_t Join(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }
uint64_t TimeOf(const LARGE_INTEGER& time) { return static_cast<uint64_t>(time.QuadPart); }
FILETIME FileTimeOf(uint64_t time) {
  return FILETIME{static_cast<DWORD>(time & 0xFFFFFFFF), static_cast<DWORD>(time >> 32)};
}
std::wstring Wide(const std::u16string& path) { return std::wstring(path.begin(), path.end()); }

// An entry's name as paths spell it (FolderEntry::name, verbatim): its own
// name when the ANSI code page spells it exactly and a path reaches it as
// written, else its short name, else its own name reached only through the
// "\\?\" form of its path; empty when it has none of these, since an ANSI
// "?" would be a wildcard to every later file call.
std::string NameInPath(const AnsiText& own, std::wstring_view shortName, bool& verbatim) {
  verbatim = false;
  const bool ownPlain = own.exact && IsPlainPath(own.text);
  if (ownPlain && PathReachesName(own.text)) return own.text;
  const AnsiText alternate = AnsiFromWide(shortName);
  if (!alternate.text.empty() && alternate.exact && IsPlainPath(alternate.text)) return alternate.text;
  verbatim = ownPlain;
  return ownPlain ? own.text : std::string();
}

// The exact ANSI spelling of one character, for ShownName.
std::optional<std::string> ExactAnsiCharacter(const std::u16string& character) {
  AnsiText ansi = AnsiFromWide(std::wstring(character.begin(), character.end()));
  if (!ansi.exact) return std::nullopt;
  return std::move(ansi.text);
}

// The full path of path as the system resolves it, in its "\\?\" form;
// nothing when it has none or the code page cannot spell it.
std::optional<std::string> SystemVerbatimPath(const std::string& path) {
  if (path.compare(0, 4, "\\\\?\\") == 0) return path;
  const std::wstring wide = WideFromAnsi(path);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::nullopt;
  std::wstring full(size, L'\0');
  const DWORD n = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (n == 0 || n >= size) return std::nullopt;
  full.resize(n);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
    full = L"\\\\?\\" + full;
  } else if (full.compare(0, 2, L"\\\\") == 0 && full.compare(0, 4, L"\\\\.\\") != 0 &&
             full.compare(0, 4, L"\\\\?\\") != 0) {
    full = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    return std::nullopt;  // a device
  }
  AnsiText ansi = AnsiFromWide(full);
  if (!ansi.exact) return std::nullopt;
  return std::move(ansi.text);
}

// The folder handle a listing reads: the folder as named, without the
// trailing "\" (kept after a drive, where it names the root).
UniqueFileHandle OpenFolderToList(const std::string& folder) {
  std::string path = folder;
  if (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] != ':') path.pop_back();
  return UniqueFileHandle(CreateFileW(FileCallPath(path).c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The folder's entry named name (its own name, or a short name set to it),
// as the directory search for folder + name finds it, with all the facts a
// listing gives: the search FindFirstFile makes, asked for another record.
std::optional<FolderEntry> SearchFolderFor(const std::string& folder, const std::string& name) {
  using QueryDirectory = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                          FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING, BOOLEAN);
  static const auto query = reinterpret_cast<QueryDirectory>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryDirectoryFile")));
  if (!query) return std::nullopt;
  const UniqueFileHandle handle = OpenFolderToList(folder);
  if (!handle) return std::nullopt;
  std::wstring wideName = WideFromAnsi(name);
  UNICODE_STRING mask;
  mask.Buffer = wideName.data();
  mask.Length = static_cast<USHORT>(wideName.size() * sizeof(wchar_t));
  mask.MaximumLength = mask.Length;
  std::vector<uint64_t> record((sizeof(FILE_ID_BOTH_DIR_INFO) + 2 * MAX_PATH * sizeof(wchar_t)) / 8 + 1);
  IO_STATUS_BLOCK status{};
  if (query(handle.Get(), nullptr, nullptr, nullptr, &status, record.data(),
            static_cast<ULONG>(record.size() * sizeof(uint64_t)), FileIdBothDirectoryInformation, TRUE, &mask,
            TRUE) < 0)
    return std::nullopt;
  const auto* found = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record.data());
  FolderEntry entry;
  entry.name = AnsiFromWide(std::wstring_view(found->FileName, found->FileNameLength / sizeof(WCHAR))).text;
  entry.attributes = found->FileAttributes;
  entry.size = static_cast<int64_t>(found->EndOfFile.QuadPart);
  entry.lastWrite = TimeOf(found->LastWriteTime);
  entry.changeTime = TimeOf(found->ChangeTime);
  entry.fileId = static_cast<uint64_t>(found->FileId.QuadPart);
  return entry;
}

// The file's id as a folder listing gives it (FileIdBothDirectoryInfo's
// FileId): its index on the volume. GetFileInformationByHandle tells it
// too, but asks for the volume's serial number as well, which costs more
// than reading a small file.
bool FileIdOf(HANDLE file, uint64_t& id) {
  IO_STATUS_BLOCK status{};
  LARGE_INTEGER index{};  // FILE_INTERNAL_INFORMATION
  if (NtQueryInformationFile(file, &status, &index, sizeof index, FileInternalInformation) != 0) return false;
  id = static_cast<uint64_t>(index.QuadPart);
  return true;
}

// The times and id of an open file, as the listing of its folder tells
// them.
bool TimesAndIdOf(HANDLE file, FileVersion& version) {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) || !FileIdOf(file, version.fileId))
    return false;
  version.lastWrite = TimeOf(basic.LastWriteTime);
  version.changeTime = TimeOf(basic.ChangeTime);
  return true;
}

// The change time and id of the file at path, opened without read access
// (no share mode refuses that); both 0 when it cannot be opened or is not
// the version the search saw (same last-write time and size).
void AddChangeTimeAndId(const std::string& path, FolderEntry& entry) {
  UniqueFileHandle file(CreateFileW(FileCallPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return;
  FileVersion version;
  FILE_STANDARD_INFO standard{};
  if (!TimesAndIdOf(file.Get(), version) ||
      !GetFileInformationByHandleEx(file.Get(), FileStandardInfo, &standard, sizeof standard))
    return;
  // Only for the version the search found.
  if (version.lastWrite != entry.lastWrite ||
      (!standard.Directory && static_cast<int64_t>(standard.EndOfFile.QuadPart) != entry.size))
    return;
  entry.changeTime = version.changeTime;
  entry.fileId = version.fileId;
}

// Handles to wait on for the processes KillProcessByName(name) will end.
std::vector<UniqueHandle> ProcessesNamed(const std::string& name) {
  std::vector<UniqueHandle> found;
  UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) continue;
    if (!KillNameMatchesExact(entry.szExeFile, name)) continue;
    UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (process) found.push_back(std::move(process));
  }
  return found;
}

class WinInput : public InputFile {
 public:
  explicit WinInput(HANDLE file) : file_(file) {}
  long long Read(char* buffer, size_t size) override {
    DWORD got = 0;
    const DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (!ReadFile(file_.Get(), buffer, want, &got, nullptr)) return -1;
    return got;
  }

 private:
  UniqueFileHandle file_;
};

class WinOutput : public OutputFile {
 public:
  explicit WinOutput(HANDLE file) : file_(file) {}
  bool Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const DWORD want = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
      DWORD put = 0;
      if (!WriteFile(file_.Get(), bytes.data(), want, &put, nullptr) || put == 0) return false;
      bytes.remove_prefix(put);
    }
    return true;
  }
  bool WriteAt(uint64_t offset, std::string_view bytes) override {
    LARGE_INTEGER end{};
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file_.Get(), LARGE_INTEGER{}, &end, FILE_CURRENT)) return false;
    if (!SetFilePointerEx(file_.Get(), at, nullptr, FILE_BEGIN)) return false;
    const bool ok = Write(bytes);
    return SetFilePointerEx(file_.Get(), end, nullptr, FILE_BEGIN) && ok;
  }
  bool Flush() override { return FlushFileBuffers(file_.Get()) != 0; }
  bool Close() override {
    if (!file_) return true;
    return CloseHandle(file_.Release()) != 0;
  }

 private:
  UniqueFileHandle file_;
};

constexpr DWORD kStopWaitMs = 5000;

std::optional<FileStamp> StampOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  FileStamp stamp;
  stamp.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
  stamp.lastWrite = Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
  stamp.volume = info.dwVolumeSerialNumber;
  stamp.index = Join(info.nFileIndexHigh, info.nFileIndexLow);
  return stamp;
}

// Gives the open file another name through its handle, so the rename
// acts on that file whatever the path names meanwhile.
bool RenameOpenFile(HANDLE file, const std::string& path, bool replaceExisting) {
  const int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  if (length <= 0) return false;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), length) != length) return false;
  const DWORD fullLength = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (fullLength == 0) return false;
  std::wstring full(fullLength, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), fullLength, full.data(), nullptr);
  if (written == 0 || written >= fullLength) return false;
  full.resize(written);
  const std::wstring ntPath = L"\\??\\" + full;  // the rename takes a native path
  const size_t nameBytes = ntPath.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replaceExisting;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->FileName, ntPath.data(), nameBytes);
  return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

// The attributes a replaced file hands on to the one that takes its place.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Sets the open file's attributes, its times left as they are.
bool SetAttributesOf(HANDLE file, DWORD attributes) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;  // 0 would mean "unchanged"
  return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

void ClearReadOnly(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(FileCallPath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(FileCallPath(path).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

// Windows' own SHA-256 (CNG), opened once for the program's life.
class Sha256Provider {
 public:
  ~Sha256Provider() {
    if (algorithm_) BCryptCloseAlgorithmProvider(algorithm_, 0);
  }
  bool Open() {
    if (algorithm_) return true;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return false;
    DWORD objectLength = 0;
    ULONG got = 0;
    if (!BCRYPT_SUCCESS(BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength),
                                          sizeof objectLength, &got, 0))) {
      BCryptCloseAlgorithmProvider(algorithm, 0);
      return false;
    }
    object_.resize(objectLength);
    algorithm_ = algorithm;
    return true;
  }
  BCRYPT_ALG_HANDLE Algorithm() const { return algorithm_; }
  // One digest at a time, in the object kept here.
  BCRYPT_HASH_HANDLE Begin() {
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm_, &hash, object_.data(), static_cast<ULONG>(object_.size()), nullptr,
                                         0, 0)))
      return nullptr;
    return hash;
  }

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  std::vector<UCHAR> object_;
};

class ScopedHash {
 public:
  explicit ScopedHash(BCRYPT_HASH_HANDLE hash) : hash_(hash) {}
  ~ScopedHash() {
    if (hash_) BCryptDestroyHash(hash_);
  }
  ScopedHash(const ScopedHash&) = delete;
  ScopedHash& operator=(const ScopedHash&) = delete;
  BCRYPT_HASH_HANDLE Get() const { return hash_; }

 private:
  BCRYPT_HASH_HANDLE hash_;
};

// A digest of its own (the system keeps its state), so that several may be
// taken at once.
class CngDigest : public ContentDigest {
 public:
  explicit CngDigest(BCRYPT_HASH_HANDLE hash) : hash_(hash) {}
  void Update(const char* bytes, size_t size) override {
    while (failed_ == false && size > 0) {
      const ULONG n = size > (1u << 30) ? (1u << 30) : static_cast<ULONG>(size);
      failed_ = !BCRYPT_SUCCESS(BCryptHashData(hash_.Get(), reinterpret_cast<PUCHAR>(const_cast<char*>(bytes)), n, 0));
      bytes += n;
      size -= n;
    }
  }
  std::optional<Sha256Digest> Finish() override {
    Sha256Digest digest{};
    if (failed_ || !BCRYPT_SUCCESS(BCryptFinishHash(hash_.Get(), digest.data(), static_cast<ULONG>(digest.size()), 0)))
      return std::nullopt;
    return digest;
  }

 private:
  ScopedHash hash_;
  bool failed_ = false;
};

// The folder's own handle read in large batches: one trip gives many
// entries with their size, times, id and short name, as no
// FindFirstFileEx level does.
ListStatus ListWinFolder(const std::string& folder, std::vector<FolderEntry>& entries, bool useShortNames) {
  entries.clear();
  if (!IsPlainPath(folder)) return ListStatus::Failed;  // a wildcard would list other folders
  const UniqueFileHandle handle = OpenFolderToList(folder);
  if (!handle) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ListStatus::Missing
                                                                           : ListStatus::Failed;
  }
  // The "\\?\" form of the folder, for entries only their exact name reaches.
  std::optional<std::u16string> exactFolder;
  constexpr size_t kBatchBytes = 64 * 1024;
  std::vector<uint64_t> batch(kBatchBytes / sizeof(uint64_t));  // aligned for the records
  for (bool first = true;; first = false) {
    if (!GetFileInformationByHandleEx(handle.Get(), FileIdBothDirectoryInfo, batch.data(), kBatchBytes)) {
      const DWORD error = GetLastError();
      // An empty drive root has no "." to list; other folders always do.
      if (error == ERROR_NO_MORE_FILES || (first && error == ERROR_FILE_NOT_FOUND)) return ListStatus::Listed;
      entries.clear();
      return ListStatus::Failed;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(batch.data());
    for (size_t at = 0;;) {
      const auto* found = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + at);
      FolderEntry entry;
      const std::wstring_view wideName(found->FileName, found->FileNameLength / sizeof(WCHAR));
      const AnsiText own = AnsiFromWide(wideName);
      const std::wstring_view shortName =
          useShortNames ? std::wstring_view(found->ShortName, found->ShortNameLength / sizeof(WCHAR))
                        : std::wstring_view();
      entry.name = NameInPath(own, shortName, entry.verbatim);
      if (entry.name.empty() && !own.exact) {
        // No ANSI name reaches it: it is named by its exact path, and shown.
        if (!exactFolder) {
          const std::optional<std::string> verbatim = SystemVerbatimPath(folder);
          const std::wstring wide = verbatim ? WideFromAnsi(*verbatim) : std::wstring();
          exactFolder = std::u16string(wide.begin(), wide.end());
          if (!exactFolder->empty() && exactFolder->back() != u'\\') exactFolder->push_back(u'\\');
        }
        if (!exactFolder->empty()) {
          const std::u16string exactName(wideName.begin(), wideName.end());
          entry.exactPath = *exactFolder + exactName;
          entry.name = ShownName(exactName, ExactAnsiCharacter);
        }
      }
      if (!entry.name.empty()) {  // else no name a later call could take
        if (entry.name != own.text && entry.exactPath.empty()) entry.longName = own.text;
        entry.attributes = found->FileAttributes;
        entry.size = static_cast<int64_t>(found->EndOfFile.QuadPart);
        entry.lastWrite = TimeOf(found->LastWriteTime);
        entry.changeTime = TimeOf(found->ChangeTime);
        entry.fileId = static_cast<uint64_t>(found->FileId.QuadPart);
        entries.push_back(std::move(entry));
      }
      if (found->NextEntryOffset == 0) break;
      at += found->NextEntryOffset;
    }
  }
}

}  // namespace

ListStatus ListFolderWithoutShortNames(const std::string& folder, std::vector<FolderEntry>& entries) {
  return ListWinFolder(folder, entries, false);
}

namespace {

class WinDataFiles : public DataFiles {
 public:
  // Every call refuses a path with a wildcard (IsPlainPath): the search
  // would answer for another file, and the other calls would fail anyway.
  bool FileExists(const std::string& path) override {
    if (!IsPlainPath(path)) return false;
    const DWORD attributes = GetFileAttributesW(FileCallPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    if (!IsPlainPath(path)) return nullptr;
    // Sharing delete too: a program that replaces the file by delete and
    // rename must not be refused while it is read (the reader keeps the
    // old content; the pass's stamp check sees the new file).
    HANDLE file = CreateFileW(FileCallPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WinInput>(file);
  }
  std::unique_ptr<OutputFile> Create(const std::string& path) override {
    if (!IsPlainPath(path)) return nullptr;
    HANDLE file = CreateFileW(FileCallPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WinOutput>(file);
  }
  bool Replace(const std::string& source, const std::string& target) override {
    if (!IsPlainPath(source) || !IsPlainPath(target)) return false;
    return MoveFileExW(FileCallPath(source).c_str(), FileCallPath(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  bool Rename(const std::string& source, const std::string& target) override {
    if (!IsPlainPath(source) || !IsPlainPath(target)) return false;
    return MoveFileExW(FileCallPath(source).c_str(), FileCallPath(target).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
  }
  std::optional<FileStamp> Stamp(const std::string& path) override {
    UniqueFileHandle file(CreateFileW(FileCallPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      0, nullptr));
    if (!file) return std::nullopt;
    return StampOf(file.Get());
  }
  // Held without write or delete sharing, the target can be neither
  // written nor renamed nor deleted by another program from the check to
  // the replace; a writer that has it open makes the open fail. A file that
  // is open cannot be replaced, though, not even by the program that holds
  // it: so the target steps aside under another name through the held
  // handle, the source takes its name, and the old target is deleted
  // through the handle. For that moment the name is free, as it was
  // between the deletion and the rename of the old way. The new file takes
  // the old one's attributes (a read-only database stays read-only); the
  // old one loses read-only first, since a read-only file can be neither
  // deleted nor replaced.
  GuardedReplace ReplaceIfUnchanged(const std::string& source, const std::string& target,
                                    const FileStamp& stamp) override {
    UniqueFileHandle held(CreateFileW(FileCallPath(target).c_str(), GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    if (!held) {
      const DWORD error = GetLastError();
      const bool writerAtWork = error == ERROR_SHARING_VIOLATION || error == ERROR_FILE_NOT_FOUND;
      return writerAtWork ? GuardedReplace::Changed : GuardedReplace::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(held.Get(), &info)) return GuardedReplace::Failed;
    const std::optional<FileStamp> now = StampOf(held.Get());
    if (!now) return GuardedReplace::Failed;
    if (*now != stamp) return GuardedReplace::Changed;
    const DWORD kept = info.dwFileAttributes & kKeptAttributes;
    if (!SetFileAttributesW(FileCallPath(source).c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL)) return GuardedReplace::Failed;
    // The source must stay removable when it does not take the name.
    const auto fail = [&] {
      SetFileAttributesW(FileCallPath(source).c_str(), FILE_ATTRIBUTE_NORMAL);
      return GuardedReplace::Failed;
    };
    const std::string aside = SetAsidePathFor(target);
    ClearReadOnly(aside);  // one an older replace left: else it cannot be replaced
    if (!SetAttributesOf(held.Get(), kept & ~FILE_ATTRIBUTE_READONLY)) return fail();
    if (!RenameOpenFile(held.Get(), aside, true)) {
      SetAttributesOf(held.Get(), kept);
      return fail();
    }
    if (!MoveFileExW(FileCallPath(source).c_str(), FileCallPath(target).c_str(), MOVEFILE_WRITE_THROUGH)) {
      // Back under its name; should another file have taken the name in
      // the meantime, that one stays and ours waits aside.
      RenameOpenFile(held.Get(), target, false);
      SetAttributesOf(held.Get(), kept);
      return fail();
    }
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(held.Get(), FileDispositionInfo, &remove, sizeof remove)) {
      held.Reset();
      DeleteFileW(FileCallPath(aside).c_str());  // else replaced next time
    }
    return GuardedReplace::Replaced;
  }
  bool RemoveFile(const std::string& path) override { return IsPlainPath(path) && DeleteFileW(FileCallPath(path).c_str()) != 0; }
  bool SetNormalAttributes(const std::string& path) override {
    if (!IsPlainPath(path)) return false;
    return SetFileAttributesW(FileCallPath(path).c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
  }
  std::optional<FolderEntry> DirectoryEntry(const std::string& path) override {
    if (!IsPlainPath(path)) return std::nullopt;
    // A plain "X:\...\name" is searched for in its folder directly, in one
    // trip with all the facts; other spellings take FindFirstFile's way of
    // reading a path, and one more trip for the change time and id.
    if (const std::optional<ListableParts> parts = ListableName(path))
      return SearchFolderFor(parts->folder, path.substr(parts->folder.size()));
    WIN32_FIND_DATAW found;
    UniqueFindHandle search(FindFirstFileW(FileCallPath(path).c_str(), &found));
    if (!search) return std::nullopt;
    FolderEntry entry;
    entry.name = AnsiFromWide(found.cFileName).text;
    entry.attributes = found.dwFileAttributes;
    entry.size = static_cast<int64_t>(Join(found.nFileSizeHigh, found.nFileSizeLow));
    entry.lastWrite = Join(found.ftLastWriteTime.dwHighDateTime, found.ftLastWriteTime.dwLowDateTime);
    AddChangeTimeAndId(path, entry);
    return entry;
  }
  ListStatus ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) override {
    return ListWinFolder(folder, entries, true);
  }
  std::optional<std::string> Verbatim(const std::string& path) override {
    if (!IsPlainPath(path)) return std::nullopt;
    return SystemVerbatimPath(path);
  }
  bool DeleteExactFile(const std::u16string& path) override {
    const std::wstring wide(path.begin(), path.end());
    KillProcessesRunningExactFile(wide, kStopWaitMs);
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(wide.c_str()) != 0;
  }
  std::optional<std::u16string> ExactPathOf(const std::string& path) override {
    if (!IsPlainPath(path)) return std::nullopt;
    // A "\\?\" path never goes through GetFullPathNameW (Wine drops its
    // trailing dots): it is exact already.
    const std::wstring exact = LongFormOf(ExactFormOf(FileCallPath(path)));
    if (exact.empty()) return std::nullopt;
    return std::u16string(exact.begin(), exact.end());
  }
  std::unique_ptr<InputFile> OpenReadExact(const std::u16string& path) override {
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WinInput>(file);
  }
  std::unique_ptr<OutputFile> CreateNewExact(const std::u16string& path) override {
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WinOutput>(file);
  }
  std::optional<ExactFileFacts> FactsExact(const std::u16string& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    ExactFileFacts facts;
    facts.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.size = Join(data.nFileSizeHigh, data.nFileSizeLow);
    facts.attributes = data.dwFileAttributes;
    facts.creationTime = Join(data.ftCreationTime.dwHighDateTime, data.ftCreationTime.dwLowDateTime);
    facts.lastAccessTime = Join(data.ftLastAccessTime.dwHighDateTime, data.ftLastAccessTime.dwLowDateTime);
    facts.lastWriteTime = Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    return facts;
  }
  bool SetFactsExact(const std::u16string& path, const ExactFileFacts& facts) override {
    const std::wstring wide = Wide(path);
    {
      UniqueFileHandle file(CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      if (!file) return false;
      const FILETIME creation = FileTimeOf(facts.creationTime);
      const FILETIME access = FileTimeOf(facts.lastAccessTime);
      const FILETIME write = FileTimeOf(facts.lastWriteTime);
      if (!SetFileTime(file.Get(), &creation, &access, &write)) return false;
    }
    // Only what a program may set; the others (compressed, encrypted,
    // sparse...) are the volume's matter.
    constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = facts.attributes & kSettable;
    return SetFileAttributesW(wide.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL) != 0;
  }
  bool RenameExact(const std::u16string& source, const std::u16string& target) override {
    return MoveFileExW(Wide(source).c_str(), Wide(target).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
  }
  bool RemoveExact(const std::u16string& path) override {
    const std::wstring wide = Wide(path);
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only file refuses the delete
    if (DeleteFileW(wide.c_str())) return true;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  bool MakeFoldersExact(const std::u16string& path) override {
    const std::wstring wide = Wide(path);
    // Every folder below the root: "\\?\X:\" or "\\?\UNC\server\share\".
    size_t at = wide.compare(0, 8, L"\\\\?\\UNC\\") == 0 ? wide.find(L'\\', wide.find(L'\\', 8) + 1)
                                                      : wide.find(L'\\', 4);
    while (at != std::wstring::npos) {
      at = wide.find(L'\\', at + 1);
      const std::wstring folder = wide.substr(0, at);
      if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  ListStatus ListFilesExact(const std::u16string& folder, std::vector<std::u16string>& names) override {
    names.clear();
    WIN32_FIND_DATAW found;
    UniqueFindHandle search(FindFirstFileExW((Wide(folder) + L"\\*").c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!search) {
      const DWORD error = GetLastError();
      return error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? ListStatus::Missing
                                                                            : ListStatus::Failed;
    }
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        names.emplace_back(reinterpret_cast<const char16_t*>(found.cFileName));
    } while (FindNextFileW(search.Get(), &found));
    return GetLastError() == ERROR_NO_MORE_FILES ? ListStatus::Listed : ListStatus::Failed;
  }
  ContentRead ReadContentDigest(const std::string& path, const std::function<bool()>& stop) override {
    ContentRead out;
    if (!IsPlainPath(path) || !sha256_.Open()) return out;
    // Sharing delete: a file being digested may be renamed or deleted (a
    // scanner's quarantine, an updater); the next listing shows what changed.
    UniqueFileHandle file(CreateFileW(FileCallPath(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return out;
    ScopedHash hash(sha256_.Begin());
    if (!hash.Get()) return out;
    block_.resize(kContentBlockSize);
    for (;;) {
      if (stop && stop()) {
        out.status = ContentRead::Status::Stopped;
        return out;
      }
      DWORD got = 0;
      if (!ReadFile(file.Get(), block_.data(), static_cast<DWORD>(block_.size()), &got, nullptr)) return out;
      if (got && !BCRYPT_SUCCESS(BCryptHashData(hash.Get(), block_.data(), got, 0))) return out;
      out.bytesRead += got;
      // A short block is the end of a file on disk (one more read to find
      // nothing would cost a call per file); the caller compares the bytes
      // read with the size it listed.
      if (got < block_.size()) break;
    }
    if (!BCRYPT_SUCCESS(BCryptFinishHash(hash.Get(), out.digest.data(), static_cast<ULONG>(out.digest.size()), 0)))
      return out;
    out.status = ContentRead::Status::Read;
    return out;
  }
  std::unique_ptr<ContentDigest> NewDigest() override {
    // The processor's own rounds beat the system's where Wine provides it.
    if (Sha256::ProcessorRounds()) return DataFiles::NewDigest();
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The system allocates each digest's object: they are not one at a time.
    if (!sha256_.Open() || !BCRYPT_SUCCESS(BCryptCreateHash(sha256_.Algorithm(), &hash, nullptr, 0, nullptr, 0, 0)))
      return DataFiles::NewDigest();
    return std::make_unique<CngDigest>(hash);
  }
  // Background mode lowers the thread's I/O and memory priority as well as
  // its CPU priority. Where the system refuses it (Wine 8 does), the CPU
  // priority alone is lowered, and put back afterwards.
  bool SetBackgroundReading(bool on) override {
    if (on == (background_ != Background::Off)) return true;
    HANDLE thread = GetCurrentThread();
    if (on) {
      if (SetThreadPriority(thread, THREAD_MODE_BACKGROUND_BEGIN)) {
        background_ = Background::Mode;
        return true;
      }
      savedPriority_ = GetThreadPriority(thread);
      if (savedPriority_ == THREAD_PRIORITY_ERROR_RETURN || !SetThreadPriority(thread, THREAD_PRIORITY_LOWEST))
        return false;
      background_ = Background::LowestPriority;
      return true;
    }
    const bool restored = background_ == Background::Mode ? SetThreadPriority(thread, THREAD_MODE_BACKGROUND_END)
                                                          : SetThreadPriority(thread, savedPriority_);
    if (restored) background_ = Background::Off;
    return restored;
  }
  // Termination is asynchronous: the files of a process stay in use until
  // it has ended, so wait (a few seconds at most) before going on to delete.
  void StopProcesses(const std::string& name) override {
    std::vector<UniqueHandle> ending = ProcessesNamed(name);
    KillProcessByName(name);
    for (UniqueHandle& process : ending) WaitForSingleObject(process.Get(), kStopWaitMs);
  }
  void StopProcessesRunning(const std::string& path) override {
    if (IsPlainPath(path)) KillProcessesRunningFile(path, kStopWaitMs);
  }
  bool StartProgram(const std::string& path) override {
    const HINSTANCE result = ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
  }

 private:
  std::vector<UCHAR> block_;          // one block of content, kept for the next file
  Sha256Provider sha256_;
  // How the calling (main) thread reads at background priority.
  enum class Background { Off, Mode, LowestPriority } background_ = Background::Off;
  int savedPriority_ = THREAD_PRIORITY_NORMAL;
};

}  // namespace

DataFiles& NativeDataFiles() {
  static WinDataFiles files;
  return files;
}
