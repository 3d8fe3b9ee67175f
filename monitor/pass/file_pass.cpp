#include "pass/file_pass.h"

#include <algorithm>
#include <utility>

#include "store/file_database.h"
#include "pass/file_findings.h"
#include "files/file_head.h"
#include "store/head_check.h"
#include "files/file_size.h"
#include "pass/monitor_lists.h"
#include "pass/new_files.h"
#include "pass/pass_reports.h"
#include "store/text_lines.h"
#include "pass/watched_folders.h"

namespace {

NewDatabaseFile EntryForFile(FilePass& pass, const std::string& path, const std::string& date) {
  FileHead head;
  ReadFileHead(path, HeadSize, head, pass.files);  // a short file gives empty buffers
  return {path, date, GetSizeOfFile(path, pass.files), HeadSize, head.HeadBuffer1, head.HeadBuffer2};
}

// Adds each path the delete list lacks, and saves the list.
void AddFilesToDeleteList(FilePass& pass, const std::vector<std::string>& paths, std::string& result) {
  // Fresh look-ups: one listing answers the sizes of many files in a folder.
  FileLookups sizes(pass.files);
  for (const std::string& path : paths) sizes.Expect(path);
  AddAbsentToDeleteList(pass.deleteList, paths, [&](const std::string& path) { return sizes.SizeOfFile(path); });
  SaveList(pass, MonitorList::Delete, result);
}

// Deletes the files; the files left fail the action with the box naming
// them, and the action's record then holds those files.
void DeleteFilesOfAction(FilePass& pass, const std::vector<std::string>& paths,
                         const std::vector<std::u16string>& exactPaths, FindingRecord& action,
                         const std::string& choice, std::string& result) {
  std::optional<FileKeeping> keeping = KeepingFor(pass, RecordKindName(action.kind), choice);
  const std::vector<std::string> left = FilesLeft(
      DeleteFilesPhysically(pass.files, pass.programFolder, paths, exactPaths, keeping ? &*keeping : nullptr));
  if (left.empty()) return;
  Fail(pass, FilesNotDeletedText(left), result);
  action.paths = left;
}

std::optional<int64_t> Known(int64_t size) { return size < 0 ? std::nullopt : std::optional<int64_t>(size); }

// The paths, one a line, for a record's text.
std::string JoinedFindingLines(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& path : paths) out += (out.empty() ? "" : "\r") + path;
  return out;
}

FindingRecord FilesRecord(RecordKind kind, std::vector<std::string> paths, const std::string& text) {
  FindingRecord record;
  record.kind = kind;
  record.paths = std::move(paths);
  record.text = text;
  return record;
}

bool Asked(const std::function<bool()>& stop) { return stop && stop(); }

bool DatabaseIsUnchanged(const FilePass& pass) { return !pass.databaseUnchanged || pass.databaseUnchanged(); }

// After a rewrite of the pass's own that succeeded.
bool Rewrote(FilePass& pass, bool succeeded) {
  if (succeeded && pass.databaseRewritten) pass.databaseRewritten();
  return succeeded;
}

// Before an alert or an action taken without one.
void RequireUnchangedDatabase(const FilePass& pass) {
  if (!DatabaseIsUnchanged(pass)) throw DatabaseChanged();
}

// The file as the database now holds it: its digest, at the version it
// had before and after the read. A file that cannot be read, or changed
// meanwhile, is forgotten: the next pass meets it anew. The user chose
// this, so nothing stops it; the walk's question still handles pending
// messages between blocks of a large file.
void RecordCurrentContent(FilePass& pass, HeadCheckCache& checks, const std::string& path) {
  const std::optional<FolderEntry> before = pass.files.DirectoryEntry(path);
  const ContentRead content = pass.files.ReadContentDigest(path, [&] {
    Asked(pass.walkStopRequested);
    return false;
  });
  const std::optional<FolderEntry> after = pass.files.DirectoryEntry(path);
  const bool whole = content.status == ContentRead::Status::Read && before && after &&
                     VersionOf(*before) == VersionOf(*after) &&
                     static_cast<uint64_t>(after->size) == content.bytesRead;
  if (whole) {
    RecordContent(checks, path, VersionOf(*after), content.digest);
    NoteContentRead(checks, path, VersionOf(*after), pass.now ? pass.now() : 0);
  } else
    ForgetFile(checks, path);
}

}  // namespace

