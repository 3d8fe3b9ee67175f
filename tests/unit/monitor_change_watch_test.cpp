/*
 * Pins the pure decisions behind the folder and registry watch: which changed names count, when a
 * pass is due, how recorded files outside watched folders group by folder, how folders and keys
 * are normalised before opening, and how a short name is resolved. It also covers how SharedPlaces
 * lets several items share one watch on a common parent. Most tests walk a table of inputs and
 * expected results through one function, streaming the row's name on failure.
 */
#include "watch/change_watch.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

TEST(ChangeWatch, WatchedFolderChangesCountOnlyWhenTheyCanChangeAFinding) {
  const WatchedExtensions exts(".exe;.dll;");
  // Per the rows, a file counts only by a watched extension, compared without regard to case, at
  // any depth. A folder entry always counts, and a gone name counts by its extension. An empty
  // gone name counts. In the program folder, the monitor's own files do not count, but any other
  // name there does.
  const struct {
    const char* name;
    ChangedEntry entry;
    bool inProgramFolder;
    bool counts;
  } cases[] = {
      {"new.exe", ChangedEntry::File, false, true},
      {"NEW.EXE", ChangedEntry::File, false, true},
      {"sub\\deep\\lib.dll", ChangedEntry::File, false, true},
      {"notes.txt", ChangedEntry::File, false, false},
      {"sub\\notes.txt", ChangedEntry::File, false, false},
      {"noextension", ChangedEntry::File, false, false},
      {"folder.txt", ChangedEntry::Folder, false, true},
      // A name gone counts by its extension; a folder's name by the
      // watch for folder names, whatever it is called.
      {"removed.txt", ChangedEntry::Gone, false, false},
      {"cache7.tmp", ChangedEntry::Gone, false, false},
      {"notes.txt.tmp", ChangedEntry::Gone, false, false},
      {"removed.exe", ChangedEntry::Gone, false, true},
      {"sub\\OLD.DLL", ChangedEntry::Gone, false, true},
      {"gone.folder", ChangedEntry::Folder, false, true},
      {"", ChangedEntry::Gone, false, true},
      // The monitor's own files, only in the program folder.
      {"FileBase.dts", ChangedEntry::File, true, false},
      {"filebase.dts_", ChangedEntry::Gone, true, false},
      {"FileBase.dts~", ChangedEntry::File, true, false},
      {"HeadCheck.dat", ChangedEntry::File, true, false},
      {"FileIgnoreL.fil", ChangedEntry::File, true, false},
      {"RegIgnoreL.fil_", ChangedEntry::File, true, false},
      {"FileDeleteL.fil~", ChangedEntry::Gone, true, false},
      {"Quellant.exe", ChangedEntry::File, true, true},
      {"sub\\FileBase.dts", ChangedEntry::Folder, true, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WatchedFolderChangeCounts(c.name, c.entry, exts, c.inProgramFolder), c.counts) << c.name;
}

TEST(ChangeWatch, OwnFileNamesAreExactNamesWithTheirTemporaryAndSetAsideForms) {
  // The rows show exact names compared without regard to case, each optionally followed by a
  // single "~" or "_". "__", ".bak" and RegBase.rgk are not among them.
  EXPECT_TRUE(IsMonitorOwnFileName("FILEBASE.DTS"));
  EXPECT_TRUE(IsMonitorOwnFileName("HeadCheck.dat~"));
  EXPECT_FALSE(IsMonitorOwnFileName("FileBase.dts__"));
  EXPECT_FALSE(IsMonitorOwnFileName("FileBase.dts.bak"));
  EXPECT_FALSE(IsMonitorOwnFileName("RegBase.rgk"));
  EXPECT_FALSE(IsMonitorOwnFileName(""));
}

TEST(ChangeWatch, PassTimingFollowsQuietLongestWaitStartUpAndScanEvery) {
  // The rows agree with due = min(scanEvery, max(2000, min(last + 1000, first + 5000))), and with
  // 2000 or scanEvery when no change was told. For example, first 10000 and last 14800 give
  // min(15800, 15000), which is 15000.
  const struct {
    uint32_t scanEvery;
    bool firstTime;
    std::optional<uint64_t> first, last;
    uint64_t due;
  } cases[] = {
      {600000, false, std::nullopt, std::nullopt, 600000},  // nothing told: ScanEvery
      {600000, true, std::nullopt, std::nullopt, 2000},     // FirstTime: 2 s
      {600000, false, 10000, 10000, 11000},                 // 1 s after a single change
      {600000, false, 10000, 12500, 13500},                 // 1 s after the last of a burst
      {600000, false, 10000, 14800, 15000},                 // at most 5 s after the first
      {600000, false, 10000, 30000, 15000},
      {600000, false, 0, 0, 2000},                          // never before start-up's 2 s
      {600000, false, 500, 1500, 2500},
      {20000, false, 19500, 19500, 20000},                  // ScanEvery stays the latest
      {1000, false, 0, 0, 1000},
      {600000, true, 0, 0, 2000},
  };
  for (const auto& c : cases) {
    PassTimingInput in;
    in.scanEvery = c.scanEvery;
    in.firstTime = c.firstTime;
    in.firstChange = c.first;
    in.lastChange = c.last;
    // value_or(~0ull) prints absent times as the largest value, so the failing row can still be
    // told apart.
    EXPECT_EQ(PassDueMs(in), c.due) << c.scanEvery << " " << c.firstTime << " " << c.first.value_or(~0ull) << " "
                                    << c.last.value_or(~0ull);
  }
}

TEST(ChangeWatch, RecordedFilesOutsideWatchedFoldersAreGroupedByFolder) {
  // Watched folders match without regard to case and with or without a trailing backslash. Because
  // a match needs a backslash after the folder, "c:\watchedtoo" is not inside "c:\watched".
  RecordedFolders grouping({"c:\\watched", "d:\\w2\\"});
  for (const char* path : {"c:\\watched\\a.exe", "c:\\watched\\sub\\b.exe", "D:\\W2\\c.dll", "c:\\tools\\x.exe",
                           "C:\\Tools\\Y.DLL", "c:\\tools\\x.exe", "c:\\watchedtoo\\z.exe", "nofolder.exe",
                           "c:\\tools\\sub\\deep.exe", "c:\\tools\\"})
    grouping.Add(path);
  const std::vector<RecordedFolder> folders = grouping.Take();
  // Three groups remain, in first-seen order. "nofolder.exe" and the bare "c:\tools\" give none,
  // the repeated x.exe is listed once, and "Y.DLL" is merged into c:\tools as "y.dll".
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0].folder, "c:\\tools");
  EXPECT_EQ(folders[0].names, (std::vector<std::string>{"x.exe", "y.dll"}));
  EXPECT_EQ(folders[1].folder, "c:\\watchedtoo");
  EXPECT_EQ(folders[1].names, (std::vector<std::string>{"z.exe"}));
  EXPECT_EQ(folders[2].folder, "c:\\tools\\sub");
  EXPECT_TRUE(folders[0].Holds("X.EXE"));
  EXPECT_TRUE(folders[0].Holds("y.dll"));
  EXPECT_FALSE(folders[0].Holds("other.exe"));
  // Holds matches without regard to case and looks only at the group's own folder, so deep.exe
  // belongs to c:\tools\sub instead.
  EXPECT_FALSE(folders[0].Holds("deep.exe"));
}

