/*
 * Holds the table that ties each stored registry value name to the MonitorSettings field it fills,
 * with a boolean through flag or a number through number and the other pointer null in each row.
 * Also holds the rules that adjust what was read: a floor on the scan interval and the cancelling
 * of the two size restrictions.
 */
#include "pass/settings.h"

// The array's length is fixed by its declaration, so adding a row here means raising the count in
// settings.h as well.
const SettingValue kSettingValues[24] = {
    {"Active", &MonitorSettings::active, nullptr},
    {"ScanRegistry", &MonitorSettings::scanRegistry, nullptr},
    {"InformForDeletedValues", &MonitorSettings::informForDeletedValues, nullptr},
    {"ScanEvery", nullptr, &MonitorSettings::scanEvery},
    {"QuelWarnLargerFilesOnly", &MonitorSettings::warnLargerFilesOnly, nullptr},
    {"QuelWarnSmallerFilesOnly", &MonitorSettings::warnSmallerFilesOnly, nullptr},
    {"ScanRegSubFolders", &MonitorSettings::scanRegSubFolders, nullptr},
    {"QuelWarnFileNotExistsPsyhically", &MonitorSettings::warnFileNotExistsPhysically, nullptr},
    {"QuelUseFIgnoreList", &MonitorSettings::useFileIgnoreList, nullptr},
    {"QuelUseRegIgnoreList", &MonitorSettings::useRegIgnoreList, nullptr},
    {"QuelDetectNewFiles", &MonitorSettings::detectNewFiles, nullptr},
    {"QuelUseFDeleteList", &MonitorSettings::useFileDeleteList, nullptr},
    {"QuelAddNewFilesWithoutWarning", &MonitorSettings::addNewFilesWithoutWarning, nullptr},
    {"FirstTime", &MonitorSettings::firstTime, nullptr},
    {"Scanner64Bit", &MonitorSettings::scanner64Bit, nullptr},
    {"QuelCompareFileHeads", &MonitorSettings::compareFileHeads, nullptr},
    {"QuelCompareFileContents", &MonitorSettings::compareFileContents, nullptr},
    {"QuelContentMegabytesPerPass", nullptr, &MonitorSettings::contentMegabytesPerPass},
    {"QuelContentRecheckDays", nullptr, &MonitorSettings::contentRecheckDays},
    {"QuelPassOnChange", &MonitorSettings::passOnChange, nullptr},
    {"QuelEventLog", &MonitorSettings::eventLog, nullptr},
    {"QuelQuarantine", &MonitorSettings::quarantine, nullptr},
    {"QuelQuarantineDays", nullptr, &MonitorSettings::quarantineDays},
    {"QuelQuarantineMegabytes", nullptr, &MonitorSettings::quarantineMegabytes},
};

uint32_t NumberSettingValue(const SettingValue& value, uint32_t stored) {
  // Only ScanEvery is raised, found by comparing member pointers: a stored 0 or 500 becomes 1000,
  // while 1500 and every other number pass through as stored.
  if (value.number == &MonitorSettings::scanEvery && stored < kShortestScanEvery) return kShortestScanEvery;
  return stored;
}

void ReconcileWarnRestrictions(MonitorSettings& settings) {
  // Both are cleared only when both are set; either one alone stays on.
  if (settings.warnLargerFilesOnly && settings.warnSmallerFilesOnly) {
    settings.warnLargerFilesOnly = false;
    settings.warnSmallerFilesOnly = false;
  }
}