void ContentReads::Add(const std::string& path, const FileVersion& version, uint64_t checked, bool recheck,
                       bool sizeRecorded) {
  ContentToRead file;
  file.version = version;
  file.checked = checked;
  file.pathAt = paths.size();
  file.pathSize = static_cast<uint32_t>(path.size());  // a path is far shorter than 4 GiB
  file.recheck = recheck;
  file.sizeRecorded = sizeRecorded;
  paths += path;
  files.push_back(file);
}

void OrderContentReads(std::vector<ContentToRead>& files) {
  std::stable_sort(files.begin(), files.end(), [](const ContentToRead& a, const ContentToRead& b) {
    if (a.recheck != b.recheck) return b.recheck;
    return a.checked < b.checked;
  });
}

namespace {

constexpr uint64_t kTicksPerDay = 24ull * 60 * 60 * 10'000'000;

// The time a read before which is older than quarters of the period; 0: none.
uint64_t ReadBefore(const MonitorSettings& settings, uint64_t now, uint64_t quarters) {
  const uint64_t ticks = settings.contentRecheckDays * kTicksPerDay / 4 * quarters;
  if (settings.contentRecheckDays == 0 || now <= ticks) return 0;
  return now - ticks;
}

}  // namespace

uint64_t RecheckBefore(const MonitorSettings& settings, uint64_t now) { return ReadBefore(settings, now, 2); }

uint64_t OverdueBefore(const MonitorSettings& settings, uint64_t now) { return ReadBefore(settings, now, 3); }

