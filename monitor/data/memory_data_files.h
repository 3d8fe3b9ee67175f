// Files held in memory, with failures on demand and a log of the process
// and deletion calls, for unit tests and fuzzers.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data_files.h"

class MemoryDataFiles : public DataFiles {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> folders;                 // DirectoryEntrySize gives 0
  std::map<std::string, int64_t> reportedSizes;  // overrides a file's size
  std::set<std::string> undeletable;             // RemoveFile fails

  // Failures: each write fails once this many more bytes have been
  // written (negative: never); Create of a path; Replace; Flush; Read.
  long long writeBudget = -1;
  std::set<std::string> failCreate;
  bool failReplace = false;
  bool failFlush = false;
  bool failRead = false;

  // "stop NAME", "stop running PATH", "start PATH", "delete PATH",
  // "attributes PATH" in order.
  std::vector<std::string> events;
  int flushes = 0;
  int replaces = 0;

  bool FileExists(const std::string& path) override;
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
  std::unique_ptr<OutputFile> Create(const std::string& path) override;
  bool Replace(const std::string& source, const std::string& target) override;
  bool RemoveFile(const std::string& path) override;
  bool SetNormalAttributes(const std::string& path) override;
  std::optional<int64_t> DirectoryEntrySize(const std::string& path) override;
  void StopProcesses(const std::string& name) override;
  void StopProcessesRunning(const std::string& path) override;
  bool StartProgram(const std::string& path) override;
};
