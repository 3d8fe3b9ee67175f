// The registry check of a pass against a registry held in memory and a fake
// of the windows: what it finds, what the alerts say, what each choice
// writes, and that names the files cannot spell are neither matched, cut
// nor recorded.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "baseline_format.h"
#include "files/memory_data_files.h"
#include "memory_registry.h"
#include "pass/registry_findings.h"
#include "pass/registry_pass.h"
#include "store/text_lines.h"

namespace {

using namespace std::string_literals;

// The database lives only in MemoryDataFiles under this name. Its last part, "FileBase.dts", is
// what CannotWriteNameText is given when a name cannot be written there.
constexpr char kDatabase[] = "C:\\Q\\FileBase.dts";
constexpr char kIgnoreFile[] = "C:\\Q\\RegIgnoreL.fil";
// Root 1, which alerts spell HKEY_CURRENT_USER.
constexpr int32_t kHkcu = 1;

// A recorded value of the database's registry section.
using Recorded = RegistryName;

// The database with values recorded and no files, as the scanner writes it.
std::string Database(const std::vector<Recorded>& values) { return FormatFileBase(&values, "", ".exe;", "test", {}); }

// Stands in for every window the pass can open. It keeps each alert's message, choice list and
// default index, and each tray hint and error box, so tests can check them afterwards. Each alert
// takes the next queued choice, and once the queue is empty it leaves the answer's choice as
// built.
class FakeWindows : public PassSurface {
 public:
  std::deque<int> choices;  // 0, closed, once empty
  std::vector<std::string> alerts;
  std::vector<std::string> choiceLists;
  std::vector<int> defaults;
  std::vector<std::string> hints;
  std::vector<std::string> errorBoxes;

  Answer ShowAlert(const std::string& message, const std::string& choiceList, int defaultIndex) override {
    alerts.push_back(message);
    choiceLists.push_back(choiceList);
    defaults.push_back(defaultIndex);
    Answer answer;
    if (!choices.empty()) {
      answer.choice = choices.front();
      choices.pop_front();
    }
    return answer;
  }
  void SetTrayHint(const std::string& hint) override { hints.push_back(hint); }
  std::string AskProgramName() override { return ""; }
  void ShowErrorBox(const std::string& text) override { errorBoxes.push_back(text); }
};

// Holds one registry, one set of files and one fake window surface for all the Run calls of a
// test. Members carry over between runs unless a test resets them.
class RegistryPassTest : public ::testing::Test {
 protected:
  RegistryPassTest() {
    // Both are on by default, so a watched key is walked with all its sub-keys.
    settings.scanRegistry = true;
    settings.scanRegSubFolders = true;
  }

  // Each watch entry is a root, a key path, and a third field that is always "key" here.
  void Watch(const std::string& path, int32_t root = kHkcu) { watched.push_back({root, path, "key"}); }
  // Overwrites the whole database file, so a test can start a run from a known list of recorded
  // values.
  void Record(const std::vector<Recorded>& values) { files.files[kDatabase] = Database(values); }

  bool leftStanding = false;  // the last check's alert left its finding standing

  // One check, the reader just past "[Registry]" as the scan pass leaves it.
  PhaseOutcome Run() {
    // The callbacks let the test observe the pass. Words such as "startscan" are collected and
    // always reported as sent. A list save records which list it was and writes the ignore file
    // through SaveRegIgnoreList, answering Saved or Failed. The stop question counts calls and
    // asks for a stop from call stopAfter+1 onward; with stopAfter at -1 it never does. Findings
    // and actions are collected as records.
    RegistryPass pass{registry,
                      windows,
                      settings,
                      watched,
                      ignoreList,
                      files,
                      kDatabase,
                      [this](const std::string& word) {
                        words.push_back(word);
                        return true;
                      },
                      [this](MonitorList list) {
                        saved.push_back(list);
                        return SaveRegIgnoreList(ignoreList, kIgnoreFile, files) ? ListSave::Saved : ListSave::Failed;
                      },
                      [this] { return ++stopAsked > stopAfter && stopAfter >= 0; },
                      databaseUnchanged,
                      [this](const FindingRecord& record) { records.push_back(record); }};
    // Set before each run, because the callback is copied into the pass built here.
    pass.quarantinePlace = quarantinePlace;
    auto reader = std::make_unique<DatabaseLineReader>(files, kDatabase);
    std::string line;
    // Database() writes the registry section first, so the first line read must be its header.
    // This mirrors where the scan pass leaves the reader.
    EXPECT_TRUE(reader->ReadLine(line));
    EXPECT_EQ(line, "[Registry]");
    // The reader is passed as an owner, so the check can release it. After any alert or error box
    // it must have done so.
    const PhaseOutcome outcome = RunRegistryCheck(pass, reader);
    // The pass is local to this call, so its flag is copied out for the test to read after the
    // run.
    leftStanding = pass.findingLeftStanding;
    if (!windows.alerts.empty() || !windows.errorBoxes.empty()) {
      EXPECT_EQ(reader, nullptr) << "closed before any alert or rewrite";
    }
    return outcome;
  }

