// The list files ("FileIgnoreL.fil", "RegIgnoreL.fil", "FileDeleteL.fil"):
// a count line, then each entry's fields on lines of their own; numbers in
// decimal, flags as "1" or "0", every line ended by CR LF.
//
// A text field must stay on one line, but registry value descriptions hold
// carriage returns (and a text could hold the character 0x1A, which ends
// the file for a reader). Only when a list holds such a text, its count
// line says "N %encoded" and every text field of that file is written with
// "%" as "%25", CR as "%0D" and 0x1A as "%1A". The count is still read as
// before (the rest of its line is skipped), and files without the word load
// exactly as they always did.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "files/data_files.h"
#include "store/text_lines.h"

// Entries read wholly past the end of a file whose count is larger than
// its content: appended empty, as the format asks, but no more than this
// many, so a wild count cannot exhaust memory.
constexpr int32_t kMaxEntriesPastEnd = 4096;

// path with the extension ".fil" in place of any other.
std::string ListFilePath(const std::string& path);

// True when text cannot be written verbatim on one line.
bool NeedsEncoding(const std::string& text);

class ListFileWriter {
 public:
  ListFileWriter(size_t count, bool encoded);
  void Text(const std::string& text);
  void Number(int32_t value);
  void Flag(bool value);
  const std::string& Bytes() const { return out_; }

 private:
  std::string out_;
  bool encoded_;
};

// Writes bytes to ListFilePath(path) through a temporary file and a
// one-step replace: a failed write keeps the previous list.
bool SaveListFile(DataFiles& fs, const std::string& path, const std::string& bytes);

class ListFileReader {
 public:
  explicit ListFileReader(std::string_view text) : reader_(text) {}
  // The count line; nothing when it holds no number.
  std::optional<int32_t> Count();
  std::string Text();
  std::optional<int32_t> Number() { return reader_.ReadNumber(); }
  // "1" true, "0" false; any other line leaves value as it was.
  void Flag(bool& value);
  bool AtEnd() const { return reader_.AtEnd(); }

 private:
  ListTextReader reader_;
  bool encoded_ = false;
};
