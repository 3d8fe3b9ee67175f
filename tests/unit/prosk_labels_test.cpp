// The label tables of the process records and the cut to 12 characters.
#include "proc_labels.h"

#include <gtest/gtest.h>

namespace {

// base is a base priority value; only 4, 8, 13 and 24 have named labels.
struct PriorityCase {
  int base;
  const char* label;
};

class PriorityLabelTest : public testing::TestWithParam<PriorityCase> {};

TEST_P(PriorityLabelTest, Label) { EXPECT_EQ(GetPriorityLabel(GetParam().base), GetParam().label) << GetParam().base; }

// Named labels are padded to ten characters inside the brackets; every base between or outside
// those four, negative ones included, gives "[Unknown]".
INSTANTIATE_TEST_SUITE_P(Table, PriorityLabelTest,
                         testing::Values(PriorityCase{4, "[Idle    ]"}, PriorityCase{8, "[Normal  ]"},
                                         PriorityCase{13, "[High    ]"}, PriorityCase{24, "[RealTime]"},
                                         PriorityCase{6, "[Unknown]"}, PriorityCase{10, "[Unknown]"},
                                         PriorityCase{0, "[Unknown]"}, PriorityCase{2, "[Unknown]"},
                                         PriorityCase{-4, "[Unknown]"}, PriorityCase{31, "[Unknown]"}));

// value is read as two 16-bit halves: the low word picks the group, and for the first groups the
// high word picks the label.
struct ExeTypeCase {
  uint32_t value;
  const char* label;
};

class ExeTypeLabelTest : public testing::TestWithParam<ExeTypeCase> {};

TEST_P(ExeTypeLabelTest, Label) {
  EXPECT_EQ(GetExeTypeLabel(GetParam().value), GetParam().label) << std::hex << GetParam().value;
}

// Worked rows: 0x030B4550 has high word 0x030B, which is 779 and neither 0x0300 nor 0x030A, so it
// prints "hi:779"; 0x04004D5A has low word 0x4D5A, which is 19802 and not one of the low words
// above, so it prints "lo:19802". A value of 0 alone gives an empty label.
INSTANTIATE_TEST_SUITE_P(
    Table, ExeTypeLabelTest,
    testing::Values(
        ExeTypeCase{0, ""},
        // "NE", "PE" and a low word of 0 for Windows 3.x and 3.1.
        ExeTypeCase{0x0300454E, "16-Bit"}, ExeTypeCase{0x030A454E, "16-Bit"}, ExeTypeCase{0x03004550, "16-Bit"},
        ExeTypeCase{0x030A4550, "16-Bit"}, ExeTypeCase{0x03000000, "16-Bit"}, ExeTypeCase{0x030A0000, "16-Bit"},
        // Windows 4.0.
        ExeTypeCase{0x0400454E, "32-Bit"}, ExeTypeCase{0x04004550, "32-Bit"}, ExeTypeCase{0x04000000, "32-Bit"},
        // Any other version: a console program has 0, version 5.0 gives 1280.
        ExeTypeCase{0x00004550, "hi:0"}, ExeTypeCase{0x05004550, "hi:1280"}, ExeTypeCase{0x0502454E, "hi:1282"},
        ExeTypeCase{0x00010000, "hi:1"}, ExeTypeCase{0xFFFF4550, "hi:65535"}, ExeTypeCase{0x030B4550, "hi:779"},
        // "LE" and "MZ" whatever the high word.
        ExeTypeCase{0x0000454C, "Vxd"}, ExeTypeCase{0x0400454C, "Vxd"}, ExeTypeCase{0x00005A4D, "MS-Dos"},
        ExeTypeCase{0x03005A4D, "MS-Dos"}, ExeTypeCase{0xFFFF5A4D, "MS-Dos"},
        // Any other low word, in decimal.
        ExeTypeCase{0x00000001, "lo:1"}, ExeTypeCase{0x04004D5A, "lo:19802"}, ExeTypeCase{0x0000FFFF, "lo:65535"}));

// CutLabel keeps the first 12 characters: 13 characters lose the last one, and "hi:65535 and more"
// stops right after "and".
TEST(CutLabel, KeepsTwelveCharactersAtMost) {
  EXPECT_EQ(CutLabel(""), "");
  EXPECT_EQ(CutLabel("[RealTime]"), "[RealTime]");
  EXPECT_EQ(CutLabel("123456789012"), "123456789012");
  EXPECT_EQ(CutLabel("1234567890123"), "123456789012");
  EXPECT_EQ(CutLabel("hi:65535 and more"), "hi:65535 and");
}

// Sweeps bases from -40 to 40 and type values with the widest decimal texts, such as "hi:65535"
// and "lo:65535", so none of these labels needs CutLabel to drop anything.
TEST(CutLabel, EveryTableLabelFits) {
  for (int base = -40; base <= 40; ++base) EXPECT_LE(GetPriorityLabel(base).size(), kMaxLabelChars);
  for (uint32_t value : {0x0u, 0xFFFF4550u, 0xFFFFFFFFu, 0x0000FFFEu})
    EXPECT_LE(GetExeTypeLabel(value).size(), kMaxLabelChars);
}

}  // namespace
