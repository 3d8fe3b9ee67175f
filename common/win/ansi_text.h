// Texts between the wide API and the ANSI code page the programs work in.
#pragma once
#include <string>
#include <string_view>

std::wstring WideFromAnsi(std::string_view text);

// The ANSI spelling of a wide text. exact is false when a character has no
// exact counterpart in the code page (best-fit look-alikes are not taken):
// text then holds the code page's default character, "?", in its place.
struct AnsiText {
  std::string text;
  bool exact = false;
};
AnsiText AnsiFromWide(std::wstring_view text);