RecordedFiles CheckRecordedFiles(FilePass& pass, DatabaseLineReader& reader, FileLookups& lookups,
                                 HeadCheckCache* checks) {
  const MonitorSettings& settings = pass.settings;
  // Once per pass, whatever the entries: a section without any, or one that
  // does not read, must not keep listed files alive; and a file that cannot
  // be deleted must not stop and start the locker per entry.
  if (settings.useFileDeleteList) {
    std::optional<FileKeeping> keeping = KeepingFor(pass, kDeleteListFindingKind, kDeleteListAction);
    DeleteListedFiles(pass.deleteList, pass.programFolder, pass.files, pass.now ? pass.now() : 0,
                      [&](const std::string& path) {
                        const auto remove = [&] { return DeleteFileFromDisk(pass.files, path); };
                        return keeping ? KeepThenDelete(*keeping, path, {}, remove) : remove();
                      });
  }
  RecordedFiles out;
  FileSectionHead head;
  if (ReadFileSectionHead(reader, head) != ReadStatus::Ok) throw PassError("bad head of the files section");
  out.watchedFolders = head.watchedFolders;
  out.watchedExtensions = head.watchedExtensions;
  // The walk lists these folders anyway: their recorded files are answered
  // from those listings.
  if (settings.detectNewFiles)
    for (const std::string& folder : FoldersToWalk(head.watchedFolders)) lookups.WillWalk(folder);

  // The count is the database's word: a damaged one must not reserve much.
  constexpr int32_t kMostReserved = 1 << 20;
  // Only the walk asks the recorded names: without one, a pass over a large
  // database need not hold them all.
  const bool forTheWalk = settings.detectNewFiles;
  if (forTheWalk && head.numberOfFiles > 0) out.databaseList.Reserve(std::min(head.numberOfFiles, kMostReserved));
  const FileIgnoreIndex ignore(settings.useFileIgnoreList ? pass.ignoreList : FileIgnoreList());
  const uint64_t now = pass.now ? pass.now() : 0;
  const uint64_t recheckBefore = RecheckBefore(settings, now);
  const uint64_t overdueBefore = OverdueBefore(settings, now);
  for (int32_t i = 0; i < head.numberOfFiles; ++i) {
    FileEntryValues entry;
    const ReadStatus status = ReadFileEntry(reader, entry);
    if (status == ReadStatus::End) break;
    if (status != ReadStatus::Ok) throw PassError("cannot read a file entry");
    const std::string& path = entry.fileName;
    if (settings.useFileIgnoreList && ignore.IgnoresFile(path)) {
      if (forTheWalk) AddToFileDatabaseList(out.databaseList, path);
      // Asked here too: a long run of ignored entries must stay stoppable.
      if (Asked(pass.scanStopRequested)) {
        out.stopped = true;
        return out;
      }
      continue;
    }

    // Kept while the entry is, met or not: a changed file put back after a
    // pass away must be compared with the digest of before.
    if (checks) KeepRemembered(*checks, path);
    const FileLookups::Facts facts = lookups.Look(path);
    // A listing entry that answered this path marks it recorded for the walk.
    if (forTheWalk) {
      if (facts.listedEntry)
        out.answeredByListing.push_back(path);
      else
        AddToFileDatabaseList(out.databaseList, path);
    }
    if (!facts.exists) {
      out.missing.push_back(path);
    } else {
      const int64_t current = path.empty() ? -1 : facts.size;
      const SizeFinding finding = CompareFileSize(path, entry.fileSize, current, settings);
      if (finding != SizeFinding::None) {
        out.change = FileChange{path,
                                FileChangeFindingText(finding, path, ProgramNameOfFile(pass.ignoreList, path),
                                                      current, entry.fileSize),
                                Known(entry.fileSize), Known(current), "size"};
        return out;
      }
      const FileVersion version{current, facts.lastWrite, facts.changeTime, facts.fileId};
      if (checks && settings.compareFileHeads &&
          CompareRecordedHead(pass.files, *checks, entry, version) == HeadCompare::Differs) {
        out.change = FileChange{path, HeadChangeFindingText(path, ProgramNameOfFile(pass.ignoreList, path), current),
                                Known(entry.fileSize), Known(current), "head"};
        return out;
      }
      // A file of 2 GiB or more is recorded without a size: its digest is
      // kept at the size the listing gives, so a size change is a new version.
      const bool atRecordedSize = entry.fileSize < 0 || current == entry.fileSize;
      if (checks && settings.compareFileContents && current >= 0 && atRecordedSize) {
        NoteVersion(*checks, path, version);
        const ContentWait wait = ContentWaitOf(*checks, path, version, recheckBefore, now);
        // A check three quarters of the period old no longer waits behind
        // changed files: one changed before every pass must not hold it off.
        const bool behindChanged = wait.need == ContentNeed::Recheck && wait.checked >= overdueBefore;
        if (wait.need != ContentNeed::None)
          out.contentToRead.Add(path, version, wait.checked, behindChanged, entry.fileSize >= 0);
      }
    }
    if (Asked(pass.scanStopRequested)) {
      out.stopped = true;
      return out;
    }
  }
  out.wholeDatabaseRead = true;
  OrderContentReads(out.contentToRead.files);
  return out;
}

