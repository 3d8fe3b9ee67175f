// Texts between the wide API and the ANSI code page (1252 in the test prefix).
#include "ansi_text.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(AnsiText, ExactOnlyWhenTheCodePageSpellsEveryCharacter) {
  if (GetACP() != 1252) GTEST_SKIP() << "the cases are written for code page 1252";
  const struct {
    const wchar_t* wide;
    const char* ansi;
    bool exact;
  } cases[] = {
      {L"setup.exe", "setup.exe", true},
      {L"caf\x00e9.exe", "caf\xe9.exe", true},  // e acute is in the code page
      {L"\x043f\x0440\x0438.exe", "???.exe", false},
      // Full-width letters: a best-fit look-alike would name another file.
      {L"\xff21\xff22.exe", "??.exe", false},
      {L"", "", true},
  };
  for (const auto& c : cases) {
    const AnsiText ansi = AnsiFromWide(c.wide);
    EXPECT_EQ(ansi.text, c.ansi) << c.ansi;
    EXPECT_EQ(ansi.exact, c.exact) << c.ansi;
  }
  const std::wstring longName(1500, L'a');
  EXPECT_EQ(AnsiFromWide(longName).text, std::string(1500, 'a'));
  EXPECT_TRUE(AnsiFromWide(longName).exact);
  EXPECT_EQ(WideFromAnsi("caf\xe9.exe"), L"caf\x00e9.exe");
  EXPECT_EQ(WideFromAnsi(""), L"");
}

TEST(AnsiText, AsciiComesOutAsTheCodePageSpellsIt) {
  std::wstring every;
  for (wchar_t c = 1; c < 0x80; ++c) every += c;
  char system[0x80] = {};
  const int n = WideCharToMultiByte(CP_ACP, 0, every.data(), static_cast<int>(every.size()), system, sizeof system,
                                    nullptr, nullptr);
  ASSERT_EQ(n, 0x7f);
  const AnsiText ansi = AnsiFromWide(every);
  EXPECT_EQ(ansi.text, std::string(system, n));
  EXPECT_TRUE(ansi.exact);
}

}  // namespace
