/*
 * Checks two things for the quarantine command line. The first is how ParseQuarantineCommand turns
 * an argument list into a command. The second is how one quarantine entry is shown as a
 * tab-separated list line and as a window row. In the first test, an empty optional marks
 * arguments that do not ask for the quarantine at all, and a wrong word count falls back to
 * Kind::Usage. In the second test, file items, a registry-value item and an entry without an item
 * are each rendered and compared field by field.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pass/quarantine_command.h"

namespace {

using Kind = QuarantineCommand::Kind;

// The first argument must be "/quarantine" with its slash, in any letter case. "list" takes no
// further word, while "restore" and "delete" take exactly one id. Any other shape or sub-command,
// such as "purge", yields Usage with an empty id.
TEST(QuarantineCommandLine, WhatEachCommandLineAsks) {
  struct Case {
    std::vector<std::string> arguments;
    bool quarantine;
    Kind kind;
    std::string id;
  };
  const Case cases[] = {
      {{}, false, Kind::Usage, ""},
      {{"/scan"}, false, Kind::Usage, ""},
      {{"quarantine"}, false, Kind::Usage, ""},
      {{"/quarantine"}, true, Kind::Window, ""},
      {{"/QUARANTINE"}, true, Kind::Window, ""},
      {{"/quarantine", "list"}, true, Kind::List, ""},
      {{"/quarantine", "List"}, true, Kind::List, ""},
      {{"/quarantine", "restore", "20261217T140512Z-3f2a9c01"}, true, Kind::Restore, "20261217T140512Z-3f2a9c01"},
      {{"/quarantine", "delete", "20261217T140512Z-3f2a9c01"}, true, Kind::Delete, "20261217T140512Z-3f2a9c01"},
      {{"/quarantine", "restore"}, true, Kind::Usage, ""},
      {{"/quarantine", "delete"}, true, Kind::Usage, ""},
      {{"/quarantine", "list", "x"}, true, Kind::Usage, ""},
      {{"/quarantine", "restore", "a", "b"}, true, Kind::Usage, ""},
      {{"/quarantine", "purge"}, true, Kind::Usage, ""},
  };
  for (const Case& c : cases) {
    // The argument list is printed with each failure, so a broken row of the table can be found.
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const auto command = ParseQuarantineCommand(c.arguments);
    // ASSERT rather than EXPECT stops a case whose optional disagrees before kind and id are read
    // from it.
    ASSERT_EQ(command.has_value(), c.quarantine);
    if (!command) continue;
    EXPECT_EQ(command->kind, c.kind);
    EXPECT_EQ(command->id, c.id);
  }
}

TEST(QuarantineCommandLine, ListLinesAndWindowRowsOfFilesValuesAndDamagedItems) {
  QuarantineItem file;
  file.id = "20261217T140512Z-3f2a9c01";
  file.when = "2026-12-17T14:05:12Z";
  file.kind = QuarantineKind::File;
  // The path holds non-ASCII letters and a tab. The expected line shows those letters as UTF-8
  // bytes and the tab as a space, so a name cannot add a column to the tab-separated line.
  file.path = u"C:\\Tools\\\u0422\u0435\u0441\u0442\tx.exe";
  file.size = 65536;
  file.findingKind = "files-new";
  file.action = "Delete new files psihically";
  QuarantineItem value;
  value.id = "20261217T140513Z-00000001";
  value.when = "2026-12-17T14:05:13Z";
  value.kind = QuarantineKind::RegistryValue;
  value.root = "HKEY_LOCAL_MACHINE";
  value.view = 32;
  value.key = u"Software\\Run";
  // The length 5 is given explicitly because a plain literal would end at the NUL. The expected
  // text spells that character as \x{0000}.
  value.name = std::u16string(u"Ev\0il", 5);
  value.type = 1;
  // Six raw bytes. The size column shows 6, the data's length, and not the 700 stored in the
  // entry.
  value.data = std::string("c\0:\0\0\0", 6);
  value.findingKind = "registry-value-new";
  value.action = "Delete new value from registry";
  QuarantineItem verbatim = file;
  verbatim.id = "20261217T140515Z-00000003";
  // A verbatim prefix is dropped when shown: this path appears as "C:\Tools\dot." in both the line
  // and the row.
  verbatim.path = u"\\\\?\\C:\\Tools\\dot.";
  QuarantineItem unc = file;
  unc.id = "20261217T140516Z-00000004";
  // The UNC verbatim form is shown as an ordinary "\\server\share" path.
  unc.path = u"\\\\?\\UNC\\server\\share\\x.exe";
  struct Case {
    QuarantineEntry entry;
    std::string line;
    QuarantineRow row;
  };
  // For an entry with an item, the size column comes from the item: 65536, not the entry's 65600.
  // Only the damaged entry, which has no item, shows the entry's own number (120), with an empty
  // when-field and "damaged" in place of the description.
  const Case cases[] = {
      {{file.id, file, 65600},
       "20261217T140512Z-3f2a9c01\t2026-12-17T14:05:12Z\t65536\tC:\\Tools\\\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82 "
       "x.exe\tDelete new files psihically (files-new)",
       {"2026-12-17 14:05:12 UTC", "C:\\Tools\\\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82 x.exe", "65536",
        "Delete new files psihically (files-new)"}},
      {{value.id, value, 700},
       "20261217T140513Z-00000001\t2026-12-17T14:05:13Z\t6\tthe value \"Ev\\x{0000}il\" of "
       "HKEY_LOCAL_MACHINE\\Software\\Run (32-bit view)\tDelete new value from registry (registry-value-new)",
       {"2026-12-17 14:05:13 UTC", "the value \"Ev\\x{0000}il\" of HKEY_LOCAL_MACHINE\\Software\\Run (32-bit view)", "6",
        "Delete new value from registry (registry-value-new)"}},
      {{verbatim.id, verbatim, 1},
       "20261217T140515Z-00000003\t2026-12-17T14:05:12Z\t65536\tC:\\Tools\\dot.\tDelete new files psihically (files-new)",
       {"2026-12-17 14:05:12 UTC", "C:\\Tools\\dot.", "65536", "Delete new files psihically (files-new)"}},
      {{unc.id, unc, 1},
       "20261217T140516Z-00000004\t2026-12-17T14:05:12Z\t65536\t\\\\server\\share\\x.exe\tDelete new files psihically (files-new)",
       {"2026-12-17 14:05:12 UTC", "\\\\server\\share\\x.exe", "65536", "Delete new files psihically (files-new)"}},
      {{"20261217T140514Z-00000002", std::nullopt, 120}, "20261217T140514Z-00000002\tdamaged\t120\t\tdamaged",
       {"", "damaged item 20261217T140514Z-00000002 (never restored)", "120", "damaged"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.id);
    EXPECT_EQ(QuarantineListLine(c.entry), c.line);
    // Each of the four row fields is compared on its own, so a failure names the field that
    // differs.
    const QuarantineRow row = QuarantineRowOf(c.entry);
    EXPECT_EQ(row.when, c.row.when);
    EXPECT_EQ(row.what, c.row.what);
    EXPECT_EQ(row.size, c.row.size);
    EXPECT_EQ(row.why, c.row.why);
  }
}

}  // namespace
