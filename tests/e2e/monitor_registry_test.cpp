// The registry check of a pass, driven end to end against Wine's registry:
// keys under a path of this test's own below HKEY_CURRENT_USER, removed
// afterwards.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>
#include <winternl.h>

#include <optional>
#include <utility>

#include "baseline_format.h"
#include "monitor_fixture.h"
#include "monitor_harness.h"
#include "win/monitor_ids.h"
#include "ui_driver.h"

namespace {

using Lines = std::vector<std::string>;
using Words = std::vector<std::string>;

constexpr int kHkcu = 1;

// A recorded value of the database's registry section.
using Recorded = RegistryName;

// The database with values recorded and no files, as the scanner writes it.
std::string Database(const std::vector<Recorded>& values) { return FormatFileBase(&values, "", ".exe;", "test", {}); }

std::string WatchedKeys(const std::vector<std::pair<int, std::string>>& keys) {
  std::string text = std::to_string(keys.size()) + "\r\n";
  for (const auto& key : keys) text += std::to_string(key.first) + "\r\n" + key.second + "\r\nkey\r\n";
  return text;
}

Lines SplitLines(const std::string& text) { return SplitCrLf(text); }

// The head's one line, split after 70 characters.
const char kHeadPart1[] = "You have some registry changes in your computer that can be changed by";
const char kHeadPart2[] = " virus, Please scan your disk now with Tarvisk scan tool for details.";
const Lines kNewValueChoices = {"Close", "Scan your computer now", "Delete new value from registry",
                                "Add new value to database", "Add value to ignore list"};
const Lines kDeletedValueChoices = {"Close", "Scan your computer now", "Delete value from database",
                                    "Add value to ignore list"};
const Words kNoFinding = {"waiting", "scanning", "scanstop", "closed"};

// Keys below HKEY_CURRENT_USER\Software\QuellantTest\<unique>.
class TestKeys {
 public:
  TestKeys() {
    base_ =
        "Software\\QuellantTest\\k" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount64());
    Create("");
  }
  ~TestKeys() {
    // Links first: a removal of the tree would follow them.
    for (const std::string& path : links_) DeleteLink(path);
    for (const std::string& path : restricted_) Unrestrict(path);
    RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\QuellantTest");  // only when empty
  }
  TestKeys(const TestKeys&) = delete;
  TestKeys& operator=(const TestKeys&) = delete;

  // Full path below the root of a key below the base.
  std::string Path(const std::string& sub) const { return sub.empty() ? base_ : base_ + "\\" + sub; }