ContentOutcome CheckFileContents(FilePass& pass, const ContentReads& reads, HeadCheckCache& checks) {
  ContentOutcome out;
  if (reads.files.empty()) return out;
  const uint64_t budget = static_cast<uint64_t>(pass.settings.contentMegabytesPerPass) << 20;
  if (budget == 0) return out;
  const std::function<bool()> stop = [&] {
    // The walk's question handles pending messages, so it comes first.
    out.walkStopped = Asked(pass.walkStopRequested);
    out.scanStopped = !out.walkStopped && Asked(pass.scanStopRequested);
    return out.walkStopped || out.scanStopped;
  };
  pass.files.SetBackgroundReading(true);  // refused: read at normal priority
  const uint64_t now = pass.now ? pass.now() : 0;
  uint64_t read = 0;
  for (const ContentToRead& file : reads.files) {
    if (read >= budget) break;
    const uint64_t size = static_cast<uint64_t>(file.version.size);
    if (read > 0 && size > budget - read) continue;  // a smaller one may fit
    const std::string path = reads.PathOf(file);
    const ContentRead content = pass.files.ReadContentDigest(path, stop);
    if (content.status == ContentRead::Status::Stopped) break;
    read += content.bytesRead;
    NoteContentRead(checks, path, file.version, now);  // to the back of the next passes' reads
    if (content.status == ContentRead::Status::Failed && NoteUnreadable(checks, path)) {
      FindingRecord record = FilesRecord(RecordKind::FileUnreadable, {path},
                                         UnreadableFileText(path, kUnreadablePasses));
      Record(pass, record);
    }
    // Not read to the end it was listed with: the next pass lists it again.
    if (content.status != ContentRead::Status::Read || content.bytesRead != size) continue;
    const ContentCompare compared = CompareContent(checks, path, file.version, content.digest);
    NoteContentRead(checks, path, file.version, now);
    if (compared == ContentCompare::Differs) {
      const std::string owner = ProgramNameOfFile(pass.ignoreList, path);
      const int64_t listed = file.version.size;
      out.change = FileChange{path, ContentChangeFindingText(path, owner, listed, file.sizeRecorded),
                              file.sizeRecorded ? Known(listed) : std::nullopt, Known(listed), "content"};
      break;
    }
  }
  pass.files.SetBackgroundReading(false);
  return out;
}

void ActOnFileChange(FilePass& pass, const FileChange& change, HeadCheckCache* checks) {
  const std::string& path = change.path;
  RequireUnchangedDatabase(pass);
  FindingRecord record = FilesRecord(RecordKind::FileChanged, {path}, change.findingText);
  record.sizeRecorded = change.sizeRecorded;
  record.sizeNow = change.sizeNow;
  record.reason = change.reason;
  Record(pass, record);
  pass.surface.SetTrayHint(kSuspiciousFileHint);
  const PassSurface::Answer answer =
      pass.surface.ShowAlert(kSuspiciousFileHead + change.findingText, kSuspiciousFileChoices, 2);
  std::string result = "done";
  if (answer.addToDeleteList) AddFilesToDeleteList(pass, {path}, result);
  switch (answer.choice) {
    case 1:
      if (!Send(pass, "startscan")) result = kNotDelivered;
      break;
    case 2:
      // One rewrite replaces the entry: a failure leaves the old one. The
      // box is the one a database that cannot be rewritten always gave.
      if (!Rewrote(pass, ReplaceFileInDatabase(pass.databasePath, EntryForFile(pass, path, pass.today()), pass.files)))
        Fail(pass, kCannotDeleteFileFromDatabase, result);
      else if (checks && pass.settings.compareFileContents)
        RecordCurrentContent(pass, *checks, path);
      break;
    case 3:
      if (!Rewrote(pass, DeleteFileFromDatabase(pass.databasePath, path, pass.files)))
        Fail(pass, kCannotDeleteFileFromDatabase, result);
      else if (checks && pass.settings.compareFileContents)
        ForgetFile(*checks, path);
      break;
    case 4:
      // The database entry stays.
      DeleteFilesOfAction(pass, {path}, {}, record, ChoiceText(kSuspiciousFileChoices, 4), result);
      break;
    case 5:
      AddFileIgnore(pass.ignoreList, path, path + ";", "", GetSizeOfFile(path, pass.files), 0, false, false);
      SaveList(pass, MonitorList::FileIgnore, result);
      if (checks && pass.settings.compareFileContents) ForgetFile(*checks, path);
      break;
    default:
      break;
  }
  RecordAction(pass, record, ChoiceText(kSuspiciousFileChoices, answer.choice), result);
}

