// Line, number and value rules shared by every reader of the data files.
#include "store/text_lines.h"

#include <gtest/gtest.h>

#include <vector>

#include "files/memory_data_files.h"

namespace {

std::vector<std::string> AllLines(const std::string& bytes, std::vector<std::string>* endings = nullptr) {
  MemoryDataFiles fs;
  fs.files["f"] = bytes;
  DatabaseLineReader reader(fs, "f");
  std::vector<std::string> lines;
  std::string line, ending;
  while (reader.ReadLine(line, &ending)) {
    lines.push_back(line);
    if (endings) endings->push_back(ending);
  }
  EXPECT_FALSE(reader.Failed());
  return lines;
}

using Lines = std::vector<std::string>;

TEST(DatabaseLineReaderTest, LinesEndAtCarriageReturnOnly) {
  EXPECT_EQ(AllLines(""), Lines{});
  EXPECT_EQ(AllLines("a\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(AllLines("a\rb"), (Lines{"a", "b"}));
  EXPECT_EQ(AllLines("a\nb\r\n"), (Lines{"a\nb"}));
  EXPECT_EQ(AllLines("a\r\n\nb"), (Lines{"a", "\nb"}));  // one line feed skipped, not two
  EXPECT_EQ(AllLines("\r\n\r\n"), (Lines{"", ""}));
  EXPECT_EQ(AllLines("x\x1Ay\r\n"), (Lines{"x\x1Ay"}));
}

TEST(DatabaseLineReaderTest, ReportsHowEachLineEnded) {
  std::vector<std::string> endings;
  AllLines("a\r\nb\rc", &endings);
  EXPECT_EQ(endings, (Lines{"\r\n", "\r", ""}));
}

TEST(DatabaseLineReaderTest, LineFeedInTheNextChunkIsStillSkipped) {
  // The reader takes 64 KiB at a time; put the CR LF across the boundary.
  const std::string first(65535, 'x');
  const Lines lines = AllLines(first + "\r\nsecond\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], "second");
  const std::string longLine(200000, 'y');
  EXPECT_EQ(AllLines(longLine + "\r\nz"), (Lines{longLine, "z"}));
}

// A line that spans many refills is searched for its CR only once; the
// search resumes where the last refill ended, so a CR right at a refill's
// edge must still end the line there.
TEST(DatabaseLineReaderTest, LongLinesAcrossManyRefillsEndAtTheirCarriageReturn) {
  for (const size_t length : {size_t{16383}, size_t{16384}, size_t{16385}, size_t{49152}, size_t{3} << 20}) {
    std::string lfOnly;
    while (lfOnly.size() < length) lfOnly += "line\n";
    lfOnly.resize(length);
    EXPECT_EQ(AllLines(lfOnly + "\r\nnext\r" + lfOnly), (Lines{lfOnly, "next", lfOnly})) << length;
  }
}

TEST(DatabaseLineReaderTest, ReadErrorIsNotTheEnd) {
  MemoryDataFiles fs;
  fs.files["f"] = "a\r\n";
  fs.failRead = true;
  DatabaseLineReader reader(fs, "f");
  std::string line;
  EXPECT_FALSE(reader.ReadLine(line));
  EXPECT_TRUE(reader.Failed());
  DatabaseLineReader missing(fs, "none");
  EXPECT_FALSE(missing.Valid());
}

TEST(ParseDecimalTest, AcceptsOnlySignedDecimal32) {
  const struct {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {{"0", 0},
               {"42", 42},
               {"-1", -1},
               {"+7", 7},
               {"2147483647", 2147483647},
               {"-2147483648", INT32_MIN},
               {"2147483648", std::nullopt},
               {"99999999999999999999", std::nullopt},
               {"", std::nullopt},
               {"-", std::nullopt},
               {" 5", std::nullopt},
               {"5 ", std::nullopt},
               {"12a", std::nullopt},
               {"abc", std::nullopt},
               {"$1F", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
}

TEST(ValueFromTest, TakesTheTextFromAFixedPosition) {
  EXPECT_EQ(ValueFrom("FileName=C:\\a.exe", 10), "C:\\a.exe");
  EXPECT_EQ(ValueFrom("NumberOfFiles=12", 15), "12");
  EXPECT_EQ(ValueFrom("Dirs=C:\\;", 6), "C:\\;");
  EXPECT_EQ(ValueFrom("FileName=", 10), "");
  EXPECT_EQ(ValueFrom("short", 10), "");
  // The key is not looked at: a misspelt key still gives the same place.
  EXPECT_EQ(ValueFrom("FileNome=x", 10), "x");
}

TEST(ListTextReaderTest, TextsNumbersAndTheEnd) {
  ListTextReader reader("3\r\nname\r\n\r\n  \t 12 rest of line\r\n\r\n\r\n  -4\r\nafter\x1Ahidden\r\n");
  EXPECT_EQ(reader.ReadNumber(), 3);
  EXPECT_EQ(reader.ReadLine(), "name");
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_EQ(reader.ReadNumber(), 12);
  EXPECT_EQ(reader.ReadNumber(), -4);  // empty lines before a number are skipped
  EXPECT_EQ(reader.ReadLine(), "after");
  EXPECT_TRUE(reader.AtEnd());  // Ctrl-Z ends the file
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_EQ(reader.ReadNumber(), 0);
}

TEST(ListTextReaderTest, NumberStopsAtBlankOrControlCharacter) {
  std::string rest;
  ListTextReader reader("7 %encoded\r\n8\tx\r\nnine\r\n5\x01\r\n");
  EXPECT_EQ(reader.ReadNumber(&rest), 7);
  EXPECT_EQ(rest, " %encoded");
  EXPECT_EQ(reader.ReadNumber(), 8);
  EXPECT_EQ(reader.ReadNumber(), std::nullopt);
  EXPECT_EQ(reader.ReadNumber(), 5);
}

}  // namespace
