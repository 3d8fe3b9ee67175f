// How Prosk groups and orders executable file names, held as Windows spells
// them (UTF-16). Names Windows takes for one file name, letter case aside
// (by the system's upper-case table, for every script), share a key and
// so a line; the lines are ordered by the user's locale, case aside.
#pragma once
#include <string>
#include <string_view>

// The grouping key: the name upper-cased letter by letter by the system's
// table (no locale's special rules).
std::wstring NameKey(std::wstring_view name);

// <0, 0 or >0. Names of one key compare 0; others never do (a locale may
// weigh some characters as nothing), so distinct names keep distinct places.
int CompareNamesNoCase(std::wstring_view a, std::wstring_view b);