std::optional<std::vector<std::string>> StillMissing(DataFiles& files, const std::vector<std::string>& paths,
                                                     const std::function<bool()>& stop) {
  std::vector<std::string> missing;
  for (const std::string& path : paths) {
    if (Asked(stop)) return std::nullopt;
    if (!files.FileExists(path)) missing.push_back(path);
  }
  return missing;
}

PhaseOutcome ActOnMissingFiles(FilePass& pass, const std::vector<std::string>& missing, FileLookups& lookups) {
  const std::optional<std::vector<std::string>> looked = StillMissing(pass.files, missing, pass.scanStopRequested);
  if (!looked) return PhaseOutcome::EndPass;
  const std::vector<std::string>& stillMissing = *looked;
  const FindingRecord record =
      FilesRecord(RecordKind::FilesMissing, stillMissing, JoinedFindingLines(stillMissing));
  if (!pass.settings.warnFileNotExistsPhysically) {
    // One rewrite for all; a failure comes back next pass.
    if (!stillMissing.empty()) {
      RequireUnchangedDatabase(pass);
      Record(pass, record);
      const bool removed = Rewrote(pass, DeleteFilesFromDatabase(pass.databasePath, stillMissing, pass.files));
      RecordAction(pass, record, ChoiceText(kDeletedFilesChoices, 2), removed ? "done" : kSomeFilesCannotBeDeleted);
    }
    return PhaseOutcome::GoOn;
  }
  if (stillMissing.empty()) return PhaseOutcome::GoOn;

  Send(pass, "palert");
  RequireUnchangedDatabase(pass);  // after the word: the scanner may write while it takes it
  Record(pass, record);
  pass.surface.SetTrayHint(kDeletedFilesHint);
  const PassSurface::Answer answer =
      pass.surface.ShowAlert(kDeletedFilesHead + DeletedFilesFindingText(stillMissing), kDeletedFilesChoices, 2);
  lookups.Forget();  // files may have come and gone while the alert waited
  std::string result = "done";
  if (answer.addToDeleteList) AddFilesToDeleteList(pass, missing, result);
  const std::string action = ChoiceText(kDeletedFilesChoices, answer.choice);
  switch (answer.choice) {
    case 0:
      RecordAction(pass, record, action, result);
      return PhaseOutcome::GoOn;
    case 1:
      if (!Send(pass, "startscan")) result = kNotDelivered;
      RecordAction(pass, record, action, result);
      return PhaseOutcome::EndPass;
    case 2: {
      // Only what is still missing after the alert (a file may be back), in
      // one rewrite of the database.
      const std::vector<std::string> gone = *StillMissing(pass.files, missing);
      if (!gone.empty() && !Rewrote(pass, DeleteFilesFromDatabase(pass.databasePath, gone, pass.files)))
        Fail(pass, kSomeFilesCannotBeDeleted, result);
      RecordAction(pass, record, action, result);
      return PhaseOutcome::EndPass;
    }
    default:
      return PhaseOutcome::EndPass;
  }
}

std::vector<FoundFile> FindNewFilesInWatchedFolders(FilePass& pass, RecordedFiles& recorded, FileLookups& lookups) {
  std::vector<FoundFile> found;
  const WatchedExtensions extensions(recorded.watchedExtensions);
  const FileIgnoreIndex ignore(pass.ignoreList);
  NewFileWalk walk{extensions,
                   recorded.databaseList,
                   pass.settings.useFileIgnoreList ? &ignore : nullptr,
                   lookups,
                   found,
                   pass.walkStopRequested,
                   [&](size_t count) { pass.surface.SetTrayHint(NewFilesFoundHint(count)); },
                   {},
                   pass.isQuarantine};
  for (const std::string& folder : FoldersToWalk(recorded.watchedFolders)) {
    if (Asked(pass.walkStopRequested)) throw PassError("walk stopped");
    FindNewFiles(folder, walk);
  }
  return found;
}

