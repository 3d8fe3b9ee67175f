// Look-ups by listing: which paths a listing may answer, when a folder is
// listed, and that every answer is the per-file rule's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_lookup.h"
#include "files/file_size.h"
#include "files/memory_data_files.h"
#include "files/scanner_view.h"

namespace {

// One path and the keys ListableName must give it; both keys are null when the path must be
// refused.
struct RuleCase {
  const char* path;
  const char* folderKey;  // null: the per-file rule answers
  const char* nameKey;
};

// Accepted paths start with a drive letter, colon and backslash, use backslashes and plain ASCII
// only, and end in a name that is not a device; the folder key keeps its trailing backslash and
// both keys are lower-cased.
TEST(ListableNameTest, OnlyPlainDrivePathsAreAnsweredByListing) {
  // "C:\\" gives 3 characters, the folder 250 and "\\b.exe" 6, so 259 in all; one character more
  // must be refused.
  const std::string longest = "C:\\" + std::string(250, 'a') + "\\b.exe";  // 259 characters
  const RuleCase cases[] = {
      {"C:\\Dir\\File.EXE", "c:\\dir\\", "file.exe"},
      {"c:\\a.exe", "c:\\", "a.exe"},
      {"D:\\x\\y\\.hidden", "d:\\x\\y\\", ".hidden"},
      {"C:\\My Folder\\a b.exe", "c:\\my folder\\", "a b.exe"},
      {"C:\\Windows\\SysWOW64\\kernel32.dll", "c:\\windows\\syswow64\\", "kernel32.dll"},
      {"C:\\PROGRA~1\\app.exe", "c:\\progra~1\\", "app.exe"},  // a short folder is the same folder
      {"C:\\dir\\", nullptr, nullptr},                          // no name
      {"C:\\", nullptr, nullptr},
      {"C:file.exe", nullptr, nullptr},  // relative to the drive's current folder
      {"dir\\file.exe", nullptr, nullptr},
      {"\\dir\\file.exe", nullptr, nullptr},
      {"\\\\server\\share\\file.exe", nullptr, nullptr},
      {"\\\\?\\C:\\file.exe", nullptr, nullptr},
      {"1:\\file.exe", nullptr, nullptr},
      {"C:/dir/file.exe", nullptr, nullptr},
      {"C:\\dir/file.exe", nullptr, nullptr},
      {"C:\\dir\\..\\file.exe", nullptr, nullptr},
      {"C:\\dir\\.\\file.exe", nullptr, nullptr},
      {"C:\\dir\\\\file.exe", nullptr, nullptr},
      {"C:\\dir\\file.exe.", nullptr, nullptr},
      {"C:\\dir\\file.exe ", nullptr, nullptr},
      {"C:\\dir.\\file.exe", nullptr, nullptr},
      {"C:\\dir \\file.exe", nullptr, nullptr},
      {"C:\\dir\\..", nullptr, nullptr},
      {"C:\\dir\\f?le.exe", nullptr, nullptr},
      {"C:\\dir\\*.exe", nullptr, nullptr},
      {"C:\\dir\\f<.exe", nullptr, nullptr},
      {"C:\\dir\\f>.exe", nullptr, nullptr},
      {"C:\\dir\\f\".exe", nullptr, nullptr},
      {"C:\\dir\\f|.exe", nullptr, nullptr},
      {"C:\\dir\\file.exe:stream", nullptr, nullptr},
      {"C:\\dir\\LONGNA~1.EXE", nullptr, nullptr},  // may be a short name
      {"C:\\dir\\caf\xe9.exe", nullptr, nullptr},   // outside ASCII
      {"C:\\d\xe9\\file.exe", nullptr, nullptr},
      {"C:\\dir\\tab\t.exe", nullptr, nullptr},
      {"C:\\dir\\NUL", nullptr, nullptr},  // devices
      {"C:\\dir\\con.txt", nullptr, nullptr},
      {"C:\\dir\\Com1.exe", nullptr, nullptr},
      {"C:\\dir\\lpt9", nullptr, nullptr},
      {"C:\\dir\\aux .txt", nullptr, nullptr},
      {"C:\\dir\\conout$", nullptr, nullptr},
      {"C:\\dir\\com10.exe", "c:\\dir\\", "com10.exe"},
      {"C:\\dir\\console.exe", "c:\\dir\\", "console.exe"},
      {"C:\\Windows\\System32", nullptr, nullptr},  // moved apart from its folder by the scanner's view
      {"C:\\Windows\\Sysnative", nullptr, nullptr},
      {"C:\\Windows\\System32\\spool", nullptr, nullptr},
      {"C:\\Windows\\System32\\drivers\\etc", nullptr, nullptr},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<ListableParts> parts = ListableName(c.path);
    // An ASSERT leaves the whole test body, so one wrong verdict stops the remaining cases instead
    // of reading an empty optional.
    ASSERT_EQ(parts.has_value(), c.folderKey != nullptr);
    if (!parts) continue;
    EXPECT_EQ(parts->folderKey, c.folderKey);
    EXPECT_EQ(parts->nameKey, c.nameKey);
    // The folder keeps the path's case, while its key is the ASCII lower case of it.
    EXPECT_EQ(AsciiLower(parts->folder), parts->folderKey);
  }
  ASSERT_EQ(longest.size(), 259u);
  EXPECT_TRUE(ListableName(longest));
  EXPECT_FALSE(ListableName(longest + "x"));
}

// Three folders: one with several files, one with a single file, one
// recorded but gone.
class FileLookupsTest : public testing::Test {
 protected:
  // Many holds three files and the folder Sub, One holds a single file, and nothing is made under
  // Gone, so that folder is absent; c.dll is empty, so its size is 0.
  void SetUp() override {
    fs.files["C:\\Many\\a.exe"] = "aaaa";
    fs.files["C:\\Many\\b.exe"] = "bb";
    fs.files["C:\\Many\\c.dll"] = "";
    fs.files["C:\\Many\\Sub\\d.exe"] = "ddd";
    fs.folders.insert("C:\\Many\\Sub");
    // The reported size is beyond 32 bits, so a listing must carry the full 64-bit size rather
    // than the 2 bytes stored.
    fs.reportedSizes["C:\\Many\\b.exe"] = 5'000'000'000LL;
    fs.files["C:\\One\\only.exe"] = "1";
  }
  // Asks like the check does and compares with the per-file rule.
  void ExpectPerFileAnswers(FileLookups& lookups, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      SCOPED_TRACE(path);
      // FileLookups answers first; the reference answers then come straight from fs and
      // GetSizeOfFile, and fs.lookups is put back so only look-ups made by FileLookups are
      // counted. Each path asks two questions, so answer counts are twice the paths asked.
      const bool exists = lookups.FileExists(path);
      const int64_t size = lookups.SizeOfFile(path);
      const int before = fs.lookups;
      EXPECT_EQ(exists, fs.FileExists(path));
      EXPECT_EQ(size, GetSizeOfFile(path, fs));
      fs.lookups = before;
    }
  }
  // Counts how often exactly this folder text was listed, case and trailing backslash included.
  int Listings(const std::string& folder) const {
    int n = 0;
    for (const std::string& listed : fs.listed) n += listed == folder;
    return n;
  }
  MemoryDataFiles fs;
};

