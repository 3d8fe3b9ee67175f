/*
 * Splits the checked processes into the one whose id is ownProcessId and all others, keeps each
 * group's order, and puts the own group last.
 */
#include "termination_order.h"

std::vector<ProcessIdentity> TerminationOrder(const std::vector<ProcessIdentity>& checked, uint32_t ownProcessId) {
  std::vector<ProcessIdentity> others;
  std::vector<ProcessIdentity> own;
  for (const ProcessIdentity& process : checked) (process.processId == ownProcessId ? own : others).push_back(process);
  others.insert(others.end(), own.begin(), own.end());
  return others;
}
