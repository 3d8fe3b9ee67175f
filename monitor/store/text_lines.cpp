#include "store/text_lines.h"

#include <limits>

#include <algorithm>
#include <cstring>

namespace {
// Reads start small, for the many small files, and grow to this.
constexpr size_t kFirstReadChunk = 1 << 14;
constexpr size_t kReadChunk = 1 << 20;
constexpr char kCtrlZ = '\x1A';

// Position of the first CR in text from `from` on, or npos. Eight bytes at
// a time: the C library's memchr under Wine goes byte by byte, and this
// search is most of what a rewrite of the database costs.
size_t FindCarriageReturn(const std::string& text, size_t from) {
  const char* data = text.data();
  const size_t size = text.size();
  size_t i = from;
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  constexpr uint64_t kCrs = kOnes * '\r';
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    const uint64_t x = word ^ kCrs;
    if ((x - kOnes) & ~x & kHighs) break;  // some byte of this word is a CR
  }
  for (; i < size; ++i)
    if (data[i] == '\r') return i;
  return std::string::npos;
}
}  // namespace

bool DatabaseLineReader::Fill() {
  if (eof_ || failed_ || !file_) return false;
  const size_t done = mark_ == std::string::npos ? at_ : std::min(at_, mark_);
  if (done > 0) {
    buffer_.erase(0, done);
    at_ -= done;
    if (mark_ != std::string::npos) mark_ -= done;
  }
  const size_t old = buffer_.size();
  chunk_ = chunk_ == 0 ? kFirstReadChunk : std::min(chunk_ * 2, kReadChunk);
  buffer_.resize(old + chunk_);
  const long long got = file_->Read(&buffer_[old], chunk_);
  buffer_.resize(old + (got > 0 ? static_cast<size_t>(got) : 0));
  if (got < 0) failed_ = true;
  if (got <= 0) eof_ = true;
  return got > 0;
}

std::string_view DatabaseLineReader::TakeMarked(size_t leaveOut) {
  if (mark_ == std::string::npos) return {};
  const size_t end = at_ - leaveOut;
  const std::string_view taken(buffer_.data() + mark_, end - mark_);
  mark_ = end;
  return taken;
}

bool DatabaseLineReader::AtEnd() {
  while (at_ >= buffer_.size()) {
    if (!Fill()) return true;
  }
  return false;
}

size_t DatabaseLineReader::ReadLines(size_t n, LineView* lines, std::string_view* raw) {
  // Offsets count from at_, which Fill moves to the buffer's start.
  struct Span {
    size_t start, length, endLength;
  };
  Span spans[16];
  if (n > 16) n = 16;
  size_t count = 0;
  size_t rel = 0;
  // How far the current line was already searched: a long line without a
  // CR spans many refills, and searching it again from its start at each
  // one would make reading it quadratic.
  size_t searched = 0;
  while (count < n) {
    if (at_ + rel >= buffer_.size() && !Fill()) break;
    const size_t cr = FindCarriageReturn(buffer_, at_ + std::max(rel, searched));
    if (cr == std::string::npos) {
      searched = buffer_.size() - at_;
      if (Fill()) continue;
      spans[count++] = {rel, buffer_.size() - at_ - rel, 0};  // a last line without a line break
      rel = buffer_.size() - at_;
      break;
    }
    const size_t crRel = cr - at_;
    if (at_ + crRel + 1 >= buffer_.size()) Fill();  // is a line feed next?
    const bool lineFeed = at_ + crRel + 1 < buffer_.size() && buffer_[at_ + crRel + 1] == '\n';
    spans[count++] = {rel, crRel - rel, lineFeed ? 2u : 1u};
    rel = crRel + (lineFeed ? 2 : 1);
  }
  const std::string_view all(buffer_.data() + at_, rel);
  for (size_t i = 0; i < count; ++i) {
    lines[i].text = all.substr(spans[i].start, spans[i].length);
    lines[i].ending = all.substr(spans[i].start + spans[i].length, spans[i].endLength);
  }
  if (raw) *raw = all;
  at_ += rel;
  return failed_ ? 0 : count;
}

bool DatabaseLineReader::ReadLine(std::string& line, std::string* ending) {
  LineView view;
  const bool got = ReadLines(1, &view) == 1;
  line.assign(got ? view.text : std::string_view());
  if (ending) ending->assign(got ? view.ending : std::string_view());
  return got;
}

std::string_view DatabaseLineReader::ReadChunk() {
  if (AtEnd()) return {};
  const std::string_view rest(buffer_.data() + at_, buffer_.size() - at_);
  at_ = buffer_.size();
  return rest;
}

std::string ValueFrom(const std::string& line, size_t position) {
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
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
    return std::nullopt;
  return static_cast<int32_t>(value);
}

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
  if (AtEnd()) return 0;
  const size_t start = at_;
  while (at_ < text_.size() && static_cast<unsigned char>(text_[at_]) > ' ') ++at_;
  const std::optional<int32_t> value = ParseDecimal(text_.substr(start, at_ - start));
  std::string tail = ReadLine();  // the rest of the number's line
  if (rest) *rest = std::move(tail);
  return value;
}