  void Create(const std::string& sub) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, Path(sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void Set(const std::string& sub, const std::string& name, DWORD type, const std::string& data) {
    Create(sub);
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, Path(sub).c_str(), name.c_str(), type, data.data(),
                              static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }
  void SetString(const std::string& sub, const std::string& name, const std::string& text) {
    Set(sub, name, REG_SZ, std::string(text.c_str(), text.size() + 1));
  }
  bool HasValue(const std::string& sub, const std::string& name) const {
    return RegGetValueA(HKEY_CURRENT_USER, Path(sub).c_str(), name.c_str(), RRF_RT_ANY, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
  }
  void DeleteKey(const std::string& sub) { RegDeleteTreeA(HKEY_CURRENT_USER, Path(sub).c_str()); }

  // Names outside the code page, and names with a NUL, which only the
  // native call that takes a counted name can write.
  std::wstring WidePath(const std::wstring& sub) const {
    const std::wstring base(base_.begin(), base_.end());  // ASCII
    return sub.empty() ? base : base + L"\\" + sub;
  }
  void SetWideString(const std::wstring& sub, const std::wstring& name, const std::wstring& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, WidePath(sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    using NtSetValueKeyFunction = NTSTATUS(NTAPI*)(HANDLE, PUNICODE_STRING, ULONG, ULONG, PVOID, ULONG);
    const auto ntSetValueKey = reinterpret_cast<NtSetValueKeyFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtSetValueKey")));
    ASSERT_NE(ntSetValueKey, nullptr);
    UNICODE_STRING counted;
    counted.Length = counted.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    counted.Buffer = const_cast<wchar_t*>(name.data());
    EXPECT_EQ(ntSetValueKey(key, &counted, 0, REG_SZ, const_cast<wchar_t*>(text.c_str()),
                            static_cast<ULONG>((text.size() + 1) * sizeof(wchar_t))),
              0);
    RegCloseKey(key);
  }
  // The key's value names exactly as the registry lists them.
  std::vector<std::wstring> WideValueNames(const std::wstring& sub) const {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, WidePath(sub).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    wchar_t name[16384];
    for (DWORD i = 0;; ++i) {
      DWORD length = 16384;
      if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
  }

  // The type and data of the value of exactly that name; nothing when none.
  std::optional<std::pair<DWORD, std::string>> WideValue(const std::wstring& sub, const std::wstring& wanted) const {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, WidePath(sub).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    std::optional<std::pair<DWORD, std::string>> found;
    wchar_t name[16384];
    BYTE data[4096];
    for (DWORD i = 0; !found; ++i) {
      DWORD length = 16384, size = sizeof data, type = 0;
      if (RegEnumValueW(key, i, name, &length, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
      if (std::wstring(name, length) == wanted)
        found = std::make_pair(type, std::string(reinterpret_cast<const char*>(data), size));
    }
    RegCloseKey(key);
    return found;
  }

  // A registry link at sub that leads to the key at target. Volatile, so
  // even a run that cannot remove it leaves none once the server ends.
  void Link(const std::string& sub, const std::string& target) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, Path(sub).c_str(), 0, nullptr,
                              REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE, KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    links_.push_back(sub);
    const std::string ntPath = CurrentUserNtPath() + "\\" + Path(target);
    const std::wstring wide(ntPath.begin(), ntPath.end());  // ASCII
    EXPECT_EQ(RegSetValueExW(key, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(wide.data()),
                             static_cast<DWORD>(wide.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // The key's access list grants reading only, to everyone.
  void MakeReadOnly(const std::string& sub) {
    SetDacl(sub, "D:P(A;;KR;;;WD)");
    restricted_.push_back(sub);
  }

 private:
  void Unrestrict(const std::string& sub) { SetDacl(sub, "D:(A;;KA;;;WD)"); }

  // "\Registry\User\<SID>": where HKEY_CURRENT_USER lies in the native name space.
  static std::string CurrentUserNtPath() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
    char buffer[256];
    DWORD length = 0;
    const bool got = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length);
    CloseHandle(token);
    char* sid = nullptr;
    if (!got || !ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) return std::string();
    const std::string path = std::string("\\Registry\\User\\") + sid;
    LocalFree(sid);
    return path;
  }
  // Opens the link itself (not where it leads) and deletes that key.
  void DeleteLink(const std::string& sub) {
    using NtDeleteKeyFunction = LONG(WINAPI*)(HANDLE);
    const auto ntDeleteKey = reinterpret_cast<NtDeleteKeyFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey")));
    HKEY key = nullptr;
    if (!ntDeleteKey ||
        RegOpenKeyExA(HKEY_CURRENT_USER, Path(sub).c_str(), REG_OPTION_OPEN_LINK, DELETE | KEY_READ, &key) !=
            ERROR_SUCCESS)
      return;
    EXPECT_EQ(ntDeleteKey(key), 0) << sub;
    RegCloseKey(key);
  }
  // The owner may always change the access list (WRITE_DAC).
  void SetDacl(const std::string& sub, const char* sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Path(sub).c_str(), 0, WRITE_DAC, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
    RegCloseKey(key);
    LocalFree(sd);
  }

  std::string base_;
  std::vector<std::string> restricted_;
  std::vector<std::string> links_;
};

class MonitorRegistryTest : public MonitorPassTest {
 protected:
  void SetUp() override {
    MonitorPassTest::SetUp();
    SetMonitorSetting("ScanRegistry", 1);
    SetMonitorSetting("QuelDetectNewFiles", 0);
  }

  // Writes the data files, starts scanner and monitor; the tick comes after 2 s.
  void StartPass(MonitorRun& run, const std::vector<Recorded>& recorded, const std::vector<std::string>& watched) {
    std::vector<std::pair<int, std::string>> keys;
    for (const std::string& sub : watched) keys.push_back({kHkcu, keys_.Path(sub)});
    StartPassWithKeys(run, Database(recorded), WatchedKeys(keys));
  }
  void StartPassWithKeys(MonitorRun& run, const std::string& database, const std::string& watchedKeys) {
    run.WriteFile("FileBase.dts", database);
    run.WriteFile("RegBase.rgk", watchedKeys);
    if (!run.Scanner()) {
      ASSERT_TRUE(run.StartScanner().Running());
    }
    SetMonitorSetting("FirstTime", 1);
    ASSERT_TRUE(run.Start());
  }

  Recorded Value(const std::string& sub, const std::string& name) const { return {kHkcu, keys_.Path(sub), name}; }

  // The finding's lines, after the head and its empty line.
  static Lines FindingLines(HWND alert) {
    const Lines lines = MemoLines(alert);
    EXPECT_GE(lines.size(), 3u);
    if (lines.size() < 3) return {};
    EXPECT_EQ(lines[0], kHeadPart1);
    EXPECT_EQ(lines[1], kHeadPart2);
    return Lines(lines.begin() + 3, lines.end());
  }

  // Runs a pass that must find nothing.
  void ExpectNoFinding(MonitorRun& run) {
    EXPECT_EQ(run.WaitExit(), 1);
    EXPECT_EQ(run.Words(), kNoFinding);
  }

  TestKeys keys_;
};

TEST_F(MonitorRegistryTest, RecordedValueWhoseKeyIsGone) {
  keys_.SetString("w", "kept", "x");
  const std::string db = Database({Value("w", "kept"), Value("gone", "Tool")});
  StartPassWithKeys(run_, db, WatchedKeys({{kHkcu, keys_.Path("w")}}));
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(FindingLines(alert), (Lines{"Path and value has been deleted from registry:", "HKEY_CURRENT_USER",
                                        "Path key:", keys_.Path("gone"), "Value name:", "Tool"}));
  EXPECT_EQ(ComboItems(alert, kCb1), kDeletedValueChoices);
  EXPECT_EQ(ComboSelection(alert, kCb1), 2);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning"})) << "no palert before this alert";
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), kNoFinding);
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), db);
}

TEST_F(MonitorRegistryTest, RecordedValueWhoseValueIsGoneIsRemovedFromTheDatabase) {
  keys_.SetString("w", "kept", "x");
  // A "\" in front of the recorded path is dropped before the key is opened.
  const Recorded gone{kHkcu, "\\" + keys_.Path("w"), "Gone"};
  StartPassWithKeys(run_, Database({Value("w", "kept"), gone}), WatchedKeys({}));
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(FindingLines(alert), (Lines{"Value has been deleted from registry:", "HKEY_CURRENT_USER",
                                        "Path key:", gone.path, "Value name:", "Gone"}));
  run_.AnswerAlert(alert, 2);  // "Delete value from database"
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), Database({Value("w", "kept")}));
}

TEST_F(MonitorRegistryTest, WithoutInformingTheFirstDeletedValueLeavesTheDatabaseSilently) {
  SetMonitorSetting("InformForDeletedValues", 0);
  keys_.Create("w");
  StartPassWithKeys(run_, Database({Value("w", "first"), Value("w", "second")}), WatchedKeys({}));
  ExpectNoFinding(run_);
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), Database({Value("w", "second")}));
  // The next pass takes the next one.
  StartNextPass();
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), Database({}));
}

