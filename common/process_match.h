// How processes are matched by executable name, kept apart from the
// process snapshot so the rules can be tested natively.
#pragma once
#include <string>
#include <string_view>

// Longest exe text taken from a snapshot entry.
constexpr size_t kMaxExeText = 260;

// The entry's exe text: its characters up to the first NUL, at most 260.
std::string ExeTextOf(const char* exeField, size_t fieldSize);

// The part of exe after its last "\" or ":" (all of it when it has neither).
std::string_view ExeFilePart(std::string_view exe);

// a..z become A..Z; every other byte, accented letters included, stays.
std::string AsciiUpper(std::string_view text);

// KillProcessByName's rule: name equals the exe's file part or the whole
// exe text, both ASCII upper-cased. An empty name matches nothing.
bool KillNameMatches(std::string_view exeText, std::string_view name);

// SetProcessPriorityByName's rule: whole texts after locale lower-casing.
// An empty name matches nothing.
bool PriorityNameMatches(std::string_view exeText, std::string_view name);

// Priority class for a level of SetProcessPriorityByName: 0 idle, 1 normal,
// 2 high, 3 realtime; 0 (no class) for any other level.
unsigned PriorityClassForLevel(int level);
