#include "pass/new_files.h"

#include <gtest/gtest.h>

namespace {

struct ExtensionCase {
  const char* extensions;
  const char* name;
  bool matches;
};

TEST(NewFiles, WatchedExtensions) {
  const ExtensionCase cases[] = {
      {".exe;.dll;", "a.exe", true},      {".exe;.dll;", "a.DLL", true},    {".EXE;", "a.exe", true},
      {".exe;.dll", "a.dll", false},      // the last item has no ";"
      {".exe;", "a.exe.txt", false},      {".exe;", "a.txt.exe", true},     {".exe;", "exe", false},
      {".exe;;", "README", true},         // an empty item: files without extension
      {".exe;", "README", false},         {".exe;", ".exe", true},          // a dot file: its whole name
      {"", "a.exe", false},               {";", "noext", true},             {".exe;", "a.", false},
      {".;", "a.", true},
      // Whole extensions only: no item is a prefix of a longer one, and the
      // empty item matches only names without any.
      {".exe;", "a.exex", false},         {".exe;", "a.ex", false},         {".exe;;", "a.txt", false},
      {";", "a.txt", false},
  };
  for (const ExtensionCase& c : cases)
    EXPECT_EQ(WatchedExtensions(c.extensions).Matches(c.name), c.matches) << c.extensions << " " << c.name;
}

TEST(NewFiles, Texts) {
  EXPECT_EQ(NewFilesFoundHint(2), "2 new files has been found, please wait for notification");
  EXPECT_EQ(NewFilesAlertHint(3), "You have 3 new file-s in your computer");
  EXPECT_EQ(NewFilesAlertMessage({"C:\\a.exe", "C:\\b.dll"}),
            "You have 2 new file-s in your computer.\rPlease scan your disk now with Tarvisk scan tool for "
            "details.\r\r\rC:\\a.exe\rC:\\b.dll");
  EXPECT_EQ(JoinedIgnoreItems({"C:\\a.exe", "C:\\b.dll"}), "C:\\a.exe;C:\\b.dll;");
  EXPECT_EQ(JoinedIgnoreItems({}), "");
}

}  // namespace
