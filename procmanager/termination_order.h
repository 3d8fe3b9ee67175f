// In which order the processes of the checked lines are ended.
#pragma once
#include <cstdint>
#include <vector>

#include "process_list.h"

// The processes as gathered, except Prosk's own, which moves to the end:
// ending Prosk first would leave the other checked processes running.
std::vector<ProcessIdentity> TerminationOrder(const std::vector<ProcessIdentity>& checked, uint32_t ownProcessId);
