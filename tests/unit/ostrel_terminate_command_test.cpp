// The one command Ostrel obeys: "terminate", exactly, with dwData 0.
#include "terminate_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

namespace {

// One row of the table: the dwData value, the bytes lpData will point at, the count passed as
// cbData, and whether IsTerminateCommand must accept them.
struct CommandCase {
  const char* label;
  std::uintptr_t dwData;
  std::string bytes;  // what lpData points at
  // Kept apart from bytes.size() so a row can cover fewer bytes than it holds, as the "cut by
  // cbData" and "cbData 0" rows do.
  size_t cbData;
  bool obeyed;
};

// Lets gtest name a failing row by its label instead of dumping the struct's bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.label; }

class TerminateCommandTest : public testing::TestWithParam<CommandCase> {};

TEST_P(TerminateCommandTest, Decides) {
  const CommandCase& c = GetParam();
  // A heap copy of exactly the bytes, so reading past them is caught.
  std::unique_ptr<char[]> data(new char[c.bytes.size() ? c.bytes.size() : 1]);
  std::memcpy(data.get(), c.bytes.data(), c.bytes.size());
  EXPECT_EQ(IsTerminateCommand(c.dwData, data.get(), c.cbData), c.obeyed) << c.label;
}

// The (pointer, length) constructor keeps the NUL and gives 10 bytes; the plain literal would stop
// before it at 9.
const std::string kTerminateWithNul("terminate\0", 10);

// Rows are named by index because gtest names allow only letters, digits and underscores, and the
// labels hold spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminateCommandTest,
    testing::Values(CommandCase{"as sent", 0, kTerminateWithNul, 10, true},
                    CommandCase{"without its NUL", 0, "terminate", 9, true},
                    CommandCase{"NUL then more bytes", 0, std::string("terminate\0junk", 14), 14, true},
                    CommandCase{"dwData 1", 1, kTerminateWithNul, 10, false},
                    CommandCase{"capital T", 0, std::string("Terminate\0", 10), 10, false},
                    CommandCase{"trailing blank", 0, std::string("terminate \0", 11), 11, false},
                    CommandCase{"cut by cbData", 0, kTerminateWithNul, 4, false},
                    CommandCase{"cbData 0", 0, kTerminateWithNul, 0, false},
                    CommandCase{"300 characters", 0, "terminate" + std::string(291, 'x'), 300, false},
                    CommandCase{"other word", 0, std::string("scanstop\0", 9), 9, false}),
    [](const testing::TestParamInfo<CommandCase>& info) { return "case" + std::to_string(info.index); });

// A null pointer is refused both with a nonzero and with a zero cbData.
TEST(TerminateCommand, NullDataIsIgnored) {
  EXPECT_FALSE(IsTerminateCommand(0, nullptr, 10));
  EXPECT_FALSE(IsTerminateCommand(0, nullptr, 0));
}

}  // namespace
