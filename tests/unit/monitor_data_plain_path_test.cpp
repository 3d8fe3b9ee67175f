// Which paths the file calls may be given.
#include <gtest/gtest.h>

#include "files/data_files.h"

namespace {

// Each case pairs a path with whether IsPlainPath accepts it. A '?' or '*' anywhere past the
// long-path prefix makes a path not plain, even in a folder name or as the last character. The
// prefix's own '?' does not, a short name with '~' does not, and the empty path counts as plain.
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
  // Streaming c.path names the failing case, since one test body runs the whole table.
  for (const auto& c : cases) EXPECT_EQ(IsPlainPath(c.path), c.plain) << c.path;
}

// Only a name whose last character is a dot or a blank is refused, along with the empty name and
// "...". The names "." and ".." are accepted, and so are a leading dot and an inner blank.
TEST(PlainPathTest, NamesEndingInADotOrABlankAreNotReachedAsWritten) {
  for (const char* name : {"x.exe", "sub", ".", "..", ".hidden", "a b"}) EXPECT_TRUE(PathReachesName(name)) << name;
  for (const char* name : {"sub.", "sub ", "x.exe.", "x. .", "", "..."}) EXPECT_FALSE(PathReachesName(name)) << name;
}

// Each resolved form turns '/' into '\', merges doubled separators, drops "." segments and trims
// trailing dots and blanks from each segment. A ".." removes one segment and stops at the root, so
// "\\server\share\d\..\..\x" keeps "\\server\share" as its root and yields
// "\\?\UNC\server\share\x". Relative, drive-relative, root-relative and lone-server paths give
// nothing, and so does a "..." segment.
TEST(PlainPathTest, VerbatimFormResolvesThePathAsTheSystemWould) {
  const struct {
    const char* path;
    const char* verbatim;  // null: none
  } cases[] = {
      {"C:\\W\\sub.", "\\\\?\\C:\\W\\sub"},
      {"C:\\W\\", "\\\\?\\C:\\W\\"},
      {"C:\\", "\\\\?\\C:\\"},
      {"c:/w//x/./y/", "\\\\?\\c:\\w\\x\\y\\"},
      {"C:\\W\\sub\\..\\x", "\\\\?\\C:\\W\\x"},
      {"C:\\..\\..\\x", "\\\\?\\C:\\x"},
      {"C:\\W.\\a \\b. .\\", "\\\\?\\C:\\W\\a\\b\\"},
      {"\\\\server\\share\\d\\..\\..\\x", "\\\\?\\UNC\\server\\share\\x"},
      {"\\\\?\\C:\\W\\sub.\\", "\\\\?\\C:\\W\\sub.\\"},  // already verbatim: as it stands
      {"C:\\W\\...\\x", nullptr},
      {"W\\x", nullptr},
      {"C:x", nullptr},
      {"\\W\\x", nullptr},
      {"\\\\server", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Comparing the whole optional, not its value, lets a missing result print as nullopt rather
    // than failing on a dereference.
    const std::optional<std::string> verbatim = VerbatimPath(c.path);
    if (c.verbatim)
      EXPECT_EQ(verbatim, std::optional<std::string>(c.verbatim));
    else
      EXPECT_EQ(verbatim, std::nullopt);
  }
}

}  // namespace
