// Which paths the file calls may be given.
#include <gtest/gtest.h>

#include "data_files.h"

namespace {

TEST(PlainPathTest, WildcardsNeverReachAFileCall) {
  const struct {
    const char* path;
    bool plain;
  } cases[] = {
      {"C:\\A\\x.exe", true},
      {"C:\\A\\??????.exe", false},  // how the ANSI listing spells a Cyrillic name
      {"C:\\A\\x?.exe", false},
      {"C:\\A\\*.exe", false},
      {"C:\\A?\\x.exe", false},
      {"C:\\A\\____~1KW.EXE", true},  // a short name
      {"\\\\?\\C:\\A\\x.exe", true},  // the long-path prefix is no wildcard
      {"\\\\?\\C:\\A\\x?.exe", false},
      {"C:\\A\\x.exe?", false},
      {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainPath(c.path), c.plain) << c.path;
}

}  // namespace
