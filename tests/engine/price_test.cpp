// Prices: "%10.2f" with halves rounded away from zero on the exact binary
// value, 16-bit arithmetic summed as a float for small numbers, doubles for
// wide ones, and the lines given up on numbers out of range.
#include "engine_test_support.h"

namespace {

struct FormatCase {
  double value;
  const char *expected;
};

class FormatPriceTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatPriceTest, WritesTenCharactersWithTwoDecimals) {
  char text[32];
  FormatPrice(GetParam().value, text);
  EXPECT_STREQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    ExactValues, FormatPriceTest,
    // clang-format off
    ::testing::Values(FormatCase{0.0, "      0.00"},
                      FormatCase{52.125, "     52.13"},     // a half goes up
                      FormatCase{0.125, "      0.13"},
                      FormatCase{0.375, "      0.38"},
                      FormatCase{2.5, "      2.50"},
                      FormatCase{0.005, "      0.01"},      // stored a little above 0.005
                      FormatCase{0.015, "      0.01"},      // stored a little below 0.015
                      FormatCase{2.675, "      2.67"},      // stored below 2.675
                      FormatCase{1.005, "      1.00"},      // stored below 1.005
                      FormatCase{0.995, "      0.99"},      // stored below 0.995
                      FormatCase{9.995, "      9.99"},      // stored below 9.995
                      FormatCase{99.999, "    100.00"},     // carries into the units
                      FormatCase{1e-300, "      0.00"},
                      FormatCase{4.9406564584124654e-324, "      0.00"},
                      FormatCase{1234567.125, "1234567.13"},  // exactly ten
                      FormatCase{12345678.5, "12345678.50"},  // wider when needed
                      FormatCase{999999999.99, "999999999.99"},
                      FormatCase{1999999998.0, "1999999998.00"}));
// clang-format on

// Each case is put through a quotation as its three prices.
struct PriceCase {
  const char *price;
  const char *field;
};

class PriceTest : public EngineTest, public ::testing::WithParamInterface<PriceCase> {};

TEST_P(PriceTest, QuotationPricesAreFormatted) {
  std::string price = GetParam().price;
  std::string field = GetParam().field;
  Conversion c = Convert("1/1/93 1,000 " + price + "  " + price + "  " + price + "\n");
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.text, "1/1/93 1,000   " + field + "  " + field + "  " + field + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Rounding, PriceTest,
    // clang-format off
    ::testing::Values(PriceCase{"52 1/4", "     52.25"},
                      PriceCase{"52 1/8", "     52.13"},
                      PriceCase{"51 3/8", "     51.38"},
                      PriceCase{"52 5/8", "     52.63"},
                      PriceCase{"52 7/8", "     52.88"},
                      PriceCase{"52 1/16", "     52.06"},
                      PriceCase{"51 3/16", "     51.19"},
                      PriceCase{"0 1/8", "      0.13"},
                      PriceCase{"7 1/3", "      7.33"},
                      PriceCase{"1 1/200", "      1.00"},   // the float lies below 1.005
                      PriceCase{"52", "     52.00"},
                      PriceCase{"007 03/08", "      7.38"},
                      PriceCase{"0 0/5", "      0.00"},
                      PriceCase{"1 5/4", "      2.25"},
                      PriceCase{"32767 32767/1", "  65534.00"}));
// clang-format on

// 32767 3/200 is 32767.015 as a double (rounds to .01) but 32767.015625 as
// the float the sum is kept in (rounds to .02).
INSTANTIATE_TEST_SUITE_P(SixteenBitNumbersAreSummedAsAFloat, PriceTest,
                         ::testing::Values(PriceCase{"32767 3/200", "  32767.02"},
                                           PriceCase{"30000 3/200", "  30000.02"}));

// A power-of-two denominator is exact in binary while the value needs at
// most 24 bits; beyond that the float sum rounds first: 32767 2047/16384 is
// 32767.12494 exactly but 32767.125 as a float.
INSTANTIATE_TEST_SUITE_P(PowerOfTwoDenominators, PriceTest,
                         // clang-format off
    ::testing::Values(PriceCase{"5 3/32", "      5.09"},
                      PriceCase{"3 5/64", "      3.08"},
                      PriceCase{"0 8191/8192", "      1.00"},
                      PriceCase{"16383 1023/1024", "  16384.00"},
                      PriceCase{"32767 2047/16384", "  32767.13"},
                      PriceCase{"9 0/1", "      9.00"}));
// clang-format on