// Four expected names in one folder: one listing of "C:\\Many\\" answers 4 paths × 2 questions = 8
// answers, Sub as a folder among them, with no per-file look-up.
TEST_F(FileLookupsTest, ExpectedFoldersAreListedOnceAndAnswerWithoutPerFileLookups) {
  const std::vector<std::string> many = {"C:\\Many\\a.exe", "C:\\Many\\b.exe", "C:\\Many\\c.dll", "C:\\Many\\Sub"};
  FileLookups lookups(fs);
  for (const std::string& path : many) lookups.Expect(path);
  ExpectPerFileAnswers(lookups, many);
  EXPECT_EQ(fs.listed, std::vector<std::string>{"C:\\Many\\"});
  EXPECT_EQ(fs.lookups, 0);
  EXPECT_EQ(lookups.Counts().listingAnswers, 8u);
  EXPECT_EQ(lookups.Counts().perFileAnswers, 0u);
}

// A folder with a single expected name does not get a listing, so the per-file rule answers it.
TEST_F(FileLookupsTest, AFolderWithOneRecordedNameKeepsThePerFileRule) {
  FileLookups lookups(fs);
  lookups.Expect("C:\\One\\only.exe");
  ExpectPerFileAnswers(lookups, {"C:\\One\\only.exe"});
  EXPECT_TRUE(fs.listed.empty());
  EXPECT_EQ(fs.lookups, 1);  // one directory look-up answers existence and size
}

