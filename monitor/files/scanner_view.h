// The disk as the scanner sees it. The scanner is a 32-bit program: on a
// 64-bit Windows its calls on <windir>\System32 reach <windir>\SysWOW64
// (the file system redirector), and it may name the real System32 as
// <windir>\Sysnative. Quellant is 64-bit, so it makes the same move itself,
// for its file calls only: paths are shown, stored and compared as the
// scanner writes them.
#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "files/data_files.h"

// The path a file call uses for a path the scanner wrote. windowsFolder is
// the Windows directory (a trailing "\" does not matter); with
// scanner64Bit the scanner sees what Quellant sees and path is returned
// as it is. The folders below System32 that the system does not redirect
// stay where they are. Letter case is ignored; relative paths and other
// drives are never moved; a path in "\\?\" form moves as the plain one.
std::string ScannerViewPath(const std::string& path, std::string_view windowsFolder, bool scanner64Bit);

// True when a path ending in the entry name may be moved otherwise than
// its folder (System32 itself, the folders below it that stay put), so the
// entry is not found by listing the moved folder. Letter case is ignored.
bool ScannerViewMovesName(std::string_view name);

// Files as the scanner sees them: every path goes through ScannerViewPath
// before it reaches files. The programs started (the locker) and the
// processes stopped are Quellant's own matter and pass unchanged.
class ScannerViewFiles : public DataFiles {
 public:
  ScannerViewFiles(DataFiles& files, std::string windowsFolder)
      : files_(files), windowsFolder_(std::move(windowsFolder)) {}
  // A 32-bit scanner until told otherwise, as the setting's default.
  void SetScanner64Bit(bool scanner64Bit) { scanner64Bit_ = scanner64Bit; }
  bool Scanner64Bit() const { return scanner64Bit_; }
  std::string OnDisk(const std::string& path) const { return ScannerViewPath(path, windowsFolder_, scanner64Bit_); }

  bool FileExists(const std::string& path) override;
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
  std::unique_ptr<OutputFile> Create(const std::string& path) override;
  bool Replace(const std::string& source, const std::string& target) override;
  bool Rename(const std::string& source, const std::string& target) override;
  std::optional<FileStamp> Stamp(const std::string& path) override;
  GuardedReplace ReplaceIfUnchanged(const std::string& source, const std::string& target,
                                    const FileStamp& stamp) override;
  bool RemoveFile(const std::string& path) override;
  bool SetNormalAttributes(const std::string& path) override;
  std::optional<FolderEntry> DirectoryEntry(const std::string& path) override;
  ListStatus ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) override;
  // In the scanner's spelling: the form is moved as the plain path is.
  std::optional<std::string> Verbatim(const std::string& path) override { return files_.Verbatim(path); }
  void StopProcesses(const std::string& name) override;
  // The program running a file runs it from where the file really is.
  void StopProcessesRunning(const std::string& path) override;
  // Exact paths are on disk already (listed from the moved folder).
  bool DeleteExactFile(const std::u16string& path) override { return files_.DeleteExactFile(path); }
  // Exact paths are where the files lie already; only ExactPathOf moves one.
  std::optional<std::u16string> ExactPathOf(const std::string& path) override {
    return files_.ExactPathOf(OnDisk(path));
  }
  std::unique_ptr<InputFile> OpenReadExact(const std::u16string& path) override { return files_.OpenReadExact(path); }
  std::unique_ptr<OutputFile> CreateNewExact(const std::u16string& path) override {
    return files_.CreateNewExact(path);
  }
  std::optional<ExactFileFacts> FactsExact(const std::u16string& path) override { return files_.FactsExact(path); }
  bool SetFactsExact(const std::u16string& path, const ExactFileFacts& facts) override {
    return files_.SetFactsExact(path, facts);
  }
  bool RenameExact(const std::u16string& source, const std::u16string& target) override {
    return files_.RenameExact(source, target);
  }
  bool RemoveExact(const std::u16string& path) override { return files_.RemoveExact(path); }
  bool MakeFoldersExact(const std::u16string& path) override { return files_.MakeFoldersExact(path); }
  ListStatus ListFilesExact(const std::u16string& folder, std::vector<std::u16string>& names) override {
    return files_.ListFilesExact(folder, names);
  }
  bool StartProgram(const std::string& path) override;
  ContentRead ReadContentDigest(const std::string& path, const std::function<bool()>& stop) override;
  bool SetBackgroundReading(bool on) override;
  std::unique_ptr<ContentDigest> NewDigest() override { return files_.NewDigest(); }

 private:
  DataFiles& files_;
  std::string windowsFolder_;
  bool scanner64Bit_ = false;
};
