// Look-ups by listing on real files: for every awkward way to write a
// recorded path, the answers equal the per-file rule's, and plain paths are
// really answered from a listing.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/data_files.h"
#include "files/file_lookup.h"
#include "files/file_size.h"
#include "files/win/scanner_view_win.h"
#include "test_env.h"

namespace {

// Any length: through the "\\?\" form the ANSI calls do not take.
bool WriteWide(const std::wstring& path, size_t size) {
  // Adds the "\\?\" prefix so CreateFileW takes the path past MAX_PATH. CREATE_ALWAYS truncates
  // any file already there. The file is filled with `size` copies of 'x', so each near-MAX_PATH
  // file's size is its own path length.
  UniqueFileHandle file(CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  const std::string bytes(size, 'x');
  DWORD put = 0;
  // Counts as success only when every byte went out: put == size catches a short write that
  // WriteFile still reports as success.
  return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == size;
}

// The size the directory search finds for path; -1 when it finds nothing.
int64_t SearchedSize(const std::string& path) {
  // The wide search: it takes paths past MAX_PATH, as the monitor's calls do.
  WIN32_FIND_DATAW found;
  // The name has no wildcard here, so the search returns just the entry for that name, or an
  // invalid handle when it finds none.
  UniqueFindHandle search(FindFirstFileW(Wide(path).c_str(), &found));
  if (!search) return -1;
  // Joins the two 32-bit halves. For example, high 1 and low 5 give 4294967301.
  return static_cast<int64_t>((static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
}

// One awkward spelling of a recorded path, the label SCOPED_TRACE shows for it, and which kind of
// look-up must answer it.
struct LookupCase {
  std::string what;
  std::string path;
  // True expects both FileExists and SizeOfFile to be answered from a kept listing, raising
  // listingAnswers by 2. False expects 0, so the per-file rule answers.
  bool fromListing;  // a listing answers both questions
};

// SetUp builds one temporary folder of files with distinct sizes. Cases() pairs each path with the
// kind of answer expected. The tests then compare FileLookups against SystemDataFiles() and
// GetSizeOfFile.
class FileLookupDifferentialTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string& f = folder_.Path();
    // fill0.exe through fill19.exe hold 0 to 19 bytes. They give the folder many entries, and no
    // two of them share a size.
    for (int i = 0; i < 20; ++i)
      ASSERT_TRUE(WriteFileBytes(f + "fill" + std::to_string(i) + ".exe", std::string(i, 'f')));
    ASSERT_TRUE(WriteFileBytes(f + "Plain.exe", "1234567"));
    ASSERT_TRUE(WriteFileBytes(f + "Long Name File.exe", "12345678901"));
    ASSERT_TRUE(WriteFileBytes(f + "hidden.exe", "hh"));
    // Hidden, and below that system plus hidden, so a listing that skipped such entries would
    // differ from the per-file rule.
    ASSERT_TRUE(SetFileAttributesA((f + "hidden.exe").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(WriteFileBytes(f + "system.exe", "sss"));
    ASSERT_TRUE(SetFileAttributesA((f + "system.exe").c_str(), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(CreateDirectoryA((f + "Sub").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(f + "Sub\\inner.exe", "iiii"));
    ASSERT_TRUE(WriteFileBytes(f + "Sub\\other.exe", "o"));
    // Written through the wide call because the ANSI code page cannot spell the whole name. Its 9
    // bytes are checked through its short name in the second test.
    ASSERT_TRUE(WriteWide(Wide(f) + L"caf\u00e9\u4e2d.exe", 9));

    char shortPath[MAX_PATH];
    // On success the return value is the length without the terminator. It is 0 on failure.
    const DWORD n = GetShortPathNameA((f + "Long Name File.exe").c_str(), shortPath, MAX_PATH);
    ASSERT_GT(n, 0u);
    // Keeps only the last component, the text after the final backslash.
    shortName_ = std::string(shortPath, n).substr(std::string(shortPath, n).rfind('\\') + 1);
    WIN32_FIND_DATAA found;
    // "caf*" matches only the non-ASCII file among the names made here. The ANSI search fills
    // cFileName with the code page's spelling and cAlternateFileName with the 8.3 name.
    UniqueFindHandle search(FindFirstFileA((f + "caf*").c_str(), &found));
    ASSERT_TRUE(search);
    ansiName_ = found.cFileName;
    ansiShortName_ = found.cAlternateFileName;

    // Paths of 258 to 261 characters in a folder of many entries.
    deep_ = f + "deep" + std::string(240 - f.size() - 5, 'd') + "\\";
    // f + "deep" + (240 - f.size() - 5) d's + "\\" is 240 characters whatever f's length is. For
    // example, a 30-character f gives 30 + 4 + 205 + 1. f must be shorter than 235 characters, or
    // the count of d's wraps around.
    ASSERT_EQ(deep_.size(), 240u);
    ASSERT_TRUE(CreateDirectoryA(deep_.c_str(), nullptr));
    // Four files whose paths are 258, 259, 260 and 261 characters long. They are written wide
    // because the ANSI calls stop at MAX_PATH.
    for (size_t length = 258; length <= 261; ++length) ASSERT_TRUE(WriteWide(Wide(NearMaxPath(length)), length));
  }
  // Pads with n's so the whole path is `length` characters: 240 + (length - 244) + 4. For example,
  // 258 takes 14 n's.
  std::string NearMaxPath(size_t length) const { return deep_ + std::string(length - deep_.size() - 4, 'n') + ".exe"; }

  // Only plain, absolute, existing-folder paths under MAX_PATH are expected from a listing. Every
  // other spelling must fall back to the per-file rule, and the answers must agree either way.
  std::vector<LookupCase> Cases() const {
    const std::string& f = folder_.Path();
    // f ends in a backslash, as f + "Plain.exe" shows. bare drops it, so a dot, a blank or a
    // second backslash can follow the folder name.
    const std::string bare = f.substr(0, f.size() - 1);
    std::string slashed = f + "Plain.exe";
    // Replaces only the separator between the folder and Plain.exe with '/'.
    slashed[f.size() - 1] = '/';
    return {
        {"plain", f + "Plain.exe", true},
        {"upper case", f + "PLAIN.EXE", true},
        {"lower case", f + "plain.exe", true},
        {"long name with blanks", f + "Long Name File.exe", true},
        {"hidden", f + "hidden.exe", true},
        {"system and hidden", f + "system.exe", true},
        {"a folder where a file was recorded", f + "Sub", true},
        {"in a sub-folder", f + "Sub\\inner.exe", true},
        {"another in the sub-folder", f + "sub\\OTHER.exe", true},
        {"missing folder", f + "Nowhere\\a.exe", true},
        {"missing folder again", f + "Nowhere\\b.exe", true},
        // Listing a file as a folder fails otherwise than "not found".
        {"below a file", f + "Plain.exe\\a.exe", false},
        {"below a file again", f + "Plain.exe\\b.exe", false},
        {"near MAX_PATH 258", NearMaxPath(258), true},
        {"near MAX_PATH 259", NearMaxPath(259), true},
        {"at MAX_PATH 260", NearMaxPath(260), false},
        {"past MAX_PATH 261", NearMaxPath(261), false},
        {"missing file in an existing folder", f + "absent.exe", false},
        {"short name", f + shortName_, false},
        {"short name lower case", f + AsciiLower(shortName_), false},
        {"non-ASCII name in ANSI", f + ansiName_, false},
        {"non-ASCII name by its short name", f + ansiShortName_, false},
        {"dot dot", f + "Sub\\..\\Plain.exe", false},
        {"dot dot out of a missing folder", f + "Nowhere\\..\\Plain.exe", false},
        {"dot", f + ".\\Plain.exe", false},
        {"forward slash", slashed, false},
        {"forward slashes only", [&] {
           // Rewrites every backslash in the path, the drive's included.
           std::string all = f + "Sub\\inner.exe";
           for (char& c : all)
             if (c == '\\') c = '/';
           return all;
         }(), false},
        {"trailing dot", f + "Plain.exe.", false},
        {"trailing dots and blanks", f + "Plain.exe. .", false},
        {"trailing blank", f + "Plain.exe ", false},
        {"folder with a trailing dot", bare + ".\\Plain.exe", false},
        {"folder with a trailing blank", bare + " \\Plain.exe", false},
        {"doubled backslash", bare + "\\\\Plain.exe", false},
        {"trailing backslash", f + "Sub\\", false},
        {"relative", "Plain.exe", false},
        {"drive-relative", f.substr(0, 2) + "Plain.exe", false},
        {"question mark", f + "Pla?n.exe", false},
        {"star", f + "*.exe", false},
        {"DOS star", f + "Plain<", false},
        {"stream", f + "Plain.exe:extra", false},
        {"device", f + "NUL", false},
        {"device with extension", f + "con.exe", false},
        {"empty", "", false},
        // Listed in SysWOW64, which this prefix leaves empty: asked per file.
        {"System32 file", "C:\\Windows\\System32\\kernel32.dll", false},
        {"System32 other file", "C:\\Windows\\System32\\ntdll.dll", false},
        {"System32 folder that stays", "C:\\Windows\\System32\\spool", false},
        {"System32 itself", "C:\\Windows\\System32", false},
        {"Windows folder file", "C:\\Windows\\notepad.exe", true},
        {"Windows folder other file", "C:\\Windows\\regedit.exe", true},
    };
  }

  // Created for each test and holding every file SetUp writes.
  TempFolder folder_{"lookup"};
  // Filled in SetUp from the system's own answers: the short name of "Long Name File.exe", and the
  // ANSI and 8.3 names of the non-ASCII file.
  std::string shortName_, ansiName_, ansiShortName_, deep_;
};

TEST_F(FileLookupDifferentialTest, ListingAnswersEqualThePerFileRule) {
  // Relative paths resolve in the test folder, where the files are.
  char previous[MAX_PATH];
  // The working directory is saved here and restored at the end, so the "relative" case resolves
  // to Plain.exe in the test folder.
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(folder_.Path().c_str()));
  const std::vector<LookupCase> cases = Cases();
  FileLookups lookups(SystemDataFiles());
  // Every path goes through Expect before the first question. The listing counts below are
  // measured under that order.
  for (const LookupCase& c : cases) lookups.Expect(c.path);
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.what + ": " + c.path);
    // Taken before each case, so the difference covers just this case's two questions: 2 from a
    // listing, 0 per file.
    const size_t before = lookups.Counts().listingAnswers;
    const bool exists = lookups.FileExists(c.path);
    const int64_t size = lookups.SizeOfFile(c.path);
    EXPECT_EQ(exists, SystemDataFiles().FileExists(c.path));
    EXPECT_EQ(size, GetSizeOfFile(c.path));
    EXPECT_EQ(lookups.Counts().listingAnswers - before, c.fromListing ? 2u : 0u);
    // The per-file rule's size is the directory search's, whatever the data
    // layer asks it with.
    if (IsPlainPath(c.path)) EXPECT_EQ(GetSizeOfFile(c.path), SearchedSize(ScannerFilePath(c.path)));
  }
  // Put back so later tests do not resolve relative paths in this test's folder.
  SetCurrentDirectoryA(previous);
}

// Checks that the odd spellings in Cases() reach real files per file, so a listing must not claim
// them.
TEST_F(FileLookupDifferentialTest, ShortAndNonAsciiNamesAreFoundPerFile) {
  // The cases above prove something only if these names reach real files.
  EXPECT_NE(shortName_, "Long Name File.exe");
  EXPECT_TRUE(SystemDataFiles().FileExists(folder_ / shortName_));
  EXPECT_EQ(GetSizeOfFile(folder_ / shortName_), 11);
  // A '?' means the ANSI spelling lost a letter, so that spelling names no file on disk.
  EXPECT_NE(ansiName_.find('?'), std::string::npos);
  EXPECT_EQ(GetSizeOfFile(folder_ / ansiShortName_), 9);
  // The per-file rule drops trailing dots, so this spelling reaches Plain.exe. That is why the
  // trailing-dot cases must not be answered by a listing keyed on exact names.
  EXPECT_TRUE(SystemDataFiles().FileExists(folder_ / "Plain.exe."));
}

// Checks that a listing is taken once per folder, keeps the system's entry order and carries each
// entry's facts.
TEST_F(FileLookupDifferentialTest, TheWalkReusesTheListingInListingOrder) {
  FileLookups lookups(SystemDataFiles());
  lookups.Expect(folder_ / "Plain.exe");
  lookups.Expect(folder_ / "hidden.exe");
  ASSERT_TRUE(lookups.FileExists(folder_ / "Plain.exe"));
  // Returns the listing the previous question already made, so the count stays at 1.
  const KeptListing& kept = lookups.Listing(folder_.Path());
  EXPECT_EQ(lookups.Counts().listings, 1u);
  ASSERT_EQ(kept.status, ListStatus::Listed);

  std::vector<std::string> walked;
  WIN32_FIND_DATAA found;
  // "*.*" matches every entry, "." and ".." included. The kept entries must match this sequence
  // exactly.
  UniqueFindHandle search(FindFirstFileA((folder_ / "*.*").c_str(), &found));
  ASSERT_TRUE(search);
  do {
    // A name the code page cannot spell goes by its short name.
    walked.push_back(found.cFileName == ansiName_ ? ansiShortName_ : found.cFileName);
  } while (FindNextFileA(search.Get(), &found));
  std::vector<std::string> listed;
  for (const FolderEntry& entry : kept.entries) listed.push_back(entry.name);
  EXPECT_EQ(listed, walked);
  for (const FolderEntry& entry : kept.entries) {
    SCOPED_TRACE(entry.name);
    // OwnName gives the long name for the one entry listed under its short name, and the same name
    // for every other entry.
    EXPECT_EQ(entry.OwnName(), entry.name == ansiShortName_ ? ansiName_ : entry.name);
    if (entry.name == "Sub") EXPECT_TRUE(entry.attributes & kFolderAttribute);
    if (entry.name == "Long Name File.exe") {
      EXPECT_EQ(entry.size, 11);
      EXPECT_EQ(entry.lastWrite, SystemDataFiles().Stamp(folder_ / entry.name)->lastWrite);
    }
  }

  // A missing folder is kept as Missing, which makes a second listing.
  EXPECT_EQ(lookups.Listing(folder_ / "Nowhere").status, ListStatus::Missing);
  // Differs from "Nowhere" in case and in its trailing backslash, yet the count stays at 2, so
  // this call reuses the kept Missing result.
  lookups.Listing(folder_ / "NOWHERE\\");
  EXPECT_EQ(lookups.Counts().listings, 2u);
}

// Whatever answers a look-up, a listing or the per-file rule, it gives the
// same four facts of a file: size, last-write time, change time and id.
TEST_F(FileLookupDifferentialTest, ListingAndPerFileLookUpsGiveTheSameFacts) {
  // All four names are expected in one folder, so each Look is answered from its listing, as the
  // assertion on listedEntry requires.
  FileLookups listed(SystemDataFiles());
  const std::vector<std::string> names{"Plain.exe", "hidden.exe", "Long Name File.exe", "system.exe"};
  for (const std::string& name : names) listed.Expect(folder_ / name);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const FileLookups::Facts fromListing = listed.Look(folder_ / name);
    ASSERT_TRUE(fromListing.listedEntry);
    // A fresh FileLookups with nothing expected answers per file.
    FileLookups alone(SystemDataFiles());
    const FileLookups::Facts perFile = alone.Look(folder_ / name);
    ASSERT_FALSE(perFile.listedEntry);
    EXPECT_TRUE(perFile.exists);
    EXPECT_EQ(fromListing.size, perFile.size);
    EXPECT_EQ(fromListing.lastWrite, perFile.lastWrite);
    EXPECT_EQ(fromListing.changeTime, perFile.changeTime);
    EXPECT_EQ(fromListing.fileId, perFile.fileId);
    EXPECT_NE(perFile.changeTime, 0u);
    // The per-file id is the same value Stamp reports as index.
    EXPECT_EQ(perFile.fileId, SystemDataFiles().Stamp(folder_ / name)->index);
  }
  FileLookups missing(SystemDataFiles());
  const FileLookups::Facts none = missing.Look(folder_ / "absent.exe");
  // A file that is not there gives zero for both change time and id.
  EXPECT_EQ(none.changeTime, 0u);
  EXPECT_EQ(none.fileId, 0u);
}

// Content changed at the same size, the last-write time put back with one
// SetFileTime: only the change time tells, in both kinds of look-up.
TEST_F(FileLookupDifferentialTest, AWriteWithItsTimePutBackMovesTheChangeTime) {
  const std::string path = folder_ / "Plain.exe";
  // Each call makes a fresh FileLookups, so nothing is cached between the before and after looks.
  // Expecting two files in the folder makes the listing answer, and the EXPECT_EQ checks which
  // kind did.
  auto look = [&](bool fromListing) {
    FileLookups lookups(SystemDataFiles());
    if (fromListing) {
      lookups.Expect(path);
      lookups.Expect(folder_ / "hidden.exe");
    }
    const FileLookups::Facts facts = lookups.Look(path);
    EXPECT_EQ(facts.listedEntry, fromListing);
    return facts;
  };
  const FileLookups::Facts before = look(true);
  // Before the write, both kinds of look-up agree on the change time.
  ASSERT_EQ(look(false).changeTime, before.changeTime);
  // The file system's clock ticks coarsely: the write must come a tick later.
  ASSERT_TRUE(WaitUntil([&] {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // FILETIME counts 100-nanosecond units, so 200000 is 20 ms past the recorded change time.
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) > before.changeTime + 200000;
  }));
  {
    // FILE_WRITE_ATTRIBUTES is what lets SetFileTime below reset the last-write time.
    UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                      0, nullptr));
    ASSERT_TRUE(file);
    DWORD put = 0;
    // Seven bytes, the same length as "1234567", so the size does not change.
    ASSERT_TRUE(WriteFile(file.Get(), "7654321", 7, &put, nullptr));
    // FILETIME holds the low DWORD first and the high DWORD second.
    const FILETIME old{static_cast<DWORD>(before.lastWrite), static_cast<DWORD>(before.lastWrite >> 32)};
    // The null creation and access times are left as they are. Only the last-write time is put
    // back.
    ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &old));
  }
  for (const bool fromListing : {true, false}) {
    SCOPED_TRACE(fromListing ? "listing" : "per file");
    const FileLookups::Facts after = look(fromListing);
    EXPECT_EQ(after.size, before.size);
    EXPECT_EQ(after.lastWrite, before.lastWrite);
    EXPECT_EQ(after.fileId, before.fileId);
    EXPECT_NE(after.changeTime, before.changeTime);
  }
}

}  // namespace
