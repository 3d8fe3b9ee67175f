/*
 * Renders a UTF-16 name as text. Each character, with a surrogate pair counting as one, becomes
 * the exact ANSI text exactAnsi gives for it. A character with no such text becomes one \x{XXXX}
 * escape per UTF-16 unit.
 */
#include "shown_name.h"

#include <cstdio>

namespace {

bool IsSurrogatePair(const std::u16string& name, size_t i) {
  return i + 1 < name.size() && name[i] >= 0xD800 && name[i] < 0xDC00 && name[i + 1] >= 0xDC00 &&
         name[i + 1] < 0xE000;
}

}  // namespace

std::string ShownName(const std::u16string& name, const ExactAnsiOfCharacter& exactAnsi) {
  std::string shown;
  for (size_t i = 0; i < name.size();) {
    const size_t length = IsSurrogatePair(name, i) ? 2 : 1;
    const std::u16string character = name.substr(i, length);
    // A NUL unit is never passed to exactAnsi and always shows as \x{0000}.
    const std::optional<std::string> ansi = character[0] == 0 ? std::nullopt : exactAnsi(character);
    if (ansi) {
      shown += *ansi;
    } else {
      // An unmatched pair becomes two escapes. For example, U+1F600 shows as \x{D83D}\x{DE00}.
      for (char16_t unit : character) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "\\x{%04X}", static_cast<unsigned>(unit));
        shown += hex;
      }
    }
    i += length;
  }
  return shown;
}
