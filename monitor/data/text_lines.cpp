/*
 * Implements the buffered line reader of the database file, fixed-position value extraction,
 * strict 32-bit decimal parsing and the in-memory list reader. DatabaseLineReader keeps the unread
 * bytes from at_ on in buffer_ and tops it up 64 KiB at a time. ListTextReader walks a view cut at
 * the first 0x1A and never reads beyond it.
 */
#include "text_lines.h"

#include <limits>

namespace {
constexpr size_t kReadChunk = 1 << 16;
constexpr char kCtrlZ = '\x1A';
}  // namespace

bool DatabaseLineReader::Fill() {
  if (eof_ || failed_ || !file_) return false;
  // Consumed bytes are dropped before reading on, so the buffer grows with an unfinished line, not
  // with the file.
  if (at_ > 0) {
    buffer_.erase(0, at_);
    at_ = 0;
  }
  const size_t old = buffer_.size();
  buffer_.resize(old + kReadChunk);
  const long long got = file_->Read(&buffer_[old], kReadChunk);
  buffer_.resize(old + (got > 0 ? static_cast<size_t>(got) : 0));
  // A read error also ends reading, so AtEnd stops looping; failed_ lets the caller tell an error
  // from the end.
  if (got < 0) failed_ = true;
  if (got <= 0) eof_ = true;
  return got > 0;
}

bool DatabaseLineReader::AtEnd() {
  while (at_ >= buffer_.size()) {
    if (!Fill()) return true;
  }
  return false;
}

bool DatabaseLineReader::ReadLine(std::string& line, std::string* ending) {
  line.clear();
  if (ending) ending->clear();
  if (AtEnd()) return false;
  for (;;) {
    const size_t cr = buffer_.find('\r', at_);
    if (cr != std::string::npos) {
      line.append(buffer_, at_, cr - at_);
      at_ = cr + 1;
      if (ending) *ending = "\r";
      // The line feed may start the next chunk.
      if (at_ < buffer_.size() || Fill()) {
        // Fill drops the consumed bytes and resets at_ to 0, so buffer_[at_] is then the first
        // newly read byte.
        if (buffer_[at_] == '\n') {
          ++at_;
          if (ending) *ending = "\r\n";
        }
      }
      return !failed_;
    }
    line.append(buffer_, at_, buffer_.size() - at_);
    at_ = buffer_.size();
    // A last line without CR ends at end of file, with ending left empty.
    if (!Fill()) return !failed_;
  }
}

std::string ValueFrom(const std::string& line, size_t position) {
  // ValueFrom("FileName=C:\x", 10) gives "C:\x"; position 0, or one past the line's length plus
  // one, gives "".
  if (position == 0 || line.size() < position) return std::string();
  return line.substr(position - 1);
}

std::optional<int32_t> ParseDecimal(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // The loop stops once past 2147483648, the magnitude of INT32_MIN, so long digit strings
    // cannot overflow the 64-bit value.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  // This is where "+2147483648" and "2147483648" are refused, while "-2147483648" passes.
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
    return std::nullopt;
  return static_cast<int32_t>(value);
}

// Text without 0x1A is kept whole, because find returns npos.
ListTextReader::ListTextReader(std::string_view text) : text_(text.substr(0, text.find(kCtrlZ))) {}

void ListTextReader::SkipLineEnd() {
  if (at_ < text_.size() && text_[at_] == '\r') {
    ++at_;
    if (at_ < text_.size() && text_[at_] == '\n') ++at_;
  }
}

std::string ListTextReader::ReadLine() {
  const size_t start = at_;
  while (at_ < text_.size() && text_[at_] != '\r') ++at_;
  std::string line(text_.substr(start, at_ - start));
  SkipLineEnd();
  return line;
}

std::optional<int32_t> ListTextReader::ReadNumber(std::string* rest) {
  if (rest) rest->clear();
  while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
    ++at_;
  // Past the end a number reads as 0, as the list files expect.
  if (AtEnd()) return 0;
  const size_t start = at_;
  while (at_ < text_.size() && static_cast<unsigned char>(text_[at_]) > ' ') ++at_;
  const std::optional<int32_t> value = ParseDecimal(text_.substr(start, at_ - start));
  // A malformed number still consumes its line, so reading goes on with the next one.
  std::string tail = ReadLine();  // the rest of the number's line
  if (rest) *rest = std::move(tail);
  return value;
}
