/*
 * Checks CopyDataText, which turns a pointer and a byte count into text. The text stops at the
 * first NUL, at the byte count, or at 99 characters unless a third argument gives a larger limit.
 * Null data or a count of zero gives empty text.
 */
#include "scanner_link.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CopyDataText, ReadsUpToNulWithinCbData) {
  const char word[] = "terminate";
  EXPECT_EQ(CopyDataText(word, sizeof word), "terminate");
  EXPECT_EQ(CopyDataText(word, 4), "term");
  const char trailing[] = "terminate\0junk";
  EXPECT_EQ(CopyDataText(trailing, sizeof trailing), "terminate");
}

TEST(CopyDataText, NullOrEmptyDataGivesEmptyText) {
  EXPECT_EQ(CopyDataText(nullptr, 10), "");
  EXPECT_EQ(CopyDataText("terminate", 0), "");
}

TEST(CopyDataText, NeverReadsPastCbData) {
  // Exactly cbData bytes with no NUL: ASan catches any read beyond them.
  const std::string exact = "scanstop";
  auto* heap = new char[exact.size()];
  exact.copy(heap, exact.size());
  EXPECT_EQ(CopyDataText(heap, exact.size()), "scanstop");
  delete[] heap;
}

TEST(CopyDataText, CutsAt99Characters) {
  const std::string longText(150, 'a');
  // 150 letters plus their NUL: the default limit keeps 99 of them, while a limit of 200 keeps all
  // 150.
  EXPECT_EQ(CopyDataText(longText.c_str(), longText.size() + 1).size(), 99u);
  EXPECT_EQ(CopyDataText(longText.c_str(), longText.size() + 1, 200).size(), 150u);
}

}  // namespace
