#include "termination_order.h"

#include "process_match.h"

std::vector<std::string> TerminationOrder(const std::vector<std::string>& checkedNames, std::string_view ownExeText) {
  std::vector<std::string> others;
  std::vector<std::string> own;
  for (const std::string& name : checkedNames) (KillNameMatches(ownExeText, name) ? own : others).push_back(name);
  others.insert(others.end(), own.begin(), own.end());
  return others;
}