TEST_F(MonitorRegistryTest, DeletedValueThatCannotLeaveTheDatabaseShowsAnError) {
  SetMonitorSetting("InformForDeletedValues", 0);
  keys_.Create("w");
  const std::string db = Database({Value("w", "gone")});
  run_.WriteFile("FileBase.dts", db);
  // A folder in the way of the temporary file: the rewrite cannot start.
  ASSERT_TRUE(CreateDirectoryA(run_.PathOf("FileBase.dts_").c_str(), nullptr));
  run_.WriteFile("RegBase.rgk", WatchedKeys({}));
  ASSERT_TRUE(run_.StartScanner().Running());
  ASSERT_TRUE(run_.Start());
  HWND box = FindMessageBox("Error", run_.Pid(), 20000);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box), "Cannot delete registry value from database!");
  AnswerMessageBox(box, IDOK);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), db);
}

struct KindCase {
  const char* name;
  DWORD type;
  std::string data;
  Lines description;
};

TEST_F(MonitorRegistryTest, NewValuesOfEachKindAreDescribed) {
  using namespace std::string_literals;
  const KindCase cases[] = {
      {"text", REG_SZ, "abc\0"s, {"String value:", "abc"}},
      {"empty", REG_SZ, "\0"s, {"No value"}},
      {"number", REG_DWORD, "\xff\xff\xff\xff"s, {"Integer value:", "-1"}},
      {"binary", REG_BINARY, "\x01\x02\x03"s, {"Cannot read value"}},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    keys_.DeleteKey("w");
    keys_.Set("w", c.name, c.type, c.data);
    MonitorRun run;
    StartPass(run, {}, {"w"});
    HWND alert = run.WaitForAlert();
    ASSERT_NE(alert, nullptr);
    Lines expected = {
        "New registry value was found:", "HKEY_CURRENT_USER", "Path key:", keys_.Path("w"), "Value name:", c.name};
    expected.insert(expected.end(), c.description.begin(), c.description.end());
    EXPECT_EQ(FindingLines(alert), expected);
    EXPECT_EQ(ComboItems(alert, kCb1), kNewValueChoices);
    EXPECT_EQ(ComboSelection(alert, kCb1), 3);
    EXPECT_EQ(run.Words(), (Words{"waiting", "scanning"}));
    run.AnswerAlert(alert, 0);
    EXPECT_EQ(run.WaitExit(), 1);
    EXPECT_EQ(run.Words(), kNoFinding);
  }
}

