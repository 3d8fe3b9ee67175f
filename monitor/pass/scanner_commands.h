// Commands the monitor obeys on its WM_COPYDATA channel.
#pragma once
#include <cstddef>
#include <cstdint>

enum class ScannerCommand { None, Terminate, StartScan, ScanStop };

// dwData must be 0; the text is read safely (never past cbData, at most 99
// characters, up to the first NUL) and compared exactly.
ScannerCommand ParseScannerCommand(uint64_t dwData, const void* data, size_t cbData);

// The word a command is sent as ("terminate", ...); empty for None.
const char* ScannerCommandWord(ScannerCommand command);
