// A rewrite of FileBase.dts: the database is read front to back while the
// new content goes to the temporary file beside it (database path + "_"),
// which replaces the database in one step only when it is complete and on
// disk. Until then the database stays as it was; a rewrite that does not
// commit removes its temporary file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "data_files.h"
#include "text_lines.h"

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

 private:
  bool FlushBuffer();
  DataFiles& fs_;
  std::string databasePath_;
  std::string tempPath_;
  std::unique_ptr<DatabaseLineReader> reader_;
  std::unique_ptr<OutputFile> out_;
  std::string pending_;
  uint64_t written_ = 0;
  bool writeFailed_ = false;
  bool done_ = false;
  bool opened_temp_ = false;
};
