/*
 * Turns the quarantine command's arguments into a QuarantineCommand, and renders each quarantine
 * entry as window columns and as one tab-separated console line built on those columns. An entry
 * without an item is shown as damaged, with only its id and byte count.
 */
#include "pass/quarantine_command.h"

#include <string_view>

namespace {

// Folds only ASCII letters; any other byte, including each byte of a UTF-8 letter, must match
// exactly.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Tabs and line ends in a shown name would split the console's columns.
std::string OnOneColumn(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}

// "2026-12-17T14:05:12Z" as people read it: "2026-12-17 14:05:12 UTC".
std::string ShownWhen(std::string when) {
  // Touches only the expected shape, a "T" at index 10 and a trailing "Z"; any other text comes
  // back unchanged.
  if (when.size() > 10 && when[10] == 'T') when[10] = ' ';
  if (!when.empty() && when.back() == 'Z') when.replace(when.size() - 1, 1, " UTC");
  return when;
}

}  // namespace

const char kQuarantineUsageText[] =
    "Usage: Quellant.exe /quarantine [list | restore ID | delete ID]\n"
    "  (nothing)   opens the quarantine's window\n"
    "  list        one line per item: id, when, size, what, why\n"
    "  restore ID  puts the item back where it was\n"
    "  delete ID   removes the item for good\n";

std::optional<QuarantineCommand> ParseQuarantineCommand(const std::vector<std::string>& arguments) {
  if (arguments.empty() || !SameLetters(arguments[0], "/quarantine")) return std::nullopt;
  QuarantineCommand command;
  if (arguments.size() == 1) {
    command.kind = QuarantineCommand::Kind::Window;
  } else if (arguments.size() == 2 && SameLetters(arguments[1], "list")) {
    command.kind = QuarantineCommand::Kind::List;
  } else if (arguments.size() == 3 && SameLetters(arguments[1], "restore")) {
    command.kind = QuarantineCommand::Kind::Restore;
    command.id = arguments[2];
  } else if (arguments.size() == 3 && SameLetters(arguments[1], "delete")) {
    command.kind = QuarantineCommand::Kind::Delete;
    command.id = arguments[2];
  }
  // Any other shape, such as "restore" without an id or an extra argument, keeps the default
  // Kind::Usage.
  return command;
}

QuarantineRow QuarantineRowOf(const QuarantineEntry& entry) {
  QuarantineRow row;
  if (!entry.item) {
    row.what = "damaged item " + entry.id + " (never restored)";
    row.size = std::to_string(entry.bytes);
    row.why = "damaged";
    return row;
  }
  const QuarantineItem& item = *entry.item;
  row.when = ShownWhen(item.when);
  row.what = OnOneColumn(QuarantineWhat(item));
  // A file's size is its recorded size; a registry value's size is the length of its kept data.
  row.size = std::to_string(item.kind == QuarantineKind::File ? item.size : item.data.size());
  row.why = OnOneColumn(item.action + " (" + item.findingKind + ")");
  return row;
}

std::string QuarantineListLine(const QuarantineEntry& entry) {
  const QuarantineRow row = QuarantineRowOf(entry);
  // A damaged item puts "damaged" in the when column and leaves what empty, so the line still has
  // five columns.
  if (!entry.item) return entry.id + "\tdamaged\t" + row.size + "\t\tdamaged";
  // when is written as stored rather than through ShownWhen, so scripts get the ISO form; what and
  // why are already on one column.
  return entry.id + "\t" + entry.item->when + "\t" + row.size + "\t" + row.what + "\t" + row.why;
}