// The first name asked in Many goes per-file (2 answers); the second name asked there gets the
// folder listed, which answers b.exe, c.dll and a.exe again: 3 × 2 = 6.
TEST_F(FileLookupsTest, WithoutExpectTheSecondNameAskedInAFolderListsIt) {
  FileLookups lookups(fs);
  ExpectPerFileAnswers(lookups, {"C:\\Many\\a.exe"});
  EXPECT_TRUE(fs.listed.empty());
  ExpectPerFileAnswers(lookups, {"C:\\Many\\b.exe", "C:\\Many\\c.dll", "C:\\Many\\a.exe"});
  EXPECT_EQ(fs.listed, std::vector<std::string>{"C:\\Many\\"});
  EXPECT_EQ(lookups.Counts().perFileAnswers, 2u);
  EXPECT_EQ(lookups.Counts().listingAnswers, 6u);
}

TEST_F(FileLookupsTest, FoldersTheWalkListsAnywayAreListedForASingleName) {
  FileLookups lookups(fs);
  // WillWalk marks One as walked anyway, so even its single name is answered from a listing; Many,
  // with only a.exe asked, stays unlisted.
  lookups.WillWalk("C:\\One");
  ExpectPerFileAnswers(lookups, {"C:\\One\\only.exe", "C:\\Many\\a.exe"});
  EXPECT_EQ(fs.listed, std::vector<std::string>{"C:\\One\\"});
  // The kept listing is found under another case and without the trailing backslash, and asking
  // for it does not list the folder again.
  EXPECT_EQ(lookups.Listing("c:\\ONE").status, ListStatus::Listed);  // kept, not listed again
  EXPECT_EQ(Listings("C:\\One\\"), 1);
}

// Gone does not exist and a.exe is a file, not a folder; fs.listed holds two folders, no per-file
// look-up is made, and Gone's listing has status Missing.
TEST_F(FileLookupsTest, AMissingFolderAnswersFromItsListing) {
  FileLookups lookups(fs);
  const std::vector<std::string> gone = {"C:\\Gone\\a.exe", "C:\\Gone\\b.exe", "C:\\Many\\a.exe\\x.exe",
                                        "C:\\Many\\a.exe\\y.exe"};
  for (const std::string& path : gone) lookups.Expect(path);
  ExpectPerFileAnswers(lookups, gone);
  EXPECT_EQ(fs.lookups, 0);
  EXPECT_EQ(lookups.Listing("C:\\Gone\\").status, ListStatus::Missing);
  EXPECT_EQ(fs.listed.size(), 2u);
}

TEST_F(FileLookupsTest, AFailedListingSendsTheFolderBackToThePerFileRuleOnce) {
  // Listing Many fails: it is tried once, all 3 × 2 answers fall back to the per-file rule, and
  // asking for the listing later reports Failed without another try.
  fs.unlistable.insert("C:\\Many\\");
  FileLookups lookups(fs);
  const std::vector<std::string> many = {"C:\\Many\\a.exe", "C:\\Many\\b.exe", "C:\\Many\\c.dll"};
  for (const std::string& path : many) lookups.Expect(path);
  ExpectPerFileAnswers(lookups, many);
  EXPECT_EQ(fs.listed.size(), 1u);
  EXPECT_EQ(lookups.Counts().perFileAnswers, 6u);
  EXPECT_EQ(lookups.Listing("C:\\Many").status, ListStatus::Failed);
  EXPECT_EQ(fs.listed.size(), 1u);
}

// new.exe is absent from Many's listing, so its two answers go per-file with one look-up in fs
// each, while a.exe's two come from the listing.
TEST_F(FileLookupsTest, NamesTheListingDoesNotHoldAreAskedPerFile) {
  FileLookups lookups(fs);
  const std::vector<std::string> paths = {"C:\\Many\\a.exe", "C:\\Many\\new.exe"};
  for (const std::string& path : paths) lookups.Expect(path);
  ExpectPerFileAnswers(lookups, paths);
  EXPECT_EQ(lookups.Counts().listingAnswers, 2u);
  EXPECT_EQ(lookups.Counts().perFileAnswers, 2u);
  EXPECT_EQ(fs.lookups, 2);
}

