// The file ignore list, the registry ignore list and the delete list, and
// the sizes that go into them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

#include "store/delete_list.h"
#include "store/file_ignore_list.h"
#include "files/file_size.h"
#include "store/list_file_format.h"
#include "store/list_load.h"
#include "files/memory_data_files.h"
#include "monitor_data_printers.h"
#include "store/reg_ignore_list.h"

namespace {

// Each entry is seven lines after the count line: program name, file items, extra text, size,
// extra number, new-file flag and partial flag. The test at 81 bears out this order. Here the size
// and extra number are 0, the new-file flag is 1 and the partial flag is 0.
TEST(FileIgnoreListTest, LoadsAndMatchesItems) {
  FileIgnoreList list;
  ASSERT_TRUE(ParseFileIgnoreList(list, "1\r\nEditor\r\nC:\\A\\x.exe;C:\\A\\y.dll;\r\n\r\n0\r\n0\r\n1\r\n0\r\n"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].ProgramName, "Editor");
  EXPECT_EQ(list[0].Files, "C:\\A\\x.exe;C:\\A\\y.dll;");
  EXPECT_TRUE(list[0].NewFile);
  EXPECT_FALSE(list[0].PartialMatch);
  // An empty program name is not checked against the entry's program. The path is matched against
  // a semicolon-ended item ignoring case, so "c:\a\Y.DLL" meets "C:\A\y.dll;".
  EXPECT_TRUE(IsFileIgnored(list, "", "c:\\a\\Y.DLL"));
  // The program name is compared ignoring case as well, so "EDITOR" meets the stored "Editor".
  EXPECT_TRUE(IsFileIgnored(list, "EDITOR", "C:\\A\\x.exe"));
  // A named program that differs from the entry's program is not ignored, even though the path
  // matches an item.
  EXPECT_FALSE(IsFileIgnored(list, "Other", "C:\\A\\x.exe"));
  // Without the partial flag an item must equal the whole path, so a path that is a prefix of an
  // item does not match.
  EXPECT_FALSE(IsFileIgnored(list, "", "C:\\A\\x.ex"));
  // ProgramNameOfFile gives the stored program name of the entry whose item matches the path, and
  // an empty string when no item matches or the path is empty.
  EXPECT_EQ(ProgramNameOfFile(list, "C:\\A\\x.exe"), "Editor");
  EXPECT_EQ(ProgramNameOfFile(list, "C:\\A\\z.exe"), "");
  EXPECT_EQ(ProgramNameOfFile(list, ""), "");
}

TEST(FileIgnoreListTest, OnlySemicolonEndedItemsAndPartialMatches) {
  FileIgnoreList list;
  // The files text has no closing semicolon, so it holds no item and matches nothing. The
  // arguments after the files are extra text, size, extra number, new-file flag and partial flag.
  AddFileIgnore(list, "Lone", "C:\\A\\x.exe", "", 0, 0, false, false);
  EXPECT_FALSE(IsFileIgnored(list, "", "C:\\A\\x.exe"));
  EXPECT_EQ(ProgramNameOfFile(list, "C:\\A\\x.exe"), "");
  // "\temp\;;" splits into the item "\temp\" and an empty item. With the partial flag on, an item
  // matches wherever it occurs inside the path, ignoring case.
  AddFileIgnore(list, "Folder", "\\temp\\;;", "", 0, 0, false, true);
  // "\TEMP\" inside "D:\Work\TEMP\sub" meets the item "\temp\" under the case-blind partial rule.
  EXPECT_TRUE(IsFileIgnored(list, "Folder", "D:\\Work\\TEMP\\sub"));
  EXPECT_TRUE(IsFileIgnored(list, "", "C:\\x\\Temp\\a.exe"));
  EXPECT_FALSE(IsFileIgnored(list, "Folder", "D:\\Work\\tmp"));  // the empty item matches nothing
  EXPECT_EQ(ProgramNameOfFile(list, "C:\\x\\temp\\a.exe"), "");  // no partial match here
}

// The prepared index must answer exactly as the list's own rule, for
// random lists over a small alphabet where items, case differences, empty
// items, unended items and partial matches collide often.
TEST(FileIgnoreListTest, IndexAnswersAsTheListRule) {
  // A fixed seed makes every round repeat exactly, so a failing program, path and list can be
  // replayed.
  std::mt19937 random(12345);
  const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  // Gives a string of 0 to most letters. The semicolon appears twice in the alphabet, so items end
  // often and empty items ("; ;") arise.
  const auto text = [&](size_t most) {
    // The sizeof count includes the terminating NUL, which the draw below subtracts so that only
    // the eight letters are picked.
    static const char kLetters[] = "aAbB\\;;.";
    std::string t;
    for (size_t n = random() % (most + 1); n > 0; --n) t += kLetters[random() % (sizeof kLetters - 1)];
    return t;
  };
  // Holds an empty name and pairs that differ only in case, so the program test and its case rule
  // are both exercised.
  const std::vector<std::string> programs = {"", "Folder", "FOLDER", "Ed", "ed", "Other"};
  int ignored = 0;
  for (int round = 0; round < 300; ++round) {
    FileIgnoreList list;
    // Each list gets up to five entries with files text of up to 14 letters. About one entry in
    // three turns on partial matching.
    for (size_t n = random() % 6; n > 0; --n)
      AddFileIgnore(list, pick(programs), text(14), "", 0, 0, false, random() % 3 == 0);
    // The index is built once from the finished list. Every query then compares its answer with
    // IsFileIgnored on the same list.
    const FileIgnoreIndex index(list);
    for (int query = 0; query < 40; ++query) {
      const std::string program = pick(programs);
      const std::string path = text(6);
      const bool expected = IsFileIgnored(list, program, path);
      ignored += expected;
      // On a mismatch the message prints the list through FormatFileIgnoreList, so the failing
      // case can be rebuilt from the log.
      ASSERT_EQ(index.IsIgnored(program, path), expected)
          << "program \"" << program << "\" path \"" << path << "\" list " << FormatFileIgnoreList(list);
    }
  }
  EXPECT_GT(ignored, 100);  // the table must exercise both answers
}

// The flags of an entry that do not read as numbers take the value the previous entry had, instead
// of failing the load.
TEST(FileIgnoreListTest, FlagsKeepThePreviousEntrysValue) {
  FileIgnoreList list;
  // Entry B has the size "-5" and the flags "yes" and "". Both flags fall back to A's 1 and 1. A's
  // second number, 2, is the extra number.
  ASSERT_TRUE(ParseFileIgnoreList(list, "2\r\nA\r\na;\r\n\r\n1\r\n2\r\n1\r\n1\r\nB\r\nb;\r\nx\r\n-5\r\n0\r\nyes\r\n\r\n"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[1].NewFile);
  EXPECT_TRUE(list[1].PartialMatch);
  EXPECT_EQ(list[1].ExtraText, "x");
  EXPECT_EQ(list[1].FileSize, -5);
  EXPECT_EQ(list[0].ExtraNumber, 2);
}

// A delete-list entry is three lines: file name, extra text and size.
TEST(ListLoadTest, CountsAndMalformedNumbers) {
  DeleteList list{TDeleteFileList{"kept", 1, ""}};
  // A count that is no number fails the parse before the list is touched, so the one entry set up
  // above stays.
  EXPECT_FALSE(ParseDeleteList(list, "many\r\n"));
  EXPECT_EQ(list.size(), 1u);  // unchanged
  // Empty text parses as a count of zero, and the list is emptied.
  EXPECT_TRUE(ParseDeleteList(list, ""));
  EXPECT_TRUE(list.empty());
  // The first entry (C:\a, size 7) reads. The second entry's size "seven" fails, so only entries
  // read before the bad number remain.
  EXPECT_FALSE(ParseDeleteList(list, "3\r\nC:\\a\r\n\r\n7\r\nC:\\b\r\n\r\nseven\r\nC:\\c\r\n\r\n1\r\n"));
  ASSERT_EQ(list.size(), 1u);  // the entries before the bad number stay
  EXPECT_EQ(list[0].FileSize, 7);
  // A count beyond the file appends empty entries.
  EXPECT_TRUE(ParseDeleteList(list, "3\r\nC:\\a\r\n\r\n7\r\n"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].FileName, "");
  EXPECT_EQ(list[2].FileSize, 0);
  // A negative count is taken as no entries: the parse succeeds with an empty list.
  EXPECT_TRUE(ParseDeleteList(list, "-2\r\n"));
  EXPECT_TRUE(list.empty());
  // ...but a wild count cannot make an endless list.
  EXPECT_TRUE(ParseDeleteList(list, "2147483647\r\n"));
  EXPECT_EQ(list.size(), static_cast<size_t>(kMaxEntriesPastEnd));
  // Ctrl-Z ends the file.
  EXPECT_TRUE(ParseDeleteList(list, "1\r\nC:\\a\r\nx\x1Ay\r\n5\r\n"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].ExtraText, "x");
  EXPECT_EQ(list[0].FileSize, 0);
}

// A list file that exists but did not load is never saved over, so the
// entries the list in memory lacks stay in it; a missing or whole file is
// saved with the list's new entry.
TEST(ListLoadGuardTest, AListWhoseFileDidNotLoadIsNeverSavedOver) {
  // The good text holds one entry. Its substr(3) drops the leading "1\r\n", so the cases below can
  // put their own count line in front.
  const std::string path = "C:\\Q\\FileIgnoreL.fil";
  const std::string good = "1\r\nEditor\r\nC:\\a.exe;\r\n\r\n0\r\n0\r\n0\r\n0\r\n";
  const struct {
    const char* name;
    std::optional<std::string> content;
    bool unreadable;
    ListLoad expected;
  } cases[] = {
      {"missing", std::nullopt, false, ListLoad::Loaded},
      {"empty", "", false, ListLoad::Loaded},
      {"whole", good, false, ListLoad::Loaded},
      {"count that is no number", "many\r\n" + good.substr(3), false, ListLoad::NotLoaded},
      {"malformed number in the second entry", "2\r\n" + good.substr(3) + "B\r\nb;\r\n\r\nbig\r\n0\r\n0\r\n0\r\n",
       false, ListLoad::NotLoaded},
      {"unreadable", good, true, ListLoad::NotLoaded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryDataFiles fs;
    if (c.content) fs.files[path] = *c.content;
    fs.failRead = c.unreadable;
    FileIgnoreList list;
    // LoadListFile wraps the list's own loader and reports whether the file on disk may later be
    // saved over.
    const ListLoad load =
        LoadListFile(fs, path, [&](const std::string& p) { return LoadFileIgnoreList(list, p, fs); });
    EXPECT_EQ(load, c.expected);
    // Reading is allowed again so that the save below, and the reload after it, are not blocked by
    // the read failure.
    fs.failRead = false;
    AddFileIgnore(list, "C:\\new.exe", "C:\\new.exe;", "", 5, 0, false, false);
    // SaveLoadedList calls the saver only for a Loaded outcome. For NotLoaded it answers Refused
    // without writing.
    const ListSave saved = SaveLoadedList(load, [&] { return SaveFileIgnoreList(list, path, fs); });
    if (c.expected == ListLoad::NotLoaded) {
      EXPECT_EQ(saved, ListSave::Refused);
      // A refused save leaves the stored text byte for byte, and the zero replace count shows no
      // write reached the file.
      EXPECT_EQ(fs.files[path], *c.content);
      EXPECT_EQ(fs.replaces, 0);
    } else {
      EXPECT_EQ(saved, ListSave::Saved);
      FileIgnoreList reloaded;
      ASSERT_TRUE(LoadFileIgnoreList(reloaded, path, fs));
      ASSERT_FALSE(reloaded.empty());
      EXPECT_EQ(reloaded.back().ProgramName, "C:\\new.exe");
      // The whole file held one entry, so the reload finds two with the new one. A missing or
      // empty file yields only the new one.
      EXPECT_EQ(reloaded.size(), c.content == good ? 2u : 1u);
    }
  }
  // This is the message text for a refused save; it names the list file.
  EXPECT_EQ(CannotSaveListText("FileIgnoreL.fil"), "Cannot save FileIgnoreL.fil: the file could not be read.");
}

// The registry list has a count of "x" and the delete list a size of "size". Both fail to load, so
// neither file may be saved over.
TEST(ListLoadGuardTest, TheOtherListsFollowTheSameRule) {
  MemoryDataFiles fs;
  fs.files["RegIgnoreL.fil"] = "x\r\n";
  fs.files["FileDeleteL.fil"] = "1\r\nC:\\a.exe\r\n\r\nsize\r\n";
  RegIgnoreList reg;
  DeleteList del;
  const ListLoad regLoad =
      LoadListFile(fs, "RegIgnoreL.fil", [&](const std::string& p) { return LoadRegIgnoreList(reg, p, fs); });
  const ListLoad delLoad =
      LoadListFile(fs, "FileDeleteL.fil", [&](const std::string& p) { return LoadDeleteList(del, p, fs); });
  EXPECT_EQ(regLoad, ListLoad::NotLoaded);
  EXPECT_EQ(delLoad, ListLoad::NotLoaded);
  EXPECT_EQ(SaveLoadedList(regLoad, [&] { return SaveRegIgnoreList(reg, "RegIgnoreL.fil", fs); }), ListSave::Refused);
  EXPECT_EQ(SaveLoadedList(delLoad, [&] { return SaveDeleteList(del, "FileDeleteL.fil", fs); }), ListSave::Refused);
  EXPECT_EQ(fs.files["RegIgnoreL.fil"], "x\r\n");
  EXPECT_EQ(fs.files["FileDeleteL.fil"], "1\r\nC:\\a.exe\r\n\r\nsize\r\n");
}

// Each number of each entry of every list, malformed in turn: the file did
// not load, and the save after it leaves the file byte for byte. A number
// that does not read ends the load wherever it stands, never as a load
// that completed.
TEST(ListLoadGuardTest, AMalformedNumberAnywhereInAnyListKeepsItsFile) {
  // Each row describes one list: its file name, sample entries, the indexes of the numeric lines
  // in an entry, and a routine that loads, adds and saves.
  const struct {
    const char* file;
    std::vector<std::vector<std::string>> entries;  // each entry's lines
    std::vector<size_t> numbers;                     // where an entry holds its numbers
    // Loads path, adds an entry, saves unless the load says not to, and
    // gives how many entries the file then holds.
    std::function<ListSave(MemoryDataFiles&, const std::string&, ListLoad&, size_t&)> loadAddSave;
  } lists[] = {
      {"FileIgnoreL.fil",
       {{"Editor", "C:\\a.exe;", "", "12", "3", "1", "0"}, {"Folder", "C:\\T\\;", "x", "-1", "7", "0", "1"}},
       {3, 4},
       [](MemoryDataFiles& fs, const std::string& path, ListLoad& load, size_t& saved) {
         // The reload into a second list counts what the file holds after the save. If the reload
         // fails, the count is reported as 0.
         FileIgnoreList list;
         load = LoadListFile(fs, path, [&](const std::string& p) { return LoadFileIgnoreList(list, p, fs); });
         AddFileIgnore(list, "New", "C:\\new.exe;", "", 5, 0, false, false);
         const ListSave save = SaveLoadedList(load, [&] { return SaveFileIgnoreList(list, path, fs); });
         FileIgnoreList back;
         saved = LoadFileIgnoreList(back, path, fs) ? back.size() : 0;
         return save;
       }},
      {"RegIgnoreL.fil",
       {{"2", "Software\\Run", "Tool", "", "String value:", "1"}, {"1", "Software\\X", "Y", "", "", "0"}},
       {0},
       [](MemoryDataFiles& fs, const std::string& path, ListLoad& load, size_t& saved) {
         RegIgnoreList list;
         load = LoadListFile(fs, path, [&](const std::string& p) { return LoadRegIgnoreList(list, p, fs); });
         AddRegIgnore(list, 2, "Software\\New", "N", "", "", true);
         const ListSave save = SaveLoadedList(load, [&] { return SaveRegIgnoreList(list, path, fs); });
         RegIgnoreList back;
         saved = LoadRegIgnoreList(back, path, fs) ? back.size() : 0;
         return save;
       }},
      {"FileDeleteL.fil",
       {{"C:\\a.exe", "", "12"}, {"C:\\b.exe", "x", "-1"}},
       {2},
       [](MemoryDataFiles& fs, const std::string& path, ListLoad& load, size_t& saved) {
         DeleteList list;
         load = LoadListFile(fs, path, [&](const std::string& p) { return LoadDeleteList(list, p, fs); });
         AddToDeleteList(list, "C:\\new.exe", "", 5);
         const ListSave save = SaveLoadedList(load, [&] { return SaveDeleteList(list, path, fs); });
         DeleteList back;
         saved = LoadDeleteList(back, path, fs) ? back.size() : 0;
         return save;
       }},
  };
  // Builds the file text as the count line followed by every line of every entry, each ended by
  // CRLF.
  const auto fileOf = [](const std::vector<std::vector<std::string>>& entries) {
    std::string text = std::to_string(entries.size()) + "\r\n";
    for (const auto& entry : entries)
      for (const std::string& line : entry) text += line + "\r\n";
    return text;
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(list.file);
    const std::string path = std::string("C:\\Q\\") + list.file;
    {
      MemoryDataFiles fs;
      fs.files[path] = fileOf(list.entries);
      ListLoad load = ListLoad::NotLoaded;
      size_t saved = 0;
      EXPECT_EQ(list.loadAddSave(fs, path, load, saved), ListSave::Saved);
      EXPECT_EQ(load, ListLoad::Loaded);
      EXPECT_EQ(saved, list.entries.size() + 1);
    }
    for (size_t entry = 0; entry < list.entries.size(); ++entry) {
      for (const size_t field : list.numbers) {
        // These are a word, a number with trailing text, and 2147483648 (one past the largest
        // 32-bit int). Each must fail wherever it stands.
        for (const std::string bad : {"many", "12x", "2147483648"}) {
          SCOPED_TRACE("entry " + std::to_string(entry) + " line " + std::to_string(field) + " \"" + bad + "\"");
          std::vector<std::vector<std::string>> entries = list.entries;
          entries[entry][field] = bad;
          MemoryDataFiles fs;
          fs.files[path] = fileOf(entries);
          // The outcome starts as Loaded, so the check below proves the load itself set it to
          // NotLoaded.
          ListLoad load = ListLoad::Loaded;
          size_t saved = 0;
          EXPECT_EQ(list.loadAddSave(fs, path, load, saved), ListSave::Refused);
          EXPECT_EQ(load, ListLoad::NotLoaded);
          EXPECT_EQ(fs.files[path], fileOf(entries));
          EXPECT_EQ(fs.replaces, 0);
        }
      }
    }
  }
}

// A failed comparison of a load, a save or a head compare names what it met.
TEST(ListLoadGuardTest, OutcomesPrintByName) {
  // Each outcome must print as its qualified name, so a failed EXPECT_EQ on these enums shows a
  // readable value.
  const struct {
    std::string printed, name;
  } cases[] = {
      {testing::PrintToString(ListLoad::Loaded), "ListLoad::Loaded"},
      {testing::PrintToString(ListLoad::NotLoaded), "ListLoad::NotLoaded"},
      {testing::PrintToString(ListSave::Saved), "ListSave::Saved"},
      {testing::PrintToString(ListSave::Failed), "ListSave::Failed"},
      {testing::PrintToString(ListSave::Refused), "ListSave::Refused"},
      {testing::PrintToString(HeadCompare::Same), "HeadCompare::Same"},
      {testing::PrintToString(HeadCompare::Differs), "HeadCompare::Differs"},
      {testing::PrintToString(HeadCompare::NotCompared), "HeadCompare::NotCompared"},
      {testing::PrintToString(ContentCompare::Recorded), "ContentCompare::Recorded"},
      {testing::PrintToString(ContentCompare::Same), "ContentCompare::Same"},
      {testing::PrintToString(ContentCompare::Differs), "ContentCompare::Differs"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.printed, c.name);
}

// The path ends in ".txt", but the save writes to the ".fil" path given by ListFilePath and
// creates no ".txt" file.
TEST(ListSaveTest, WritesTheExactFormat) {
  MemoryDataFiles fs;
  DeleteList deletes;
  AddToDeleteList(deletes, "C:\\a.exe", "", 12);
  AddToDeleteList(deletes, "C:\\b.exe", "", -1);
  ASSERT_TRUE(SaveDeleteList(deletes, "C:\\Q\\FileDeleteL.txt", fs));
  EXPECT_EQ(fs.files.at("C:\\Q\\FileDeleteL.fil"), "2\r\nC:\\a.exe\r\n\r\n12\r\nC:\\b.exe\r\n\r\n-1\r\n");
  EXPECT_FALSE(fs.FileExists("C:\\Q\\FileDeleteL.txt"));

  FileIgnoreList ignores;
  // The size 3000000000 is beyond the 32-bit range, so it is written as -1, through the rule
  // FileSizeField shows at 592.
  AddFileIgnore(ignores, "C:\\a.exe", "C:\\a.exe;", "", 3000000000LL, 0, true, false);
  ASSERT_TRUE(SaveFileIgnoreList(ignores, "C:\\Q\\FileIgnoreL.fil", fs));
  EXPECT_EQ(fs.files.at("C:\\Q\\FileIgnoreL.fil"), "1\r\nC:\\a.exe\r\nC:\\a.exe;\r\n\r\n-1\r\n0\r\n1\r\n0\r\n");

  RegIgnoreList regs;
  // The arguments are root key, key path, value name, an empty line, value text and new-value
  // flag. The text written follows the same line order.
  AddRegIgnore(regs, 2, "Software\\Run", "Tool", "", "No value", false);
  ASSERT_TRUE(SaveRegIgnoreList(regs, "C:\\Q\\RegIgnoreL", fs));
  EXPECT_EQ(fs.files.at("C:\\Q\\RegIgnoreL.fil"), "1\r\n2\r\nSoftware\\Run\r\nTool\r\n\r\nNo value\r\n0\r\n");
  // Each of the three saves replaced its target file exactly once.
  EXPECT_EQ(fs.replaces, 3);
}

// The extension after the last dot in the file name becomes ".fil", and a name without one gains
// ".fil". A dot in a folder name does not count.
TEST(ListSaveTest, ExtensionRule) {
  EXPECT_EQ(ListFilePath("C:\\Q\\list.txt"), "C:\\Q\\list.fil");
  EXPECT_EQ(ListFilePath("C:\\Q\\list"), "C:\\Q\\list.fil");
  EXPECT_EQ(ListFilePath("C:\\Q.d\\list"), "C:\\Q.d\\list.fil");
  EXPECT_EQ(ListFilePath("C:\\Q\\a.b.fil"), "C:\\Q\\a.b.fil");
}

// Three ways to fail a save: running out of write budget, a failing replace, and a side file
// "path_" that cannot be created. After each one the old list text must still be intact.
TEST(ListSaveTest, FailedWriteKeepsThePreviousList) {
  MemoryDataFiles fs;
  const std::string path = "C:\\Q\\FileDeleteL.fil";
  fs.files[path] = "1\r\nC:\\old\r\n\r\n1\r\n";
  DeleteList list;
  AddToDeleteList(list, "C:\\new", "", 5);
  fs.writeBudget = 4;
  EXPECT_FALSE(SaveDeleteList(list, path, fs));
  fs.writeBudget = -1;
  fs.failReplace = true;
  EXPECT_FALSE(SaveDeleteList(list, path, fs));
  fs.failReplace = false;
  fs.failCreate.insert(path + "_");
  EXPECT_FALSE(SaveDeleteList(list, path, fs));
  EXPECT_EQ(fs.files.at(path), "1\r\nC:\\old\r\n\r\n1\r\n");
  // The side file is not left behind after a failed save.
  EXPECT_FALSE(fs.FileExists(path + "_"));
}

// The root key must be equal, while the key path and value name are compared whole and ignoring
// case.
TEST(RegIgnoreListTest, MatchesRootPathAndNameIgnoringCase) {
  RegIgnoreList list;
  AddRegIgnore(list, 2, "SOFTWARE\\RUN", "tool", "", "", true);
  EXPECT_TRUE(IsRegValueIgnored(list, 2, "Software\\Run", "Tool"));
  EXPECT_FALSE(IsRegValueIgnored(list, 1, "Software\\Run", "Tool"));
  EXPECT_FALSE(IsRegValueIgnored(list, 2, "Software\\Run", "Tool2"));
  EXPECT_FALSE(IsRegValueIgnored(list, 2, "Software", "Tool"));
}

// The first value text holds a CR and a percent sign. The name "V\x1A" holds the byte that
// otherwise ends a list file.
TEST(RegIgnoreListTest, ValueTextWithCarriageReturnsComesBackWhole) {
  RegIgnoreList list;
  AddRegIgnore(list, 1, "Software\\Run", "Tool", "", "String value:\rC:\\100%\\t.exe", true);
  AddRegIgnore(list, 2, "K", "V\x1A", "", "Integer value:\r-1", false);
  // A literal "%0D" must come back as written, so escaping in the encoded form cannot turn it into
  // a CR.
  AddRegIgnore(list, 3, "K", "V", "", "plain %0D", false);
  const std::string text = FormatRegIgnoreList(list);
  // When any text needs escaping, the count line gains the " %encoded" mark, so the loader knows
  // to decode.
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "3 %encoded");
  RegIgnoreList loaded;
  ASSERT_TRUE(ParseRegIgnoreList(loaded, text));
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[0].ValueText, "String value:\rC:\\100%\\t.exe");
  EXPECT_EQ(loaded[1].ValueName, "V\x1A");
  EXPECT_EQ(loaded[1].ValueText, "Integer value:\r-1");
  EXPECT_EQ(loaded[2].ValueText, "plain %0D");
  EXPECT_TRUE(loaded[0].NewValue);
  EXPECT_EQ(loaded[2].RootKey, 3);
}

// Without the mark on the count line, "%0D" is kept literally in both the key path and the value
// text.
TEST(RegIgnoreListTest, FilesWithoutTheMarkLoadAsBefore) {
  RegIgnoreList list;
  ASSERT_TRUE(ParseRegIgnoreList(list, "1\r\n2\r\nK%0D\r\nV\r\n\r\nString value:%0Dx\r\n1\r\n"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].KeyPath, "K%0D");
  EXPECT_EQ(list[0].ValueText, "String value:%0Dx");
  // Lists without such texts are written exactly as ever.
  EXPECT_EQ(FormatRegIgnoreList(list), "1\r\n2\r\nK%0D\r\nV\r\n\r\nString value:%0Dx\r\n1\r\n");
}

// The whole path must match, ignoring case. FileNamePart gives the text after the last backslash,
// or the whole string when there is none.
TEST(DeleteListTest, LookUpIgnoresCase) {
  DeleteList list;
  AddToDeleteList(list, "C:\\A\\x.exe", "", 1);
  EXPECT_TRUE(IsInDeleteList(list, "c:\\a\\X.EXE"));
  EXPECT_FALSE(IsInDeleteList(list, "C:\\A\\x.ex"));
  EXPECT_EQ(FileNamePart("C:\\A\\x.exe"), "x.exe");
  EXPECT_EQ(FileNamePart("x.exe"), "x.exe");
}

// One stop of Ostrel.exe before the first deletion and one start from the given folder after the
// last. The missing gone.exe causes no events.
TEST(DeleteListedFilesTest, StopsTheLockerOnceAroundAllDeletions) {
  MemoryDataFiles fs;
  fs.files["C:\\A\\one.exe"] = "1";
  fs.files["C:\\B\\two.dll"] = "2";
  fs.undeletable.insert("C:\\B\\two.dll");
  DeleteList list;
  AddToDeleteList(list, "C:\\A\\one.exe", "", 1);
  AddToDeleteList(list, "C:\\A\\gone.exe", "", -1);
  AddToDeleteList(list, "C:\\B\\two.dll", "", 1);
  DeleteListedFiles(list, "C:\\Q\\", fs);
  // Each present file is stopped, given its attributes and deleted in list order. two.dll is tried
  // even though its deletion fails.
  EXPECT_EQ(fs.events, (std::vector<std::string>{"stop Ostrel.exe", "stop running C:\\A\\one.exe",
                                                 "attributes C:\\A\\one.exe", "delete C:\\A\\one.exe",
                                                 "stop running C:\\B\\two.dll", "attributes C:\\B\\two.dll",
                                                 "delete C:\\B\\two.dll", "start C:\\Q\\Ostrel.exe"}));
  EXPECT_FALSE(fs.FileExists("C:\\A\\one.exe"));
  EXPECT_TRUE(fs.FileExists("C:\\B\\two.dll"));
  // Deleting does not remove entries from the list.
  EXPECT_EQ(list.size(), 3u);
}

// A file that could not be deleted is remembered as it was; the next runs
// leave it, and the locker, alone until it changed or a day passed.
TEST(DeleteListedFilesTest, AFailedFileCostsNoLockerRestartUntilItChangesOrADayPasses) {
  // 3600 seconds times 10,000,000 units of 100 ns each.
  constexpr uint64_t kHour = 36000000000ull;  // 100 ns units
  constexpr char kHeld[] = "C:\\B\\held.dll";
  const std::vector<std::string> tried{"stop Ostrel.exe", "stop running C:\\B\\held.dll",
                                       "attributes C:\\B\\held.dll", "delete C:\\B\\held.dll",
                                       "start C:\\Q\\Ostrel.exe"};
  struct Case {
    const char* name;
    std::function<void(MemoryDataFiles&)> meanwhile;
    uint64_t later;  // time of the second run
    bool triedAgain;
  } cases[] = {
      {"unchanged, an hour later", [](MemoryDataFiles&) {}, 100 * kHour + kHour, false},
      {"unchanged, 23 hours later", [](MemoryDataFiles&) {}, 100 * kHour + 23 * kHour, false},
      {"unchanged, a minute short of a day", [](MemoryDataFiles&) {}, 100 * kHour + 24 * kHour - 600000000, false},
      {"unchanged, a day later", [](MemoryDataFiles&) {}, 100 * kHour + 24 * kHour, true},
      {"unchanged, 25 hours later", [](MemoryDataFiles&) {}, 100 * kHour + 25 * kHour, true},
      {"clock set back", [](MemoryDataFiles&) {}, 99 * kHour, true},
      {"grown", [&](MemoryDataFiles& fs) { fs.files[kHeld] += "x"; }, 100 * kHour + kHour, true},
      {"rewritten at its size", [&](MemoryDataFiles& fs) { fs.files[kHeld] = "H"; }, 100 * kHour + kHour, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryDataFiles fs;
    fs.files[kHeld] = "h";
    fs.undeletable.insert(kHeld);
    DeleteList list;
    AddToDeleteList(list, "C:\\A\\gone.exe", "", -1);
    AddToDeleteList(list, kHeld, "", 1);
    DeleteListedFiles(list, "C:\\Q\\", fs, 100 * kHour);
    EXPECT_EQ(fs.events, tried);
    // The first run's failure is recorded in FileDeleteF.dat inside the folder passed in.
    ASSERT_TRUE(fs.files.count("C:\\Q\\FileDeleteF.dat"));

    fs.events.clear();
    c.meanwhile(fs);
    DeleteListedFiles(list, "C:\\Q\\", fs, c.later);
    // A skipped file causes no stop or start at all. A retried one repeats the first run's
    // sequence.
    EXPECT_EQ(fs.events, c.triedAgain ? tried : std::vector<std::string>());
    EXPECT_TRUE(fs.FileExists(kHeld));
    EXPECT_EQ(list.size(), 2u) << "the entry keeps its place";
  }
}

// Once the file goes, or leaves the list, nothing of it is remembered.
TEST(DeleteListedFilesTest, ADeletionThatWorksLaterIsForgotten) {
  MemoryDataFiles fs;
  fs.files["C:\\B\\held.dll"] = "h";
  fs.undeletable.insert("C:\\B\\held.dll");
  DeleteList list;
  AddToDeleteList(list, "C:\\B\\held.dll", "", 1);
  DeleteListedFiles(list, "C:\\Q\\", fs, 1000);
  // The record keeps the path, the size when the deletion failed (1 byte) and the time passed to
  // the run.
  const DeleteFailures failures = ParseDeleteFailures(fs.files["C:\\Q\\FileDeleteF.dat"]);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].path, "C:\\B\\held.dll");
  EXPECT_EQ(failures[0].size, 1);
  EXPECT_EQ(failures[0].failedAt, 1000u);

  fs.undeletable.clear();
  // The file is now deletable and changed, so it is tried and deleted. With no failure left, the
  // failures file is removed.
  fs.files["C:\\B\\held.dll"] = "hh";
  DeleteListedFiles(list, "C:\\Q\\", fs, 2000);
  EXPECT_FALSE(fs.FileExists("C:\\B\\held.dll"));
  EXPECT_FALSE(fs.files.count("C:\\Q\\FileDeleteF.dat"));
}

// Thousands of remembered failures, looked up by path: the same answers as
// ever. A path's first line counts, a path named twice in the list is
// remembered once, in list order, and only the files that changed are tried.
TEST(DeleteListedFilesTest, ManyRememberedFailuresAreLookedUpByExactPath) {
  constexpr uint64_t kHour = 36000000000ull;
  constexpr int kHeld = 3000;
  MemoryDataFiles fs;
  DeleteList list;
  for (int i = 0; i < kHeld; ++i) {
    const std::string path = "C:\\B\\held" + std::to_string(i) + ".dll";
    fs.files[path] = "h";
    fs.undeletable.insert(path);
    AddToDeleteList(list, path, "", 1);
  }
  // The same path appears a second time, at the end of the list.
  AddToDeleteList(list, "C:\\B\\held7.dll", "", 1);  // named twice
  DeleteListedFiles(list, "C:\\Q\\", fs, 100 * kHour);
  const std::string first = fs.files["C:\\Q\\FileDeleteF.dat"];
  // 3000 records are written, one per distinct path, although the list has 3001 entries.
  ASSERT_EQ(ParseDeleteFailures(first).size(), static_cast<size_t>(kHeld));

  // A line for held5 put before its own, from another time: the first
  // line of a path counts, so held5 waits no more and is tried again.
  fs.files["C:\\Q\\FileDeleteF.dat"] = "1\t1\t1\tC:\\B\\held5.dll\r\n" + first;
  fs.files["C:\\B\\held9.dll"] = "x";  // rewritten: tried again
  fs.files.erase("C:\\B\\held11.dll");  // gone meanwhile: forgotten
  fs.events.clear();
  fs.lookups = 0;
  fs.listed.clear();
  DeleteListedFiles(list, "C:\\Q\\", fs, 101 * kHour);
  // One listing answers for the folder; a file is asked alone only when
  // the listing lacks it (held11: two look-ups) or its deletion failed
  // (held5, held9: one each).
  EXPECT_EQ(fs.listed, std::vector<std::string>{"C:\\B\\"});
  // held11 is absent from the listing, so it is looked up twice. held5 and held9 are looked up
  // once each after their failed deletions.
  EXPECT_EQ(fs.lookups, 4);
  EXPECT_EQ(fs.events, (std::vector<std::string>{"stop Ostrel.exe", "stop running C:\\B\\held5.dll",
                                                 "attributes C:\\B\\held5.dll", "delete C:\\B\\held5.dll",
                                                 "stop running C:\\B\\held9.dll", "attributes C:\\B\\held9.dll",
                                                 "delete C:\\B\\held9.dll", "start C:\\Q\\Ostrel.exe"}));
  const DeleteFailures after = ParseDeleteFailures(fs.files["C:\\Q\\FileDeleteF.dat"]);
  // The record for the vanished held11 is dropped, leaving 2999.
  ASSERT_EQ(after.size(), static_cast<size_t>(kHeld - 1));
  // Records stay in list order, so index 5 is held5 with its new failure time. held7 keeps its
  // first time, and index 11 now holds held12.
  EXPECT_EQ(after[5].path, "C:\\B\\held5.dll");
  EXPECT_EQ(after[5].failedAt, 101 * kHour);
  EXPECT_EQ(after[7].failedAt, 100 * kHour);
  EXPECT_EQ(after[9].failedAt, 101 * kHour);
  EXPECT_EQ(after[11].path, "C:\\B\\held12.dll");
}

// The listing that answered a path still shows the file after it went: a
// path named twice is dealt with once, and never remembered as a failure.
TEST(DeleteListedFilesTest, APathNamedTwiceIsDeletedOnce) {
  // one.exe is named first and third; the second mention must be skipped, although the listing
  // still shows the file.
  MemoryDataFiles fs;
  fs.files["C:\\A\\one.exe"] = "1";
  fs.files["C:\\A\\two.exe"] = "2";
  DeleteList list;
  AddToDeleteList(list, "C:\\A\\one.exe", "", 1);
  AddToDeleteList(list, "C:\\A\\two.exe", "", 1);
  AddToDeleteList(list, "C:\\A\\one.exe", "", 1);
  DeleteListedFiles(list, "C:\\Q\\", fs, 1000);
  EXPECT_EQ(fs.events, (std::vector<std::string>{"stop Ostrel.exe", "stop running C:\\A\\one.exe",
                                                 "attributes C:\\A\\one.exe", "delete C:\\A\\one.exe",
                                                 "stop running C:\\A\\two.exe", "attributes C:\\A\\two.exe",
                                                 "delete C:\\A\\two.exe", "start C:\\Q\\Ostrel.exe"}));
  // No failures file is written, because the second mention of one.exe is not counted as a failed
  // deletion.
  EXPECT_FALSE(fs.files.count("C:\\Q\\FileDeleteF.dat"));
}

// A pass that tries nothing leaves the failures file as it is; one whose
// lines are not as a run writes them (or not in list order) writes it anew.
TEST(DeleteListedFilesTest, TheFailuresFileIsRewrittenOnlyWhenItsTextWouldChange) {
  // Both files are undeletable and recorded as failed at time 1000 with their current last-write
  // times.
  constexpr uint64_t kHour = 36000000000ull;
  MemoryDataFiles fs;
  DeleteList list;
  std::string line[2];
  for (int i = 0; i < 2; ++i) {
    const std::string path = std::string("C:\\B\\held") + char('a' + i) + ".dll";
    fs.files[path] = "h";
    fs.undeletable.insert(path);
    AddToDeleteList(list, path, "", 1);
    // The line a run writes: failure time, size, last-write time and path, separated by tabs.
    line[i] = "1000\t1\t" + std::to_string(fs.DirectoryEntry(path)->lastWrite) + "\t" + path;
  }
  const std::string asWritten = line[0] + "\r\n" + line[1] + "\r\n";
  const struct {
    const char* name;
    std::string stored;
    bool rewritten;
  } cases[] = {
      {"as a run writes it", asWritten, false},
      {"a time with a leading zero", "0" + asWritten, true},
      {"line feeds only", line[0] + "\n" + line[1] + "\n", true},
      {"the last line without its end", line[0] + "\r\n" + line[1], true},
      {"a line twice", asWritten + line[1] + "\r\n", true},
      {"a line that does not read", "junk\r\n" + asWritten, true},
      {"an empty line", line[0] + "\r\n\r\n" + line[1] + "\r\n", true},
      {"not in list order", line[1] + "\r\n" + line[0] + "\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs.files["C:\\Q\\FileDeleteF.dat"] = c.stored;
    fs.replaces = 0;
    fs.events.clear();
    // One hour after the failures, both files are unchanged and still waiting, so nothing is
    // tried.
    DeleteListedFiles(list, "C:\\Q\\", fs, 1000 + kHour);
    EXPECT_TRUE(fs.events.empty()) << "both wait for their day";
    // The stored text is replaced only when it differs from the text the run would write.
    EXPECT_EQ(fs.replaces, c.rewritten ? 1 : 0);
    // Whatever was stored, the file ends with exactly the lines a run writes, in list order.
    EXPECT_EQ(fs.files["C:\\Q\\FileDeleteF.dat"], asWritten);
  }
}

TEST(DeleteListedFilesTest, FailuresFileRoundTripsAndDropsLinesThatDoNotRead) {
  // The fields are path, size, last-write time and failure time. The text puts the failure time
  // first and the path last.
  const DeleteFailures failures{{"C:\\A b\\x.exe", 5, 7, 9}, {"D:\\y", 0, 0, 1}};
  const std::string text = FormatDeleteFailures(failures);
  EXPECT_EQ(text, "9\t5\t7\tC:\\A b\\x.exe\r\n1\t0\t0\tD:\\y\r\n");
  // "junk", the negative size -2 and the line with an empty path are dropped, leaving only the two
  // good records.
  const DeleteFailures back = ParseDeleteFailures("junk\r\n" + text + "1\t-2\t3\tC:\\z\r\n4\t5\t6\t\r\n");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].path, "D:\\y");
  EXPECT_EQ(back[0].lastWrite, 7u);
}

