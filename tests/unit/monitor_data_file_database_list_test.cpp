// FileDatabaseList: indexed look-ups with the results of a linear search.
#include "store/file_database_list.h"

#include <gtest/gtest.h>

#include <random>

#include "text_case.h"

namespace {

// Two of the three added paths are equal apart from letter case. A lookup does not match a shorter
// name.
TEST(FileDatabaseListTest, LookUpIgnoresLetterCaseAndRemovesTheFirstMatch) {
  FileDatabaseList list;
  AddToFileDatabaseList(list, "C:\\A\\x.exe");
  AddToFileDatabaseList(list, "C:\\B\\y.exe");
  AddToFileDatabaseList(list, "c:\\a\\X.EXE");
  EXPECT_TRUE(IsInFileDatabaseList(list, "C:\\a\\x.EXE"));
  EXPECT_FALSE(IsInFileDatabaseList(list, "C:\\A\\x.ex"));
  // A removal takes the first matching record in add order and keeps the order of the rest.
  EXPECT_TRUE(RemoveFromFileDatabaseList(list, "C:\\A\\X.exe"));
  EXPECT_EQ(list.Paths(), (std::vector<std::string>{"C:\\B\\y.exe", "c:\\a\\X.EXE"}));
  EXPECT_TRUE(IsInFileDatabaseList(list, "C:\\A\\x.exe"));
  EXPECT_TRUE(RemoveFromFileDatabaseList(list, "C:\\A\\x.exe"));
  EXPECT_FALSE(IsInFileDatabaseList(list, "C:\\A\\x.exe"));
  EXPECT_FALSE(RemoveFromFileDatabaseList(list, "C:\\A\\x.exe"));
  EXPECT_EQ(list.Count(), 1u);
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_FALSE(IsInFileDatabaseList(list, "C:\\B\\y.exe"));
}

// "C:\\A\\x.exe" is recorded twice, so the first two meetings each take one record and the third
// finds none left.
TEST(FileDatabaseListTest, MeetingTellsRecordedNotRecordedAndMetBefore) {
  FileDatabaseList list;
  AddToFileDatabaseList(list, "C:\\A\\x.exe");
  AddToFileDatabaseList(list, "C:\\B\\y.exe");
  AddToFileDatabaseList(list, "C:\\A\\x.exe");
  const struct {
    const char* path;
    FileMeeting meeting;
  } steps[] = {
      {"c:\\a\\X.EXE", FileMeeting::Recorded},  // the first of two records
      {"C:\\A\\x.exe", FileMeeting::Recorded},  // the second
      {"C:\\A\\x.exe", FileMeeting::MetBefore},
      {"C:\\N\\new.exe", FileMeeting::NotRecorded},
      {"C:\\n\\NEW.EXE", FileMeeting::MetBefore},
  };
  // An unrecorded path is NotRecorded the first time and MetBefore after that, in any letter case.
  // So a meeting is remembered apart from the records.
  for (const auto& step : steps) EXPECT_EQ(MeetInFileDatabaseList(list, step.path), step.meeting) << step.path;
  EXPECT_EQ(list.Paths(), std::vector<std::string>{"C:\\B\\y.exe"});
  EXPECT_EQ(list.Count(), 1u);
  // A met path is no record.
  EXPECT_FALSE(IsInFileDatabaseList(list, "C:\\N\\new.exe"));
  EXPECT_FALSE(RemoveFromFileDatabaseList(list, "C:\\N\\new.exe"));
  EXPECT_FALSE(IsInFileDatabaseList(list, "C:\\A\\x.exe"));
  EXPECT_TRUE(RemoveFromFileDatabaseList(list, "C:\\B\\y.exe"));
  // "C:\\B\\y.exe" was never met in the steps above, so removing it must also count as meeting it.
  EXPECT_EQ(MeetInFileDatabaseList(list, "C:\\B\\y.exe"), FileMeeting::MetBefore);
  list.Clear();
  // "C:\\A\\x.exe" was met before the Clear, so this shows that Clear also forgets met paths.
  EXPECT_EQ(MeetInFileDatabaseList(list, "C:\\A\\x.exe"), FileMeeting::NotRecorded);
  AddToFileDatabaseList(list, "C:\\A\\x.exe");
  EXPECT_TRUE(IsInFileDatabaseList(list, "C:\\a\\x.exe"));
  // Once added again after the Clear, the path is a record again and a meeting takes it.
  EXPECT_EQ(MeetInFileDatabaseList(list, "C:\\A\\x.exe"), FileMeeting::Recorded);
}

// The same random adds, look-ups and removals on the list and on a plain
// vector searched from the front.
TEST(FileDatabaseListTest, AgreesWithALinearSearch) {
  // A fixed seed makes a failing step reproducible.
  std::mt19937 random(7);
  FileDatabaseList list;
  std::vector<std::string> model;
  // The names include pairs that differ only in letter case, so the index must match the way
  // LocaleLower does.
  const char* names[] = {"a", "A", "b", "B", "c", "dd", "Dd", "e"};
  for (int step = 0; step < 20000; ++step) {
    const std::string path = std::string("C:\\") + names[random() % 8];
    const int op = static_cast<int>(random() % 3);
    // Returns the index of the first model entry equal to the path under LocaleLower, or -1 if
    // there is none. This mirrors what a removal from the list takes.
    auto linear = [&]() {
      for (size_t i = 0; i < model.size(); ++i)
        if (LocaleLower(model[i]) == LocaleLower(path)) return static_cast<long>(i);
      return -1L;
    };
    if (op == 0) {
      AddToFileDatabaseList(list, path);
      model.push_back(path);
    } else if (op == 1) {
      ASSERT_EQ(IsInFileDatabaseList(list, path), linear() >= 0);
    } else {
      const long at = linear();
      ASSERT_EQ(RemoveFromFileDatabaseList(list, path), at >= 0);
      // Erases the same first match the list should drop, so the model keeps the list's order.
      if (at >= 0) model.erase(model.begin() + at);
    }
    // A full comparison every 997 steps, step 0 included, finds a wrong order close to the step
    // that caused it.
    if (step % 997 == 0) {
      ASSERT_EQ(list.Paths(), model);
    }
  }
  EXPECT_EQ(list.Paths(), model);
  EXPECT_EQ(list.Count(), model.size());
}

TEST(FileDatabaseListTest, ManyRemovalsKeepTheOrder) {
  FileDatabaseList list;
  // Names f0 to f2499 are each added twice: the first 2500 adds, then the same names again.
  for (int i = 0; i < 5000; ++i) AddToFileDatabaseList(list, "C:\\f" + std::to_string(i % 2500));
  for (int i = 0; i < 2500; i += 2) ASSERT_TRUE(RemoveFromFileDatabaseList(list, "C:\\F" + std::to_string(i)));
  // The even names lost one record in the upper-case pass above and lose their second one here.
  // The odd names lose their first record. Left is the second record of each odd name, in order
  // f1, f3 and on.
  for (int i = 0; i < 2500; ++i) ASSERT_TRUE(RemoveFromFileDatabaseList(list, "C:\\f" + std::to_string(i)));
  std::vector<std::string> expected;
  for (int i = 1; i < 2500; i += 2) expected.push_back("C:\\f" + std::to_string(i));
  EXPECT_EQ(list.Paths(), expected);
}

}  // namespace
