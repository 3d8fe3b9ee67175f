// Files seen through another DataFiles, calling `between` before each call
// and each read or write of a file it opened. The scan pass hands its
// message handling there: every long phase (look-ups, head reads, the
// rewrites' loops) goes through these calls, so the program keeps
// answering whatever phase runs. `between` decides itself how often it
// does its work; it is called often.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/data_files.h"

class ResponsiveDataFiles : public DataFiles {
 public:
  ResponsiveDataFiles(DataFiles& inner, std::function<void()> between)
      : inner_(inner), between_(std::move(between)) {}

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
  std::optional<std::string> Verbatim(const std::string& path) override;
  ContentRead ReadContentDigest(const std::string& path, const std::function<bool()>& stop) override;
  bool SetBackgroundReading(bool on) override;
  void StopProcesses(const std::string& name) override;
  void StopProcessesRunning(const std::string& path) override;
  bool DeleteExactFile(const std::u16string& path) override;
  std::optional<std::u16string> ExactPathOf(const std::string& path) override;
  std::unique_ptr<InputFile> OpenReadExact(const std::u16string& path) override;
  std::unique_ptr<OutputFile> CreateNewExact(const std::u16string& path) override;
  std::optional<ExactFileFacts> FactsExact(const std::u16string& path) override;
  bool SetFactsExact(const std::u16string& path, const ExactFileFacts& facts) override;
  bool RenameExact(const std::u16string& source, const std::u16string& target) override;
  bool RemoveExact(const std::u16string& path) override;
  bool MakeFoldersExact(const std::u16string& path) override;
  ListStatus ListFilesExact(const std::u16string& folder, std::vector<std::u16string>& names) override;
  bool StartProgram(const std::string& path) override;
  std::unique_ptr<ContentDigest> NewDigest() override { return inner_.NewDigest(); }

 private:
  void Between() const {
    if (between_) between_();
  }
  DataFiles& inner_;
  std::function<void()> between_;
};
