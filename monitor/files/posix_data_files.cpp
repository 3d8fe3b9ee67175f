// Native builds: POSIX files. Processes are not the data layer's business
// here; the native build has no Ostrel to stop or start.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "files/data_files.h"

namespace {

// Two seconds and 5 ns give 2000000005.
uint64_t Nanoseconds(const timespec& t) {
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// lastWrite is the modification time, changeTime the status change time, fileId the inode number.
void SetTimes(FolderEntry& entry, const struct stat& st) {
  entry.lastWrite = Nanoseconds(st.st_mtim);
  entry.changeTime = Nanoseconds(st.st_ctim);
  entry.fileId = static_cast<uint64_t>(st.st_ino);
}

class PosixInput : public InputFile {
 public:
  explicit PosixInput(int fd) : fd_(fd) {}
  ~PosixInput() override { ::close(fd_); }
  long long Read(char* buffer, size_t size) override {
    for (;;) {
      // Retries when a signal interrupts the read; 0 means end of file, and any other error gives
      // -1.
      const ssize_t got = ::read(fd_, buffer, size);
      if (got >= 0) return got;
      if (errno != EINTR) return -1;
    }
  }

 private:
  int fd_;
};

class PosixOutput : public OutputFile {
 public:
  explicit PosixOutput(int fd) : fd_(fd) {}
  // The result of closing is dropped. Close sets fd_ to -1, so a later Close returns true without
  // closing again.
  ~PosixOutput() override { Close(); }
  bool Write(std::string_view bytes) override {
    // Loops over partial writes; a zero-byte write counts as failure so the loop cannot spin.
    while (!bytes.empty()) {
      const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(put));
    }
    return true;
  }
  bool WriteAt(uint64_t offset, std::string_view bytes) override {
    while (!bytes.empty()) {
      // pwrite leaves the file position alone, so the offset is advanced by hand for each partial
      // write.
      const ssize_t put = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(put));
      offset += static_cast<uint64_t>(put);
    }
    return true;
  }
  // Waits for the data to reach the disk, not just the kernel.
  bool Flush() override { return ::fsync(fd_) == 0; }
  bool Close() override {
    if (fd_ < 0) return true;
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
  }

 private:
  int fd_;
};

class PosixDataFiles : public DataFiles {
 public:
  bool FileExists(const std::string& path) override {
    struct stat st;
    // Only regular files count, so a folder gives false; stat follows symbolic links.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixInput>(fd);
  }
  std::unique_ptr<OutputFile> Create(const std::string& path) override {
    // An existing file is cut to zero; 0644 is further reduced by the umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixOutput>(fd);
  }
  bool Replace(const std::string& source, const std::string& target) override {
    // POSIX rename replaces an existing target in one step.
    return std::rename(source.c_str(), target.c_str()) == 0;
  }
  bool Rename(const std::string& source, const std::string& target) override {
    // A link fails where target exists: no file is replaced.
    return ::link(source.c_str(), target.c_str()) == 0 && ::unlink(source.c_str()) == 0;
  }
  std::optional<FileStamp> Stamp(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileStamp stamp;
    stamp.size = static_cast<uint64_t>(st.st_size);
    // Volume and inode are kept as well, so a file swapped in by rename compares unequal even with
    // equal size and time.
    stamp.lastWrite =
        static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec);
    stamp.volume = static_cast<uint64_t>(st.st_dev);
    stamp.index = static_cast<uint64_t>(st.st_ino);
    return stamp;
  }
  // POSIX has no share modes to keep writers out between the check and the
  // rename; native builds do not share the database with the scanner.
  GuardedReplace ReplaceIfUnchanged(const std::string& source, const std::string& target,
                                    const FileStamp& stamp) override {
    const std::optional<FileStamp> now = Stamp(target);
    // A missing target gives Changed.
    if (!now || *now != stamp) return GuardedReplace::Changed;
    return Replace(source, target) ? GuardedReplace::Replaced : GuardedReplace::Failed;
  }
  bool RemoveFile(const std::string& path) override { return ::unlink(path.c_str()) == 0; }
  bool SetNormalAttributes(const std::string& path) override {
    struct stat st;
    // Adds the owner write bit and keeps every other mode bit.
    return ::stat(path.c_str(), &st) == 0 && ::chmod(path.c_str(), st.st_mode | S_IWUSR) == 0;
  }
  std::optional<FolderEntry> DirectoryEntry(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FolderEntry entry;
    entry.name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // Only the folder bit is ever set; every other entry gets 0.
    entry.attributes = S_ISDIR(st.st_mode) ? kFolderAttribute : 0;
    entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    SetTimes(entry, st);
    return entry;
  }
  ListStatus ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) override {
    entries.clear();
    DIR* dir = ::opendir(folder.c_str());
    // A missing path or a non-folder is Missing; other errors, such as EACCES, are Failed.
    if (!dir) return errno == ENOENT || errno == ENOTDIR ? ListStatus::Missing : ListStatus::Failed;
    const std::string prefix = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
    // readdir reports an error only through errno with a null result, so errno is cleared before
    // each call.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      struct stat st;
      // "." and ".." are listed too. An entry whose stat fails keeps zero attributes, size and
      // times.
      FolderEntry listed{entry->d_name, {}, 0, 0, 0};
      if (::stat((prefix + entry->d_name).c_str(), &st) == 0) {
        listed.attributes = S_ISDIR(st.st_mode) ? kFolderAttribute : 0;
        listed.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
        SetTimes(listed, st);
      }
      entries.push_back(std::move(listed));
      errno = 0;
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    // A listing cut short by a read error is thrown away.
    if (complete) return ListStatus::Listed;
    entries.clear();
    return ListStatus::Failed;
  }
  void StopProcesses(const std::string&) override {}
  void StopProcessesRunning(const std::string&) override {}
  // Starting programs is never supported here, so this reports failure.
  bool StartProgram(const std::string&) override { return false; }
};

}  // namespace

// Built once, on the first call.
DataFiles& SystemDataFiles() {
  static PosixDataFiles files;
  return files;
}
