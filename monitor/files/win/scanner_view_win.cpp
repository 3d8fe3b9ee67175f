/*
 * Holds one ScannerViewFiles, built on first use over the native files and the Windows folder;
 * every function here forwards to it.
 */
#include "files/win/scanner_view_win.h"

#include "files/scanner_view.h"

namespace {

std::string WindowsFolder() {
  char buffer[MAX_PATH + 1];
  // Zero means the call failed, and a length at or above the buffer size means the path did not
  // fit.
  const UINT length = GetSystemWindowsDirectoryA(buffer, sizeof buffer);
  // Without it nothing is moved: the paths stay as written.
  return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

ScannerViewFiles& ScannerView() {
  static ScannerViewFiles view(NativeDataFiles(), WindowsFolder());
  return view;
}

}  // namespace

void SetScannerView(bool scanner64Bit) { ScannerView().SetScanner64Bit(scanner64Bit); }

std::string ScannerFilePath(const std::string& path) { return ScannerView().OnDisk(path); }

// 0 adds no flag, which leaves the native view.
REGSAM ScannerRegistryView() { return ScannerView().Scanner64Bit() ? 0 : KEY_WOW64_32KEY; }

DataFiles& SystemDataFiles() { return ScannerView(); }