  // The finding's lines, after the alert's head.
  std::vector<std::string> Finding(size_t alert = 0) const {
    // Out of range gives an empty list, so a missing alert fails the comparison instead of reading
    // past the end.
    if (alert >= windows.alerts.size()) return {};
    const std::string& message = windows.alerts[alert];
    // rfind with position 0 matches only at the start, so this asserts the message begins with the
    // head.
    EXPECT_EQ(message.rfind(kRegistryChangesHead, 0), 0u);
    std::vector<std::string> lines;
    std::string rest = message.substr(std::string(kRegistryChangesHead).size());
    size_t start = 0;
    for (;;) {
      const size_t end = rest.find('\r', start);
      // The text after the head is split at each \r. For example "A\rB" gives {"A", "B"}, and the
      // piece after the last \r runs to the end.
      lines.push_back(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) return lines;
      start = end + 1;
    }
  }

  // Builds the expected lines of a new-value finding under HKEY_CURRENT_USER. The value's
  // description lines come last.
  std::vector<std::string> NewValueLines(const std::string& path, const std::string& name,
                                         const std::vector<std::string>& description) const {
    std::vector<std::string> lines = {"New registry value was found:", "HKEY_CURRENT_USER", "Path key:", path,
                                      "Value name:", name};
    lines.insert(lines.end(), description.begin(), description.end());
    return lines;
  }

