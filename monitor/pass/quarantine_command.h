// "Quellant.exe /quarantine ...": what the command line asks, and the
// texts the window and the console show of each item.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "store/quarantine.h"

struct QuarantineCommand {
  enum class Kind { Window, List, Restore, Delete, Usage };
  Kind kind = Kind::Usage;
  std::string id;  // Restore and Delete
};

// The arguments after the program's name (UTF-8). Nothing when the first
// is not "/quarantine" (any letter case): the monitor starts as always.
std::optional<QuarantineCommand> ParseQuarantineCommand(const std::vector<std::string>& arguments);

// What a wrong command line prints (exit code kQuarantineUsage).
extern const char kQuarantineUsageText[];

// One item's columns as the window shows them; a damaged item says so in
// What and leaves the others to what is known.
struct QuarantineRow {
  std::string when;  // "2026-12-17 14:05:12 UTC"
  std::string what;
  std::string size;
  std::string why;
};
QuarantineRow QuarantineRowOf(const QuarantineEntry& entry);

// One item on a line of "list": id, when, size, what, why, separated by
// tabs (a script splits them; no path or name holds a tab once shown); when
// as the metadata holds it (UTC ISO 8601).
std::string QuarantineListLine(const QuarantineEntry& entry);
