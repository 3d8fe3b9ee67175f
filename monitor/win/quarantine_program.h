// "Quellant.exe /quarantine [list | restore ID | delete ID]", decided in
// WinMain before anything of the monitor starts.
#pragma once
#include <optional>

#include "pass/quarantine_command.h"

// Nothing when the command line is not a quarantine command.
std::optional<QuarantineCommand> QuarantineCommandOfCommandLine();
// The window or the console command; its exit code (QuarantineExit).
int RunQuarantineCommand(const QuarantineCommand& command);