  MemoryRegistry registry;
  FakeWindows windows;
  MonitorSettings settings;
  WatchedKeyList watched;
  RegIgnoreList ignoreList;
  MemoryDataFiles files;
  std::vector<std::string> words;
  std::vector<MonitorList> saved;
  int stopAsked = 0;
  // At 20, calls 1 to 20 answer false and call 21 asks for the stop.
  int stopAfter = -1;  // a stop is asked for after this many questions
  // Left empty unless a test sets it; AChangedDatabaseIsNotActedOn sets it.
  std::function<bool()> databaseUnchanged;
  std::vector<FindingRecord> records;
  std::function<std::optional<QuarantinePlace>()> quarantinePlace;
};

TEST_F(RegistryPassTest, QuietWhenEveryValueIsRecorded) {
  registry.SetString(kHkcu, u"Software\\W", u"a", "x");
  registry.SetString(kHkcu, u"Software\\W\\Sub", u"b", "x");
  Watch("Software\\W");
  Record({{kHkcu, "Software\\W", "a"}, {kHkcu, "Software\\W\\Sub", "b"}});
  const std::string before = files.files[kDatabase];
  EXPECT_EQ(Run(), PhaseOutcome::GoOn);
  EXPECT_TRUE(windows.alerts.empty());
  EXPECT_TRUE(windows.hints.empty());
  EXPECT_TRUE(words.empty());
  // A quiet check must not rewrite the database: the file stays byte for byte the same.
  EXPECT_EQ(files.files[kDatabase], before);
}

struct DeletedCase {
  const char* name;
  bool keyGone;
  int choice;
  std::string databaseAfter;  // empty: unchanged
  std::vector<std::string> wordsAfter;
  std::string ignoreFileAfter;  // empty: not written
  bool leftStanding;  // the next pass meets the finding again
};

TEST_F(RegistryPassTest, DeletedValueAndKeyWithEachChoice) {
  const std::string kept = Database({{kHkcu, "Software\\W", "kept"}});
  // The choices are 0 closed, 1 scan now, 2 delete from database, and 3 ignore. Only 2 and 3 clear
  // the finding. The ignore file holds a count line, then the root, path, name, two empty fields,
  // and 0 for a deleted value.
  const DeletedCase cases[] = {
      {"value, closed", false, 0, "", {}, "", true},
      {"value, scan now", false, 1, "", {"startscan"}, "", true},
      {"value, delete from database", false, 2, kept, {}, "", false},
      {"value, ignore", false, 3, "", {}, "1\r\n1\r\nSoftware\\Gone\r\nTool\r\n\r\n\r\n0\r\n", false},
      {"key, delete from database", true, 2, kept, {}, "", false},
  };
  // The fixture's members carry over between runs, so each case starts from fresh copies.
  for (const DeletedCase& c : cases) {
    SCOPED_TRACE(c.name);
    registry = MemoryRegistry();
    windows = FakeWindows();
    files = MemoryDataFiles();
    ignoreList.clear();
    words.clear();
    registry.SetString(kHkcu, u"Software\\W", u"kept", "x");
    // Keeping the key with another value in it makes only the value gone. Without the key, the
    // wording changes to the path and value having been deleted.
    if (!c.keyGone) registry.SetString(kHkcu, u"Software\\Gone", u"other", "x");
    Record({{kHkcu, "Software\\W", "kept"}, {kHkcu, "Software\\Gone", "Tool"}});
    const std::string before = files.files[kDatabase];
    windows.choices = {c.choice};
    // Any finding ends the pass, even one whose alert was closed.
    EXPECT_EQ(Run(), PhaseOutcome::EndPass);
    ASSERT_EQ(windows.alerts.size(), 1u);
    EXPECT_EQ(Finding(), (std::vector<std::string>{c.keyGone ? "Path and value has been deleted from registry:"
                                                             : "Value has been deleted from registry:",
                                                   "HKEY_CURRENT_USER", "Path key:", "Software\\Gone", "Value name:",
                                                   "Tool"}));
    EXPECT_EQ(windows.choiceLists[0], kDeletedValueChoices);
    // For a deleted value the default is choice 2, deleting it from the database.
    EXPECT_EQ(windows.defaults[0], 2);
    EXPECT_EQ(windows.hints, std::vector<std::string>{kRegistryChangesHint});
    EXPECT_EQ(files.files[kDatabase], c.databaseAfter.empty() ? before : c.databaseAfter);
    EXPECT_EQ(words, c.wordsAfter);
    if (c.ignoreFileAfter.empty()) {
      EXPECT_EQ(files.files.count(kIgnoreFile), 0u);
    } else {
      EXPECT_EQ(files.files[kIgnoreFile], c.ignoreFileAfter);
    }
    EXPECT_TRUE(windows.errorBoxes.empty());
    EXPECT_EQ(leftStanding, c.leftStanding);
  }
}

TEST_F(RegistryPassTest, DeletedValueLeavesTheDatabaseSilentlyWhenNotInforming) {
  settings.informForDeletedValues = false;
  registry.Make(kHkcu, u"Software\\W");
  // Both recorded values are gone, yet only "first" is removed. The pass ends after one silent
  // removal, and "second" is left for a later pass.
  Record({{kHkcu, "Software\\W", "first"}, {kHkcu, "Software\\W", "second"}});
  EXPECT_EQ(Run(), PhaseOutcome::EndPass);
  EXPECT_TRUE(windows.alerts.empty());
  EXPECT_EQ(files.files[kDatabase], Database({{kHkcu, "Software\\W", "second"}}));
}

TEST_F(RegistryPassTest, NewValueAtDepthIsDescribedAddedAndThenKnown) {
  registry.SetString(kHkcu, u"Software\\W", u"top", "x");
  registry.SetString(kHkcu, u"Software\\W\\a\\b", u"deep", "abc");
  Watch("Software\\W");
  Record({{kHkcu, "Software\\W", "top"}});
  // For a new value, choice 3 adds it to the database; its default is also 3.
  windows.choices = {3};
  EXPECT_EQ(Run(), PhaseOutcome::EndPass);
  ASSERT_EQ(windows.alerts.size(), 1u);
  EXPECT_EQ(Finding(), NewValueLines("Software\\W\\a\\b", "deep", {"String value:", "abc"}));
  EXPECT_EQ(windows.choiceLists[0], kNewValueChoices);
  EXPECT_EQ(windows.defaults[0], 3);
  EXPECT_EQ(files.files[kDatabase], Database({{kHkcu, "Software\\W", "top"}, {kHkcu, "Software\\W\\a\\b", "deep"}}));

  windows = FakeWindows();
  // The value just added is now recorded, so the same registry gives no finding.
  EXPECT_EQ(Run(), PhaseOutcome::GoOn);
  EXPECT_TRUE(windows.alerts.empty());

  // Without sub-keys the deep value is not looked for at all.
  registry.SetString(kHkcu, u"Software\\W\\a", u"mid", "x");
  // With sub-keys off, the new value in the sub-key W\a does not bring an alert, because only the
  // watched key's own values are compared.
  settings.scanRegSubFolders = false;
  EXPECT_EQ(Run(), PhaseOutcome::GoOn);
  EXPECT_TRUE(windows.alerts.empty());
}

TEST_F(RegistryPassTest, NewValuesOfEachKindAreDescribed) {
  const struct {
    uint32_t type;
    std::string data;
    std::vector<std::string> description;
  } cases[] = {
      {kRegString, "abc\0"s, {"String value:", "abc"}},
      {kRegString, "\0"s, {"No value"}},
      {kRegNumber, "\xff\xff\xff\xff"s, {"Integer value:", "-1"}},
      {3, "\x01\x02"s, {"Cannot read value"}},
  };
  Watch("W");
  // An empty database makes every value in the registry new, so each case brings one finding.
  Record({});
  for (const auto& c : cases) {
    registry = MemoryRegistry();
    windows = FakeWindows();
    registry.Set(kHkcu, u"W", u"v", c.type, c.data);
    // The outcome is not checked; only the description shown is.
    Run();
    EXPECT_EQ(Finding(), NewValueLines("W", "v", c.description));
  }
}

TEST_F(RegistryPassTest, ChoicesOnANewValue) {
  registry.SetString(kHkcu, u"W", u"known", "x");
  registry.SetString(kHkcu, u"W\\S", u"intruder", "abc");
  Watch("W");
  Record({{kHkcu, "W", "known"}});
  const std::string before = files.files[kDatabase];

  // Scan now sends "startscan" and leaves the value and the finding in place.
  windows.choices = {1};
  Run();
  EXPECT_EQ(words, std::vector<std::string>{"startscan"});
  EXPECT_TRUE(registry.HasValue(kHkcu, u"W\\S", u"intruder"));
  EXPECT_TRUE(leftStanding);

  windows = FakeWindows();
  windows.choices = {0};
  Run();
  EXPECT_TRUE(leftStanding) << "closed";

  windows = FakeWindows();
  windows.choices = {4};
  Run();
  // The description's carriage return is stored as %0D, and the count line gains " %encoded". The
  // final 1 marks a new value, against the 0 for a deleted one in
  // DeletedValueAndKeyWithEachChoice.
  EXPECT_EQ(files.files[kIgnoreFile], "1 %encoded\r\n1\r\nW\\S\r\nintruder\r\n\r\nString value:%0Dabc\r\n1\r\n");
  EXPECT_EQ(saved, std::vector<MonitorList>{MonitorList::RegIgnore});
  EXPECT_FALSE(leftStanding);
  windows = FakeWindows();
  EXPECT_EQ(Run(), PhaseOutcome::GoOn) << "ignored from now on";

  // Only the list in memory is cleared, and that list is what the next run reads, so the value is
  // found again.
  ignoreList.clear();
  windows = FakeWindows();
  // For a new value, choice 2 deletes it from the registry and leaves the database as it was.
  windows.choices = {2};
  Run();
  EXPECT_FALSE(registry.HasValue(kHkcu, u"W\\S", u"intruder"));
  EXPECT_TRUE(registry.HasValue(kHkcu, u"W", u"known"));
  EXPECT_TRUE(windows.errorBoxes.empty());
  EXPECT_EQ(files.files[kDatabase], before);
  EXPECT_FALSE(leftStanding);
}

TEST_F(RegistryPassTest, ValueThatCannotBeDeletedIsReported) {
  registry.SetString(kHkcu, u"W", u"intruder", "x");
  // A read-only key makes the delete fail, so the value stays and the user gets the error box.
  registry.Make(kHkcu, u"W").readOnly = true;
  Watch("W");
  Record({});
  windows.choices = {2};
  Run();
  EXPECT_EQ(windows.errorBoxes, std::vector<std::string>{kCannotDeleteValueFromRegistry});
  EXPECT_TRUE(registry.HasValue(kHkcu, u"W", u"intruder"));
}

// The texts of an action that did not work, as the user's box and the
// record's result give them.
TEST_F(RegistryPassTest, AnActionThatDidNotWorkShowsAndRecordsItsText) {
  const struct {
    const char* name;
    bool valueNew;
    int choice;
    const char* action;
    const char* text;
  } cases[] = {
      {"new value not deleted", true, 2, "Delete new value from registry", "Cannot delete value from registry!"},
      {"new value not added", true, 3, "Add new value to database", "Cannot add registry value too database!"},
      {"deleted value not removed", false, 2, "Delete value from database",
       "Cannot delete registry value from database!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    registry = MemoryRegistry();
    windows = FakeWindows();
    files = MemoryDataFiles();
    records.clear();
    watched.clear();
    Watch("W");
    registry.SetString(kHkcu, u"W", u"known", "x");
    if (c.valueNew) {
      registry.SetString(kHkcu, u"W", u"intruder", "x");
      registry.Make(kHkcu, u"W").readOnly = true;
      Record({{kHkcu, "W", "known"}});
    } else {
      Record({{kHkcu, "W", "known"}, {kHkcu, "W", "gone"}});
    }
    // With file replacement failing, adding the value to the database and removing it from there
    // both fail. Deleting from the registry fails through the read-only key. Each case's record
    // must carry the box's text as its result.
    files.failReplace = true;
    windows.choices = {c.choice};
    Run();
    EXPECT_EQ(windows.errorBoxes, std::vector<std::string>{c.text});
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().event, RecordEvent::Action);
    EXPECT_EQ(records.back().action, c.action);
    EXPECT_EQ(records.back().result, c.text);
    EXPECT_TRUE(leftStanding) << "an action that did not work leaves the finding";
  }
}

TEST_F(RegistryPassTest, LinkKeysArePassedOver) {
  // Both link keys come before W\z in name order. The check of the first alert below shows that
  // neither was walked.
  registry.Make(kHkcu, u"W\\a1").link = true;
  registry.Make(kHkcu, u"W\\a2").link = true;
  // A link's own value is what a walk that followed it would report.
  registry.SetString(kHkcu, u"W\\a1", u"SymbolicLinkValue", "x");
  registry.SetString(kHkcu, u"W\\z", u"intruder", "abc");
  Watch("W");
  Record({});
  Run();
  EXPECT_EQ(Finding(), NewValueLines("W\\z", "intruder", {"String value:", "abc"}));
}

TEST_F(RegistryPassTest, WalkStopsAtItsDepthCap) {
  RegName path = u"W";
  // 513 levels below W gives no alert, so values that deep are not looked at.
  for (int depth = 0; depth < 513; ++depth) path += u"\\k";
  registry.SetString(kHkcu, path, u"below", "x");  // 513 levels down
  Watch("W");
  Record({});
  EXPECT_EQ(Run(), PhaseOutcome::GoOn);
  EXPECT_TRUE(windows.alerts.empty());

  // Dropping two characters removes one "\k" level, bringing the value up to 512 levels, which is
  // still walked.
  path.resize(path.size() - 2);
  registry.SetString(kHkcu, path, u"at", "x");  // 512 levels down
  Run();
  ASSERT_EQ(windows.alerts.size(), 1u);
  // Index 5 of the finding is the value's name line.
  EXPECT_EQ(Finding()[5], "at");
}

TEST_F(RegistryPassTest, RecordedNamesDifferingInLetterCaseMatch) {
  registry.SetString(kHkcu, u"Software\\Watched\\Sub", u"MixedCase", "x");
  registry.SetString(kHkcu, u"Software\\Watched", u"Other", "x");
  Watch("SOFTWARE\\watched");
  // The watched path and both recorded entries differ from the registry only in letter case, so
  // none of them is reported.
  Record({{kHkcu, "software\\WATCHED\\sub", "mixedcase"}, {kHkcu, "Software\\Watched", "OTHER"}});
  EXPECT_EQ(Run(), PhaseOutcome::GoOn);
  EXPECT_TRUE(windows.alerts.empty());
}

// A value written through the native API with a NUL in its name: it must
// not pass for the recorded value its name begins with, and deleting it
// must not delete that one.
TEST_F(RegistryPassTest, NameWithANulIsReportedShownAndDeletedExactly) {
  // The name is "Tool", a NUL, then "evil". It must match neither the recorded "Tool" nor be cut
  // down to it.
  const RegName hidden = u"Tool"s + u'\0' + u"evil"s;
  registry.SetString(kHkcu, u"W", u"Tool", "legit");
  registry.SetString(kHkcu, u"W", hidden, "evil data");
  Watch("W");
  Record({{kHkcu, "W", "Tool"}});
  const std::string before = files.files[kDatabase];

  windows.choices = {3};  // cannot be recorded
  Run();
  EXPECT_EQ(Finding(), NewValueLines("W", "Tool\\x{0000}evil", {"String value:", "evil data"}));
  // Adding fails because such a name cannot be written to the database. The box names the database
  // file, and the file is left unchanged.
  EXPECT_EQ(windows.errorBoxes, std::vector<std::string>{CannotWriteNameText("FileBase.dts")});
  EXPECT_EQ(files.files[kDatabase], before);

  windows = FakeWindows();
  windows.choices = {4};  // nor ignored
  Run();
  // Ignoring fails the same way for the ignore file: nothing is added to the list and nothing is
  // saved.
  EXPECT_EQ(windows.errorBoxes, std::vector<std::string>{CannotWriteNameText("RegIgnoreL.fil")});
  EXPECT_TRUE(ignoreList.empty());
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(files.files.count(kIgnoreFile), 0u);

  windows = FakeWindows();
  windows.choices = {2};
  Run();
  // Deleting removes only the value with the NUL in its name, and the recorded "Tool" stays.
  EXPECT_FALSE(registry.HasValue(kHkcu, u"W", hidden));
  EXPECT_TRUE(registry.HasValue(kHkcu, u"W", u"Tool"));
  EXPECT_TRUE(windows.errorBoxes.empty());

  windows = FakeWindows();
  EXPECT_EQ(Run(), PhaseOutcome::GoOn);
}

// "Delete new value from registry" keeps the value first, exactly as the
// registry holds it, in the view the monitor opened it in; a value that is
// not deleted leaves nothing in the quarantine, and one that cannot be kept
// is not deleted.
TEST_F(RegistryPassTest, ADeletedNewValueIsKeptFirstExactly) {
  // The name holds a NUL and a non-ASCII letter, and the data holds zero bytes. Both must come
  // back from the quarantine unchanged.
  const RegName name = u"Run"s + u'\0' + u"me\u0416"s;
  const std::string data("\x01\x00\xff\x00\x00raw", 8);
  struct Case {
    const char* name;
    bool quarantine;
    bool scanner64Bit;
    bool folderThere;
    bool keepsValues;
    bool deleted;
    std::vector<std::string> errorBoxes;
    int view;  // of the item kept; 0: none kept
  };
  // The view kept follows settings.scanner64Bit: 32 when off, 64 when on. keepsValues makes the
  // delete fail, and then nothing may be kept. A missing folder makes keeping fail, and then
  // nothing may be deleted. With quarantine off the value is deleted and nothing is kept.
  const Case cases[] = {
      {"kept, the scanner 32-bit", true, false, true, false, true, {}, 32},
      {"kept, the scanner 64-bit", true, true, true, false, true, {}, 64},
      {"not deleted: nothing kept", true, false, true, true, false, {"Cannot delete value from registry!"}, 0},
      {"not kept: not deleted", true, false, false, false, false,
       {"Cannot keep value in quarantine! It was not deleted."}, 0},
      {"quarantine off", false, false, true, false, true, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry = MemoryRegistry();
    files = MemoryDataFiles();
    windows = FakeWindows();
    records.clear();
    registry.Set(kHkcu, u"W\\Sub", name, 3, data);
    registry.Find(kHkcu, u"W\\Sub")->keepsValues = c.keepsValues;
    Watch("W");
    Record({});
    settings.quarantine = c.quarantine;
    settings.scanner64Bit = c.scanner64Bit;
    const std::u16string folder = u"C:\\Q\\Quarantine";
    // Captures the case by reference and is read during Run, while the case is still in scope. It
    // answers std::nullopt when the folder is to be missing.
    quarantinePlace = [&]() -> std::optional<QuarantinePlace> {
      if (!c.folderThere) return std::nullopt;
      return QuarantinePlace{files, folder, [] { return 133100000000000000ull; }, [] { return 0x2au; }};
    };
    windows.choices = {2};
    Run();
    EXPECT_EQ(registry.HasValue(kHkcu, u"W\\Sub", name), !c.deleted);
    EXPECT_EQ(windows.errorBoxes, c.errorBoxes);
    // The quarantine is read back from the same memory files the pass wrote to.
    const std::vector<QuarantineEntry> items = ListQuarantine(files, folder);
    ASSERT_EQ(items.size(), c.view ? 1u : 0u);
    std::vector<const FindingRecord*> kept;
    // Only the records of a kept value count; the finding and action records are skipped.
    for (const FindingRecord& record : records)
      if (record.kind == RecordKind::ValueQuarantined) kept.push_back(&record);
    ASSERT_EQ(kept.size(), c.view ? 1u : 0u);
    // Cases that keep nothing end here, after checking that nothing was kept.
    if (!c.view) continue;
    ASSERT_TRUE(items[0].item);
    const QuarantineItem& item = *items[0].item;
    EXPECT_EQ(item.kind, QuarantineKind::RegistryValue);
    EXPECT_EQ(item.root, "HKEY_CURRENT_USER");
    EXPECT_EQ(item.view, c.view);
    EXPECT_EQ(item.key, u"W\\Sub");
    EXPECT_EQ(item.name, name);
    EXPECT_EQ(item.type, 3u);
    EXPECT_EQ(item.data, data);
    EXPECT_EQ(item.findingKind, "registry-value-new");
    EXPECT_EQ(item.action, "Delete new value from registry");
    EXPECT_EQ(kept[0]->event, RecordEvent::Quarantine);
    // The record points at the item by the id under which the quarantine lists it.
    EXPECT_EQ(kept[0]->quarantineId, items[0].id);
    EXPECT_EQ(kept[0]->exactValue, name);
  }
}

// A recorded value that is gone, with a value beside it whose name only
// begins like it.
TEST_F(RegistryPassTest, RecordedValueGoneBesideANameWithANul) {
  // Nothing is watched here: recorded values are still checked for being gone. The only value
  // present is "Tool", a NUL and "x", so it must not count as the recorded "Tool".
  registry.SetString(kHkcu, u"W", u"Tool"s + u'\0' + u"x"s, "x");
  Record({{kHkcu, "W", "Tool"}});
  Run();
  ASSERT_EQ(windows.alerts.size(), 1u);
  EXPECT_EQ(Finding()[0], "Value has been deleted from registry:");
}

TEST_F(RegistryPassTest, NamesOutsideTheCodePage) {
  // A full-width letter that a best fit would spell as the recorded "Tool".
  registry.SetString(kHkcu, u"W", u"Tool", "x");
  // Its first letter is U+FF34, not ASCII, so it must be reported as new and deleted on its own,
  // leaving "Tool".
  registry.SetString(kHkcu, u"W", u"\uFF34ool", "look-alike");
  Watch("W");
  Record({{kHkcu, "W", "Tool"}});
  windows.choices = {2};
  Run();
  EXPECT_EQ(Finding(), NewValueLines("W", "\\x{FF34}ool", {"String value:", "look-alike"}));
  EXPECT_FALSE(registry.HasValue(kHkcu, u"W", u"\uFF34ool"));
  EXPECT_TRUE(registry.HasValue(kHkcu, u"W", u"Tool"));

  // A sub-key with a Greek letter (and one outside the basic plane): the
  // values below it are found and deleted through the exact names.
  windows = FakeWindows();
  registry.SetString(kHkcu, u"W\\Sub\u03B1\\\U0001F600", u"v", "deep");
  // The sub-key path has a Greek letter and a character outside the basic plane, which is shown as
  // two \x{...} halves of a surrogate pair. The first choice, adding to the database, fails
  // because the name cannot be written. The second run takes the remaining choice and deletes the
  // value by its exact path.
  windows.choices = {3, 2};
  Run();
  EXPECT_EQ(Finding(), NewValueLines("W\\Sub\\x{03B1}\\\\x{D83D}\\x{DE00}", "v", {"String value:", "deep"}));
  EXPECT_EQ(windows.errorBoxes, std::vector<std::string>{CannotWriteNameText("FileBase.dts")});
  Run();
  EXPECT_FALSE(registry.HasValue(kHkcu, u"W\\Sub\u03B1\\\U0001F600", u"v"));
  windows = FakeWindows();
  EXPECT_EQ(Run(), PhaseOutcome::GoOn);
}

TEST_F(RegistryPassTest, SlashesAtTheEndsOfKeyPaths) {
  registry.SetString(kHkcu, u"Software\\W", u"Tool", "x");
  registry.SetString(kHkcu, u"Software\\W\\S", u"deep", "x");
  Watch("Software\\W\\");
  // Recorded paths carry slashes at one end or both. Matching ignores them, but the database
  // rewrite must keep every other entry exactly as spelled.
  Record({{kHkcu, "\\Software\\W", "Tool"}, {kHkcu, "Software\\W\\S\\", "deep"}, {kHkcu, "\\Software\\W\\", "Gone"}});
  const std::string before = files.files[kDatabase];
  windows.choices = {2};
  // Only one alert comes, for "Gone", because the other two entries match once slashes are
  // ignored.
  EXPECT_EQ(Run(), PhaseOutcome::EndPass);
  // Only the value that is really gone, shown and removed as the file spells it.
  EXPECT_EQ(Finding(), (std::vector<std::string>{"Value has been deleted from registry:", "HKEY_CURRENT_USER",
                                                 "Path key:", "\\Software\\W\\", "Value name:", "Gone"}));
  EXPECT_EQ(files.files[kDatabase],
            Database({{kHkcu, "\\Software\\W", "Tool"}, {kHkcu, "Software\\W\\S\\", "deep"}}));
  windows = FakeWindows();
  EXPECT_EQ(Run(), PhaseOutcome::GoOn);
}

TEST_F(RegistryPassTest, IgnoreListBothWays) {
  registry.SetString(kHkcu, u"W", u"new", "x");
  registry.Make(kHkcu, u"R");
  Watch("W");
  Record({{kHkcu, "R", "gone"}});
  // The ignore entries are spelled with slashes and letter case unlike the registry and database,
  // so matching must trim and ignore case here too. The last argument separates new values (true)
  // from deleted ones (false).
  AddRegIgnore(ignoreList, kHkcu, "\\w\\", "NEW", "", "", true);
  AddRegIgnore(ignoreList, kHkcu, "r", "GONE", "", "", false);
  EXPECT_EQ(Run(), PhaseOutcome::GoOn);
  EXPECT_TRUE(windows.alerts.empty());

  // With the list off, both findings come back one run at a time. The deleted value comes first,
  // and the new one is reported after "gone" is restored. Alerts pile up because windows is not
  // reset, hence Finding(1).
  settings.useRegIgnoreList = false;
  windows.choices = {0};
  Run();
  ASSERT_EQ(windows.alerts.size(), 1u);
  EXPECT_EQ(Finding()[0], "Value has been deleted from registry:");
  registry.SetString(kHkcu, u"R", u"gone", "x");
  Run();
  ASSERT_EQ(windows.alerts.size(), 2u);
  EXPECT_EQ(Finding(1)[5], "new");
}

TEST_F(RegistryPassTest, MissingKeysAndForeignRootsArePassedOver) {
  registry.SetString(kHkcu, u"W", u"known", "x");
  registry.SetString(kHkcu, u"Other", u"new", "x");
  registry.SetString(kHkcu, u"Closed", u"new", "x");
  // An unreadable key is passed over: its new value gives no alert, and its recorded "known" is
  // not reported as gone.
  registry.Make(kHkcu, u"Closed").unreadable = true;
  Watch("Missing");
  // Roots 9 and -1 fall outside IsWatchableRoot. The recorded value under root 9 is not reported
  // as gone either.
  Watch("Other", 9);
  Watch("Other", -1);
  Watch("Closed");
  Watch("W");
  Record({{kHkcu, "W", "known"}, {9, "W", "gone"}, {kHkcu, "Closed", "known"}});
  EXPECT_EQ(Run(), PhaseOutcome::GoOn);
  EXPECT_TRUE(windows.alerts.empty());
}

TEST_F(RegistryPassTest, AStopEndsTheCheckWithoutAFinding) {
  // Many keys, the new value in the last: a stop asked for midway ends the
  // check before it.
  for (int i = 0; i < 50; ++i) registry.Make(kHkcu, Wide("W\\k" + std::to_string(i)));
  registry.SetString(kHkcu, u"W\\k49", u"intruder", "x");
  Watch("W");
  Record({});
  // The stop is asked for on the 21st question. The walk must end before the 50th key, which holds
  // the new value, with fewer than 30 questions asked.
  stopAfter = 20;
  EXPECT_EQ(Run(), PhaseOutcome::EndPass);
  EXPECT_TRUE(windows.alerts.empty());
  EXPECT_TRUE(windows.hints.empty());
  EXPECT_GT(stopAsked, stopAfter);
  EXPECT_LT(stopAsked, 30) << "the walk ended soon after the stop";

  // Asked while the recorded values load, too.
  stopAsked = 0;
  // With stopAfter at 0 the very first question stops. The gone value is neither reported nor
  // removed, and the database stays as recorded.
  stopAfter = 0;
  Record({{kHkcu, "W", "gone"}});
  EXPECT_EQ(Run(), PhaseOutcome::EndPass);
  EXPECT_TRUE(windows.alerts.empty());
  EXPECT_EQ(files.files[kDatabase], Database({{kHkcu, "W", "gone"}}));
}

TEST_F(RegistryPassTest, AChangedDatabaseIsNotActedOn) {
  int asked = 0;
  // The database is taken to have changed since the pass began, so the check must not act on what
  // it found.
  databaseUnchanged = [&] {
    ++asked;
    return false;
  };
  // No alert for a new value ...
  registry.SetString(kHkcu, u"W", u"new", "x");
  Watch("W");
  Record({});
  EXPECT_EQ(Run(), PhaseOutcome::EndPass);
  EXPECT_TRUE(windows.alerts.empty());
  EXPECT_TRUE(windows.hints.empty());
  // The question is asked once per run, just before acting on the finding.
  EXPECT_EQ(asked, 1);

  // ... nor a silent removal of a deleted one.
  settings.informForDeletedValues = false;
  Record({{kHkcu, "W", "new"}, {kHkcu, "W", "gone"}});
  const std::string before = files.files[kDatabase];
  EXPECT_EQ(Run(), PhaseOutcome::EndPass);
  EXPECT_EQ(files.files[kDatabase], before);
  EXPECT_EQ(asked, 2);

  // Unchanged, the same pass acts.
  databaseUnchanged = [&] {
    ++asked;
    return true;
  };
  // Once the database counts as unchanged, the silent removal goes ahead and keeps "new".
  EXPECT_EQ(Run(), PhaseOutcome::EndPass);
  EXPECT_EQ(files.files[kDatabase], Database({{kHkcu, "W", "new"}}));
  EXPECT_EQ(asked, 3);
}

TEST_F(RegistryPassTest, MalformedSectionEndsThePassAsAnError) {
  // A count that is not a number, and later a root that is not a number, make the check throw
  // PassError instead of returning an outcome.
  files.files[kDatabase] = "[Registry]\r\nNumberOfRegs=x\r\n[FilesData]\r\n";
  EXPECT_THROW(Run(), PassError);
  files.files[kDatabase] = "[Registry]\r\nNumberOfRegs=1\r\nHKey=one\r\nPath=W\r\nValue=v\r\n[FilesData]\r\n";
  EXPECT_THROW(Run(), PassError);
}

}  // namespace

TEST_F(RegistryPassTest, ANewValueIsRecordedWithItsExactNameAndTheActionWithItsResult) {
  // The name holds a quote, a backslash and a non-ASCII letter. The finding record keeps it
  // exactly in exactValue.
  const RegName name = u"q\"b\\s\u0416";
  registry.SetString(kHkcu, u"Software\\W", name, "x");
  Watch("Software\\W");
  Record({});
  windows.choices = {2};
  Run();
  // Each chosen action gives two records: the finding first, then the action with its result,
  // "done" when it worked.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].event, RecordEvent::Finding);
  EXPECT_EQ(records[0].kind, RecordKind::RegistryValueNew);
  EXPECT_EQ(records[0].root, "HKEY_CURRENT_USER");
  EXPECT_EQ(records[0].key, "Software\\W");
  EXPECT_EQ(records[0].exactValue, std::optional<RegName>(name));
  EXPECT_EQ(records[1].event, RecordEvent::Action);
  EXPECT_EQ(records[1].action, "Delete new value from registry");
  EXPECT_EQ(records[1].result, "done");

  // The name cannot be written to the database: the box's text is the result.
  records.clear();
  // The value was deleted by the first run, so it is set again to bring the same finding.
  registry.SetString(kHkcu, u"Software\\W", name, "x");
  windows = FakeWindows();
  windows.choices = {3};
  Run();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].action, "Add new value to database");
  // The name cannot go into the database, so the action's result is the text of the error box.
  EXPECT_EQ(records[1].result, CannotWriteNameText("FileBase.dts"));
}

TEST_F(RegistryPassTest, ADeletedValueRemovedWithoutInformingIsRecordedWithItsAction) {
  settings.informForDeletedValues = false;
  registry.Make(kHkcu, u"Software\\W");
  Record({{kHkcu, "Software\\W", "first"}});
  Run();
  // Removing a value without telling the user still records the finding and the action taken, with
  // result "done".
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, RecordKind::RegistryValueDeleted);
  EXPECT_EQ(records[0].event, RecordEvent::Finding);
  EXPECT_EQ(records[0].key, "Software\\W");
  EXPECT_EQ(records[0].value, "first");
  EXPECT_EQ(records[1].action, "Delete value from database");
  EXPECT_EQ(records[1].result, "done");
}