// Beyond 32767 the numbers are read at full width and the price kept as a
// double: 40000 3/200 would round to .02 as a float, .01 as a double.
INSTANTIATE_TEST_SUITE_P(WideNumbersAreReadAtFullWidth, PriceTest,
                         // clang-format off
    ::testing::Values(PriceCase{"40000 1/2", "  40000.50"},
                      PriceCase{"32768", "  32768.00"},
                      PriceCase{"40000 3/200", "  40000.01"},
                      PriceCase{"999999 1/200", " 999999.01"},
                      PriceCase{"1 40000/80000", "      1.50"},
                      PriceCase{"1 1/32768", "      1.00"},
                      PriceCase{"1 32768/4", "   8193.00"},
                      PriceCase{"999999999", "999999999.00"},
                      PriceCase{"0000000000001", "      1.00"},
                      PriceCase{"999999999 999999999/1", "1999999998.00"}));
// clang-format on

class OutOfRangePriceTest : public EngineTest,
                            public ::testing::WithParamInterface<const char *> {};

TEST_P(OutOfRangePriceTest, LineIsGivenUp) {
  std::string line = std::string("1/1/93 1,000 1 2 ") + GetParam() + "  \n";
  Conversion c = Convert(line);
  EXPECT_EQ(c.status, -1);
  EXPECT_EQ(c.text, line.substr(0, line.size() - 3) + "\n");
  EXPECT_EQ(ReportedMessages, std::vector<std::string>{"syntax error"});
}

INSTANTIATE_TEST_SUITE_P(NumbersFromOneBillionAndZeroDenominators, OutOfRangePriceTest,
                         ::testing::Values("1000000000", "1 1000000000/2", "1 1/1000000000",
                                           "99999999999999999999", "1 1/0", "1 0/0", "1 1/000"));

using PriceRangeTest = EngineTest;

TEST_F(PriceRangeTest, OutOfRangeNumberOutsideAQuotationIsCopied) {
  Conversion c = Convert("Volume 1000000000 and 40000 shares\n");
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.text, "Volume 1000000000 and 40000 shares\n");
}

// The integer path of binary fractions and the rounding of a double are two
// homes of one rule: on every price whose value is exact in binary both must
// write the same text, so that a change to one of them fails here at once
// and not only on the line that shows it.
void ExpectBothRoundingsAgree(int32_t whole, int32_t numerator, int32_t denominator) {
  char integerPath[32];
  char rounded[32];
  size_t length = FormatBinaryPrice(whole, numerator, denominator, integerPath);
  ASSERT_NE(length, 0u) << whole << " " << numerator << "/" << denominator;
  FormatPrice(whole + static_cast<double>(numerator) / denominator, rounded);
  ASSERT_STREQ(integerPath, rounded) << whole << " " << numerator << "/" << denominator;
}

// Every whole part to ten thousand with every fraction of one or two digits
// over a power of two, under a whole one, where the halves of a hundredth
// fall; and wide whole parts up to the last exact one with numerators of
// any two digits.
TEST(BinaryPriceTest, IntegerPathWritesWhatTheRoundingOfItsExactValueWrites) {
  for (int32_t whole = 0; whole <= 10000; ++whole) {
    for (int32_t denominator = 1; denominator <= 64; denominator *= 2) {
      for (int32_t numerator = 0; numerator < denominator && numerator < 100; ++numerator) {
        ExpectBothRoundingsAgree(whole, numerator, denominator);
      }
    }
  }
  for (int32_t whole : {32767, 40000, 99999, 123456, 262142}) {
    for (int32_t denominator = 1; denominator <= 64; denominator *= 2) {
      for (int32_t numerator = 0; numerator < 100; ++numerator) {
        ExpectBothRoundingsAgree(whole, numerator, denominator);
      }
    }
  }
}

// The field of every price form is the one QUOTE_FORM names, whatever it
// names: the general rounding, the integer path of binary fractions and a
// fraction that is not binary.
TEST(PriceFormTest, EveryFormWritesTheRecordsField) {
  char general[32], binary[32], third[32];
  ASSERT_EQ(FormatPrice(52.0, general), QUOTE_FORM.field);
  ASSERT_EQ(FormatBinaryPrice(52, 1, 8, binary), QUOTE_FORM.field);
  ASSERT_EQ(MakePrice("52", "1/3", third), QUOTE_FORM.field);
  for (const char *text : {general, binary, third}) {
    EXPECT_EQ(strlen(text), QUOTE_FORM.field) << text;
    EXPECT_EQ(text[QUOTE_FORM.field - QUOTE_FORM.decimals - 1], '.') << text;
  }
  EXPECT_EQ(QUOTE_TEXT,
            strlen(QUOTE_FORM.lead) + 3 * QUOTE_FORM.field + 2 * strlen(QUOTE_FORM.separator));
}

}  // namespace