TEST(ChangeWatch, FolderToOpenKeepsTheBackslashOfADriveRootOnly) {
  const struct {
    const char* folder;
    const char* opened;
  } cases[] = {
      {"C:\\", "C:\\"},      {"C:", "C:\\"},        {"d:\\\\", "d:\\"},  {"C:\\w", "C:\\w"},
      {"C:\\w\\", "C:\\w"}, {"C:\\w\\x\\\\", "C:\\w\\x"}, {"\\\\server\\share\\", "\\\\server\\share"},
      {"", ""},
  };
  // Trailing backslashes are stripped, except that a drive root keeps exactly one, so "C:" gains
  // one. A share root loses its backslash, and empty stays empty.
  for (const auto& c : cases) EXPECT_EQ(FolderToOpen(c.folder), c.opened) << c.folder;
}

// Windows may tell a change by a name's short form: such a name is decided
// on by its long form, and counts when that cannot be found.
TEST(ChangeWatch, NameThatMayBeShortIsDecidedByItsLongFormOrCounts) {
  // A long form replaces the told name part for part, counting from the end, so a short folder
  // above them ("LONGWA~1") plays no part. Names not shaped like a short name, such as a base over
  // eight characters, a four-letter extension or two dots, are kept as told. When the long form
  // has fewer parts than the told name, the result is nullopt.
  const struct {
    const char* told;
    std::optional<std::string> longPath;
    std::optional<std::string> decided;
  } cases[] = {
      {"new.exe", std::nullopt, "new.exe"},
      {"long name.html", std::nullopt, "long name.html"},
      {"a~b.exe", "c:\\w\\a~b.exe", "a~b.exe"},
      {"INDEX~1.HTM", "c:\\w\\index.html", "index.html"},
      {"INDEX~1.HTM", std::nullopt, std::nullopt},
      {"PROGRA~1\\tool.exe", "C:\\Watched Folder\\Program Files\\tool.exe", "Program Files\\tool.exe"},
      {"sub\\NOTEPA~1.HTM", "c:\\LONGWA~1\\w\\sub\\notepad page.html", "sub\\notepad page.html"},
      {"____~TYN.EXE", "c:\\w\\\xe4\xf6.exe", "\xe4\xf6.exe"},
      {"DOCUME~1", "c:\\w\\Documents", "Documents"},
      {"x~y\\z~", "z~", std::nullopt},  // fewer parts than told
      {"toolong~1.exe", std::nullopt, "toolong~1.exe"},
      {"ABC~1.HTML", std::nullopt, "ABC~1.HTML"},
      {"ABCDEF~1.H.M", std::nullopt, "ABCDEF~1.H.M"},
  };
  for (const auto& c : cases) EXPECT_EQ(NameToDecide(c.told, c.longPath), c.decided) << c.told;
}

