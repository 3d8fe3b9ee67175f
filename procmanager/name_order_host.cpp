#include "name_order.h"

#include "text_case.h"

// Natively the locale rule is ASCII lower-casing, compared byte by byte.
int CompareNamesNoCase(std::string_view a, std::string_view b) {
  return LocaleLower(a).compare(LocaleLower(b));
}
