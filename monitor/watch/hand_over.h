// What an ending monitor hands to the next one: whether a change that counts
// is still to be looked at, so the next one has its pass within seconds
// instead of at ScanEvery.
#pragma once

// How a pass ended.
enum class PassEnd {
  Whole,          // through its checks, or ended by a file check's alert the user answered
  FilesUnchecked,  // ended by the registry check's alert before the file checks ran
  FindingLeftStanding,  // the same, its finding left standing: the next pass shows it again
  Stopped,        // "scanstop", the tray icon's double-click, or the database changed under it
  Failed,         // an error
};

// The changes that counted in one monitor process, by when they were told.
struct PassChanges {
  bool toldBefore = false;  // to its own watches before its pass: they brought it
  bool handedOn = false;    // by the monitor before it, before its pass
  bool toldDuring = false;  // while its pass ran: the pass may have looked already
  bool filesToldBefore = false;  // of toldBefore, some for the file checks
  bool filesToldDuring = false;  // of toldDuring, some for the file checks
  bool filesHandedOn = false;    // of handedOn, some for the file checks
};

// Whether the next monitor must look again soon. A change told during the
// pass always; one that brought a pass cut short too. A pass that failed
// hands on only its own changes: an error that stays (a database the pass
// cannot read) would otherwise bring a pass every few seconds. A pass that
// the registry check's alert ended hands on only the folders' changes (the
// registry check saw the keys'); when its finding was left standing, only
// those told to this monitor: the next pass shows that finding first again,
// and handing them on once more would bring its alert every few seconds.
bool HandsOnChanges(PassEnd end, const PassChanges& changes);
// Of what is handed on, whether some is for the file checks: the next
// monitor's pass, ended in turn by the registry check's alert, hands those on
// again.
bool HandsOnFileChanges(const PassChanges& changes);
