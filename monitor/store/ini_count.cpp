/*
 * Finds the NumberOfFiles line as lines are fed to FilesDataCountFinder, which tracks whether the
 * current section is the first FilesData one, then reads or rewrites the value on that line.
 */
#include "store/ini_count.h"

#include <string_view>

#include "text_case.h"
#include "store/text_lines.h"

namespace {

// Strips only spaces and tabs; a line of nothing else gives an empty view.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

bool FilesDataCountFinder::IsCountLine(std::string_view line) {
  if (found_) return false;
  const std::string_view text = Trim(line);
  if (!text.empty() && text.front() == '[') {
    // After the first FilesData section, any later header closes it for good, so a second
    // FilesData section is never searched.
    if (sectionSeen_) {
      inSection_ = false;
      return false;
    }
    const size_t close = text.find(']');
    // A header without ']' takes the rest of the line as its name: "[FilesData" still matches.
    const std::string_view name = text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    inSection_ = LocaleEqualNoCase(Trim(name), "FilesData");
    sectionSeen_ = inSection_;
    return false;
  }
  if (!inSection_) return false;
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) return false;
  // Once found_ is set, every later line returns false at once.
  found_ = LocaleEqualNoCase(Trim(text.substr(0, equals)), "NumberOfFiles");
  return found_;
}

int32_t IniCountValue(const std::string& line) {
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return 0;
  return ParseDecimal(Trim(std::string_view(line).substr(equals + 1))).value_or(0);
}

std::string WithIniCount(const std::string& line, int64_t value) {
  // The count line holds '=', since IsCountLine required it; everything up to and including it,
  // spaces too, is kept.
  return line.substr(0, line.find('=') + 1) + std::to_string(value);
}