TEST(ChangeWatch, WatchedKeysAreOpenedByTheirNormalPathAndClassesAlsoInTheUsersKey) {
  // Leading, trailing and doubled backslashes are removed. A key under root 0 is also watched
  // under root 1 at Software\Classes plus its path, and an empty path there gives Software\Classes
  // itself.
  const struct {
    int32_t root;
    const char* path;
    std::vector<KeyToWatch> watched;
  } cases[] = {
      {1, "Software\\Run", {{1, "Software\\Run"}}},
      {2, "\\Software\\Run\\", {{2, "Software\\Run"}}},
      {2, "\\\\Software", {{2, "Software"}}},
      {0, "CLSID\\{1234}\\InprocServer32", {{0, "CLSID\\{1234}\\InprocServer32"}, {1, "Software\\Classes\\CLSID\\{1234}\\InprocServer32"}}},
      {0, "\\exefile\\shell", {{0, "exefile\\shell"}, {1, "Software\\Classes\\exefile\\shell"}}},
      {0, "", {{0, ""}, {1, "Software\\Classes"}}},
      {3, "", {{3, ""}}},
  };
  for (const auto& c : cases) {
    TRegList key;
    key.RootKey = c.root;
    key.KeyPath = c.path;
    const std::vector<KeyToWatch> watched = KeysToWatch(key);
    ASSERT_EQ(watched.size(), c.watched.size()) << c.path;
    for (size_t i = 0; i < watched.size(); ++i) {
      EXPECT_EQ(watched[i].rootIndex, c.watched[i].rootIndex) << c.path;
      EXPECT_EQ(watched[i].path, c.watched[i].path) << c.path;
    }
  }
}

TEST(ChangeWatch, ParentPathIsOneLevelUp) {
  // Drops the last backslash and what follows it, so a name without a backslash yields "", and
  // "C:\w" yields "C:" with no backslash kept.
  EXPECT_EQ(ParentPath("Software\\Classes\\CLSID"), "Software\\Classes");
  EXPECT_EQ(ParentPath("Software"), "");
  EXPECT_EQ(ParentPath("C:\\w\\sub"), "C:\\w");
  EXPECT_EQ(ParentPath("C:\\w"), "C:");
  EXPECT_EQ(ParentPath("C:"), "");
}

