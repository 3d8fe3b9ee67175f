#include <windows.h>

#include "name_order.h"

std::wstring NameKey(std::wstring_view name) {
  if (name.empty()) return {};
  // The invariant locale's upper case: the system's table, the same for
  // every user; it keeps the length.
  std::wstring key(name.size(), L'\0');
  const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), static_cast<int>(name.size()),
                              key.data(), static_cast<int>(key.size()), nullptr, nullptr, 0);
  if (n != static_cast<int>(name.size())) return std::wstring(name);  // refused: the name as it is
  return key;
}

int CompareNamesNoCase(std::wstring_view a, std::wstring_view b) {
  const std::wstring keyA = NameKey(a);
  const std::wstring keyB = NameKey(b);
  if (keyA == keyB) return 0;
  const int order = CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                                    b.data(), static_cast<int>(b.size()), nullptr, nullptr, 0);
  if (order == CSTR_LESS_THAN) return -1;
  if (order == CSTR_GREATER_THAN) return 1;
  return keyA.compare(keyB);
}
