/*
 * Checks the pure helpers behind registry findings. These cover how a value's type and raw bytes
 * become a description, the alert texts for deleted and new values, and which root numbers may be
 * watched. They also cover how key paths are trimmed and joined, and that RecordedValueIndex
 * agrees with a scan over every entry. The last test writes descriptions holding carriage returns
 * through the ignore-list file format and reads them back.
 */
#include <gtest/gtest.h>

#include "store/reg_ignore_list.h"
#include "pass/registry_findings.h"
#include "text_case.h"

namespace {

using namespace std::string_literals;

// queried false stands for a value that could not be read; data is the raw bytes as stored.
struct ValueCase {
  bool queried;
  uint32_t type;
  std::string data;
  std::string expected;
};

TEST(RegistryFindings, ValueDescriptions) {
  // These type numbers have no named constant here. Every one of them, when it has data, is
  // expected to give "Cannot read value", because only string and number types are described.
  const uint32_t kBinary = 3, kMultiString = 7, kQword = 11, kBigEndian = 5;
  // Numbers are read as signed 32-bit little-endian. "\x2a\0\0\0" gives 42, and "\0\0\0\x80" gives
  // -2147483648. Empty data gives "No value" whatever the type, while two bytes are too few for a
  // number and give "Cannot read value".
  const ValueCase cases[] = {
      {true, kRegString, "abc\0"s, "String value:\rabc"},
      {true, kRegString, "abc"s, "String value:\rabc"},  // stored without its NUL
      {true, kRegExpandString, "%TEMP%\0"s, "String value:\r%TEMP%"},
      {true, kRegString, "ab\0cd\0"s, "String value:\rab"},  // up to the first NUL
      {true, kRegString, "\0"s, "No value"},
      {true, kRegString, "", "No value"},
      {false, kRegString, "abc\0"s, "No value"},  // could not be queried
      {true, kRegNumber, "\xff\xff\xff\xff"s, "Integer value:\r-1"},
      {true, kRegNumber, "\x2a\0\0\0"s, "Integer value:\r42"},
      {true, kRegNumber, "\0\0\0\x80"s, "Integer value:\r-2147483648"},
      {true, kRegNumber, "\x01\x02"s, "Cannot read value"},  // too short to be a number
      {true, kRegNumber, "", "No value"},
      {true, kBinary, "\x01\x02\x03"s, "Cannot read value"},
      {true, kBinary, "", "No value"},
      {true, kMultiString, "a\0b\0\0"s, "Cannot read value"},
      {true, kQword, std::string(8, '\0'), "Cannot read value"},
      {true, kBigEndian, "\0\0\0\x01"s, "Cannot read value"},
  };
  for (const ValueCase& c : cases)
    EXPECT_EQ(RegistryValueText(c.queried, c.type, c.data), c.expected)
        << "type " << c.type << " size " << c.data.size() << " queried " << c.queried;
}

TEST(RegistryFindings, FindingTexts) {
  // The first argument picks the wording for a deleted key as well as its value. Root 1 is spelled
  // HKEY_CURRENT_USER, and root 2 HKEY_LOCAL_MACHINE.
  EXPECT_EQ(DeletedValueFindingText(true, 1, "Software\\A", "Tool"),
            "Path and value has been deleted from registry:\rHKEY_CURRENT_USER\rPath key:\rSoftware\\A\rValue "
            "name:\rTool");
  // The path is shown as passed, with its leading backslash, and an empty name still gets its own
  // empty last line.
  EXPECT_EQ(DeletedValueFindingText(false, 2, "\\Software\\A", ""),
            "Value has been deleted from registry:\rHKEY_LOCAL_MACHINE\rPath key:\r\\Software\\A\rValue name:\r");
  // The value's description is appended after the name as further \r-separated lines.
  EXPECT_EQ(NewValueFindingText(4, "System\\B", "Run", "String value:\rabc"),
            "New registry value was found:\rHKEY_CURRENT_CONFIG\rPath key:\rSystem\\B\rValue name:\rRun\rString "
            "value:\rabc");
  EXPECT_EQ(NewValueFindingText(0, ".txt", "", "No value"),
            "New registry value was found:\rHKEY_CLASSES_ROOT\rPath key:\r.txt\rValue name:\r\rNo value");
}

TEST(RegistryFindings, RootsAndPaths) {
  // Only roots 0 to 4 may be watched. The extremes of int32_t check the range test at both ends.
  for (int32_t root : {0, 1, 2, 3, 4}) EXPECT_TRUE(IsWatchableRoot(root)) << root;
  for (int32_t root : {-1, 5, 6, 100, INT32_MIN, INT32_MAX}) EXPECT_FALSE(IsWatchableRoot(root)) << root;

  // "\" at either end is dropped: the files spell paths both ways.
  EXPECT_EQ(NormalKeyPath("\\Software\\A"), "Software\\A");
  EXPECT_EQ(NormalKeyPath("Software\\A"), "Software\\A");
  EXPECT_EQ(NormalKeyPath("Software\\A\\"), "Software\\A");
  // Any run of backslashes at either end is removed, while those inside stay: "\\A\B\\" becomes
  // "A\B".
  EXPECT_EQ(NormalKeyPath("\\\\A\\B\\\\"), "A\\B");
  EXPECT_EQ(NormalKeyPath("\\"), "");
  EXPECT_EQ(NormalKeyPath(""), "");

  EXPECT_EQ(SubKeyPath("Software\\A", "B"), "Software\\A\\B");
  // With an empty parent the child stands alone, with no leading backslash.
  EXPECT_EQ(SubKeyPath("", "Software"), "Software");  // below a whole root
}

// The index must answer exactly what comparing with every entry answers.
bool LinearRecorded(const RegDatabaseList& list, int32_t root, const std::string& path, const std::string& name) {
  // This is the reference the index is held to. Roots must be equal, key paths are compared after
  // NormalKeyPath and without letter case, and names are compared without letter case but not
  // trimmed.
  for (const TDatRegList& e : list)
    if (e.RootKey == root && LocaleEqualNoCase(NormalKeyPath(e.KeyPath), NormalKeyPath(path)) &&
        LocaleEqualNoCase(e.ValueName, name))
      return true;
  return false;
}

TEST(RegistryFindings, IndexAgreesWithComparingEveryEntry) {
  // The list is built to trip a careless index. It has a duplicate, a root (7) that
  // IsWatchableRoot rejects, and slashes at either end of a path. It also splits
  // "Software\Run\Sub" differently between path and name, so joining path and name into one key
  // would confuse them.
  const RegDatabaseList list = {
      {1, "Software\\Run", "Tool"},   {1, "Software\\Run", ""},    {2, "SOFTWARE\\RUN", "other"},
      {1, "Software\\Run\\Sub", "x"}, {1, "Software", "Run\\Sub"}, {7, "Odd", "v"},
      {3, "\\Lead", "l"},           {3, "Trail\\", "t"},
      {1, "Software\\Run", "Tool"},  // listed twice
  };
  const RecordedValueIndex index(list);
  // Every probe differs from a recorded entry in just one way: letter case, root, slashes, a
  // trailing space, or where the path ends and the name begins.
  const TDatRegList probes[] = {
      {1, "Software\\Run", "Tool"},
      {1, "software\\run", "TOOL"},
      {1, "SOFTWARE\\RUN", "tool"},
      {2, "Software\\Run", "Tool"},
      {2, "software\\run", "OTHER"},
      {1, "Software\\Run", ""},
      {2, "Software\\Run", ""},
      {1, "Software\\Run\\Sub", "X"},
      {1, "Software\\Run", "Sub\\x"},
      {1, "Software", "run\\sub"},
      {1, "Software\\Run\\", "Tool"},
      {1, "\\Software\\Run", "Tool"},
      {7, "odd", "V"},
      {0, "Software\\Run", "Tool"},
      {1, "Software\\Run", "Tool "},
      {1, "Software\\Run\\Sub", ""},
      {3, "", ""},
      {3, "Lead", "L"},
      {3, "lead\\", "l"},
      {3, "\\Trail", "T"},
      {3, "Trail\\Sub", "t"},
  };
  for (const TDatRegList& p : probes)
    EXPECT_EQ(index.Contains(p.RootKey, p.KeyPath, p.ValueName),
              LinearRecorded(list, p.RootKey, p.KeyPath, p.ValueName))
        << p.RootKey << " " << p.KeyPath << " " << p.ValueName;

  // NamesOf gives the names under one key, looked up and matched without regard to letter case.
  const RecordedValueIndex::KeyNames run = index.NamesOf(1, "SOFTWARE\\run");
  EXPECT_TRUE(run.Contains("tool"));
  EXPECT_TRUE(run.Contains(""));
  EXPECT_FALSE(run.Contains("other"));
  EXPECT_FALSE(index.NamesOf(1, "Nowhere").Contains("Tool"));
  // An index built from an empty list holds nothing.
  EXPECT_FALSE(RecordedValueIndex({}).Contains(1, "Software\\Run", "Tool"));
}

// The descriptions hold carriage returns; the ignore list keeps them.
TEST(RegistryFindings, ValueTextsSurviveTheIgnoreList) {
  RegIgnoreList list;
  AddRegIgnore(list, 1, "Software\\A", "s", "", RegistryValueText(true, kRegString, "abc\0"s), true);
  AddRegIgnore(list, 1, "Software\\A", "n", "", RegistryValueText(true, kRegNumber, "\xff\xff\xff\xff"s), true);
  // false marks a deleted-value entry, with no description to keep.
  AddRegIgnore(list, 2, "Software\\B", "gone", "", "", false);
  RegIgnoreList loaded;
  // The list is formatted to text and parsed back into a fresh list, so only what the file format
  // keeps can pass the checks.
  ASSERT_TRUE(ParseRegIgnoreList(loaded, FormatRegIgnoreList(list)));
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[0].ValueText, "String value:\rabc");
  EXPECT_EQ(loaded[1].ValueText, "Integer value:\r-1");
  EXPECT_EQ(loaded[2].KeyPath, "Software\\B");
  EXPECT_FALSE(loaded[2].NewValue);
  // Lookups in the loaded list still ignore letter case in both path and name.
  EXPECT_TRUE(IsRegValueIgnored(loaded, 2, "software\\b", "GONE"));
}

}  // namespace