TEST_F(MonitorRegistryTest, RecordedValuesMatchWithoutRegardToCase) {
  keys_.SetString("Watched\\Sub", "MixedCase", "x");
  keys_.SetString("Watched", "Other", "y");
  std::string upperSub = keys_.Path("WATCHED\\SUB");
  for (char& c : upperSub) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  StartPass(run_, {{kHkcu, upperSub, "mixedcase"}, Value("watched", "OTHER")}, {"Watched"});
  ExpectNoFinding(run_);
}

TEST_F(MonitorRegistryTest, ValueTwoLevelsDownIsFoundAddedAndThenKnown) {
  keys_.SetString("w", "top", "x");
  keys_.SetString("w\\a", "mid", "x");
  keys_.SetString("w\\a\\b", "deep", "x");
  const std::vector<Recorded> recorded = {Value("w", "top"), Value("w\\a", "mid")};

  SetMonitorSetting("ScanRegSubFolders", 0);
  StartPass(run_, recorded, {"w"});
  ExpectNoFinding(run_);

  SetMonitorSetting("ScanRegSubFolders", 1);
  StartNextPass();
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  const Lines finding = FindingLines(alert);
  ASSERT_GE(finding.size(), 6u);
  EXPECT_EQ(finding[3], keys_.Path("w\\a\\b"));
  EXPECT_EQ(finding[5], "deep");
  run_.AnswerAlert(alert, 3);  // "Add new value to database"
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.ReadFile("FileBase.dts"),
            Database({Value("w", "top"), Value("w\\a", "mid"), Value("w\\a\\b", "deep")}));

  StartNextPass();
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(LastWords(4), kNoFinding);
}

