// Fixed ids of "Quellant.exe /quarantine"'s window; the end-to-end tests
// drive it by these.
#pragma once

enum QuarantineControlId : int {
  kQuarantineList = 301,     // SysListView32, report view: When, What, Size, Why
  kQuarantineRestore = 302,  // "Restore"
  kQuarantineDelete = 303,   // "Delete for good"
  kQuarantineNote = 304,     // what the next pass makes of a restored file
};

inline constexpr char kQuarantineWindowClass[] = "TQuellantQuarantine";
// Not "Quellant": the scanner and the monitors find the monitor by that title.
inline constexpr char kQuarantineWindowCaption[] = "Quellant Quarantine";
