/*
 * Maps how a pass ended and which changes it saw to whether the next monitor is told, and whether
 * for the file checks.
 */
#include "watch/hand_over.h"

bool HandsOnChanges(PassEnd end, const PassChanges& changes) {
  // A change told during the pass is handed on whatever the end.
  if (changes.toldDuring) return true;
  switch (end) {
    case PassEnd::Whole:
      return false;
    case PassEnd::FilesUnchecked:
      return changes.filesToldBefore || changes.filesHandedOn;
    case PassEnd::FindingLeftStanding:
      return changes.filesToldBefore;
    case PassEnd::Stopped:
      return changes.toldBefore || changes.handedOn;
    case PassEnd::Failed:
      return changes.toldBefore;
  }
  return false;
}

bool HandsOnFileChanges(const PassChanges& changes) {
  return changes.filesToldBefore || changes.filesToldDuring || changes.filesHandedOn;
}