// Two links below the watched key lead back to it. Followed, they would
// make the walk endless (or report the key's own values again under the
// links' paths). They are passed over, and the walk goes on to the
// unrecorded value in the key listed after them.
TEST_F(MonitorRegistryTest, LinksBackToTheWatchedKeyAreNotFollowed) {
  keys_.Create("w");  // before the (volatile) links, which would make it volatile too
  keys_.Link("w\\a1", "w");
  keys_.Link("w\\a2", "w");
  keys_.SetString("w\\z", "intruder", "abc");
  const struct {
    const char* name;
    std::vector<Recorded> recorded;
  } cases[] = {{"watched key without values", {}}, {"watched key with a recorded value", {Value("w", "known")}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.recorded.empty()) keys_.SetString("w", "known", "x");
    MonitorRun run;
    StartPass(run, c.recorded, {"w"});
    HWND alert = run.WaitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(FindingLines(alert), (Lines{"New registry value was found:", "HKEY_CURRENT_USER", "Path key:",
                                          keys_.Path("w\\z"), "Value name:", "intruder", "String value:", "abc"}));
    run.AnswerAlert(alert, 0);
    EXPECT_EQ(run.WaitExit(), 1);
    EXPECT_EQ(run.Words(), kNoFinding);
  }
}

TEST_F(MonitorRegistryTest, IgnoreListHidesNewAndDeletedValues) {
  keys_.SetString("w", "new", "x");
  keys_.Create("r");
  // One entry of each kind; either hides both kinds.
  run_.WriteFile("RegIgnoreL.fil", "2\r\n1\r\n" + keys_.Path("W") + "\r\nNEW\r\n\r\n\r\n0\r\n1\r\n" + keys_.Path("r") +
                                       "\r\nGone\r\n\r\n\r\n1\r\n");
  StartPass(run_, {Value("r", "gone")}, {"w"});
  ExpectNoFinding(run_);

  // With the list off, both are reported again: the deleted value first.
  SetMonitorSetting("QuelUseRegIgnoreList", 0);
  StartNextPass();
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(FindingLines(alert)[0], "Value has been deleted from registry:");
  run_.AnswerAlert(alert, 0);
  EXPECT_EQ(run_.WaitExit(), 1);
}

TEST_F(MonitorRegistryTest, AddValueToIgnoreListKeepsItsDescriptionAndHidesIt) {
  keys_.SetString("w", "new", "abc");
  StartPass(run_, {}, {"w"});
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 4);  // "Add value to ignore list"
  EXPECT_EQ(run_.WaitExit(), 1);
  // The description's line break is kept on its one line (encoded).
  EXPECT_EQ(SplitLines(run_.ReadFile("RegIgnoreL.fil")),
            (Lines{"1 %encoded", "1", keys_.Path("w"), "new", "", "String value:%0Dabc", "1", ""}));
  StartNextPass();
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(LastWords(4), kNoFinding);
}

TEST_F(MonitorRegistryTest, DeletedValueAddedToIgnoreList) {
  keys_.Create("w");
  StartPass(run_, {Value("w", "gone")}, {});
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 3);  // "Add value to ignore list"
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(SplitLines(run_.ReadFile("RegIgnoreL.fil")), (Lines{"1", "1", keys_.Path("w"), "gone", "", "", "0", ""}));
}

TEST_F(MonitorRegistryTest, MissingWatchedKeysAndForeignRootsArePassedOver) {
  keys_.SetString("w", "known", "x");
  keys_.SetString("other", "new", "x");
  // Index 9 names no root: neither its watched key nor its recorded value
  // is looked at under some other root.
  const std::string db = Database({Value("w", "known"), {9, keys_.Path("w"), "gone"}});
  StartPassWithKeys(run_, db,
                    WatchedKeys({{kHkcu, keys_.Path("missing")},
                                 {9, keys_.Path("other")},
                                 {-1, keys_.Path("other")},
                                 {kHkcu, keys_.Path("w")}}));
  ExpectNoFinding(run_);
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), db);
}