// A list whose only file is missing, and an empty list, stop and start nothing.
TEST(DeleteListedFilesTest, NothingPresentStopsAndStartsNothing) {
  MemoryDataFiles fs;
  DeleteList list;
  AddToDeleteList(list, "C:\\A\\gone.exe", "", -1);
  DeleteListedFiles(list, "C:\\Q\\", fs);
  DeleteListedFiles(DeleteList(), "C:\\Q\\", fs);
  EXPECT_TRUE(fs.events.empty());
}

// A missing file gives -1. The in-memory store can report a size above 4 GiB, which must come back
// whole as 64 bits.
TEST(FileSizeTest, SixtyFourBitSizesAndTheirField) {
  MemoryDataFiles fs;
  fs.files["C:\\empty"] = "";
  fs.files["C:\\five"] = "12345";
  fs.reportedSizes["C:\\big"] = 5LL * 1024 * 1024 * 1024 + 7;
  EXPECT_EQ(GetSizeOfFile("C:\\missing", fs), -1);
  EXPECT_EQ(GetSizeOfFile("C:\\empty", fs), 0);
  EXPECT_EQ(GetSizeOfFile("C:\\five", fs), 5);
  EXPECT_EQ(GetSizeOfFile("C:\\big", fs), 5LL * 1024 * 1024 * 1024 + 7);
  const struct {
    int64_t size;
    int32_t field;
  } cases[] = {{0, 0}, {-1, -1}, {2147483647LL, 2147483647}, {2147483648LL, -1}, {4294967296LL + 5, -1}};
  for (const auto& c : cases) EXPECT_EQ(FileSizeField(c.size), c.field) << c.size;
}

}  // namespace