// The watched folders of a big tree are often siblings: their parent is
// heard by one watch, so 4,096 of them hold 8,193 pending reads (their own
// two each and one parent's) instead of 12,288.
TEST(SharedPlaces, SiblingFoldersShareTheirParentsWatch) {
  SharedPlaces places;
  size_t nextWatch = 0;
  for (size_t item = 0; item < 4096; ++item) {
    const std::string parent = ParentPath("C:\\Tree\\d" + std::to_string(item));
    // The first item finds no place and takes watch 0; every later sibling hears C:\Tree through
    // that same watch.
    const std::optional<size_t> heard = places.Find(SharedPlaces::kFolder, parent);
    // Join returns nullopt when no watch has to end as a result.
    EXPECT_EQ(places.Join(SharedPlaces::kFolder, parent, heard ? *heard : nextWatch++, item), std::nullopt);
  }
  EXPECT_EQ(nextWatch, 1u);
  EXPECT_EQ(places.Count(), 1u);
  EXPECT_EQ(places.Users(0).size(), 4096u);
  EXPECT_EQ(2 * 4096 + places.Count(), 8193u);
}

TEST(SharedPlaces, OnePlaceForEachParentKeyOrFolderComparedIgnoringCase) {
  const struct {
    int32_t rootIndex;
    const char* path;
    size_t watch;  // the one it is heard through
  } joins[] = {
      {SharedPlaces::kFolder, "C:\\Tree", 0},
      {SharedPlaces::kFolder, "c:\\TREE", 0},
      {SharedPlaces::kFolder, "C:\\Tree\\sub", 1},
      {1, "C:\\Tree", 2},  // a key of that path under HKEY_CURRENT_USER
      {2, "C:\\Tree", 3},  // and under HKEY_LOCAL_MACHINE
      {1, "c:\\tree", 2},
  };
  SharedPlaces places;
  size_t nextWatch = 0;
  for (size_t item = 0; item < std::size(joins); ++item) {
    // A place is keyed by root index and path together, with the path compared without regard to
    // case. So C:\Tree as a folder and C:\Tree under roots 1 and 2 make three places, and
    // "c:\tree" under root 1 rejoins watch 2.
    const std::optional<size_t> heard = places.Find(joins[item].rootIndex, joins[item].path);
    const size_t watch = heard ? *heard : nextWatch++;
    EXPECT_EQ(watch, joins[item].watch) << joins[item].path;
    EXPECT_EQ(places.Join(joins[item].rootIndex, joins[item].path, watch, item), std::nullopt);
  }
  EXPECT_EQ(places.Count(), 4u);
  // Users takes a watch id and lists the items in join order; items 0 and 1 share watch 0.
  EXPECT_EQ(places.Users(0), (std::vector<size_t>{0, 1}));
}

// A place's watch ends with its last user; an item moving on leaves its
// old place.
TEST(SharedPlaces, WatchEndsWithItsLastUser) {
  SharedPlaces places;
  // Both items join watch 7 at C:\Tree.
  EXPECT_EQ(places.Join(SharedPlaces::kFolder, "C:\\Tree", 7, 0), std::nullopt);
  EXPECT_EQ(places.Join(SharedPlaces::kFolder, "C:\\Tree", 7, 1), std::nullopt);
  // Leave returns a watch id only when its place is left with no users. Leaving again after
  // already leaving changes nothing.
  EXPECT_EQ(places.Leave(0), std::nullopt);  // one still hears it
  EXPECT_EQ(places.Leave(0), std::nullopt);  // left already
  // Moved up: the old place has none left, and its watch is to end.
  EXPECT_EQ(places.Join(SharedPlaces::kFolder, "C:\\", 8, 1), std::optional<size_t>(7));
  EXPECT_EQ(places.Find(SharedPlaces::kFolder, "C:\\Tree"), std::nullopt);
  EXPECT_EQ(places.Users(7), std::vector<size_t>{});
  // Item 1 was the last user of C:\, so watch 8 is to end and no places remain.
  EXPECT_EQ(places.Leave(1), std::optional<size_t>(8));
  EXPECT_EQ(places.Count(), 0u);
}
