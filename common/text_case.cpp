/*
 * Case-insensitive equality: the sizes are compared first, then both texts after LocaleLower.
 */
#include "text_case.h"

bool LocaleEqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && LocaleLower(a) == LocaleLower(b);
}