TEST_F(MonitorRegistryTest, DeleteNewValueFromRegistry) {
  keys_.SetString("w", "known", "x");
  keys_.SetString("w", "intruder", "x");
  StartPass(run_, {Value("w", "known")}, {"w"});
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 2);  // "Delete new value from registry"
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_FALSE(keys_.HasValue("w", "intruder"));
  EXPECT_TRUE(keys_.HasValue("w", "known"));
}

TEST_F(MonitorRegistryTest, ScanYourComputerNowSendsStartscan) {
  keys_.SetString("w", "new", "x");
  StartPass(run_, {}, {"w"});
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 1);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.Words(), (Words{"waiting", "scanning", "startscan", "scanstop", "closed"}));
  EXPECT_TRUE(keys_.HasValue("w", "new"));
}

// A key the user may read but not write: its recorded values are still
// checked (and not reported deleted), its new values found; deleting one
// fails and says so.
TEST_F(MonitorRegistryTest, ReadOnlyKeyIsCheckedAndAFailedDeletionIsReported) {
  keys_.SetString("ro", "known", "x");
  keys_.SetString("ro", "intruder", "x");
  keys_.MakeReadOnly("ro");
  HKEY probe = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, keys_.Path("ro").c_str(), 0, KEY_ALL_ACCESS, &probe), ERROR_ACCESS_DENIED)
      << "the key must refuse full access for this test to mean anything";

  StartPass(run_, {Value("ro", "known")}, {"ro"});
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  const Lines finding = FindingLines(alert);
  ASSERT_GE(finding.size(), 6u);
  EXPECT_EQ(finding[0], "New registry value was found:");
  EXPECT_EQ(finding[5], "intruder");
  run_.AnswerAlert(alert, 2);  // "Delete new value from registry"
  HWND box = FindMessageBox("Error", run_.Pid(), 20000);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box), "Cannot delete value from registry!");
  AnswerMessageBox(box, IDOK);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_TRUE(keys_.HasValue("ro", "intruder"));
}

TEST_F(MonitorRegistryTest, KeyThatCannotBeReadIsNotReportedDeleted) {
  keys_.SetString("closed", "known", "x");
  keys_.SetString("closed", "intruder", "x");
  // No access at all but to the owner's change of the access list.
  keys_.MakeReadOnly("closed");
  HKEY key = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P", SDDL_REVISION_1, &sd, nullptr));
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, keys_.Path("closed").c_str(), 0, WRITE_DAC, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
  RegCloseKey(key);
  LocalFree(sd);
  HKEY probe = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, keys_.Path("closed").c_str(), 0, KEY_READ, &probe), ERROR_ACCESS_DENIED);

  StartPass(run_, {Value("closed", "known")}, {"closed"});
  ExpectNoFinding(run_);
}

// A value named "Tool", NUL, "evil" beside the recorded "Tool": reported
// under its whole name, and "Delete new value from registry" deletes it
// and not the recorded value.
TEST_F(MonitorRegistryTest, NameWithANulIsReportedAndDeletedExactly) {
  using namespace std::string_literals;
  const std::wstring hidden = L"Tool\0evil"s;
  ASSERT_EQ(hidden.size(), 9u);
  keys_.SetString("w", "Tool", "legit");
  keys_.SetWideString(L"w", hidden, L"evil data");
  ASSERT_EQ(keys_.WideValueNames(L"w"), (std::vector<std::wstring>{L"Tool", hidden}));
  StartPass(run_, {Value("w", "Tool")}, {"w"});
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(FindingLines(alert), (Lines{"New registry value was found:", "HKEY_CURRENT_USER", "Path key:",
                                        keys_.Path("w"), "Value name:", "Tool\\x{0000}evil", "String value:",
                                        "evil data"}));
  run_.AnswerAlert(alert, 2);  // "Delete new value from registry"
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(keys_.WideValueNames(L"w"), std::vector<std::wstring>{L"Tool"});

  StartNextPass();
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(LastWords(4), kNoFinding);
}

