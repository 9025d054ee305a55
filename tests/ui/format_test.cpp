#include "ui/format.h"

#include <gtest/gtest.h>

namespace {

struct FixedCase {
    double value;
    int width;
    int decimals;
    const char* expected;
};

class FixedFormat : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedFormat, WritesRightAlignedFixedPoint)
{
    const FixedCase& c = GetParam();
    EXPECT_EQ(fixed(c.value, c.width, c.decimals), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FixedFormat, ::testing::Values(
    FixedCase{640.0, 6, 2, "640.00"},
    FixedCase{0.0, 6, 2, "  0.00"},
    FixedCase{0.5, 6, 2, "  0.50"},
    FixedCase{2.5, 10, 4, "    2.5000"},
    FixedCase{12345.678, 6, 2, "12345.68"},       // widened, not cut
    FixedCase{12.4, 5, 0, "   12"},
    FixedCase{12.5, 5, 0, "   13"},               // an exact half goes away from zero
    FixedCase{-12.5, 5, 0, "  -13"},
    FixedCase{0.125, 6, 2, "  0.13"},             // 0.125 is exact in binary: a true half
    FixedCase{-0.125, 6, 2, " -0.13"},
    FixedCase{0.615, 5, 2, " 0.61"},              // 0.615 is stored just below the half
    FixedCase{1.0, 14, 6, "      1.000000"}));

TEST(Format, RightAlignedAndIntegerText)
{
    EXPECT_EQ(rightAligned("ab", 5), "   ab");
    EXPECT_EQ(rightAligned("abcdef", 3), "abcdef");
    EXPECT_EQ(integerText(7, 2), " 7");
    EXPECT_EQ(integerText(123, 2), "123");
    EXPECT_EQ(integerText(-5), "-5");
}

TEST(Format, HugeNumbersAreWrittenInFull)
{
    std::string text = fixed(1e100, 6, 2);
    EXPECT_EQ(text.size(), 101u + 3u);  // 101 digits, the point and two decimals
    EXPECT_EQ(text.substr(0, 2), "10");
    EXPECT_EQ(text.substr(text.size() - 3), ".00");
}

} // namespace
