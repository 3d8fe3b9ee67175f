#include <windows.h>

#include "name_order.h"
#include "text_case.h"

int CompareNamesNoCase(std::string_view a, std::string_view b) {
  const std::string lowerA = LocaleLower(a);
  const std::string lowerB = LocaleLower(b);
  if (lowerA == lowerB) return 0;
  const int order = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                                   b.data(), static_cast<int>(b.size()));
  if (order == CSTR_LESS_THAN) return -1;
  if (order == CSTR_GREATER_THAN) return 1;
  // The locale may weigh some characters as nothing; distinct names still
  // need distinct places.
  return lowerA.compare(lowerB);
}
