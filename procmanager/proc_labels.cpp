/*
 * Turns the snapshot's base priority and the shell's executable-type value into short texts for a
 * record.
 */
#include "proc_labels.h"

std::string GetPriorityLabel(int basePriority) {
  switch (basePriority) {
    case 4: return "[Idle    ]";
    case 8: return "[Normal  ]";
    case 13: return "[High    ]";
    case 24: return "[RealTime]";
    default: return "[Unknown]";
  }
}

std::string GetExeTypeLabel(uint32_t exeType) {
  if (exeType == 0) return "";
  const unsigned low = exeType & 0xFFFFu;
  const unsigned high = exeType >> 16;
  // Low words read in memory order: "NE", "PE", "LE", "MZ".
  constexpr unsigned kNe = 0x454E, kPe = 0x4550, kLe = 0x454C, kMz = 0x5A4D;
  if (low == kNe || low == kPe || low == 0) {
    if (high == 0x0300 || high == 0x030A) return "16-Bit";
    if (high == 0x0400) return "32-Bit";
    // An unknown high word is printed as a decimal number: 0x0500 gives "hi:1280".
    return "hi:" + std::to_string(high);
  }
  if (low == kLe) return "Vxd";
  if (low == kMz) return "MS-Dos";
  return "lo:" + std::to_string(low);
}

std::string CutLabel(std::string label) {
  // Labels made above are at most 10 characters ("[RealTime]"), so only other texts get cut.
  if (label.size() > kMaxLabelChars) label.resize(kMaxLabelChars);
  return label;
}
