#include "ansi_text.h"

#include <windows.h>

#include <algorithm>

std::wstring WideFromAnsi(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::wstring wide(text.size(), L'\0');  // never more wide characters than bytes
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), size);
  wide.resize(n > 0 ? n : 0);
  return wide;
}

AnsiText AnsiFromWide(std::wstring_view text) {
  AnsiText ansi;
  if (text.empty()) {
    ansi.exact = true;
    return ansi;
  }
  // Every ANSI code page spells ASCII as itself; most names are ASCII, and
  // a listing converts every name it gives.
  if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c > 0 && c < 0x80; })) {
    ansi.text.assign(text.begin(), text.end());
    ansi.exact = true;
    return ansi;
  }
  // UTF-8 spells everything and refuses the flag and the used-default test.
  static const bool utf8 = GetACP() == CP_UTF8;
  const int size = static_cast<int>(text.size());
  char buffer[1024];
  BOOL usedDefault = FALSE;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL* used = utf8 ? nullptr : &usedDefault;
  int n = WideCharToMultiByte(CP_ACP, flags, text.data(), size, buffer, sizeof buffer, nullptr, used);
  if (n > 0) {
    ansi.text.assign(buffer, n);
  } else {
    n = WideCharToMultiByte(CP_ACP, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return ansi;
    ansi.text.resize(n);
    usedDefault = FALSE;
    if (WideCharToMultiByte(CP_ACP, flags, text.data(), size, ansi.text.data(), n, nullptr, used) <= 0) {
      ansi.text.clear();
      return ansi;
    }
  }
  ansi.exact = !usedDefault;
  return ansi;
}
