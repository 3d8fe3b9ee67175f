// The order of Prosk's list: executable file names compared without regard
// to case, by the platform's locale comparison.
#pragma once
#include <string_view>

// <0, 0 or >0. Names equal after locale lower-casing compare 0; others
// never do, so two different names are never taken for one entry.
int CompareNamesNoCase(std::string_view a, std::string_view b);
