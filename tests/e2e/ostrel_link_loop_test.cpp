// Links under the Windows directory are not walked: one back to its own
// folder would make the walk endless, one elsewhere would lock files outside
// the Windows directory. Wine shows Unix symbolic links as reparse points,
// and its own API cannot make them, so the test makes them with the host's ln.
#include <gtest/gtest.h>

#include <string>

#include "host_links.h"
#include "ostrel_support.h"

namespace {

TEST(OstrelLinkLoop, TheWalkDoesNotFollowLinks) {
  const std::string unixWindows = UnixPathOf(WindowsFolder());
  if (unixWindows.empty()) GTEST_SKIP() << "not under Wine: no host links to make";
  const std::string tree = WindowsFolder() + "qs_ostrel_loop\\";
  const std::string unixTree = unixWindows + "/qs_ostrel_loop";
  // Beside the Windows directory, reached only through a link.
  const std::string outside = WindowsFolder() + "..\\qs_ostrel_outside\\";
  const std::string unixOutside = unixWindows + "/../qs_ostrel_outside";
  // Two links back to the folder itself and one out of the Windows
  // directory, made by one host shell script that then marks itself done
  // with a name of this run. Links go with rm, never walked through.
  const std::string done = "done_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount64());
  const std::string removeAll = "rm -rf '" + unixTree + "' '" + unixOutside + "'";
  const std::string script = removeAll + " && mkdir '" + unixTree + "' '" + unixOutside + "' && touch '" +
                             unixOutside + "/target.exe' && cd '" + unixTree + "' && ln -s . again && ln -s . twice && ln -s '" +
                             unixOutside + "' out && touch " + done;
  ASSERT_TRUE(StartHost("Z:\\bin\\sh", "-c \"" + script + "\""));
  ASSERT_TRUE(WaitUntil([&] { return FileExists(tree + done); }, 30000));
  ASSERT_TRUE(WriteFileBytes(tree + "inside.exe", "MZ sample"));
  for (const char* link : {"again", "twice", "out"})
    EXPECT_TRUE(IsLink(tree + link)) << link << " is no reparse point";
  ASSERT_TRUE(FileExists(tree + "again\\twice\\inside.exe"));
  ASSERT_TRUE(FileExists(tree + "out\\target.exe"));

  {
    RunningOstrel ostrel;
    EXPECT_TRUE(ostrel.Started()) << "the walk did not end";
    EXPECT_FALSE(CanOpenForWriting(tree + "inside.exe"));
    EXPECT_TRUE(CanOpenForWriting(outside + "target.exe")) << "the walk went through a link";
  }
  ASSERT_TRUE(StartHost("Z:\\bin\\sh", "-c \"" + removeAll + "\""));
  EXPECT_TRUE(WaitUntil([&] { return !FileExists(tree) && !FileExists(outside); }, 30000));
}

}  // namespace
