// Names ending in "." or " " on real files: a plain path drops that end and
// reaches a namesake, so the listing spells such names by their short name
// or, where there is none, the walk by the "\\?\" form of their path. Every
// path made from a listing reaches the entry it was listed for.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/data_files.h"
#include "store/file_database_list.h"
#include "files/file_lookup.h"
#include "pass/new_file_walk.h"
#include "files/scanner_view.h"
#include "test_env.h"

namespace {

bool MakeExactFolder(const std::string& path) { return CreateDirectoryW(Wide("\\\\?\\" + path).c_str(), nullptr); }

// The disk as on a volume without short names (often so on data volumes):
// a name that a plain path does not reach is listed as it is, verbatim.
class NoShortNames : public ScannerViewFiles {
 public:
  NoShortNames() : ScannerViewFiles(SystemDataFiles(), "") { SetScanner64Bit(true); }
  ListStatus ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) override {
    const ListStatus status = ScannerViewFiles::ListFolder(folder, entries);
    for (FolderEntry& entry : entries) {
      if (entry.longName.empty() || PathReachesName(entry.longName)) continue;
      entry.name = entry.longName;
      entry.longName.clear();
      entry.verbatim = true;
    }
    return status;
  }
};

class VerbatimNamesTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string& f = folder_.Path();
    ASSERT_TRUE(CreateDirectoryA((f + "sub").c_str(), nullptr));
    ASSERT_TRUE(MakeExactFolder(f + "sub."));
    ASSERT_TRUE(MakeExactFolder(f + "tail "));
    ASSERT_TRUE(WriteFileBytes(f + "sub\\good.exe", "good"));
    ASSERT_TRUE(WriteExact(f + "sub.\\evil.exe", "evil!"));
    ASSERT_TRUE(WriteExact(f + "tail \\t.exe", "tt"));
    ASSERT_TRUE(WriteFileBytes(f + "file.exe", "plain"));
    ASSERT_TRUE(WriteExact(f + "file.exe.", "dotted file"));
  }
  TempFolder folder_{"verbatim"};
};

// The look-up of a path made from the entry's name finds that entry: the
// same file id.
void ExpectReachesItsEntry(const std::string& path, const FolderEntry& entry) {
  SCOPED_TRACE(path);
  UniqueFileHandle opened(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(opened);
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformationByHandle(opened.Get(), &info));
  EXPECT_EQ((static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, entry.fileId);
  const std::optional<FolderEntry> found = SystemDataFiles().DirectoryEntry(path);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size, entry.size);
  EXPECT_EQ(found->fileId, entry.fileId);
}

TEST_F(VerbatimNamesTest, EveryListedNameReachesItsOwnEntry) {
  for (const bool shortNames : {true, false}) {
    SCOPED_TRACE(shortNames ? "short names" : "no short names");
    NoShortNames noShortNames;
    DataFiles& files = shortNames ? SystemDataFiles() : static_cast<DataFiles&>(noShortNames);
    std::vector<FolderEntry> entries;
    ASSERT_EQ(files.ListFolder(folder_.Path(), entries), ListStatus::Listed);
    std::vector<std::string> ownNames;
    for (const FolderEntry& entry : entries) {
      if (entry.OwnName() == "." || entry.OwnName() == "..") continue;
      ownNames.push_back(entry.OwnName());
      const std::string path = entry.verbatim ? *VerbatimPath(folder_.Path()) + entry.name : folder_ / entry.name;
      EXPECT_EQ(entry.verbatim, !shortNames && !PathReachesName(entry.OwnName())) << path;
      EXPECT_NE(entry.fileId, 0u);
      ExpectReachesItsEntry(path, entry);
    }
    std::sort(ownNames.begin(), ownNames.end());
    EXPECT_EQ(ownNames, (std::vector<std::string>{"file.exe", "file.exe.", "sub", "sub.", "tail "}));
  }
}

// The walk of the folder with "sub\good.exe" recorded finds the two files
// in "sub." and "tail ", by paths that reach them, and deleting by those
// paths deletes them and nothing else.
TEST_F(VerbatimNamesTest, TheWalkFindsEachFileByAPathThatReachesIt) {
  for (const bool shortNames : {true, false}) {
    SCOPED_TRACE(shortNames ? "short names" : "no short names");
    NoShortNames noShortNames;
    DataFiles& files = shortNames ? SystemDataFiles() : static_cast<DataFiles&>(noShortNames);
    const WatchedExtensions extensions(".exe;");
    FileDatabaseList recorded;
    AddToFileDatabaseList(recorded, folder_ / "sub\\good.exe");
    AddToFileDatabaseList(recorded, folder_ / "file.exe");
    FileLookups lookups(files);
    std::vector<FoundFile> found;
    NewFileWalk walk{extensions, recorded, nullptr, lookups, found, {}, {}, {}};
    FindNewFiles(folder_.Path(), walk);
    ASSERT_EQ(found.size(), 2u);
    std::vector<std::string> contents;
    for (const FoundFile& file : found) {
      SCOPED_TRACE(file.FileName);
      if (!shortNames) EXPECT_EQ(file.FileName.compare(0, 4, "\\\\?\\"), 0);
      const std::optional<std::string> content = ReadWholeFile(SystemDataFiles(), file.FileName);
      ASSERT_TRUE(content);
      EXPECT_EQ(static_cast<int64_t>(content->size()), file.FileSize);
      contents.push_back(*content);
    }
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"evil!", "tt"}));
    if (!shortNames) {
      for (const FoundFile& file : found) EXPECT_TRUE(SystemDataFiles().RemoveFile(file.FileName));
      EXPECT_EQ(ReadFileBytes(folder_ / "sub\\good.exe"), std::optional<std::string>("good"));
      EXPECT_FALSE(SystemDataFiles().FileExists("\\\\?\\" + folder_ / "sub.\\evil.exe"));
      EXPECT_FALSE(SystemDataFiles().FileExists("\\\\?\\" + folder_ / "tail \\t.exe"));
    }
  }
}

// The "\\?\" form of a folder names the folder its plain path names, however
// that path is written: a file put there by the plain path is read by the
// other.
TEST_F(VerbatimNamesTest, TheVerbatimFormOfAFolderNamesTheSameFolder) {
  const std::string& f = folder_.Path();
  std::string slashed = f + "sub/";
  for (const std::string& dir : {f, f + "sub\\", f + "sub.\\", slashed, f + "sub\\..\\sub\\",
                                 f + ".\\sub\\\\", f.substr(0, f.size() - 1) + ".\\sub\\"}) {
    SCOPED_TRACE(dir);
    const std::optional<std::string> verbatim = SystemDataFiles().Verbatim(dir);
    ASSERT_TRUE(verbatim);
    EXPECT_EQ(verbatim->compare(0, 4, "\\\\?\\"), 0);
    const std::string marker = "marker " + dir;
    ASSERT_TRUE(WriteFileBytes(dir + "marker.txt", marker));
    EXPECT_EQ(ReadWholeFile(SystemDataFiles(), *verbatim + "marker.txt"), std::optional<std::string>(marker));
  }
  EXPECT_EQ(SystemDataFiles().Verbatim("\\\\?\\" + f + "sub.\\"), "\\\\?\\" + f + "sub.\\");
  EXPECT_EQ(SystemDataFiles().Verbatim(f + "NUL"), std::nullopt);
}

}  // namespace