// The same value, with the quarantine on (as by default): kept before it is
// deleted, and "/quarantine restore" writes it back exactly (name, type,
// data, in the view it came from); restored once, it is not restored twice.
TEST_F(MonitorRegistryTest, NameWithANulIsKeptAndRestoredExactly) {
  using namespace std::string_literals;
  const std::wstring hidden = L"Tool\0evil"s;
  keys_.SetString("w", "Tool", "legit");
  keys_.SetWideString(L"w", hidden, L"evil data");
  const std::optional<std::pair<DWORD, std::string>> before = keys_.WideValue(L"w", hidden);
  ASSERT_TRUE(before);
  StartPass(run_, {Value("w", "Tool")}, {"w"});
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  run_.AnswerAlert(alert, 2);  // "Delete new value from registry"
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(keys_.WideValueNames(L"w"), std::vector<std::wstring>{L"Tool"});

  // The item's id: the one metadata file in the quarantine.
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(run_.PathOf("Quarantine\\*.json").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  const std::string json = found.cFileName;
  EXPECT_FALSE(FindNextFileA(search, &found));
  FindClose(search);
  const std::string id = json.substr(0, json.size() - 5);
  const std::string exe = "\"" + run_.PathOf("QuellantT.exe") + "\" /quarantine restore " + id;
  ChildProcess restore = StartProcess(exe);
  ASSERT_TRUE(restore.process.Valid());
  EXPECT_EQ(WaitExitCode(restore.process.Get(), 30000), 0u);
  EXPECT_EQ(keys_.WideValueNames(L"w"), (std::vector<std::wstring>{L"Tool", hidden}));
  EXPECT_EQ(keys_.WideValue(L"w", hidden), before);
  EXPECT_FALSE(FileExists(run_.PathOf("Quarantine\\" + json)));
  ChildProcess again = StartProcess(exe);
  EXPECT_EQ(WaitExitCode(again.process.Get(), 30000), 3u);
}

// A full-width "T" that a best fit spells as the recorded "Tool": reported
// as itself, and the files cannot record it.
TEST_F(MonitorRegistryTest, LookAlikeNameOutsideTheCodePageIsReported) {
  keys_.SetString("w", "Tool", "legit");
  keys_.SetWideString(L"w", L"\xFF34ool", L"look-alike");
  const std::string db = Database({Value("w", "Tool")});
  StartPassWithKeys(run_, db, WatchedKeys({{kHkcu, keys_.Path("w")}}));
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(FindingLines(alert), (Lines{"New registry value was found:", "HKEY_CURRENT_USER", "Path key:",
                                        keys_.Path("w"), "Value name:", "\\x{FF34}ool", "String value:",
                                        "look-alike"}));
  run_.AnswerAlert(alert, 3);  // "Add new value to database"
  HWND box = FindMessageBox("Error", run_.Pid(), 20000);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box),
            "This name cannot be written to FileBase.dts: it holds characters the code page cannot spell.");
  AnswerMessageBox(box, IDOK);
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), db);
}

// Below a sub-key with a Greek letter: the value is found through the
// key's exact name, and deleted through it.
TEST_F(MonitorRegistryTest, ValueBelowASubKeyOutsideTheCodePageIsFoundAndDeleted) {
  keys_.SetString("w", "known", "x");
  keys_.SetWideString(L"w\\Sub\x03B1", L"v", L"deep");
  StartPass(run_, {Value("w", "known")}, {"w"});
  HWND alert = run_.WaitForAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(FindingLines(alert), (Lines{"New registry value was found:", "HKEY_CURRENT_USER", "Path key:",
                                        keys_.Path("w") + "\\Sub\\x{03B1}", "Value name:", "v", "String value:",
                                        "deep"}));
  run_.AnswerAlert(alert, 2);  // "Delete new value from registry"
  EXPECT_EQ(run_.WaitExit(), 1);
  EXPECT_EQ(keys_.WideValueNames(L"w\\Sub\x03B1"), std::vector<std::wstring>{});
  EXPECT_EQ(keys_.WideValueNames(L"w"), std::vector<std::wstring>{L"known"});
}

