// What the user sees of an exception in a handler, and the order in which
// checked lines are terminated.
#include <gtest/gtest.h>

#include <stdexcept>

#include "handler_guard.h"
#include "termination_order.h"

namespace {

// what is the text of the thrown exception; shown is what ExceptionMessage must return for it.
struct MessageCase {
  const char* what;
  const char* shown;
};

class ExceptionMessageTest : public testing::TestWithParam<MessageCase> {};

TEST_P(ExceptionMessageTest, FullStopAfterCharactersBeyondIt) {
  const auto error = std::make_exception_ptr(std::runtime_error(GetParam().what));
  EXPECT_EQ(ExceptionMessage(error), GetParam().shown);
}

// The table adds a full stop unless the text is empty or ends in '.', '!' or a space; '?' and a
// non-ASCII byte still get one, so "Why?" becomes "Why?.".
INSTANTIATE_TEST_SUITE_P(Table, ExceptionMessageTest,
                         testing::Values(MessageCase{"Out of memory", "Out of memory."},
                                         MessageCase{"Done.", "Done."}, MessageCase{"Stop!", "Stop!"},
                                         MessageCase{"Why?", "Why?."}, MessageCase{"code 5", "code 5."},
                                         MessageCase{"trailing ", "trailing "}, MessageCase{"", ""},
                                         MessageCase{"caf\xE9", "caf\xE9."}));

// A thrown int and a null exception_ptr both give the fixed text.
TEST(ExceptionMessage, OtherThrownThingsGetAPlainText) {
  EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(42)), "Unknown error.");
  EXPECT_EQ(ExceptionMessage(nullptr), "Unknown error.");
}

// RunHandler returns true and shows nothing when the callable returns normally; on an exception it
// returns false and hands the message to show, one call per failure, in order.
TEST(RunHandler, ShowsTheMessageOfAnEscapingException) {
  std::vector<std::string> shown;
  const auto show = [&](const std::string& text) { shown.push_back(text); };
  bool ran = false;
  EXPECT_TRUE(RunHandler([&] { ran = true; }, show));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(shown.empty());

  EXPECT_FALSE(RunHandler([] { throw std::length_error("list too long"); }, show));
  EXPECT_FALSE(RunHandler([] { throw 1; }, show));
  EXPECT_EQ(shown, (std::vector<std::string>{"list too long.", "Unknown error."}));
}

// checked is the input order, own the pid to move last, and order the expected result; the first
// member of each identity is what is compared with own.
struct OrderCase {
  std::vector<ProcessIdentity> checked;
  uint32_t own;
  std::vector<ProcessIdentity> order;
};

class TerminationOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(TerminationOrderTest, OwnProcessComesLast) {
  EXPECT_EQ(TerminationOrder(GetParam().checked, GetParam().own), GetParam().order);
}

// The order is stable: others keep their relative order and the own process goes to the end, so
// {7, 3, 4} with own 7 gives {3, 4, 7}; an empty list stays empty, and a list holding only the own
// process is unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, TerminationOrderTest,
    testing::Values(OrderCase{{}, 7, {}},
                    OrderCase{{{1, 10}, {2, 20}}, 7, {{1, 10}, {2, 20}}},
                    OrderCase{{{1, 10}, {7, 70}, {9, 90}}, 7, {{1, 10}, {9, 90}, {7, 70}}},
                    OrderCase{{{7, 70}, {3, 30}, {4, 40}}, 7, {{3, 30}, {4, 40}, {7, 70}}},
                    OrderCase{{{7, 70}}, 7, {{7, 70}}}));

}  // namespace
