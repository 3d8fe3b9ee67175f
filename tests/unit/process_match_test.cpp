/*
 * Checks the rules that match snapshot executable texts against configured names. KillNameMatches
 * compares the file part of the first argument, or its whole text, with the second, folding ASCII
 * letters only. PriorityNameMatches needs the whole text to match. ExeFilePart, AsciiUpper,
 * ExeTextOf and PriorityClassForLevel are tested directly alongside them.
 */
#include "process_match.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// exe is the first argument of KillNameMatches and name the second; swapping them changes the
// result, as the full-path row against a bare exe shows.
struct KillCase {
  const char* exe;
  const char* name;
  bool matches;
};

class KillNameTest : public testing::TestWithParam<KillCase> {};

TEST_P(KillNameTest, Matches) {
  const KillCase& c = GetParam();
  EXPECT_EQ(KillNameMatches(c.exe, c.name), c.matches) << c.exe << " vs " << c.name;
}

// The file part is what follows the last backslash or colon, so "C:Ostrel.exe" matches
// "Ostrel.exe", while "Prog\\Ostrel.exe" is neither that part nor the whole text. Only a to z are
// folded, so \xE9 and \xC9 stay different.
INSTANTIATE_TEST_SUITE_P(
    Cases, KillNameTest,
    testing::Values(
        // Bare file names, as some platforms report them.
        KillCase{"Ostrel.exe", "Ostrel.exe", true}, KillCase{"Ostrel.exe", "OSTREL.EXE", true},
        KillCase{"ostrel.exe", "Ostrel.EXE", true}, KillCase{"Ostrel.exe", "Ostrel", false},
        KillCase{"Ostrel.exe", "trel.exe", false}, KillCase{"Ostrel.exe", "", false},
        // Full paths: the file part or the whole text, any ASCII case.
        KillCase{"C:\\Prog\\Ostrel.exe", "ostrel.exe", true},
        KillCase{"C:\\Prog\\Ostrel.exe", "c:\\prog\\OSTREL.EXE", true},
        KillCase{"C:\\Prog\\Ostrel.exe", "Prog\\Ostrel.exe", false},
        KillCase{"C:Ostrel.exe", "Ostrel.exe", true},
        // A full path given for a bare-name entry does not match.
        KillCase{"Ostrel.exe", "C:\\Prog\\Ostrel.exe", false},
        // Non-ASCII letters are compared unchanged.
        KillCase{"\xE9t\xE9.exe", "\xE9T\xE9.EXE", true}, KillCase{"\xE9t\xE9.exe", "\xC9T\xC9.EXE", false}));

TEST(ProcessMatch, FilePartIsAfterLastBackslashOrColon) {
  EXPECT_EQ(ExeFilePart("C:\\a\\b.exe"), "b.exe");
  EXPECT_EQ(ExeFilePart("C:b.exe"), "b.exe");
  EXPECT_EQ(ExeFilePart("b.exe"), "b.exe");
  // A path ending in a separator has an empty file part.
  EXPECT_EQ(ExeFilePart("C:\\a\\"), "");
  EXPECT_EQ(ExeFilePart(""), "");
}

TEST(ProcessMatch, AsciiUpperLeavesOtherBytes) {
  EXPECT_EQ(AsciiUpper("abc-XYZ_\xE9\xFF"), "ABC-XYZ_\xE9\xFF");
}

TEST(ProcessMatch, PriorityNameComparesWholeTextIgnoringCase) {
  EXPECT_TRUE(PriorityNameMatches("Quellant.exe", "QUELLANT.EXE"));
  // A process still starting has no name in the snapshot yet.
  EXPECT_FALSE(PriorityNameMatches("", ""));
  // An empty name matches nothing, not even another empty name, under either rule.
  EXPECT_FALSE(KillNameMatches("", ""));
  EXPECT_FALSE(PriorityNameMatches("C:\\x\\Quellant.exe", "Quellant.exe"));
  EXPECT_FALSE(PriorityNameMatches("Quellant.exe", "C:\\x\\Quellant.exe"));
  EXPECT_FALSE(PriorityNameMatches("Quellant.exe", "Quellant.ex"));
}

// With no NUL in 304 bytes the text stops at 260; with a NUL it stops there; and a length of 3,
// shorter than the text, cuts it to "a.e".
TEST(ProcessMatch, ExeTextStopsAtNulOr260) {
  char field[304];
  std::memset(field, 'x', sizeof field);
  EXPECT_EQ(ExeTextOf(field, sizeof field).size(), 260u);
  std::strcpy(field, "a.exe");
  EXPECT_EQ(ExeTextOf(field, sizeof field), "a.exe");
  EXPECT_EQ(ExeTextOf(field, 3), "a.e");
}

// Levels 0 to 3 each give a distinct nonzero class value; the out-of-range levels tried, 4, 7 and
// -1, all give 0.
TEST(ProcessMatch, PriorityLevels) {
  EXPECT_EQ(PriorityClassForLevel(0), 0x40u);
  EXPECT_EQ(PriorityClassForLevel(1), 0x20u);
  EXPECT_EQ(PriorityClassForLevel(2), 0x80u);
  EXPECT_EQ(PriorityClassForLevel(3), 0x100u);
  EXPECT_EQ(PriorityClassForLevel(4), 0u);
  EXPECT_EQ(PriorityClassForLevel(7), 0u);
  EXPECT_EQ(PriorityClassForLevel(-1), 0u);
}

}  // namespace
