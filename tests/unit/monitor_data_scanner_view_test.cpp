#include <gtest/gtest.h>

#include <string>

#include "files/file_head.h"
#include "files/file_size.h"
#include "files/memory_data_files.h"
#include "files/scanner_view.h"

namespace {

struct ViewCase {
  const char* path;
  const char* expected;  // with the 32-bit scanner's view
};

const char kWindows[] = "C:\\Windows";

TEST(ScannerView, System32PathsOfA32BitScanner) {
  const ViewCase cases[] = {
      {"C:\\Windows\\System32\\kernel32.dll", "C:\\Windows\\SysWOW64\\kernel32.dll"},
      // Letter case of the path is ignored; what is kept is written as it was.
      {"c:\\WINDOWS\\system32\\Sub\\a.exe", "c:\\WINDOWS\\SysWOW64\\Sub\\a.exe"},
      {"C:\\Windows\\System32", "C:\\Windows\\SysWOW64"},
      {"C:\\Windows\\System32\\", "C:\\Windows\\SysWOW64\\"},
      // The folders the system leaves in place, and what only looks like them.
      {"C:\\Windows\\System32\\catroot\\x.cat", "C:\\Windows\\System32\\catroot\\x.cat"},
      {"C:\\Windows\\System32\\CatRoot2", "C:\\Windows\\System32\\CatRoot2"},
      {"C:\\Windows\\System32\\DriverStore\\FileRepository\\a.inf",
       "C:\\Windows\\System32\\DriverStore\\FileRepository\\a.inf"},
      {"C:\\Windows\\System32\\drivers\\etc\\hosts", "C:\\Windows\\System32\\drivers\\etc\\hosts"},
      {"C:\\Windows\\System32\\drivers\\etc\\", "C:\\Windows\\System32\\drivers\\etc\\"},
      {"C:\\Windows\\System32\\LogFiles\\a.log", "C:\\Windows\\System32\\LogFiles\\a.log"},
      {"C:\\Windows\\System32\\spool", "C:\\Windows\\System32\\spool"},
      {"C:\\Windows\\System32\\drivers\\a.sys", "C:\\Windows\\SysWOW64\\drivers\\a.sys"},
      {"C:\\Windows\\System32\\drivers\\etcetera\\a", "C:\\Windows\\SysWOW64\\drivers\\etcetera\\a"},
      {"C:\\Windows\\System32\\catroot3\\a", "C:\\Windows\\SysWOW64\\catroot3\\a"},
      {"C:\\Windows\\System32\\spooler.exe", "C:\\Windows\\SysWOW64\\spooler.exe"},
      // Sysnative is the real System32, exempt folders included.
      {"C:\\Windows\\Sysnative\\a.exe", "C:\\Windows\\System32\\a.exe"},
      {"c:\\windows\\SYSNATIVE", "c:\\windows\\System32"},
      {"C:\\Windows\\Sysnative\\spool\\a", "C:\\Windows\\System32\\spool\\a"},
      // The "\\?\" form moves as the plain one.
      {"\\\\?\\C:\\Windows\\System32\\sub.\\a.exe", "\\\\?\\C:\\Windows\\SysWOW64\\sub.\\a.exe"},
      {"\\\\?\\C:\\Windows\\System32\\spool.\\a", "\\\\?\\C:\\Windows\\SysWOW64\\spool.\\a"},
      {"\\\\?\\C:\\Windows\\System32\\spool\\a", "\\\\?\\C:\\Windows\\System32\\spool\\a"},
      // Only the whole folder names count.
      {"C:\\Windows\\System32x\\a.exe", "C:\\Windows\\System32x\\a.exe"},
      {"C:\\Windows\\System3\\a.exe", "C:\\Windows\\System3\\a.exe"},
      {"C:\\Windowsx\\System32\\a.exe", "C:\\Windowsx\\System32\\a.exe"},
      {"C:\\Windows\\SysWOW64\\a.exe", "C:\\Windows\\SysWOW64\\a.exe"},
      {"C:\\Windows\\a\\System32\\a.exe", "C:\\Windows\\a\\System32\\a.exe"},
      {"C:\\Windows", "C:\\Windows"},
      {"C:\\Windows\\", "C:\\Windows\\"},
      // Relative paths and other drives are never moved.
      {"Windows\\System32\\a.exe", "Windows\\System32\\a.exe"},
      {"System32\\a.exe", "System32\\a.exe"},
      {"D:\\Windows\\System32\\a.exe", "D:\\Windows\\System32\\a.exe"},
      {"\\Windows\\System32\\a.exe", "\\Windows\\System32\\a.exe"},
      {"", ""},
  };
  for (const ViewCase& c : cases) {
    EXPECT_EQ(ScannerViewPath(c.path, kWindows, false), c.expected) << c.path;
    EXPECT_EQ(ScannerViewPath(c.path, kWindows, true), c.path) << c.path << " (64-bit scanner)";
  }
}

TEST(ScannerView, WindowsFolderMayEndInABackslashOrBeADriveRoot) {
  EXPECT_EQ(ScannerViewPath("C:\\Windows\\System32\\a", "C:\\Windows\\", false), "C:\\Windows\\SysWOW64\\a");
  EXPECT_EQ(ScannerViewPath("C:\\WinNT\\System32\\a", "c:\\winnt", false), "C:\\WinNT\\SysWOW64\\a");
  EXPECT_EQ(ScannerViewPath("C:\\System32\\a", "C:\\", false), "C:\\SysWOW64\\a");
  EXPECT_EQ(ScannerViewPath("C:\\Windows\\System32\\a", "", false), "C:\\Windows\\System32\\a");
}


// Every file call of the data layer goes through the view; the locker it
// starts and the processes it stops are not files of the scanner's.
TEST(ScannerView, FileCallsReachTheScannersFiles) {
  const std::string system32 = "C:\\Windows\\System32\\", wow64 = "C:\\Windows\\SysWOW64\\";
  MemoryDataFiles disk;
  disk.files[wow64 + "a.exe"] = std::string(300, 'w');
  disk.files[system32 + "a.exe"] = "native";
  ScannerViewFiles view(disk, "C:\\Windows");

  EXPECT_TRUE(view.FileExists(system32 + "a.exe"));
  EXPECT_EQ(GetSizeOfFile(system32 + "a.exe", view), 300);
  // The layer's own digest read and background switch, not the default ones.
  const ContentRead content = view.ReadContentDigest(system32 + "a.exe", {});
  EXPECT_EQ(content.status, ContentRead::Status::Read);
  EXPECT_EQ(content.digest, Sha256Of(std::string(300, 'w')));
  EXPECT_EQ(disk.digested, std::vector<std::string>{wow64 + "a.exe"});
  EXPECT_TRUE(view.SetBackgroundReading(true));
  EXPECT_TRUE(disk.backgroundReading);
  EXPECT_TRUE(view.SetBackgroundReading(false));
  EXPECT_FALSE(disk.backgroundReading);
  FileHead head;
  EXPECT_TRUE(ReadFileHead(system32 + "a.exe", HeadSize, head, view));
  EXPECT_EQ(head.HeadBuffer1, std::string(2 * HeadSize, '7'));  // 'w' is 0x77
  EXPECT_FALSE(view.FileExists(system32 + "b.exe"));

  ASSERT_TRUE(WriteFileReplacing(view, system32 + "new.txt", "text"));
  EXPECT_EQ(disk.files.count(wow64 + "new.txt"), 1u);
  EXPECT_EQ(disk.files.count(system32 + "new.txt"), 0u);
  EXPECT_EQ(disk.files.count(TemporaryPathFor(wow64 + "new.txt")), 0u);

  view.StopProcesses("a.exe");
  view.SetNormalAttributes(system32 + "a.exe");
  EXPECT_TRUE(view.RemoveFile(system32 + "a.exe"));
  view.StartProgram(system32 + "Ostrel.exe");
  EXPECT_EQ(disk.events, (std::vector<std::string>{"stop a.exe", "attributes " + wow64 + "a.exe",
                                                   "delete " + wow64 + "a.exe", "start " + system32 + "Ostrel.exe"}));
  EXPECT_EQ(disk.files.count(system32 + "a.exe"), 1u);

  // A 64-bit scanner sees the native files.
  view.SetScanner64Bit(true);
  EXPECT_EQ(GetSizeOfFile(system32 + "a.exe", view), 6);
  EXPECT_FALSE(view.FileExists(system32 + "new.txt"));
}

}  // namespace
