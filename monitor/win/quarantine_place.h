// Where the monitor's quarantine lies on this system, for the monitor and
// for "/quarantine": the folder named by QuelQuarantineFolder, else
// "Quarantine" in the program's folder, in its exact "\\?\" form; the
// system's clock and random numbers.
#pragma once
#include <optional>
#include <string>

#include "store/quarantine.h"

// folderSetting: QuelQuarantineFolder as read (expanded; empty: none); a
// relative one is taken from the program's folder. Nothing when the program's
// folder cannot be had or the folder has no exact form (a device). files
// are those the items are reached through (SystemDataFiles, or a layer over it).
std::optional<QuarantinePlace> SystemQuarantinePlace(const std::u16string& folderSetting,
                                                     DataFiles& files = SystemDataFiles());

// The exact folder alone (as SystemQuarantinePlace's), for the watches and
// the new-files walk that must pass over it.
std::optional<std::u16string> SystemQuarantineFolder(const std::u16string& folderSetting);

// Whether the exact path is folder or lies inside it (letter case aside,
// as the file system compares names).
bool IsWithinFolder(const std::u16string& exactPath, const std::u16string& folder);
