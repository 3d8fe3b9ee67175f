/*
 * Rewrites the database through a temporary file. Open stamps the database, opens a line reader
 * over it and creates the temporary file. Writes gather in pending_ and reach the file in large
 * pieces. Commit replaces the database only while its stamp still matches, and the destructor
 * removes an uncommitted temporary file. RewriteDatabase repeats an attempt only when Commit found
 * the database changed.
 */
#include "store/database_rewrite.h"

DatabaseRewrite::DatabaseRewrite(DataFiles& fs, const std::string& databasePath)
    : fs_(fs), databasePath_(databasePath), tempPath_(TemporaryPathFor(databasePath)) {}

DatabaseRewrite::~DatabaseRewrite() {
  if (out_) out_->Close();
  out_.reset();
  // Only a temporary file this object created is removed, and only if no Commit replaced the
  // database with it; the output is closed first.
  if (!done_ && !tempPath_.empty() && opened_temp_) fs_.RemoveFile(tempPath_);
}

bool DatabaseRewrite::Open() {
  if (!fs_.FileExists(databasePath_)) return false;
  // Stamped before the first byte is read: a change after this is seen.
  stamp_ = fs_.Stamp(databasePath_);
  if (!stamp_) return false;
  reader_ = std::make_unique<DatabaseLineReader>(fs_, databasePath_);
  if (!reader_->Valid()) return false;
  out_ = fs_.Create(tempPath_);
  opened_temp_ = out_ != nullptr;
  return opened_temp_;
}

bool DatabaseRewrite::FlushBuffer() {
  // After one failed write, pending bytes are dropped and every later write returns false.
  if (!pending_.empty() && !writeFailed_) writeFailed_ = !out_->Write(pending_);
  pending_.clear();
  return !writeFailed_;
}

bool DatabaseRewrite::WriteRaw(std::string_view bytes) {
  if (writeFailed_) return false;
  // Written counts bytes still pending too, so it gives the file offset that Patch uses.
  written_ += bytes.size();
  if (bytes.size() >= kRewriteDirectWrite) {
    // Large spans go straight out, without a copy.
    if (!FlushBuffer()) return false;
    writeFailed_ = !out_->Write(bytes);
    return !writeFailed_;
  }
  pending_.append(bytes.data(), bytes.size());
  // For example, 1 MiB minus one buffered byte plus a CR LF reaches the limit and flushes.
  return pending_.size() < kRewriteDirectWrite || FlushBuffer();
}

bool DatabaseRewrite::WriteLine(std::string_view line) { return WriteRaw(line) && WriteRaw("\r\n"); }

bool DatabaseRewrite::Patch(uint64_t offset, std::string_view bytes) {
  // Flushing first puts every byte before offset in the file.
  return FlushBuffer() && out_->WriteAt(offset, bytes);
}

bool DatabaseRewrite::Commit() {
  const bool complete = !reader_->Failed() && FlushBuffer() && out_->Flush();
  const bool closed = out_->Close();
  out_.reset();
  reader_.reset();  // the database must not be open while it is replaced
  if (!complete || !closed) return false;
  switch (fs_.ReplaceIfUnchanged(tempPath_, databasePath_, *stamp_)) {
    case GuardedReplace::Replaced:
      done_ = true;
      return true;
    case GuardedReplace::Changed:
      changed_ = true;
      return false;
    case GuardedReplace::Failed:
      return false;
  }
  return false;
}

bool RewriteDatabase(DataFiles& fs, const std::string& databasePath,
                     const std::function<bool(DatabaseRewrite&)>& attempt) {
  for (int i = 0; i < kRewriteTries; ++i) {
    DatabaseRewrite rewrite(fs, databasePath);
    if (attempt(rewrite)) return true;
    // Any failure other than a changed database ends the tries at once.
    if (!rewrite.Changed()) return false;
  }
  return false;
}
