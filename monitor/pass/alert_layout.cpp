#include "pass/alert_layout.h"

#include <string_view>

namespace {

// One pass over the text: each "\r" ends a line (no other character
// lower-cases to it, so this is the delimited-list rule), and the text is
// taken as if one more "\r" followed it.
void AppendSplit(std::string_view text, std::vector<std::string>& out) {
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\r', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.size() <= kAlertLineWidth) {
      out.emplace_back(line);
    } else {
      out.emplace_back(line.substr(0, kAlertLineWidth));
      out.emplace_back(line.substr(kAlertLineWidth));
    }
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

}  // namespace

std::vector<std::string> AlertMemoLines(const std::string& message) {
  std::vector<std::string> lines;
  AppendSplit(message, lines);
  return lines;
}

std::vector<std::string> AlertComboEntries(const std::string& choices) {
  std::vector<std::string> entries{"Close"};
  AppendSplit(choices, entries);
  return entries;
}
