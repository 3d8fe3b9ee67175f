// Files held in memory, with failures on demand and a log of the process
// and deletion calls, for unit tests and fuzzers.
#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/data_files.h"

class MemoryDataFiles : public DataFiles {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> folders;                 // DirectoryEntry gives size 0
  std::map<std::string, int64_t> reportedSizes;  // overrides a file's size
  std::set<std::string> undeletable;             // RemoveFile fails
  // A file created where none was gets a new identity; a replace carries
  // the source's. Files put in `files` directly have identity 0.
  std::map<std::string, uint64_t> identities;
  // Another program's turn: runs at the start of every Replace and
  // ReplaceIfUnchanged (before its check) and may change any file.
  std::function<void()> beforeReplace;
  std::set<std::string> unlistable;              // ListFolder fails
  // Files whose names the code page (here ASCII) cannot spell, or that
  // lie in a folder so named, by their exact path without "\\?\"; listed
  // with FolderEntry::exactPath (their folders too, and everything in them
  // by ListFolderExact), and only DeleteExactFile acts on them.
  std::map<std::u16string, std::string> exactFiles;
  // A file's last-write time is a hash of its bytes, its change time that
  // hash plus one (so a last-write time put back by hand still leaves the
  // change time moved), its id its identity; these override the times.
  std::map<std::string, uint64_t> lastWrites;
  std::map<std::string, uint64_t> changeTimes;
  // Content digests read, in order.
  std::vector<std::string> digested;
  // ReadContentDigest fails for these paths.
  std::set<std::string> unreadable;

  // Failures: each write fails once this many more bytes have been
  // written (negative: never); Create of a path; Replace; Flush; Read.
  long long writeBudget = -1;
  // With writeBudget: only the write that runs out of it fails, having
  // written what the budget allowed, and the writes after it go on (a fault
  // that passes, as a large write can meet), rather than every write after.
  bool writeFailsOnce = false;
  std::set<std::string> failCreate;
  bool failReplace = false;
  bool failFlush = false;
  bool failRead = false;

  // "stop NAME", "stop running PATH", "start PATH", "delete PATH",
  // "attributes PATH", "delete exact PATH" (shown: ShownName) in order.
  std::vector<std::string> events;
  int flushes = 0;
  int replaces = 0;
  int lookups = 0;                  // FileExists and DirectoryEntry calls
  std::vector<std::string> listed;  // ListFolder's folders, in order

  bool FileExists(const std::string& path) override;
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
  std::unique_ptr<OutputFile> Create(const std::string& path) override;
  bool Replace(const std::string& source, const std::string& target) override;
  bool Rename(const std::string& source, const std::string& target) override;
  // The last-write time stands in as a hash of the bytes.
  std::optional<FileStamp> Stamp(const std::string& path) override;
  GuardedReplace ReplaceIfUnchanged(const std::string& source, const std::string& target,
                                    const FileStamp& stamp) override;
  bool RemoveFile(const std::string& path) override;
  bool SetNormalAttributes(const std::string& path) override;
  std::optional<FolderEntry> DirectoryEntry(const std::string& path) override;
  // Children of folder in name order (byte order, letter case kept). A
  // folder exists when it is in folders or holds anything. There are no
  // short names: a name ending in "." or " " is listed verbatim, and
  // folder may be given in "\\?\" form.
  ListStatus ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) override;
  void StopProcesses(const std::string& name) override;
  void StopProcessesRunning(const std::string& path) override;
  bool DeleteExactFile(const std::u16string& path) override;
  // The exact calls reach `files` (and `folders`) for an ASCII path and
  // `exactFiles` for any other, a leading "\\?\" dropped; ExactPathOf
  // gives an ASCII path as it is.
  std::optional<std::u16string> ExactPathOf(const std::string& path) override;
  std::unique_ptr<InputFile> OpenReadExact(const std::u16string& path) override;
  std::unique_ptr<OutputFile> CreateNewExact(const std::u16string& path) override;
  std::optional<ExactFileFacts> FactsExact(const std::u16string& path) override;
  bool SetFactsExact(const std::u16string& path, const ExactFileFacts& facts) override;
  bool RenameExact(const std::u16string& source, const std::u16string& target) override;
  bool RemoveExact(const std::u16string& path) override;
  bool MakeFoldersExact(const std::u16string& path) override;
  ListStatus ListFilesExact(const std::u16string& folder, std::vector<std::u16string>& names) override;
  // Attributes and times of files by exact path (no "\\?\"); the size is
  // always the content's.
  std::map<std::u16string, ExactFileFacts> exactFacts;
  // Called with the call's name ("open", "create", "write", "flush",
  // "facts", "set facts", "rename", "remove", "folders", "list") before each
  // exact call and each write and flush of a file CreateNewExact made: a
  // test throws from it to stop the program at that moment.
  std::function<void(const std::string&)> beforeExactCall;
  std::set<std::u16string> exactUndeletable;  // RemoveExact fails
  ListStatus ListFolderExact(const std::u16string& path, std::vector<FolderEntry>& entries) override;
  bool StartProgram(const std::string& path) override;
  ContentRead ReadContentDigest(const std::string& path, const std::function<bool()>& stop) override;
  bool SetBackgroundReading(bool on) override;
  bool backgroundReading = false;
  int backgroundSwitches = 0;  // SetBackgroundReading calls that changed it

 private:
  bool Move(const std::string& source, const std::string& target);
  std::string* ExactContent(const std::u16string& path);
  void BeforeExactCall(const std::string& call) {
    if (beforeExactCall) beforeExactCall(call);
  }
  friend class MemoryExactOutput;
  // The entries exactFiles puts directly in the folder prefix (ending in
  // "\\"); inExactFolder: every one is named by its exact path.
  void AddExactChildren(const std::u16string& prefix, bool inExactFolder,
                        std::map<std::string, FolderEntry>& children) const;
  FolderEntry FileEntry(const std::string& path, const std::string& name, const std::string& content) const;
  uint64_t nextIdentity_ = 1;
};
