#include "alert_layout.h"

#include "delimited.h"

namespace {

void AppendSplit(const std::string& text, std::vector<std::string>& out) {
  const std::string terminated = text + "\r";
  const int count = CountDelimited(terminated, "\r");
  for (int i = 0; i < count; ++i) {
    const std::string line = GetDelimitedItem(terminated, i, "\r");
    if (line.size() <= kAlertLineWidth) {
      out.push_back(line);
    } else {
      out.push_back(line.substr(0, kAlertLineWidth));
      out.push_back(line.substr(kAlertLineWidth));
    }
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