namespace {

// The paths of the files the ANSI files can hold.
std::vector<std::string> WritablePaths(const std::vector<FoundFile>& found) {
  std::vector<std::string> paths;
  for (const FoundFile& file : found)
    if (file.exactPath.empty()) paths.push_back(file.FileName);
  return paths;
}

// One error box for the files whose names the ANSI file cannot hold.
void RefuseUnwritable(FilePass& pass, const std::vector<FoundFile>& found, const std::string& fileName,
                      std::string& result) {
  std::vector<std::string> refused;
  for (const FoundFile& file : found)
    if (!file.exactPath.empty()) refused.push_back(file.FileName);
  if (!refused.empty()) Fail(pass, CannotWriteFilesText(fileName, refused), result);
}

}  // namespace

void ActOnNewFiles(FilePass& pass, const std::vector<FoundFile>& found) {
  if (found.empty()) return;
  Send(pass, "palert");
  if (pass.readSettings) pass.readSettings(pass.settings);
  RequireUnchangedDatabase(pass);  // before the alert, or the entries added without one
  std::vector<std::string> paths;
  std::vector<std::u16string> exactPaths;
  for (const FoundFile& file : found) {
    paths.push_back(file.FileName);
    exactPaths.push_back(file.exactPath);
  }
  FindingRecord record = FilesRecord(RecordKind::FilesNew, paths, JoinedFindingLines(paths));
  record.exactPaths = exactPaths;
  Record(pass, record);
  int choice = 2;
  std::string result = "done";
  if (!pass.settings.addNewFilesWithoutWarning) {
    pass.surface.SetTrayHint(NewFilesAlertHint(paths.size()));
    const PassSurface::Answer answer = pass.surface.ShowAlert(NewFilesAlertMessage(paths), kNewFilesChoices, 2);
    choice = answer.choice;
    if (answer.addToDeleteList) {
      AddFilesToDeleteList(pass, WritablePaths(found), result);
      std::string notListed;  // the choice's own result stands
      RefuseUnwritable(pass, found, kDeleteListFile, notListed);
    }
  }
  switch (choice) {
    case 1:
      if (!Send(pass, "startscan")) result = kNotDelivered;
      break;
    case 2: {
      // All entries in one rewrite, the count changed once; a failure is
      // not reported: the files are found again next pass.
      std::vector<NewDatabaseFile> entries;
      const std::string date = pass.today();
      const std::vector<std::string> writable = WritablePaths(found);
      for (const std::string& path : writable) entries.push_back(EntryForFile(pass, path, date));
      if (!entries.empty() && !Rewrote(pass, AddFilesToDatabase(pass.databasePath, entries, pass.files)))
        result = "The files could not be added to the database";
      RefuseUnwritable(pass, found, "FileBase.dts", result);
      break;
    }
    case 3:
      DeleteFilesOfAction(pass, paths, exactPaths, record, ChoiceText(kNewFilesChoices, 3), result);
      break;
    case 4:
      for (const std::string& path : WritablePaths(found))
        AddFileIgnore(pass.ignoreList, path, path + ";", "", GetSizeOfFile(path, pass.files), 0, true, false);
      SaveList(pass, MonitorList::FileIgnore, result);
      RefuseUnwritable(pass, found, kFileIgnoreListFile, result);
      break;
    case 5: {
      const std::string files = JoinedIgnoreItems(WritablePaths(found));
      if (!files.empty()) {
        const std::string program = pass.surface.AskProgramName();
        if (!program.empty()) AddFileIgnore(pass.ignoreList, program, files, "", 0, 0, true, false);
      }
      SaveList(pass, MonitorList::FileIgnore, result);
      RefuseUnwritable(pass, found, kFileIgnoreListFile, result);
      break;
    }
    default:
      break;
  }
  RecordAction(pass, record, ChoiceText(kNewFilesChoices, choice), result);
}

