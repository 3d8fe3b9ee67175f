/*
 * Quarantines a file before deleting it. KeepThenDelete keeps a copy in the quarantine's place and
 * then runs the caller's deleteFile. The copy stays only if the original is gone, and the outcome
 * goes to the keeping's record sink. The room left is worked out once per FileKeeping, so every
 * file of one action draws on the same budget.
 */
#include "pass/file_keeping.h"

namespace {

FindingRecord KeepingRecord(const FileKeeping& keeping, RecordKind kind, const std::string& path,
                            const std::u16string& exactPath) {
  FindingRecord record;
  record.event = RecordEvent::Quarantine;
  record.kind = kind;
  record.paths = {path};
  if (!exactPath.empty()) record.exactPaths = {exactPath};
  record.action = keeping.action;
  return record;
}

// Records are dropped quietly when no sink is set.
void Say(const FileKeeping& keeping, const FindingRecord& record) {
  if (keeping.record) keeping.record(record);
}

// "Not kept" says a file went without a copy: said only once it is gone (one
// that stays was neither kept nor lost, and its action says it failed).
FileDeletion DeleteUnkept(const FileKeeping& keeping, const std::string& path, const std::u16string& exactPath,
                          const std::string& why, const std::function<FileDeletion()>& deleteFile) {
  const FileDeletion deletion = deleteFile();
  if (deletion.gone) {
    FindingRecord record = KeepingRecord(keeping, RecordKind::FileNotKept, path, exactPath);
    record.why = why;
    Say(keeping, record);
  }
  return deletion;
}

}  // namespace

FileDeletion KeepThenDelete(FileKeeping& keeping, const std::string& path, const std::u16string& exactPath,
                            const std::function<FileDeletion()>& deleteFile) {
  // Without a quarantine folder the file is still deleted, and the reason is recorded once it is
  // gone.
  if (!keeping.place) return DeleteUnkept(keeping, path, exactPath, "the quarantine's folder could not be had", deleteFile);
  QuarantinePlace& place = *keeping.place;
  DataFiles& files = place.files;
  if (!keeping.roomLeft) {
    // The budget is megabytes shifted to bytes, less what the folder already holds, clamped at
    // zero. For example, 100 MiB allowed with 120 MiB used leaves 0.
    const uint64_t room = static_cast<uint64_t>(keeping.megabytes) << 20;
    const uint64_t used = QuarantineBytesUsed(files, place.folder);
    keeping.roomLeft = room > used ? room - used : 0;
  }
  // An exact path given by the caller is used as is; otherwise it is looked up from the ANSI path.
  const std::optional<std::u16string> exact = exactPath.empty() ? files.ExactPathOf(path) : exactPath;
  KeepResult kept;
  // This is kept so the room can be given back if the item is dropped because the deletion failed.
  const uint64_t roomBefore = *keeping.roomLeft;
  if (exact)
    kept = KeepFile(place, *exact, keeping.findingKind, keeping.action, *keeping.roomLeft);
  else
    kept.notKeptWhy = "its exact path could not be had";
  // Not kept, for lack of room, an unreadable file or no exact path: the file is deleted anyway,
  // with the reason.
  if (!kept.id) return DeleteUnkept(keeping, path, exactPath, kept.notKeptWhy, deleteFile);
  const FileDeletion deletion = deleteFile();
  if (!deletion.gone) {
    // The original stays: so must nothing of its copy. What the item took
    // is room again.
    if (DropItem(files, place.folder, *kept.id)) keeping.roomLeft = roomBefore;
    return deletion;
  }
  // The quarantined record is made only after the deletion succeeded, so it always names a kept
  // item whose original is gone.
  FindingRecord record = KeepingRecord(keeping, RecordKind::FileQuarantined, path, exactPath);
  record.quarantineId = *kept.id;
  Say(keeping, record);
  return deletion;
}
