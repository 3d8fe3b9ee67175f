/*
 * ASCII-only lower-casing for host builds: only A-Z change, every other byte stays.
 */
#include "text_case.h"

char LocaleLowerChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LocaleLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LocaleLowerChar(c);
  return out;
}
