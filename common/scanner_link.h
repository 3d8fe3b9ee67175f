// Names and message rules shared by the monitor, the locker and the
// scanner stand-in for the WM_COPYDATA word channel.
#pragma once
#include <cstddef>
#include <string>

// Named semaphore the scanner holds while it runs.
inline constexpr char kScannerSemaphoreName[] = "Tarvisk.exe";
// The monitor's settings key under HKEY_CURRENT_USER.
inline constexpr char kMonitorSettingsKey[] = "Software\\Velmoran\\Tarvisk\\Quellant";
// Setting naming the scanner window's title, and its default.
inline constexpr char kScannerTitleValue[] = "ScannerTitle";
inline constexpr char kDefaultScannerTitle[] = "Tarvisk";
// Caption of the monitor's main window, which receives the commands.
inline constexpr char kMonitorWindowTitle[] = "Quellant";

// Longest command looked at: a 100-byte buffer with its NUL.
constexpr size_t kMaxCommandChars = 99;

// The text of a received WM_COPYDATA: its bytes up to the first NUL, never
// more than cbData of them and never more than maxChars. A null data
// pointer or a cbData of 0 gives "". Reads nothing past cbData.
std::string CopyDataText(const void* data, size_t cbData, size_t maxChars = kMaxCommandChars);
