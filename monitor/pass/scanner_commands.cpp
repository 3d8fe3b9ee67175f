/*
 * Turns a WM_COPYDATA message's text into a scanner command, and a command back into its word,
 * both through one table of pairs.
 */
#include "pass/scanner_commands.h"

#include <string>

#include "scanner_link.h"

namespace {

constexpr struct {
  ScannerCommand command;
  const char* word;
} kCommandWords[] = {
    {ScannerCommand::Terminate, "terminate"},
    {ScannerCommand::StartScan, "startscan"},
    {ScannerCommand::ScanStop, "scanstop"},
};

}  // namespace

ScannerCommand ParseScannerCommand(uint64_t dwData, const void* data, size_t cbData) {
  // A nonzero dwData is never a command.
  if (dwData != 0) return ScannerCommand::None;
  const std::string command = CopyDataText(data, cbData);
  for (const auto& entry : kCommandWords)
    if (command == entry.word) return entry.command;
  return ScannerCommand::None;
}

const char* ScannerCommandWord(ScannerCommand command) {
  for (const auto& entry : kCommandWords)
    if (command == entry.command) return entry.word;
  // None has no row, so it gets the empty word.
  return "";
}
