#include "ui/format.h"

#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

struct NumberCase {
    const char* why;
    double value;
    int width;
    int decimals;
    int maxWidth;
    const char* expected;  // UTF-8
};

class NumberFormat : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberFormat, FitsItsField)
{
    const NumberCase& c = GetParam();
    EXPECT_EQ(numberText(c.value, c.width, c.decimals, c.maxWidth), cp437(c.expected)) << c.why;
}

constexpr double largest = std::numeric_limits<double>::max();   // 1.7976931348623157e308
constexpr double infinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Cases, NumberFormat, ::testing::Values(
    NumberCase{"fits its width: unchanged", 640.0, 6, 2, 16, "640.00"},
    NumberCase{"wider than its width, within the bound: widened as before", 1234567.5, 6, 2, 16, "1234567.50"},
    NumberCase{"exactly the bound: still fixed", 1234567890123.5, 6, 2, 16, "1234567890123.50"},
    NumberCase{"one over the bound: exponent form, three decimals", 12345678901234.5, 6, 2, 16, "1.235e+13"},
    NumberCase{"1e50 in a menu row (53 characters fixed)", 1e50, 6, 2, 16, "1.000e+50"},
    // 1e30 is stored as 1000000000000000019884624838656: 31 digits, with ".000000" 38
    // characters, 39 with the sign; a matrix entry's bound is 37. Both signs alike.
    NumberCase{"+1e30 matrix entry: exponent form, six decimals", 1e30, 14, 6, 37, "  1.000000e+30"},
    NumberCase{"-1e30 matrix entry: the same rule", -1e30, 14, 6, 37, " -1.000000e+30"},
    NumberCase{"1e20 (28 characters fixed) fits a matrix entry", 1e20, 14, 6, 37, "100000000000000000000.000000"},
    NumberCase{"the largest double in 10 columns (the read-out)", largest, 0, 2, 10, "1.798e+308"},
    NumberCase{"its negative needs one decimal less", -largest, 0, 2, 10, "-1.80e+308"},
    NumberCase{"no decimals fit: the shortest form", -largest, 0, 2, 7, "-2e+308"},
    NumberCase{"a read-out number once cut to 1234567890", 12345678901.5, 0, 2, 10, "1.235e+10"},
    NumberCase{"small numbers keep the fixed form", 1e-300, 14, 6, 37, "      0.000000"},
    NumberCase{"NaN: undefined", std::nan(""), 14, 6, 37, "   undefiniert"},
    NumberCase{"+inf: overflow", infinity, 14, 6, 37, "      Überlauf"},
    NumberCase{"-inf: overflow with its sign", -infinity, 14, 6, 37, "     -Überlauf"}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return "Case" + std::to_string(info.index); });

// Numbers side by side: one blank at least between two of them, nothing changed where the
// number leaves a blank in its width anyway.
TEST(Format, ColumnTextKeepsABlankBeforeEachNumber)
{
    EXPECT_EQ(columnText(-16476.084128, 14, 6, 38), " -16476.084128");    // 13 of 14: as before
    EXPECT_EQ(columnText(-276411.550321, 14, 6, 38), " -276411.550321");   // 14 of 14: one more
    EXPECT_EQ(columnText(1.0, 14, 6, 38), "      1.000000");
    EXPECT_EQ(columnText(-1e30, 14, 6, 38), " -1.000000e+30");
    // The field never takes more than its bound (14), the blank included: a number of 13
    // characters gets its blank, one of 15 goes to the exponent form in the width of 12.
    EXPECT_EQ(columnText(1234567890.25, 12, 2, 14), " 1234567890.25");
    EXPECT_EQ(columnText(123456789012.25, 12, 2, 14), "   1.235e+11");
    EXPECT_EQ(columnText(1e300, 12, 2, 14), "  1.000e+300");
}

} // namespace
