// The file part of a scan pass: the recorded files, the files found missing
// and the new files, in this order. Each check is a function of its inputs
// that returns what it found; the steps that act on a finding ask the user
// through a PassSurface. Nothing here touches program-wide state, so the
// pass runs the same against the disk and against files held in memory.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/data_files.h"
#include "store/delete_list.h"
#include "store/file_database_list.h"
#include "store/file_ignore_list.h"
#include "files/file_lookup.h"
#include "pass/file_keeping.h"
#include "pass/findings_record.h"
#include "store/head_check.h"
#include "store/list_load.h"
#include "pass/new_file_walk.h"
#include "pass/settings.h"

class DatabaseLineReader;

// An error that ends the pass without "scanstop".
struct PassError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The database changed under the pass: what it found is dropped. Thrown by
// the steps that act on findings; RunFileChecks ends the pass on it as one
// without findings.
struct DatabaseChanged : std::runtime_error {
  DatabaseChanged() : std::runtime_error("the database changed during the pass") {}
};

// Whether a phase lets the pass go on to the next one.
enum class PhaseOutcome { GoOn, EndPass };

// The lists the monitor keeps in files of its folder.
enum class MonitorList { FileIgnore, RegIgnore, Delete };

// What the pass shows and asks: the program's windows, or a fake in tests.
class PassSurface {
 public:
  struct Answer {
    int choice = 0;                // 0 when the alert closed without one
    bool addToDeleteList = false;  // the alert's check box
  };
  virtual ~PassSurface() = default;
  virtual Answer ShowAlert(const std::string& message, const std::string& choices, int defaultIndex) = 0;
  virtual void SetTrayHint(const std::string& hint) = 0;  // and shows the icon
  virtual std::string AskProgramName() = 0;              // "" when none was given
  virtual void ShowErrorBox(const std::string& text) = 0;
};

// Everything the file checks read and act on.
struct FilePass {
  DataFiles& files;
  PassSurface& surface;
  MonitorSettings& settings;  // read again before the new-files alert
  FileIgnoreList& ignoreList;
  DeleteList& deleteList;
  std::string databasePath;
  std::string programFolder;  // ends in "\"; holds the locker
  std::function<bool(const std::string&)> sendToScanner;
  std::function<ListSave(MonitorList)> saveList;  // refuses a list whose file did not load
  std::function<void(MonitorSettings&)> readSettings;
  std::function<std::string()> today;  // the date new entries get
  std::function<bool()> scanStopRequested;  // asked after each recorded file and content block
  std::function<bool()> walkStopRequested;  // asked at every entry the walk meets and content block
  // False once the database differs from the one the pass read: nothing found may be acted on.
  std::function<bool()> databaseUnchanged;   // empty: unchanged
  // The time failed deletions of the delete list are remembered with (100 ns
  // units, as FolderEntry::lastWrite); empty: 0.
  std::function<uint64_t()> now;
  // The pass rewrote the database itself: the version it left is the one
  // databaseUnchanged compares with from now on. Empty: nothing to do.
  std::function<void()> databaseRewritten;
  // Each finding and each action carried out; empty: none kept.
  RecordSink record;
  // Where removed files are kept while settings.quarantine is on, its files
  // being the pass's; nothing: the folder could not be had. Empty: files are
  // deleted without being kept.
  std::function<std::optional<QuarantinePlace>()> quarantinePlace = {};
  // Whether a folder (as the walk spells it, without a trailing "\") is the
  // quarantine's or inside it: the walk never enters it. Empty: none is.
  std::function<bool(const std::string&)> isQuarantine = {};
};

// What FilePass::databaseUnchanged asks: whether the file at path is still
// the version stamped (size, last-write time, identity). Stamp it before the
// pass opens the file: one put in place between the two then reads as
// changed, never the other way round. A file that cannot be stamped counts
// as changed.
class DatabaseWatch {
 public:
  DatabaseWatch(DataFiles& files, std::string path);  // stamps now
  bool Unchanged() const;
  void Restamp();  // after the pass's own rewrite
 private:
  DataFiles& files_;
  std::string path_;
  std::optional<FileStamp> stamp_;
};

// The first recorded file whose size differs in the way the settings warn
// of, or whose first bytes differ from the recorded ones at the same size.
struct FileChange {
  std::string path;
  std::string findingText;  // the finding's lines, for the alert
  std::optional<int64_t> sizeRecorded;  // nothing where unknown
  std::optional<int64_t> sizeNow;
  std::string reason;  // "size", "head" or "content"
};

// A recorded file of unchanged size whose content digest does not hold
// for the version listed, or is due to be checked again: read after the
// change check. Its path is held by the ContentReads it is in.
struct ContentToRead {
  FileVersion version;
  uint64_t checked = 0;  // its last read (0: never)
  size_t pathAt = 0;     // in ContentReads::paths
  uint32_t pathSize = 0;
  bool recheck = false;       // the digest holds, checked long ago but within the period
  bool sizeRecorded = true;   // false: recorded as -1 (2 GiB or more)
};

// The files whose contents a pass reads, their paths in one text: on a
// first pass every recorded file is listed, and a string each would hold
// as much again as the entries themselves.
struct ContentReads {
  std::string paths;
  std::vector<ContentToRead> files;
  void Add(const std::string& path, const FileVersion& version, uint64_t checked, bool recheck, bool sizeRecorded);
  std::string PathOf(const ContentToRead& file) const { return paths.substr(file.pathAt, file.pathSize); }
};

