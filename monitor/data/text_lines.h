// Line and number rules of the data files: a line ends at a carriage
// return and a line feed right after it is skipped (a line feed alone does
// not end a line); values stand at fixed character positions.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data_files.h"

// Reads FileBase.dts front to back through a small buffer, so memory stays
// flat whatever the file's size. The scan pass and the rewrites share it.
class DatabaseLineReader {
 public:
  explicit DatabaseLineReader(std::unique_ptr<InputFile> file) : file_(std::move(file)) {}
  // Opens path; Valid() is false when it cannot be opened.
  DatabaseLineReader(DataFiles& fs, const std::string& path) : file_(fs.OpenRead(path)) {}
  bool Valid() const { return file_ != nullptr; }

  // The next line without its end. False, with line empty, when no line is
  // left or reading failed (Failed() tells which). ending, when given,
  // receives the bytes that ended the line: "\r\n", "\r" or "" at the end.
  bool ReadLine(std::string& line, std::string* ending = nullptr);
  bool Failed() const { return failed_; }
  // True once every byte has been taken.
  bool AtEnd();

 private:
  bool Fill();
  std::unique_ptr<InputFile> file_;
  std::string buffer_;
  size_t at_ = 0;
  bool eof_ = false;
  bool failed_ = false;
};

// The text from the 1-based character position on ("" when the line is
// shorter): "FileName=" + path gives path at position 10.
std::string ValueFrom(const std::string& line, size_t position);

// A decimal signed 32-bit number, optional sign and digits only, nothing
// before or after; nothing for any other text or a value out of range.
std::optional<int32_t> ParseDecimal(std::string_view text);

// Reader of the list files and RegBase.rgk, held whole in memory: lines as
// above, the character 0x1A ends the file, and past the end come empty
// lines and the number 0.
class ListTextReader {
 public:
  explicit ListTextReader(std::string_view text);
  // The whole next line.
  std::string ReadLine();
  // Skips blanks, tabs and line ends, takes the characters up to the next
  // blank or control character as a decimal number and skips the rest of
  // its line (given back in rest when asked). 0 past the end; nothing when
  // the characters are not a number.
  std::optional<int32_t> ReadNumber(std::string* rest = nullptr);
  bool AtEnd() const { return at_ >= text_.size(); }

 private:
  void SkipLineEnd();
  std::string_view text_;
  size_t at_ = 0;
};
