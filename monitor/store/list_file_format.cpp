/*
 * Builds and parses list files line by line: ListFileWriter holds the whole file in memory,
 * beginning with the count line, and ListFileReader's Count must be read first because it decides
 * whether the text fields that follow are decoded.
 */
#include "store/list_file_format.h"

namespace {

constexpr char kEncodedMark[] = "%encoded";

// '%' itself is escaped so a literal "%0D" in a text survives: it is written "%250D" and decodes
// back to "%0D".
std::string Encode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '%')
      out += "%25";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\x1A')
      out += "%1A";
    else
      out += c;
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A "%" not followed by two hexadecimal digits stays as it is.
std::string Decode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' with fewer than two characters after it, as in a trailing "%4", is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string ListFilePath(const std::string& path) {
  // Only a dot after the last separator counts: "C:\dir.x\list" becomes "C:\dir.x\list.fil" and
  // "a.dat" becomes "a.fil".
  const size_t name = path.find_last_of("\\/:");
  const size_t dot = path.rfind('.');
  const bool hasExtension = dot != std::string::npos && (name == std::string::npos || dot > name);
  return (hasExtension ? path.substr(0, dot) : path) + ".fil";
}

bool NeedsEncoding(const std::string& text) { return text.find_first_of("\r\x1A") != std::string::npos; }

ListFileWriter::ListFileWriter(size_t count, bool encoded) : encoded_(encoded) {
  out_ = std::to_string(count);
  // The mark follows the count after a space; Count looks for it there.
  if (encoded) out_ += std::string(" ") + kEncodedMark;
  out_ += "\r\n";
}

void ListFileWriter::Text(const std::string& text) {
  out_ += encoded_ ? Encode(text) : text;
  out_ += "\r\n";
}

void ListFileWriter::Number(int32_t value) {
  out_ += std::to_string(value);
  out_ += "\r\n";
}

void ListFileWriter::Flag(bool value) { out_ += value ? "1\r\n" : "0\r\n"; }

bool SaveListFile(DataFiles& fs, const std::string& path, const std::string& bytes) {
  return WriteFileReplacing(fs, ListFilePath(path), bytes);
}

std::optional<int32_t> ListFileReader::Count() {
  std::string rest;
  const std::optional<int32_t> count = reader_.ReadNumber(&rest);
  const size_t first = rest.find_first_not_of(" \t");
  // After leading blanks, the rest must be exactly "%encoded"; any trailing text leaves decoding
  // off.
  encoded_ = first != std::string::npos && rest.compare(first, std::string::npos, kEncodedMark) == 0;
  return count;
}

std::string ListFileReader::Text() {
  std::string line = reader_.ReadLine();
  return encoded_ ? Decode(line) : line;
}

void ListFileReader::Flag(bool& value) {
  const std::string line = reader_.ReadLine();
  if (line == "1") value = true;
  if (line == "0") value = false;
}
