#include "watch/change_watch.h"

#include <gtest/gtest.h>

TEST(ChangeWatch, WatchedFolderChangesCountOnlyWhenTheyCanChangeAFinding) {
  const WatchedExtensions exts(".exe;.dll;");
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
      {"removed.txt", ChangedEntry::Gone, false, true},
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
  EXPECT_TRUE(IsMonitorOwnFileName("FILEBASE.DTS"));
  EXPECT_TRUE(IsMonitorOwnFileName("HeadCheck.dat~"));
  EXPECT_FALSE(IsMonitorOwnFileName("FileBase.dts__"));
  EXPECT_FALSE(IsMonitorOwnFileName("FileBase.dts.bak"));
  EXPECT_FALSE(IsMonitorOwnFileName("RegBase.rgk"));
  EXPECT_FALSE(IsMonitorOwnFileName(""));
}

TEST(ChangeWatch, PassTimingFollowsQuietLongestWaitStartUpAndScanEvery) {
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
    EXPECT_EQ(PassDueMs(in), c.due) << c.scanEvery << " " << c.firstTime << " " << c.first.value_or(~0ull) << " "
                                    << c.last.value_or(~0ull);
  }
}

TEST(ChangeWatch, RecordedFilesOutsideWatchedFoldersAreGroupedByFolder) {
  RecordedFolders grouping({"c:\\watched", "d:\\w2\\"});
  for (const char* path : {"c:\\watched\\a.exe", "c:\\watched\\sub\\b.exe", "D:\\W2\\c.dll", "c:\\tools\\x.exe",
                           "C:\\Tools\\Y.DLL", "c:\\tools\\x.exe", "c:\\watchedtoo\\z.exe", "nofolder.exe",
                           "c:\\tools\\sub\\deep.exe", "c:\\tools\\"})
    grouping.Add(path);
  const std::vector<RecordedFolder> folders = grouping.Take();
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0].folder, "c:\\tools");
  EXPECT_EQ(folders[0].names, (std::vector<std::string>{"x.exe", "y.dll"}));
  EXPECT_EQ(folders[1].folder, "c:\\watchedtoo");
  EXPECT_EQ(folders[1].names, (std::vector<std::string>{"z.exe"}));
  EXPECT_EQ(folders[2].folder, "c:\\tools\\sub");
  EXPECT_TRUE(folders[0].Holds("X.EXE"));
  EXPECT_TRUE(folders[0].Holds("y.dll"));
  EXPECT_FALSE(folders[0].Holds("other.exe"));
  EXPECT_FALSE(folders[0].Holds("deep.exe"));
}