// The order the contents are read in: first the files whose digest does
// not hold and the overdue checks, then the other checks due, each the one
// read longest ago first
// (database order among equals). A file read, or whose read was tried,
// goes to the back, so a large file changed before every pass, or one
// that cannot be read to its end, cannot keep the others waiting.
void OrderContentReads(std::vector<ContentToRead>& files);

// Files whose digest was checked before this time are due to be checked
// again: half of settings.contentRecheckDays before now, so that with the
// budget keeping up every file is read at least once in that period. 0
// (none due) when the setting is 0 or the time unknown.
uint64_t RecheckBefore(const MonitorSettings& settings, uint64_t now);
// A digest read before this (three quarters of the period ago; 0: none) is
// overdue: its check goes among the changed files, by its last read, so it
// comes within the period even when changed files take every pass's budget.
uint64_t OverdueBefore(const MonitorSettings& settings, uint64_t now);

struct RecordedFiles {
  std::string watchedFolders;
  std::string watchedExtensions;
  // The recorded names the new-file walk must look up: all read but those
  // in answeredByListing, whose listing entries tell the walk themselves.
  // Both stay empty when settings.detectNewFiles is off: no walk follows.
  FileDatabaseList databaseList;
  std::vector<std::string> answeredByListing;
  std::vector<std::string> missing;   // not found, in database order
  std::optional<FileChange> change;   // the check stops at the first
  bool stopped = false;               // a scan stop ended it early
  bool wholeDatabaseRead = false;     // every entry was looked at
  ContentReads contentToRead;  // as OrderContentReads orders them
};

// Reads the files section, the reader just past its "[FilesData]" line,
// and looks each recorded file up. The delete list runs once, before the
// section is read, whatever its entries. With checks, a file of unchanged
// size also has its first bytes compared (head_check.h), when the settings
// say so, and is listed in contentToRead when its content is to be compared
// and its digest does not hold; so is a file recorded without a size (-1:
// 2 GiB or more), whatever its size. Throws PassError on a malformed section.
RecordedFiles CheckRecordedFiles(FilePass& pass, DatabaseLineReader& reader, FileLookups& lookups,
                                 HeadCheckCache* checks = nullptr);

// What reading the contents came to.
struct ContentOutcome {
  std::optional<FileChange> change;  // the first file whose digest differs
  bool scanStopped = false;          // "scanstop" asked between two blocks
  bool walkStopped = false;          // the tray icon double-clicked meanwhile
};

// Reads the files in order, each whole, at background priority, until
// settings.contentMegabytesPerPass MiB are read (a larger file is read
// only as the first of a pass); the others wait for the next passes. Both
// stop questions are asked between blocks. A file that cannot be read to
// the end it was listed with is neither compared nor remembered; a
// changed one that could not be read at kUnreadablePasses passes in a row
// is recorded (RecordKind::FileUnreadable), once per version. A digest
// is kept with the version listed: a change after the listing shows at
// the next pass as another version. Digests and the times of the reads
// (pass.now) go to checks.
ContentOutcome CheckFileContents(FilePass& pass, const ContentReads& files, HeadCheckCache& checks);

// The suspicious-file alert for change and the action chosen. With checks,
// "Update file" records the file's digest as it is now and the choices
// that take it off the database's watch forget it.
void ActOnFileChange(FilePass& pass, const FileChange& change, HeadCheckCache* checks = nullptr);

// The missing files that are still missing, looked up one by one (a file
// may have come back since); nothing when stop said so between look-ups.
std::optional<std::vector<std::string>> StillMissing(DataFiles& files, const std::vector<std::string>& paths,
                                                     const std::function<bool()>& stop = {});
// Reports the missing files (removes them from the database silently when
// the warning is off) and acts on the choice; a scan stop during the
// look-ups ends the pass before either. Listings kept in lookups are
// dropped once the alert was shown.
PhaseOutcome ActOnMissingFiles(FilePass& pass, const std::vector<std::string>& missing, FileLookups& lookups);

// Walks the watched folders; the new files in the order met. Throws
// PassError when the walk is stopped.
std::vector<FoundFile> FindNewFilesInWatchedFolders(FilePass& pass, RecordedFiles& recorded, FileLookups& lookups);
// The new-files alert (or none, when new files are added without warning)
// and the action chosen.
void ActOnNewFiles(FilePass& pass, const std::vector<FoundFile>& found);

// The three checks with their alerts. The reader is closed before any
// alert or rewrite of the database. Before each alert and each action taken
// without one, the database is checked (databaseUnchanged): once another
// program changed it, what was found is dropped and the pass ends as one
// without findings.
void RunFileChecks(FilePass& pass, std::unique_ptr<DatabaseLineReader>& reader);

// Stops the locker once, deletes each file (DeleteFileFromDisk, or by
// exactPaths[i] where given and not empty: FoundFile::exactPath) and starts
// the locker again; per file, in order, whether it is gone. With keeping,
// each file is kept first (KeepThenDelete).
std::vector<FileDeletion> DeleteFilesPhysically(DataFiles& files, const std::string& programFolder,
                                                const std::vector<std::string>& paths,
                                                const std::vector<std::u16string>& exactPaths = {},
                                                FileKeeping* keeping = nullptr);

// The keeping of one action's files: nothing when settings.quarantine is
// off or the pass has no quarantine.
std::optional<FileKeeping> KeepingFor(FilePass& pass, const std::string& findingKind, const std::string& action);
