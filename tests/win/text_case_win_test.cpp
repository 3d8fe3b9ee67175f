// The locale rules on Windows: letters of the code page, not only A-Z.
#include <windows.h>

#include <gtest/gtest.h>

#include "delimited.h"
#include "process_match.h"
#include "text_case.h"

namespace {

TEST(TextCaseWin, LowersLettersOfTheCodePage) {
  // The expected bytes pair up as upper- and lower-case letters only under code page 1252; on any
  // other code page the test stops here.
  ASSERT_EQ(GetACP(), 1252u) << "the cases below are written for code page 1252";
  EXPECT_EQ(LocaleLower("\xC9T\xC9 Ab1"), "\xE9t\xE9 ab1");
  EXPECT_EQ(LocaleLowerChar('\xC9'), '\xE9');
  EXPECT_EQ(LocaleLowerChar(';'), ';');
  EXPECT_TRUE(LocaleEqualNoCase("C:\\\xC9t\xE9\\A.EXE", "c:\\\xE9T\xC9\\a.exe"));
}

TEST(TextCaseWin, AsciiTextLowersAsTheSystemTableDoes) {
  std::string every;
  // Bytes 1 to 0x7F, so the system table decides the expected result for every ASCII character.
  for (int c = 1; c < 0x80; ++c) every += static_cast<char>(c);
  std::string system = every;
  CharLowerBuffA(system.data(), static_cast<DWORD>(system.size()));
  EXPECT_EQ(LocaleLower(every), system);
  EXPECT_EQ(LocaleLower("Dir\\File.EXE" + std::string("\xC9")), "dir\\file.exe\xE9");  // one letter beyond ASCII
}

TEST(TextCaseWin, SeparatorMatchesAccentedLetterInEitherCase) {
  // The literal is split because a hex escape takes every following hex digit, so "\xE9b" would be
  // one escape. Either case of the separator splits at both bytes, giving the items a and b.
  EXPECT_EQ(CountDelimited("a\xE9" "b\xC9", "\xC9"), 2);
  EXPECT_EQ(GetDelimitedItem("a\xE9" "b\xC9", 1, "\xE9"), "b");
}

TEST(TextCaseWin, PriorityRuleFoldsAccentsKillRuleDoesNot) {
  EXPECT_TRUE(PriorityNameMatches("\xE9t\xE9.exe", "\xC9T\xC9.EXE"));
  EXPECT_FALSE(KillNameMatches("\xE9t\xE9.exe", "\xC9T\xC9.EXE"));
}

}  // namespace
