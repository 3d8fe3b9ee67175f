// In which order the checked lines are terminated.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The checked names as listed, except those that would also end Prosk
// itself (by KillProcessByName's rule), which move to the end: ending
// Prosk first would leave the other checked processes running.
std::vector<std::string> TerminationOrder(const std::vector<std::string>& checkedNames, std::string_view ownExeText);
