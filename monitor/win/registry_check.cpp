// The registry section: its recorded values are loaded into
// RegDatabaseList, which leaves the reader at the "[FilesData]" line.
#include "monitor_app.h"
#include "registry_database.h"
#include "text_lines.h"

PhaseOutcome RegistryCheck(DatabaseLineReader& reader) {
  MonitorState& m = Monitor();
  int32_t count = 0;
  if (ReadRegistryCount(reader, count) != ReadStatus::Ok) throw MonitorError("bad NumberOfRegs");
  m.regDatabaseList.clear();
  for (int32_t i = 0; i < count; ++i) {
    if (m.scanStopRequested) return PhaseOutcome::EndPass;
    TDatRegList entry;
    const ReadStatus status = ReadRegistryEntry(reader, entry);
    if (status == ReadStatus::End) break;
    if (status != ReadStatus::Ok) throw MonitorError("bad registry entry");
    AddToRegDatabaseList(m.regDatabaseList, entry.RootKey, entry.KeyPath, entry.ValueName);
  }
  return PhaseOutcome::GoOn;
}