// Only b.exe passes ListableName; the short-looking name, the "." step and the trailing dot are
// refused, so Many has one listable expected name and is never listed: 4 × 2 = 8 per-file answers.
TEST_F(FileLookupsTest, PathsOutsideTheRuleNeverCountTowardsAListing) {
  FileLookups lookups(fs);
  const std::vector<std::string> paths = {"C:\\Many\\A~1.exe", "C:\\Many\\.\\a.exe", "C:\\Many\\a.exe.",
                                          "C:\\Many\\b.exe"};
  for (const std::string& path : paths) lookups.Expect(path);
  ExpectPerFileAnswers(lookups, paths);
  EXPECT_TRUE(fs.listed.empty());
  EXPECT_EQ(lookups.Counts().perFileAnswers, 8u);
}

// a.exe and A.exe share one name key, so a listing cannot tell which entry is meant; those two
// paths' four answers go per-file.
TEST_F(FileLookupsTest, NamesEqualButForCaseInOneListingGoToThePerFileRule) {
  fs.files["C:\\Many\\A.exe"] = "upper";
  FileLookups lookups(fs);
  const std::vector<std::string> paths = {"C:\\Many\\a.exe", "C:\\Many\\A.exe", "C:\\Many\\c.dll"};
  for (const std::string& path : paths) lookups.Expect(path);
  ExpectPerFileAnswers(lookups, paths);
  EXPECT_EQ(lookups.Counts().perFileAnswers, 4u);
}

TEST_F(FileLookupsTest, TheWalkGetsEachFolderListedOnceInListingOrder) {
  FileLookups lookups(fs);
  lookups.Expect("C:\\Many\\a.exe");
  lookups.Expect("C:\\Many\\b.exe");
  // Asking whether an expected name exists gets Many listed here, before Listing is called for it.
  lookups.FileExists("C:\\Many\\a.exe");
  const KeptListing& many = lookups.Listing("C:\\MANY\\");
  ASSERT_EQ(many.status, ListStatus::Listed);
  std::vector<std::string> names;
  for (const FolderEntry& entry : many.entries) names.push_back(entry.name);
  // "Sub" comes before "a.exe", as in byte order where 'S' (83) is below 'a' (97); index 2 is then
  // b.exe, whose reported size is checked.
  EXPECT_EQ(names, (std::vector<std::string>{"Sub", "a.exe", "b.exe", "c.dll"}));
  EXPECT_EQ(many.entries[0].attributes & kFolderAttribute, kFolderAttribute);
  EXPECT_EQ(many.entries[2].size, 5'000'000'000LL);
  // Sub was never expected, so this call lists it under the text as given, without a trailing
  // backslash; the two later calls, in other case or slash form, find kept listings.
  const KeptListing& sub = lookups.Listing("C:\\Many\\Sub");
  ASSERT_EQ(sub.entries.size(), 1u);
  EXPECT_EQ(sub.entries[0].name, "d.exe");
  lookups.Listing("c:\\many\\sub\\");
  lookups.Listing("C:\\Many");
  EXPECT_EQ(fs.listed, (std::vector<std::string>{"C:\\Many\\", "C:\\Many\\Sub"}));
  EXPECT_EQ(lookups.Counts().listings, 2u);
}

// A folder only its exact path reaches is listed once a pass, each entry
// shown beside its exact path, and listed anew after Forget.
TEST_F(FileLookupsTest, AFolderOnlyItsExactPathReachesIsListedOnceAPass) {
  // These files are reachable only through their exact UTF-16 paths.
  fs.exactFiles[u"C:\\W\\\u0422\\x.exe"] = "x";
  fs.exactFiles[u"C:\\W\\\u0422\\s\\\u0435.exe"] = "e";
  FileLookups lookups(fs);
  const std::u16string folder = u"\\\\?\\C:\\W\\\u0422\\";
  // The folder is given in the "\\\\?\\" form with a trailing backslash; each entry's exactPath is
  // that folder plus the entry's name, with no trailing backslash.
  const KeptListing& listing = lookups.ListingExact(folder);
  ASSERT_EQ(listing.status, ListStatus::Listed);
  ASSERT_EQ(listing.entries.size(), 2u);
  EXPECT_EQ(listing.entries[0].name, "s");
  EXPECT_EQ(listing.entries[0].exactPath, u"\\\\?\\C:\\W\\\u0422\\s");
  EXPECT_EQ(listing.entries[0].attributes & kFolderAttribute, kFolderAttribute);
  EXPECT_EQ(listing.entries[1].name, "x.exe");
  EXPECT_EQ(listing.entries[1].exactPath, u"\\\\?\\C:\\W\\\u0422\\x.exe");
  // One flag per entry, both false in this test, where no path was expected.
  EXPECT_EQ(listing.recorded, std::vector<bool>(2, false));
  const KeptListing& below = lookups.ListingExact(listing.entries[0].exactPath + u"\\");
  ASSERT_EQ(below.entries.size(), 1u);
  // The narrow name shows the non-ASCII character as escape text, while the exact path stays
  // UTF-16.
  EXPECT_EQ(below.entries[0].name, "\\x{0435}.exe");
  lookups.ListingExact(folder);
  // fs.listed records narrow forms with the same escape text, one per folder listed, so the
  // repeated call listed nothing.
  EXPECT_EQ(fs.listed, (std::vector<std::string>{"\\\\?\\C:\\W\\\\x{0422}\\", "\\\\?\\C:\\W\\\\x{0422}\\s\\"}));
  EXPECT_EQ(lookups.Counts().listings, 2u);
  // Forget drops the kept listings, so the next ListingExact lists the folder a third time.
  lookups.Forget();
  lookups.ListingExact(folder);
  EXPECT_EQ(fs.listed.size(), 3u);
}

// System32 is listed where the scanner looks, SysWOW64; keys stay as written.
TEST_F(FileLookupsTest, TheScannersViewListsTheMovedFolder) {
  // The view sends System32 paths to SysWOW64: the 64-bit a.dll must not be the one answered, and
  // spool is a folder on the side the view shows but a file on the other.
  fs.files["C:\\Windows\\SysWOW64\\a.dll"] = "32";
  fs.files["C:\\Windows\\SysWOW64\\b.dll"] = "32b";
  fs.files["C:\\Windows\\System32\\a.dll"] = "64-bit";
  fs.folders.insert("C:\\Windows\\SysWOW64\\spool");
  fs.files["C:\\Windows\\System32\\spool"] = "a file where the 32-bit side has a folder";
  ScannerViewFiles view(fs, "C:\\Windows");
  FileLookups lookups(view);
  const std::vector<std::string> paths = {"C:\\Windows\\System32\\a.dll", "C:\\Windows\\System32\\b.dll",
                                          "C:\\Windows\\System32\\spool"};
  for (const std::string& path : paths) lookups.Expect(path);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // Answers are compared with the view's own, not with fs, since the view decides which side a
    // path reaches.
    EXPECT_EQ(lookups.FileExists(path), view.FileExists(path));
    EXPECT_EQ(lookups.SizeOfFile(path), GetSizeOfFile(path, view));
  }
  // a.dll and b.dll give 2 × 2 = 4 listing answers from SysWOW64; spool is refused by
  // ListableName, so its answers do not come from the listing.
  EXPECT_EQ(fs.listed, std::vector<std::string>{"C:\\Windows\\SysWOW64\\"});
  EXPECT_EQ(lookups.Counts().listingAnswers, 4u);
}

