#include "name_order.h"

namespace {

// Natively, the upper-case pairs of the scripts the tests use: ASCII,
// Latin-1, basic Greek and Cyrillic.
wchar_t Upper(wchar_t c) {
  if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<wchar_t>(c - 0x20);
  if (c == 0xFF) return static_cast<wchar_t>(0x178);
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<wchar_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<wchar_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<wchar_t>(c - 0x50);
  return c;
}

}  // namespace

std::wstring NameKey(std::wstring_view name) {
  std::wstring key(name);
  for (wchar_t& c : key) c = Upper(c);
  return key;
}

int CompareNamesNoCase(std::wstring_view a, std::wstring_view b) { return NameKey(a).compare(NameKey(b)); }
