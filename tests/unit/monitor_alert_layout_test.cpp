/*
 * Checks how an alert's text is laid out. AlertMemoLines splits the text at carriage returns and
 * breaks any line longer than kAlertLineWidth once, and AlertComboEntries puts "Close" before
 * those same lines. One test compares both against a reference built from the delimited-list
 * helpers.
 */
#include "pass/alert_layout.h"

#include <gtest/gtest.h>

#include "delimited.h"

namespace {

using Lines = std::vector<std::string>;

TEST(AlertLayout, LastLineIsEndedByTheAppendedSeparator) {
  // A CR is appended before splitting, so "A\rB\r" becomes "A\rB\r\r" and yields A, B and a final
  // empty line. Empty text yields one empty line.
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
    // The letters cycle, so any character lost or moved between lines would change the joined
    // text.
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

// The rule the lines follow, item by item as the delimited-list helpers
// read them.
Lines ByDelimitedItems(const std::string& text) {
  // The added CR makes the last part an item, because the delimited helpers drop any text after
  // the last separator.
  const std::string terminated = text + "\r";
  Lines lines;
  for (int i = 0, n = CountDelimited(terminated, "\r"); i < n; ++i) {
    const std::string line = GetDelimitedItem(terminated, i, "\r");
    // substr returns the whole line when it is shorter than the width, and the second push happens
    // only for longer lines.
    lines.push_back(line.substr(0, kAlertLineWidth));
    if (line.size() > kAlertLineWidth) lines.push_back(line.substr(kAlertLineWidth));
  }
  return lines;
}

TEST(AlertLayout, LinesAreTheDelimitedItemsOfTheText) {
  const std::string long71(71, 'x');
  // The NUL case gives its length of 16 so the NUL survives construction. A line feed is expected
  // to stay inside its line.
  const std::string cases[] = {
      "",
      "\r",
      "\r\r",
      "a\nb\r\nc",  // a line feed is part of a line
      std::string("nul\0inside\rnext", 16),
      "\xC4\xE4\xD6\r\xF6",  // accented letters of the code page
      long71 + "\r" + long71 + long71 + "\r",
      "You have 3 new file-s in your computer.\rPlease scan.\r\r\rC:\\A\\x.exe\rC:\\A\\y.exe",
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(AlertMemoLines(text), ByDelimitedItems(text)) << text;
    Lines entries = ByDelimitedItems(text);
    entries.insert(entries.begin(), "Close");
    EXPECT_EQ(AlertComboEntries(text), entries) << text;
  }
}

TEST(AlertLayout, ManyLinesKeepTheirOrderAndSplits) {
  std::string message = "head";
  Lines expected{"head"};
  for (int i = 0; i < 3000; ++i) {
    // Appending i % 90 copies of 'n' varies the path lengths, so some lines are broken and others
    // are not. The test checks that 3000 lines keep their order.
    const std::string path = "C:\\Folder " + std::to_string(i) + "\\" + std::string(static_cast<size_t>(i % 90), 'n') + ".exe";
    message += "\r" + path;
    expected.push_back(path.substr(0, kAlertLineWidth));
    if (path.size() > kAlertLineWidth) expected.push_back(path.substr(kAlertLineWidth));
  }
  EXPECT_EQ(AlertMemoLines(message), expected);
}

}  // namespace
