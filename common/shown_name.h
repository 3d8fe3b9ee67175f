// How alerts and lists show a name the system gives in UTF-16 when the ANSI
// code page cannot spell all of it.
#pragma once
#include <functional>
#include <optional>
#include <string>

// The exact ANSI spelling of one character (one UTF-16 unit, or a
// surrogate pair); nothing when the code page has none.
using ExactAnsiOfCharacter = std::function<std::optional<std::string>(const std::u16string&)>;

// name with each character the code page cannot spell, and each NUL,
// written as \x{HHHH} (each unit of a surrogate pair on its own).
std::string ShownName(const std::u16string& name, const ExactAnsiOfCharacter& exactAnsi);
