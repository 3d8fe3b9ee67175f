// New files in the watched folders.
#include "monitor_app.h"

void NewFilesCheck() {}
