#include "delimited.h"

#include "text_case.h"

namespace {

// A character is a separator when, as a one-character text, it equals the
// separator after locale lower-casing; a separator that is not exactly one
// character long matches nothing.
struct SeparatorMatcher {
  explicit SeparatorMatcher(std::string_view separator)
      : valid(separator.size() == 1), lowered(valid ? LocaleLowerChar(separator[0]) : '\0') {}
  bool operator()(char c) const { return valid && LocaleLowerChar(c) == lowered; }

  bool valid;
  char lowered;
};

}  // namespace

int CountDelimited(std::string_view text, std::string_view separator) {
  const SeparatorMatcher isSeparator(separator);
  int count = 0;
  for (char c : text)
    if (isSeparator(c)) ++count;
  return count;
}

std::string GetDelimitedItem(std::string_view text, int index, std::string_view separator) {
  if (index < 0) return {};
  const SeparatorMatcher isSeparator(separator);
  int current = 0;
  size_t itemStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!isSeparator(text[i])) continue;
    if (current == index) return std::string(text.substr(itemStart, i - itemStart));
    ++current;
    itemStart = i + 1;
  }
  return {};
}

std::vector<std::string> DelimitedItems(std::string_view text, std::string_view separator) {
  const SeparatorMatcher isSeparator(separator);
  std::vector<std::string> items;
  size_t itemStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!isSeparator(text[i])) continue;
    items.emplace_back(text.substr(itemStart, i - itemStart));
    itemStart = i + 1;
  }
  return items;
}
