// How an alert's message and choices become memo lines and list entries.
#pragma once
#include <string>
#include <vector>

// Longest memo line; a longer line is split once, after this many characters.
constexpr size_t kAlertLineWidth = 70;

// Lines of a "\r"-separated message. A "\r" is appended first, so the last
// line counts too; a line of more than 70 characters becomes its first 70
// and the rest (not split again).
std::vector<std::string> AlertMemoLines(const std::string& message);

// Entries of the action list: "Close", then the "\r"-separated choices,
// split the same way.
std::vector<std::string> AlertComboEntries(const std::string& choices);
