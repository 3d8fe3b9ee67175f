// Names the ANSI code page cannot spell, on a volume that keeps no short
// names (Wine gives every name one, so the listing here drops them): the
// walk reports such a file, and every file below such a folder, by its
// "\\?\" path with \x{HHHH}, beside its exact path, and the deletion by that
// path ends the program running it and deletes that file only.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "files/data_files.h"
#include "files/file_lookup.h"
#include "files/scanner_view.h"
#include "files/win/scanner_view_win.h"
#include "pass/new_file_walk.h"
#include "process_utils.h"
#include "store/file_database_list.h"
#include "test_env.h"

namespace {

class NoShortNames : public ScannerViewFiles {
 public:
  NoShortNames() : ScannerViewFiles(SystemDataFiles(), "") { SetScanner64Bit(true); }
  ListStatus ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) override {
    return ListFolderWithoutShortNames(OnDisk(folder), entries);
  }
};

std::wstring WideOf(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

TEST(ExactNamesTest, AFileOnlyItsExactNameReachesIsReportedAndDeletedExactly) {
  TempFolder folder("exact");
  const std::wstring wideFolder = Wide(folder.Path());
  const std::wstring planted = wideFolder + L"\u0422\u0435\u0441\u0442.exe";  // "Test" in Cyrillic
  const std::string bin = BinFolder();
  ASSERT_TRUE(CopyFileW(Wide(bin + "TestSleeper.exe").c_str(), planted.c_str(), FALSE));
  ASSERT_TRUE(WriteFileBytes(folder / "plain.exe", "plain"));
  ASSERT_TRUE(WriteFileBytes(folder / "recorded.exe", "recorded"));

  NoShortNames files;
  const WatchedExtensions extensions(".exe;");
  FileDatabaseList recorded;
  AddToFileDatabaseList(recorded, folder / "recorded.exe");
  FileLookups lookups(files);
  std::vector<FoundFile> found;
  NewFileWalk walk{extensions, recorded, nullptr, lookups, found, {}, {}, {}};
  FindNewFiles(folder.Path(), walk);
  ASSERT_EQ(found.size(), 2u);
  const FoundFile& exact = found[0].exactPath.empty() ? found[1] : found[0];
  const FoundFile& plain = found[0].exactPath.empty() ? found[0] : found[1];
  EXPECT_EQ(plain.FileName, folder / "plain.exe");
  EXPECT_EQ(exact.FileName, *VerbatimPath(folder.Path()) + "\\x{0422}\\x{0435}\\x{0441}\\x{0442}.exe");
  EXPECT_EQ(WideOf(exact.exactPath), L"\\\\?\\" + planted);
  EXPECT_EQ(exact.FileSize, static_cast<int64_t>(ReadFileBytes(bin + "TestSleeper.exe")->size()));

  // The planted program runs; its deletion ends it first.
  ChildProcess running = StartProcessW(L"\"" + planted + L"\" 120");
  ASSERT_TRUE(running.process);
  EXPECT_TRUE(files.DeleteExactFile(exact.exactPath));
  EXPECT_EQ(WaitExitCode(running.process.Get(), 10000), std::optional<DWORD>(0));
  EXPECT_EQ(GetFileAttributesW(planted.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(FileExists(folder / "plain.exe"));
  EXPECT_TRUE(FileExists(folder / "recorded.exe"));
  EndProcess(running);
}

// Below a folder only its exact name reaches: a program beside a file of
// another extension, and a file under a chain of folders that takes its
// path past 300 characters.
TEST(ExactNamesTest, AFolderOnlyItsExactNameReachesIsWalkedAndItsFilesDeletedExactly) {
  TempFolder folder("exactdir");
  const std::wstring exactFolder = L"\\\\?\\" + Wide(folder.Path()) + L"\u0422\u0435\u0441\u0442";
  ASSERT_TRUE(CreateDirectoryW(exactFolder.c_str(), nullptr));
  const std::wstring program = exactFolder + L"\\x.exe";
  const std::string bin = BinFolder();
  ASSERT_TRUE(CopyFileW(Wide(bin + "TestSleeper.exe").c_str(), program.c_str(), FALSE));
  const std::wstring notes = exactFolder + L"\\notes.txt";
  {
    UniqueFileHandle file(CreateFileW(notes.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(file);
  }
  std::wstring deepFolder = exactFolder;
  std::string shownDeepFolder;
  const std::string part(60, 'd');
  for (int i = 0; i < 5; ++i) {
    deepFolder += L"\\" + Wide(part);
    shownDeepFolder += "\\" + part;
    ASSERT_TRUE(CreateDirectoryW(deepFolder.c_str(), nullptr));
  }
  const std::wstring deep = deepFolder + L"\\deep.exe";
  ASSERT_GT(deep.size() - 4, 300u);
  {
    UniqueFileHandle file(CreateFileW(deep.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(file.Get(), "deep", 4, &put, nullptr));
  }

  NoShortNames files;
  const WatchedExtensions extensions(".exe;");
  FileDatabaseList recorded;
  FileLookups lookups(files);
  std::vector<FoundFile> found;
  NewFileWalk walk{extensions, recorded, nullptr, lookups, found, {}, {}, {}};
  FindNewFiles(folder.Path(), walk);
  const std::string shownFolder = *VerbatimPath(folder.Path()) + "\\x{0422}\\x{0435}\\x{0441}\\x{0442}";
  std::map<std::string, const FoundFile*> byName;
  for (const FoundFile& file : found) byName[file.FileName] = &file;
  ASSERT_EQ(found.size(), 2u);
  const std::string shownProgram = shownFolder + "\\x.exe";
  const std::string shownDeep = shownFolder + shownDeepFolder + "\\deep.exe";
  ASSERT_EQ(byName.count(shownProgram), 1u);
  ASSERT_EQ(byName.count(shownDeep), 1u);
  EXPECT_EQ(WideOf(byName[shownProgram]->exactPath), program);
  EXPECT_EQ(WideOf(byName[shownDeep]->exactPath), deep);
  EXPECT_EQ(byName[shownDeep]->FileSize, 4);

  ChildProcess running = StartProcessW(L"\"" + program.substr(4) + L"\" 120");
  ASSERT_TRUE(running.process);
  EXPECT_TRUE(files.DeleteExactFile(byName[shownProgram]->exactPath));
  EXPECT_EQ(WaitExitCode(running.process.Get(), 10000), std::optional<DWORD>(0));
  EXPECT_TRUE(files.DeleteExactFile(byName[shownDeep]->exactPath));
  EXPECT_EQ(GetFileAttributesW(program.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(deep.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(notes.c_str()), INVALID_FILE_ATTRIBUTES);
  EndProcess(running);
}

// Set in the copy of this program that the start test runs.
constexpr wchar_t kStartChild[] = L"QUELLANT_TEST_START_BESIDE";

// The monitor starts the locker again from its own folder, whose ANSI
// spelling holds "?" where the code page lacks a letter: a copy of this
// program in such a folder starts the sleeper beside it, which then runs
// from there.
TEST(ExactNamesTest, AProgramInTheOwnFolderStartsWhereTheCodePageCannotSpellTheFolder) {
  if (GetEnvironmentVariableW(kStartChild, nullptr, 0) != 0) {
    // The copy: nothing else here.
    EXPECT_TRUE(SystemDataFiles().StartProgram(ProgramFolder() + "TestSleeper.exe"));
    return;
  }
  TempFolder folder("start");
  const std::wstring own = Wide(folder.Path()) + L"\u0422\u0435\u0441\u0442\\";
  ASSERT_TRUE(CreateDirectoryW(own.c_str(), nullptr));
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  ASSERT_FALSE(self.empty());
  const std::wstring copy = own + L"exact_names_copy.exe";
  const std::wstring sleeper = own + L"TestSleeper.exe";
  ASSERT_TRUE(CopyFileW(self.c_str(), copy.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(Wide(BinFolder() + "TestSleeper.exe").c_str(), sleeper.c_str(), FALSE));

  ASSERT_TRUE(SetEnvironmentVariableW(kStartChild, L"1"));
  const std::wstring thisTest = L"ExactNamesTest.AProgramInTheOwnFolderStartsWhereTheCodePageCannotSpellTheFolder";
  ChildProcess child = StartProcessW(L"\"" + copy + L"\" --gtest_filter=" + thisTest);
  SetEnvironmentVariableW(kStartChild, nullptr);
  ASSERT_TRUE(child.process);
  ASSERT_EQ(WaitExitCode(child.process.Get(), 60000), std::optional<DWORD>(0));
  // Listed once its first thread runs; ended here.
  EXPECT_TRUE(WaitUntil([&] { return KillProcessesRunningExactFile(sleeper, 10000) == 1; }, 30000));
  EndProcess(child);
}

}  // namespace
