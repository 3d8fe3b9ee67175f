// Locale lower-casing of ANSI text, the one rule behind every
// case-insensitive comparison of paths, names and list items.
#pragma once
#include <string>
#include <string_view>

// On Windows: CharLowerBuffA of the current code page (accented letters too).
// Native builds: ASCII only, which gives the same results for ASCII text.
std::string LocaleLower(std::string_view text);
char LocaleLowerChar(char c);

// True when both texts are equal after LocaleLower.
bool LocaleEqualNoCase(std::string_view a, std::string_view b);
