// Line and number rules of the data files: a line ends at a carriage
// return and a line feed right after it is skipped (a line feed alone does
// not end a line); values stand at fixed character positions.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/data_files.h"

// A line as a view into a reader's buffer, with the bytes that ended it:
// "\r\n", "\r", or "" for a last line without a line break.
struct LineView {
  std::string_view text;
  std::string_view ending;
};

// Reads FileBase.dts front to back through a buffer, so memory stays flat
// whatever the file's size. The scan pass and the rewrites share it.
class DatabaseLineReader {
 public:
  explicit DatabaseLineReader(std::unique_ptr<InputFile> file) : file_(std::move(file)) {}
  // Opens path; Valid() is false when it cannot be opened.
  DatabaseLineReader(DataFiles& fs, const std::string& path) : file_(fs.OpenRead(path)) {}
  bool Valid() const { return file_ != nullptr; }

  // The next line without its end. False, with line empty, when no line is
  // left or reading failed (Failed() tells which). ending, when given,
  // receives the bytes that ended the line.
  bool ReadLine(std::string& line, std::string* ending = nullptr);
  // Up to n next lines (fewer at the end), as views that stay valid until
  // the next read; raw, when given, spans them with their endings.
  size_t ReadLines(size_t n, LineView* lines, std::string_view* raw = nullptr);
  // The bytes not read yet, a buffer at a time, as a view valid until the
  // next read; empty at the end.
  std::string_view ReadChunk();
  bool Failed() const { return failed_; }
  // True once every byte has been taken.
  bool AtEnd();

  // A run of bytes read since the mark stays in the buffer until taken, so
  // a copy can pass it on in one piece without copying line by line.
  void Mark() { mark_ = at_; }
  // The bytes read since the mark, of which the last `leaveOut` are not
  // taken; the mark moves past the taken ones.
  std::string_view TakeMarked(size_t leaveOut = 0);
  size_t MarkedSize() const { return mark_ == std::string::npos ? 0 : at_ - mark_; }

 private:
  bool Fill();
  std::unique_ptr<InputFile> file_;
  std::string buffer_;
  size_t at_ = 0;
  size_t mark_ = std::string::npos;
  size_t chunk_ = 0;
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
