#include "watch/hand_over.h"

#include <gtest/gtest.h>

TEST(HandOver, ChangesGoToTheNextMonitorWhenThePassMayNotHaveSeenThem) {
  const struct {
    PassEnd end;
    PassChanges changes;
    bool handsOn;
  } cases[] = {
      {PassEnd::Whole, {}, false},
      {PassEnd::Stopped, {}, false},
      {PassEnd::Failed, {}, false},
      // Told while the pass ran: however it ended.
      {PassEnd::Whole, {false, false, true}, true},
      {PassEnd::Stopped, {false, false, true}, true},
      {PassEnd::Failed, {false, false, true}, true},
      // The changes that brought the pass: looked at by a whole pass only.
      {PassEnd::Whole, {true, false, false}, false},
      {PassEnd::Stopped, {true, false, false}, true},
      {PassEnd::Failed, {true, false, false}, true},
      {PassEnd::Whole, {false, true, false}, false},
      {PassEnd::Stopped, {false, true, false}, true},
      // Handed on already and failed again: left to ScanEvery.
      {PassEnd::Failed, {false, true, false}, false},
      {PassEnd::Failed, {true, true, false}, true},
      // Ended by the registry check's alert: the file checks never saw the
      // folders' changes; the keys' ones it did, and one handed on again
      // would bring the same alert every few seconds.
      {PassEnd::FilesUnchecked, {true, false, false, true}, true},
      {PassEnd::FilesUnchecked, {true, false, false, false}, false},
      {PassEnd::FilesUnchecked, {false, true, false}, false},
      {PassEnd::FilesUnchecked, {false, false, true}, true},
      // Handed on with a folder's change: the file checks have not seen it
      // yet, unless the finding that ended the pass was left standing (the
      // next pass would show it again first).
      {PassEnd::FilesUnchecked, {false, true, false, false, false, true}, true},
      {PassEnd::FindingLeftStanding, {false, true, false, false, false, true}, false},
      {PassEnd::FindingLeftStanding, {true, false, false, true}, true},
      {PassEnd::FindingLeftStanding, {true, false, false, false}, false},
      {PassEnd::FindingLeftStanding, {false, false, true}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HandsOnChanges(c.end, c.changes), c.handsOn)
        << static_cast<int>(c.end) << " " << c.changes.toldBefore << c.changes.handedOn << c.changes.toldDuring
        << c.changes.filesToldBefore;
}

// What the next monitor is told is for the file checks: a folder's change,
// before the pass or while it ran; a key's alone is not.
TEST(HandOver, FolderChangesAreHandedOnAsForTheFileChecks) {
  const struct {
    PassChanges changes;
    bool forFileChecks;
  } cases[] = {
      {{true, false, false, false, false}, false},
      {{true, false, false, true, false}, true},
      {{false, true, false, false, false, true}, true},
      {{false, false, true, false, false}, false},
      {{false, false, true, false, true}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HandsOnFileChanges(c.changes), c.forFileChecks)
        << c.changes.toldBefore << c.changes.handedOn << c.changes.toldDuring << c.changes.filesToldBefore
        << c.changes.filesToldDuring << c.changes.filesHandedOn;
}
