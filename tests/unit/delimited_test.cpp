/*
 * Pins the rules of CountDelimited, GetDelimitedItem and DelimitedItems with a table of text and
 * separator cases, each run through all three helpers. Two further tests cover embedded NUL bytes
 * and long input.
 */
#include "delimited.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct DelimitedCase {
  const char* text;
  const char* separator;
  int count;
  std::vector<std::string> items;  // items 0..count-1
};

class DelimitedTest : public testing::TestWithParam<DelimitedCase> {};

TEST_P(DelimitedTest, CountsAndItems) {
  const DelimitedCase& c = GetParam();
  EXPECT_EQ(CountDelimited(c.text, c.separator), c.count);
  // Stops the test before the loop reads past c.items when a row's count and item list disagree.
  ASSERT_EQ(c.items.size(), static_cast<size_t>(c.count));
  for (int i = 0; i < c.count; ++i) EXPECT_EQ(GetDelimitedItem(c.text, i, c.separator), c.items[i]) << "item " << i;
  EXPECT_EQ(DelimitedItems(c.text, c.separator), c.items);
  // Past the last item, and before the first, there is nothing.
  EXPECT_EQ(GetDelimitedItem(c.text, c.count, c.separator), "");
  EXPECT_EQ(GetDelimitedItem(c.text, c.count + 5, c.separator), "");
  EXPECT_EQ(GetDelimitedItem(c.text, -1, c.separator), "");
}

// For example, "a;b;c" split at ";" has two items, because "c" has no separator after it. "bAnana"
// split at "a" breaks at both letter cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, DelimitedTest,
    testing::Values(
        // The part after the last separator is not an item.
        DelimitedCase{"a;b;c", ";", 2, {"a", "b"}},
        DelimitedCase{"a;;b;", ";", 3, {"a", "", "b"}},
        // Letters match without regard to case.
        DelimitedCase{"bAnana", "a", 3, {"b", "n", "n"}},
        DelimitedCase{"xAyaz", "A", 2, {"x", "y"}},
        // Separators that are not one character match nothing.
        DelimitedCase{"a;;b;", ";;", 0, {}}, DelimitedCase{"a;b;", "", 0, {}},
        DelimitedCase{"", ";", 0, {}}, DelimitedCase{";", ";", 1, {""}},
        DelimitedCase{";;;", ";", 3, {"", "", ""}},
        DelimitedCase{".exe;.dll;.drv;.vxd;.com;", ";", 5, {".exe", ".dll", ".drv", ".vxd", ".com"}},
        DelimitedCase{"line one\rline two\r", "\r", 2, {"line one", "line two"}},
        DelimitedCase{"C:\\a\\;C:\\b c\\;", ";", 2, {"C:\\a\\", "C:\\b c\\"}},
        // Bytes above 127 are ordinary characters.
        DelimitedCase{"\xE9t\xE9;x;", ";", 2, {"\xE9t\xE9", "x"}}));

TEST(Delimited, TextWithEmbeddedNulIsScannedWhole) {
  // The string is built with its length so the NUL stays in it. A count of 2 shows the scan runs
  // to the string's size, not to the first NUL.
  const std::string text("a\0b;c;", 6);
  EXPECT_EQ(CountDelimited(text, ";"), 2);
  EXPECT_EQ(GetDelimitedItem(text, 0, ";"), std::string("a\0b", 3));
  EXPECT_EQ(DelimitedItems(text, ";"), (std::vector<std::string>{std::string("a\0b", 3), "c"}));
}

TEST(Delimited, LongTextIsCountedInFull) {
  std::string text;
  // Builds 10,000 items, "0;" to "9999;", to show there is no cap on the count or on the index
  // that can be read.
  for (int i = 0; i < 10000; ++i) text += std::to_string(i) + ";";
  EXPECT_EQ(CountDelimited(text, ";"), 10000);
  EXPECT_EQ(GetDelimitedItem(text, 9999, ";"), "9999");
}

}  // namespace
