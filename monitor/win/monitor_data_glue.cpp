// Start-up's loading of the lists and watched keys.
#include "monitor_app.h"

void LoadMonitorLists() {}
void LoadMonitorWatchedKeys() {}
void RunScanPhases() {}
