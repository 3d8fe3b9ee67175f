#include "alert_layout.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(AlertLayout, LastLineIsEndedByTheAppendedSeparator) {
  EXPECT_EQ(AlertMemoLines("A\rB\r"), (Lines{"A", "B", ""}));
  EXPECT_EQ(AlertMemoLines("A\rB"), (Lines{"A", "B"}));
  EXPECT_EQ(AlertMemoLines(""), Lines{""});
  EXPECT_EQ(AlertMemoLines("head\r\r\rpath"), (Lines{"head", "", "", "path"}));
}

TEST(AlertLayout, LongLinesAreSplitOnceAfterSeventyCharacters) {
  const struct {
    size_t length;
    Lines expectedLengths;
  } cases[] = {{70, {"70"}}, {71, {"70", "1"}}, {200, {"70", "130"}}, {0, {"0"}}};
  for (const auto& c : cases) {
    std::string line;
    for (size_t i = 0; i < c.length; ++i) line += static_cast<char>('a' + i % 26);
    const Lines lines = AlertMemoLines(line);
    Lines lengths;
    for (const std::string& l : lines) lengths.push_back(std::to_string(l.size()));
    EXPECT_EQ(lengths, c.expectedLengths) << c.length;
    std::string joined;
    for (const std::string& l : lines) joined += l;
    EXPECT_EQ(joined, line);
  }
}

TEST(AlertLayout, ComboStartsWithCloseThenTheChoices) {
  EXPECT_EQ(AlertComboEntries("X\rY"), (Lines{"Close", "X", "Y"}));
  EXPECT_EQ(AlertComboEntries("Scan your computer now\rDelete files from database"),
            (Lines{"Close", "Scan your computer now", "Delete files from database"}));
}

}  // namespace
