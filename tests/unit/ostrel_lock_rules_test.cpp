// Ostrel's decisions: which names are locked, which folders entered, which
// Windows directory is walked.
#include "lock_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Test names by number: the cases hold pointers, which would make the
// default names differ from run to run.
const auto CaseName = [](const auto& info) { return "case" + std::to_string(info.index); };

struct NameCase {
  const char* path;
  const char* extension;
  bool locked;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.path; }

class LockNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(LockNameTest, ExtensionAndDecision) {
  const NameCase& c = GetParam();
  EXPECT_EQ(PathExtension(c.path), c.extension);
  EXPECT_EQ(HasLockExtension(c.path), c.locked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockNameTest,
    testing::Values(
        // Every listed extension, the last one included.
        NameCase{"C:\\windows\\notepad.exe", ".exe", true}, NameCase{"C:\\w\\kernel32.dll", ".dll", true},
        NameCase{"C:\\w\\display.drv", ".drv", true}, NameCase{"C:\\w\\v86.vxd", ".vxd", true},
        NameCase{"C:\\w\\more.com", ".com", true},
        // Letter case does not matter.
        NameCase{"C:\\w\\SAMPLE.EXE", ".EXE", true}, NameCase{"C:\\w\\Mixed.DlL", ".DlL", true},
        // Only the part after the last dot counts.
        NameCase{"C:\\w\\setup.exe.txt", ".txt", false}, NameCase{"C:\\w\\archive.dll.bak", ".bak", false},
        NameCase{"C:\\w\\twice.txt.exe", ".exe", true},
        // No extension, or a dot that belongs to a folder or a drive.
        NameCase{"C:\\w\\readme", "", false}, NameCase{"C:\\w.exe\\readme", "", false},
        NameCase{"C:.exe:readme", "", false}, NameCase{"", "", false},
        // A name that is all extension, and near misses.
        NameCase{"C:\\w\\.exe", ".exe", true}, NameCase{"C:\\w\\trailing.", ".", false},
        NameCase{"C:\\w\\a.ex", ".ex", false}, NameCase{"C:\\w\\a.exee", ".exee", false},
        NameCase{"C:\\w\\a.exe ", ".exe ", false}, NameCase{"C:\\w\\a.e;xe", ".e;xe", false},
        NameCase{"C:\\w\\a.", ".", false}, NameCase{"a.com", ".com", true}),
    CaseName);

TEST(FolderWithSeparator, AppendsTheSeparatorOnce) {
  EXPECT_EQ(FolderWithSeparator("C:\\windows"), "C:\\windows\\");
  EXPECT_EQ(FolderWithSeparator("C:\\windows\\"), "C:\\windows\\");
  EXPECT_EQ(FolderWithSeparator("C:\\"), "C:\\");
  EXPECT_EQ(FolderWithSeparator(""), "\\");
}

constexpr unsigned kReadOnly = 0x01, kArchive = 0x20, kNormal = 0x80;

struct EntryCase {
  const char* name;
  unsigned entryAttributes;
  unsigned attributes;
  bool recurse;
  EntryAction action;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.name << " 0x" << std::hex << c.entryAttributes << " of 0x" << c.attributes << (c.recurse ? "" : " flat");
}

class ClassifyEntryTest : public testing::TestWithParam<EntryCase> {};

TEST_P(ClassifyEntryTest, Decides) {
  const EntryCase& c = GetParam();
  EXPECT_EQ(ClassifyEntry(c.name, c.entryAttributes, c.attributes, c.recurse), c.action) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyEntryTest,
    testing::Values(
        // Files: locked by extension whatever their attributes.
        EntryCase{"a.exe", kArchive, kLockAttributes, true, EntryAction::LockFile},
        EntryCase{"SAMPLE.EXE", kNormal, kLockAttributes, true, EntryAction::LockFile},
        EntryCase{"h.dll", kAttrHidden | kAttrSystem | kReadOnly, kLockAttributes, true, EntryAction::LockFile},
        EntryCase{"readme", kArchive, kLockAttributes, true, EntryAction::Skip},
        EntryCase{"setup.exe.txt", kArchive, kLockAttributes, true, EntryAction::Skip},
        // A file whose name begins with a dot is still a file.
        EntryCase{".hidden.exe", kArchive, kLockAttributes, true, EntryAction::LockFile},
        // Without recursion files are still locked.
        EntryCase{"a.exe", kArchive, kLockAttributes, false, EntryAction::LockFile},
        // Folders: entered unless their name begins with "." or they are links.
        EntryCase{"system32", kAttrDirectory, kLockAttributes, true, EntryAction::EnterFolder},
        EntryCase{"hidden", kAttrDirectory | kAttrHidden | kAttrSystem, kLockAttributes, true,
                  EntryAction::EnterFolder},
        EntryCase{"tools.exe", kAttrDirectory, kLockAttributes, true, EntryAction::EnterFolder},
        EntryCase{".", kAttrDirectory, kLockAttributes, true, EntryAction::Skip},
        EntryCase{"..", kAttrDirectory, kLockAttributes, true, EntryAction::Skip},
        EntryCase{".cache", kAttrDirectory, kLockAttributes, true, EntryAction::Skip},
        EntryCase{"loop", kAttrDirectory | kAttrReparsePoint, kLockAttributes, true, EntryAction::Skip},
        EntryCase{"system32", kAttrDirectory, kLockAttributes, false, EntryAction::Skip},
        EntryCase{"", kAttrDirectory, kLockAttributes, true, EntryAction::Skip},
        // Hidden, system and directory entries pass only when asked for.
        EntryCase{"h.dll", kAttrHidden, kArchive | kReadOnly, true, EntryAction::Skip},
        EntryCase{"s.dll", kAttrSystem, kAttrHidden, true, EntryAction::Skip},
        EntryCase{"sub", kAttrDirectory, kAttrHidden | kAttrSystem, true, EntryAction::Skip},
        EntryCase{"r.dll", kReadOnly | kArchive, 0, true, EntryAction::LockFile}),
    CaseName);

TEST(WindowsFolderFromBuffer, TakesTheTextUpToItsFirstNul) {
  char buffer[kWindowsFolderBufferChars] = "C:\\windows";
  EXPECT_EQ(WindowsFolderFromBuffer(buffer, sizeof buffer, 10), std::optional<std::string>("C:\\windows"));
  char withJunk[32] = "C:\\win\0junk";
  EXPECT_EQ(WindowsFolderFromBuffer(withJunk, sizeof withJunk, 6), std::optional<std::string>("C:\\win"));
}

TEST(WindowsFolderFromBuffer, NoneWhenThePlatformReportsNone) {
  char buffer[16] = "C:\\windows";
  // Failure (0) or a directory longer than the buffer: nothing to walk.
  EXPECT_EQ(WindowsFolderFromBuffer(buffer, sizeof buffer, 0), std::nullopt);
  EXPECT_EQ(WindowsFolderFromBuffer(buffer, sizeof buffer, 16), std::nullopt);
  EXPECT_EQ(WindowsFolderFromBuffer(buffer, sizeof buffer, 300), std::nullopt);
  EXPECT_EQ(WindowsFolderFromBuffer(nullptr, 0, 10), std::nullopt);
  // An empty text would make the walk start at "\", the root of a drive.
  char empty[16] = {};
  EXPECT_EQ(WindowsFolderFromBuffer(empty, sizeof empty, 5), std::nullopt);
}

TEST(WindowsFolderFromBuffer, NeverReadsPastTheBuffer) {
  char full[4] = {'C', ':', '\\', 'w'};  // no NUL at all
  EXPECT_EQ(WindowsFolderFromBuffer(full, sizeof full, 3), std::optional<std::string>("C:\\w"));
}

}  // namespace
