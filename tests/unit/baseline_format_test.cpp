/*
 * Checks the exact text that FormatFileBase and FormatRegBase write, with every line ended by CR
 * LF, and also checks HexOf and ParseRegistryName.
 */
#include "baseline_format.h"

#include <gtest/gtest.h>

namespace {

TEST(BaselineFormat, WritesRegistrySectionHeaderAndEntries) {
  std::vector<RegistryName> values{{2, "Software\\X", "Run"}};
  BaselineFile file{"C:\\w\\a.exe", 300, std::string(256, '\x0A')};
  BaselineFile tiny{"C:\\w\\b.dll", 3, "abc"};
  const std::string text = FormatFileBase(&values, "C:\\w\\;", ".exe;.dll;", "15.12.2026", {file, tiny});
  // The 256 bytes of 0x0A are expected split between Buffer1 and Buffer2, 128 bytes and so 256 hex
  // digits each. The 3-byte file gets both buffers empty, while its BufferSize still reads 128.
  const std::string hex128 = [] {
    std::string s;
    for (int i = 0; i < 128; ++i) s += "0A";
    return s;
  }();
  EXPECT_EQ(text,
            "[Registry]\r\nNumberOfRegs=1\r\nHKey=2\r\nPath=Software\\X\r\nValue=Run\r\n"
            "[FilesData]\r\nNumberOfFiles=2\r\nDirs=C:\\w\\;\r\nExts=.exe;.dll;\r\n"
            "Made=ScannerStandIn 15.12.2026\r\n"
            "[C:\\w\\a.exe]\r\nFileName=C:\\w\\a.exe\r\nFileSize=300\r\nFileDate=15.12.2026\r\nInfected=0\r\n"
            "BufferSize=128\r\nBuffer1=" +
                hex128 + "\r\nBuffer2=" + hex128 +
                "\r\n"
                "[C:\\w\\b.dll]\r\nFileName=C:\\w\\b.dll\r\nFileSize=3\r\nFileDate=15.12.2026\r\nInfected=0\r\n"
                "BufferSize=128\r\nBuffer1=\r\nBuffer2=\r\n");
}

TEST(BaselineFormat, NoRegistrySectionStartsWithFilesData) {
  const std::string text = FormatFileBase(nullptr, "", "", "d", {});
  EXPECT_EQ(text.rfind("[FilesData]\r\nNumberOfFiles=0\r\n", 0), 0u);
}

TEST(BaselineFormat, OversizedFileHasNoRecordedSize) {
  // 3 GiB, that is 3221225472 bytes, is expected to be written as FileSize=-1 rather than as its
  // value.
  BaselineFile big{"C:\\big.dat", 3LL * 1024 * 1024 * 1024, ""};
  EXPECT_NE(FormatFileBase(nullptr, "", "", "d", {big}).find("FileSize=-1\r\n"), std::string::npos);
}

TEST(BaselineFormat, HexIsUpperCaseTwoDigits) { EXPECT_EQ(HexOf(std::string("\x00\x0A\xAB\xFF", 4)), "000AABFF"); }

TEST(BaselineFormat, RegBaseListsKeys) {
  // The expected layout is the count, then the root, path and value name of each key on lines of
  // their own. An empty name still takes its empty line.
  EXPECT_EQ(FormatRegBase({{1, "Software\\A", "note"}, {2, "Software\\B", ""}}),
            "2\r\n1\r\nSoftware\\A\r\nnote\r\n2\r\nSoftware\\B\r\n\r\n");
}

TEST(BaselineFormat, ParsesRegistryNames) {
  // n is reused across calls, so the empty name after "4:System" shows that a parse without a name
  // part clears the earlier "Run". Root 5, an empty path and a missing colon all fail.
  RegistryName n;
  ASSERT_TRUE(ParseRegistryName("2:Software\\X:Run", n));
  EXPECT_EQ(n.root, 2);
  EXPECT_EQ(n.path, "Software\\X");
  EXPECT_EQ(n.name, "Run");
  ASSERT_TRUE(ParseRegistryName("4:System", n));
  EXPECT_EQ(n.name, "");
  EXPECT_FALSE(ParseRegistryName("5:Software", n));
  EXPECT_FALSE(ParseRegistryName("2:", n));
  EXPECT_FALSE(ParseRegistryName("x", n));
}

}  // namespace
