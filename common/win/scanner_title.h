// The scanner window's title: the text value "ScannerTitle" of the
// monitor's settings key, "Tarvisk" when it is missing or not text.
#pragma once
#include <windows.h>

#include <string>

// From an open settings key.
std::string ReadScannerTitle(HKEY settingsKey);
// Opens the settings key for reading.
std::string ScannerTitleSetting();