// Many paths, answered alike whatever the order and the hints.
TEST_F(FileLookupsTest, AnswersEqualThePerFileRuleForEveryMix) {
  // Adds a folder that exists but holds nothing, so names under it are absent though the folder is
  // there.
  fs.folders.insert("C:\\Empty");
  const std::vector<std::string> paths = {
      "C:\\Many\\a.exe", "C:\\Many\\b.exe", "C:\\Many\\Sub",        "C:\\Many\\Sub\\d.exe", "C:\\Many\\none.exe",
      "C:\\One\\only.exe", "C:\\Empty\\x.exe", "C:\\Empty\\y.exe", "C:\\Gone\\z.exe",      "C:\\Many\\c.dll",
      "C:\\Many\\a.exe", "relative.exe",     "",                  "C:\\Many\\..\\One\\only.exe"};
  // Mode 0 gives no hint, mode 1 expects every path, mode 2 walks from the drive root; each mode
  // builds a new FileLookups, so nothing kept from one mode reaches the next.
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    FileLookups lookups(fs);
    if (mode == 1)
      for (const std::string& path : paths) lookups.Expect(path);
    if (mode == 2) lookups.WillWalk("C:\\");
    ExpectPerFileAnswers(lookups, paths);
    // Even without hints Many is asked more than once, so every mode answers something from a
    // listing.
    EXPECT_GT(lookups.Counts().listingAnswers, 0u);
  }
}

}  // namespace
