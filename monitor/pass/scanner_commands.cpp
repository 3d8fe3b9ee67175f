#include "pass/scanner_commands.h"

#include <string>

#include "scanner_link.h"

ScannerCommand ParseScannerCommand(uint64_t dwData, const void* data, size_t cbData) {
  if (dwData != 0) return ScannerCommand::None;
  const std::string command = CopyDataText(data, cbData);
  if (command == "terminate") return ScannerCommand::Terminate;
  if (command == "startscan") return ScannerCommand::StartScan;
  if (command == "scanstop") return ScannerCommand::ScanStop;
  return ScannerCommand::None;
}
