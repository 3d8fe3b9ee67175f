#include "text_case.h"

#include <windows.h>

char LocaleLowerChar(char c) {
  CharLowerBuffA(&c, 1);
  return c;
}

std::string LocaleLower(std::string_view text) {
  std::string out(text);
  // CharLowerBuffA takes a DWORD length; texts here are far below that.
  if (!out.empty()) CharLowerBuffA(out.data(), static_cast<DWORD>(out.size()));
  return out;
}
