// The monitor's file and registry calls through the scanner's eyes, as the
// setting Scanner64Bit says: with a 32-bit scanner (the default) System32
// paths go to SysWOW64 (scanner_view.h) and keys are opened in the 32-bit
// registry view. SystemDataFiles() is this view of NativeDataFiles(). The
// monitor's own settings key is the same in both views.
#pragma once
#include <windows.h>

#include <string>

#include "files/data_files.h"

// Called with the setting whenever the settings are read.
void SetScannerView(bool scanner64Bit);

// The path a file call uses for a path from the database, the lists or a
// watched folder.
std::string ScannerFilePath(const std::string& path);

// Added to the access of every key opened under a watched key or for a
// recorded value: KEY_WOW64_32KEY for a 32-bit scanner, else nothing.
REGSAM ScannerRegistryView();

// Win32 files as this 64-bit program sees them.
DataFiles& NativeDataFiles();

// ListFolder as a volume that keeps no short names lists it (data volumes
// often, and any name whose short name was removed); Wine gives every name
// one, so tests list through this.
ListStatus ListFolderWithoutShortNames(const std::string& folder, std::vector<FolderEntry>& entries);
