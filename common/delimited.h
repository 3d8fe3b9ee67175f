// Texts whose items each end with a one-character separator
// (";" for lists of paths and extensions, "\r" for alert lines).
// The part after the last separator is not an item.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// Number of separator characters in text, which is the number of items.
int CountDelimited(std::string_view text, std::string_view separator);

// Item number index (0 first), or "" when there is no such item.
std::string GetDelimitedItem(std::string_view text, int index, std::string_view separator);

// All items in order, in one pass over text: a loop over GetDelimitedItem
// reads the text again for each item.
std::vector<std::string> DelimitedItems(std::string_view text, std::string_view separator);
