// A rewrite of FileBase.dts: the database is read front to back while the
// new content goes to the temporary file beside it (database path + "_"),
// which replaces the database in one step only when it is complete and on
// disk. Until then the database stays as it was; a rewrite that does not
// commit removes its temporary file.
//
// The scanner may write the database meanwhile. The replace happens only
// while the database is still the version read (its stamp is taken before
// the read), with writers kept out from that check to the replace; when it
// changed, the rewrite does not commit and is redone on the new content.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/data_files.h"
#include "store/text_lines.h"

// Spans of at least this many bytes go to the temporary file as they are,
// without a copy; smaller ones are gathered first.
constexpr size_t kRewriteDirectWrite = size_t{1} << 20;

class DatabaseRewrite {
 public:
  DatabaseRewrite(DataFiles& fs, const std::string& databasePath);
  ~DatabaseRewrite();
  DatabaseRewrite(const DatabaseRewrite&) = delete;
  DatabaseRewrite& operator=(const DatabaseRewrite&) = delete;

  // False when the database does not exist or either file cannot be opened.
  bool Open();

  DatabaseLineReader& Reader() { return *reader_; }
  // A line of the database; false at its end or on a read error.
  bool ReadLine(std::string& line, std::string* ending = nullptr) { return reader_->ReadLine(line, ending); }
  bool ReadFailed() const { return reader_->Failed(); }

  bool WriteLine(std::string_view line);  // with CR LF
  bool WriteRaw(std::string_view bytes);
  uint64_t Written() const { return written_; }
  // Overwrites bytes written before, at offset.
  bool Patch(uint64_t offset, std::string_view bytes);

  // Flushes, closes and replaces the database. False, with the database
  // unchanged and the temporary file gone, on any failure.
  bool Commit();
  // The commit found the database changed by another program since it was
  // read, and did not replace it.
  bool Changed() const { return changed_; }

 private:
  bool FlushBuffer();
  DataFiles& fs_;
  std::string databasePath_;
  std::string tempPath_;
  std::optional<FileStamp> stamp_;  // the database as read
  std::unique_ptr<DatabaseLineReader> reader_;
  std::unique_ptr<OutputFile> out_;
  std::string pending_;
  uint64_t written_ = 0;
  bool writeFailed_ = false;
  bool done_ = false;
  bool opened_temp_ = false;
  bool changed_ = false;
};

// How many times a rewrite meets another program's change before it gives
// up, leaving the other program's version.
constexpr int kRewriteTries = 4;

// Runs attempt on a fresh rewrite of the database: it opens, reads, writes
// and commits, and returns false on failure. An attempt that failed because
// the database changed meanwhile runs again on the new content, up to
// kRewriteTries attempts in all.
bool RewriteDatabase(DataFiles& fs, const std::string& databasePath,
                     const std::function<bool(DatabaseRewrite&)>& attempt);