// The database spells the key with a "\" in front, RegBase.rgk with one at
// the end: both name the key the recorded value lives in.
TEST_F(MonitorRegistryTest, SlashesAtTheEndsOfKeyPathsNameTheSameKey) {
  keys_.SetString("w", "Tool", "x");
  const std::string db = Database({{kHkcu, "\\" + keys_.Path("w"), "Tool"}});
  StartPassWithKeys(run_, db, WatchedKeys({{kHkcu, keys_.Path("w") + "\\"}}));
  ExpectNoFinding(run_);
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), db);
  EXPECT_TRUE(keys_.HasValue("w", "Tool"));
}

// "scanstop", or a double-click on the tray icon, while the walk goes
// through many keys is taken at once (the stand-in's send returns) and ends
// the pass before the new value in the last key is reached. The walk takes
// seconds, many times what the stand-in needs to start and send.
TEST_F(MonitorRegistryTest, ScanstopOrTrayDoubleClickDuringTheWalkEndsIt) {
  keys_.Create("w");
  {
    HKEY watched = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, keys_.Path("w").c_str(), 0, KEY_ALL_ACCESS, &watched), ERROR_SUCCESS);
    for (int i = 0; i < 50000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "k%05d", i);
      HKEY sub = nullptr;
      ASSERT_EQ(RegCreateKeyExA(watched, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
      RegCloseKey(sub);
    }
    RegCloseKey(watched);
  }
  keys_.SetString("w\\zz", "intruder", "x");  // listed last
  for (const bool doubleClick : {false, true}) {
    SCOPED_TRACE(doubleClick ? "tray double-click" : "scanstop");
    MonitorRun run;
    StartPass(run, {}, {"w"});
    ASSERT_TRUE(run.WaitForWords(2));  // "scanning": the pass has begun
    if (doubleClick) {
      HWND form = run.Form();
      ASSERT_NE(form, nullptr);
      PostMessageA(form, kTrayCallbackMessage, 1, WM_LBUTTONDBLCLK);
    } else {
      EXPECT_EQ(run.Send("scanstop"), 0);
    }
    EXPECT_EQ(run.WaitExit(), 1);
    EXPECT_EQ(run.Words(), kNoFinding);
  }
}

TEST_F(MonitorRegistryTest, RegistryScanningOffSkipsTheSection) {
  keys_.SetString("w", "new", "x");
  SetMonitorSetting("ScanRegistry", 0);
  const std::string db = Database({Value("gone", "Tool")});
  StartPassWithKeys(run_, db, WatchedKeys({{kHkcu, keys_.Path("w")}}));
  ExpectNoFinding(run_);
  EXPECT_EQ(run_.ReadFile("FileBase.dts"), db);
}

TEST_F(MonitorRegistryTest, ScanstopBeforeTheTickEndsThePassBeforeTheWatchedKeys) {
  keys_.SetString("w", "new", "x");
  SetMonitorSetting("ScanEvery", 600000);
  run_.WriteFile("FileBase.dts", Database({}));
  run_.WriteFile("RegBase.rgk", WatchedKeys({{kHkcu, keys_.Path("w")}}));
  ASSERT_TRUE(run_.StartScanner().Running());
  SetMonitorSetting("FirstTime", 0);
  ASSERT_TRUE(run_.Start());
  ASSERT_TRUE(run_.WaitForWords(1));
  EXPECT_EQ(run_.Send("scanstop"), 0);
  ASSERT_TRUE(run_.Tick());
  ExpectNoFinding(run_);
}

}  // namespace
