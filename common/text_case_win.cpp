#include "text_case.h"

#include <windows.h>

char LocaleLowerChar(char c) {
  CharLowerBuffA(&c, 1);
  return c;
}

std::string LocaleLower(std::string_view text) {
  std::string out(text);
  // The system's case table maps ASCII as A-Z to a-z in every locale; a
  // path is mostly ASCII, and the round trip through the wide text costs
  // more than the rest of a look-up.
  bool ascii = true;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // CharLowerBuffA takes a DWORD length; texts here are far below that.
  if (!ascii) CharLowerBuffA(out.data(), static_cast<DWORD>(out.size()));
  return out;
}
