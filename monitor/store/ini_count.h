// NumberOfFiles as INI files see it: the first key of that name in the
// first section named "FilesData" (names compared without regard to case).
// Only that value is ever rewritten; every other byte stays.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class FilesDataCountFinder {
 public:
  // Feed every line of the file in order; true for the line that holds the
  // count (at most once).
  bool IsCountLine(std::string_view line);
  bool Found() const { return found_; }

 private:
  bool inSection_ = false;
  bool sectionSeen_ = false;
  bool found_ = false;
};

// The count on that line, read as INI files read numbers: 0 when the value
// is not a decimal number.
int32_t IniCountValue(const std::string& line);

// The line with only its value replaced by value in decimal.
std::string WithIniCount(const std::string& line, int64_t value);
