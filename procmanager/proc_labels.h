// Texts shown for a process's base priority and its executable's type.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Longest label a record keeps.
constexpr size_t kMaxLabelChars = 12;

// "[Idle    ]", "[Normal  ]", "[High    ]", "[RealTime]" or "[Unknown]".
std::string GetPriorityLabel(int basePriority);

// Label of a value of the shell's executable-type query: "16-Bit",
// "32-Bit", "hi:<high word>", "Vxd", "MS-Dos", "lo:<low word>", or "" for 0.
std::string GetExeTypeLabel(uint32_t exeType);

// The label's first kMaxLabelChars characters.
std::string CutLabel(std::string label);