void RunFileChecks(FilePass& pass, std::unique_ptr<DatabaseLineReader>& reader) {
  FileLookups lookups(pass.files);
  std::optional<HeadCheckCache> checks;
  const std::string checkPath = pass.programFolder + kHeadCheckFileName;
  if (pass.settings.compareFileHeads || pass.settings.compareFileContents)
    checks = LoadHeadCheckCache(pass.files, checkPath);
  RecordedFiles recorded = CheckRecordedFiles(pass, *reader, lookups, checks ? &*checks : nullptr);
  reader.reset();  // closed before any alert and rewrite
  // What was read may mix two versions: then it is no whole read, and
  // nothing found in it is acted on.
  if (!DatabaseIsUnchanged(pass)) {
    if (checks) SaveHeadCheckCache(pass.files, checkPath, *checks, false);
    return;
  }
  std::optional<FileChange> change = recorded.change;
  ContentOutcome content;
  // Contents only after the whole database went through without a
  // finding: size and head findings keep their order and timing.
  if (checks && !change && recorded.wholeDatabaseRead) {
    content = CheckFileContents(pass, recorded.contentToRead, *checks);
    change = content.change;
  }
  if (checks) SaveHeadCheckCache(pass.files, checkPath, *checks, recorded.wholeDatabaseRead);
  try {
    if (change) {
      ActOnFileChange(pass, *change, checks ? &*checks : nullptr);
      if (checks) SaveHeadCheckCache(pass.files, checkPath, *checks, false);  // only when the action changed it
      return;
    }
    if (recorded.stopped || content.scanStopped) return;
    if (content.walkStopped) throw PassError("content check stopped");
    if (ActOnMissingFiles(pass, recorded.missing, lookups) == PhaseOutcome::EndPass) return;
    if (!pass.settings.detectNewFiles) return;
    // The listings that marked recorded entries are gone: the walk looks
    // those names up like the others.
    if (lookups.Forgotten())
      for (const std::string& path : recorded.answeredByListing) AddToFileDatabaseList(recorded.databaseList, path);
    ActOnNewFiles(pass, FindNewFilesInWatchedFolders(pass, recorded, lookups));
  } catch (const DatabaseChanged&) {
    // The next pass reads the new database.
  }
}

DatabaseWatch::DatabaseWatch(DataFiles& files, std::string path)
    : files_(files), path_(std::move(path)), stamp_(files_.Stamp(path_)) {}

bool DatabaseWatch::Unchanged() const {
  if (!stamp_) return false;
  const std::optional<FileStamp> now = files_.Stamp(path_);
  return now && *now == *stamp_;
}

void DatabaseWatch::Restamp() { stamp_ = files_.Stamp(path_); }

std::optional<FileKeeping> KeepingFor(FilePass& pass, const std::string& findingKind, const std::string& action) {
  if (!pass.settings.quarantine || !pass.quarantinePlace) return std::nullopt;
  FileKeeping keeping{pass.quarantinePlace(), pass.settings.quarantineMegabytes, findingKind, action, pass.record, {}};
  return keeping;
}

std::vector<FileDeletion> DeleteFilesPhysically(DataFiles& files, const std::string& programFolder,
                                                const std::vector<std::string>& paths,
                                                const std::vector<std::u16string>& exactPaths,
                                                FileKeeping* keeping) {
  files.StopProcesses("Ostrel.exe");
  std::vector<FileDeletion> deletions;
  deletions.reserve(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::u16string exact = i < exactPaths.size() ? exactPaths[i] : std::u16string();
    const auto remove = [&]() -> FileDeletion {
      if (!exact.empty()) return {paths[i], files.DeleteExactFile(exact)};
      return DeleteFileFromDisk(files, paths[i]);
    };
    deletions.push_back(keeping ? KeepThenDelete(*keeping, paths[i], exact, remove) : remove());
  }
  files.StartProgram(programFolder + "Ostrel.exe");
  return deletions;
}
