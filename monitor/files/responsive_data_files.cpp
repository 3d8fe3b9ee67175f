/*
 * Forwards each DataFiles call to the inner object, running the between callback first for most
 * calls; Verbatim, ExactPathOf, SetBackgroundReading and NewDigest forward without it. Files
 * opened through OpenRead, Create, OpenReadExact and CreateNewExact come back wrapped, and each
 * wrapper owns the inner file and holds its own copy of the callback, so its reads and writes run
 * it too. ReadContentDigest does its reading inside the inner object, so the callback goes in
 * through its stop check instead. The inner object is held by reference and not owned, so it must
 * outlive this one.
 */
#include "files/responsive_data_files.h"

#include <utility>

namespace {

class ResponsiveInput : public InputFile {
 public:
  ResponsiveInput(std::unique_ptr<InputFile> inner, std::function<void()> between)
      : inner_(std::move(inner)), between_(std::move(between)) {}
  // The callback runs before every read, including one that only finds the end of the file.
  long long Read(char* buffer, size_t size) override {
    if (between_) between_();
    return inner_->Read(buffer, size);
  }

 private:
  std::unique_ptr<InputFile> inner_;
  std::function<void()> between_;
};

class ResponsiveOutput : public OutputFile {
 public:
  ResponsiveOutput(std::unique_ptr<OutputFile> inner, std::function<void()> between)
      : inner_(std::move(inner)), between_(std::move(between)) {}
  // Only Write runs the callback; WriteAt, Flush and Close go straight to the inner file.
  bool Write(std::string_view bytes) override {
    if (between_) between_();
    return inner_->Write(bytes);
  }
  bool WriteAt(uint64_t offset, std::string_view bytes) override { return inner_->WriteAt(offset, bytes); }
  bool Flush() override { return inner_->Flush(); }
  bool Close() override { return inner_->Close(); }

 private:
  std::unique_ptr<OutputFile> inner_;
  std::function<void()> between_;
};

}  // namespace

bool ResponsiveDataFiles::FileExists(const std::string& path) {
  Between();
  return inner_.FileExists(path);
}

std::unique_ptr<InputFile> ResponsiveDataFiles::OpenRead(const std::string& path) {
  Between();
  std::unique_ptr<InputFile> file = inner_.OpenRead(path);
  // A failed open stays nullptr instead of becoming a wrapper around nothing, so callers' null
  // checks still work.
  if (!file) return nullptr;
  return std::make_unique<ResponsiveInput>(std::move(file), between_);
}

std::unique_ptr<OutputFile> ResponsiveDataFiles::Create(const std::string& path) {
  Between();
  std::unique_ptr<OutputFile> file = inner_.Create(path);
  if (!file) return nullptr;
  return std::make_unique<ResponsiveOutput>(std::move(file), between_);
}

bool ResponsiveDataFiles::Replace(const std::string& source, const std::string& target) {
  Between();
  return inner_.Replace(source, target);
}

std::optional<FileStamp> ResponsiveDataFiles::Stamp(const std::string& path) {
  Between();
  return inner_.Stamp(path);
}

// Nothing runs between the check and the replace: both are one call inside.
bool ResponsiveDataFiles::Rename(const std::string& source, const std::string& target) {
  Between();
  return inner_.Rename(source, target);
}

// Forwarded without the callback, as are ExactPathOf and SetBackgroundReading below.
std::optional<std::string> ResponsiveDataFiles::Verbatim(const std::string& path) { return inner_.Verbatim(path); }

// The inner reader calls the lambda as its stop check, so the callback runs each time it asks. The
// lambda captures this and stop by reference, so it is valid only during this call. With an empty
// stop it still runs the callback and answers false, so the read never stops early.
ContentRead ResponsiveDataFiles::ReadContentDigest(const std::string& path, const std::function<bool()>& stop) {
  // Between blocks too: a large file must not keep messages waiting.
  return inner_.ReadContentDigest(path, [&] {
    Between();
    return stop && stop();
  });
}

bool ResponsiveDataFiles::SetBackgroundReading(bool on) { return inner_.SetBackgroundReading(on); }

GuardedReplace ResponsiveDataFiles::ReplaceIfUnchanged(const std::string& source, const std::string& target,
                                                       const FileStamp& stamp) {
  Between();
  return inner_.ReplaceIfUnchanged(source, target, stamp);
}

bool ResponsiveDataFiles::RemoveFile(const std::string& path) {
  Between();
  return inner_.RemoveFile(path);
}

bool ResponsiveDataFiles::SetNormalAttributes(const std::string& path) {
  Between();
  return inner_.SetNormalAttributes(path);
}

std::optional<FolderEntry> ResponsiveDataFiles::DirectoryEntry(const std::string& path) {
  Between();
  return inner_.DirectoryEntry(path);
}

ListStatus ResponsiveDataFiles::ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  Between();
  return inner_.ListFolder(folder, entries);
}

ListStatus ResponsiveDataFiles::ListFolderExact(const std::u16string& path, std::vector<FolderEntry>& entries) {
  Between();
  return inner_.ListFolderExact(path, entries);
}

void ResponsiveDataFiles::StopProcesses(const std::string& name) {
  Between();
  inner_.StopProcesses(name);
}

bool ResponsiveDataFiles::DeleteExactFile(const std::u16string& path) {
  Between();
  return inner_.DeleteExactFile(path);
}

void ResponsiveDataFiles::StopProcessesRunning(const std::string& path) {
  Between();
  inner_.StopProcessesRunning(path);
}

bool ResponsiveDataFiles::StartProgram(const std::string& path) {
  Between();
  return inner_.StartProgram(path);
}

std::optional<std::u16string> ResponsiveDataFiles::ExactPathOf(const std::string& path) {
  return inner_.ExactPathOf(path);  // no disk call
}

std::unique_ptr<InputFile> ResponsiveDataFiles::OpenReadExact(const std::u16string& path) {
  Between();
  std::unique_ptr<InputFile> file = inner_.OpenReadExact(path);
  // As in OpenRead, a null result passes through unwrapped.
  return file ? std::make_unique<ResponsiveInput>(std::move(file), between_) : nullptr;
}

std::unique_ptr<OutputFile> ResponsiveDataFiles::CreateNewExact(const std::u16string& path) {
  Between();
  std::unique_ptr<OutputFile> file = inner_.CreateNewExact(path);
  // Writes to the new file run the callback, as with Create.
  return file ? std::make_unique<ResponsiveOutput>(std::move(file), between_) : nullptr;
}

std::optional<ExactFileFacts> ResponsiveDataFiles::FactsExact(const std::u16string& path) {
  Between();
  return inner_.FactsExact(path);
}

bool ResponsiveDataFiles::SetFactsExact(const std::u16string& path, const ExactFileFacts& facts) {
  Between();
  return inner_.SetFactsExact(path, facts);
}

bool ResponsiveDataFiles::RenameExact(const std::u16string& source, const std::u16string& target) {
  Between();
  return inner_.RenameExact(source, target);
}

bool ResponsiveDataFiles::RemoveExact(const std::u16string& path) {
  Between();
  return inner_.RemoveExact(path);
}

bool ResponsiveDataFiles::MakeFoldersExact(const std::u16string& path) {
  Between();
  return inner_.MakeFoldersExact(path);
}

ListStatus ResponsiveDataFiles::ListFilesExact(const std::u16string& folder, std::vector<std::u16string>& names) {
  Between();
  return inner_.ListFilesExact(folder, names);
}
