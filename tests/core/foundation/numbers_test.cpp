/*
 * Checks number formatting, rounding and number parsing against tables of worked values. Each test
 * holds an input and the exact expected result, so the expected texts are the contract: a changed
 * digit, exponent form or tie rule shows up as a failing row. The tests share no state and can run
 * in any order.
 */
#include "penrova/foundation/numbers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace penrova {
namespace {

// Whole values keep a ".0" so that they still read as reals. The layout changes between 1e15,
// written out in full, and 1e16, written with an exponent; small values change between 0.0001 and
// 1.5e-05.
TEST(Numbers, RealsPrintShortestRoundTripWithAPoint) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {85.0, "85.0"},
      {66.67, "66.67"},
      {2.0 / 3.0, "0.6666666666666666"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100.0, "100.0"},
      {-2.5, "-2.5"},
      {-0.0, "-0.0"},
      {123456789.125, "123456789.125"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {1.5e-5, "1.5e-05"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_real(c.value), c.text);
    // The text must parse back to exactly the same double, with no tolerance. Negative zero
    // compares equal to zero, so its sign is checked by the text comparison above and not here.
    EXPECT_EQ(std::strtod(format_real(c.value).c_str(), nullptr), c.value) << c.text;
  }
}

TEST(Numbers, ShortFormHasSixSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {100.0, "100"},       {85.0, "85"},       {66.666666, "66.6667"},
      {0.5, "0.5"},         {-3.25, "-3.25"},   {1234567.0, "1.23457e+06"},
      {123456.5, "123456"},  // the exact tie goes to even
      {0.0001, "0.0001"},   {0.00001, "1e-05"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_short(c.value), c.text) << c.value;
}

TEST(Numbers, RoundingIsOfTheExactBinaryValueTiesToEven) {
  struct Case {
    double value;
    int places;
    double expected;
  };
  const Case cases[] = {
      {2.675, 2, 2.67},  // 2.67499999... in binary
      {0.125, 2, 0.12},  // an exact tie: to even
      {0.375, 2, 0.38},  // an exact tie: to even
      {-0.125, 2, -0.12}, {1.005, 2, 1.0}, {0.5555, 3, 0.555}, {66.666666, 2, 66.67}, {0.1 + 0.2, 2, 0.3},
      {2.5, 0, 2.0},      {3.5, 0, 4.0},   {-2.5, 0, -2.0},    {1e20, 2, 1e20},
  };
  // Exact equality is intended: rounding must give the double nearest to the decimal result, so
  // 0.1 + 0.2 at two places has to equal the literal 0.3.
  for (const Case& c : cases) EXPECT_EQ(round_places(c.value, c.places), c.expected) << c.value << " @" << c.places;
  EXPECT_EQ(round_half_even(92.5), 92);
  EXPECT_EQ(round_half_even(93.5), 94);
  EXPECT_EQ(round_half_even(-0.5), 0);
  EXPECT_EQ(round_half_even(92.51), 93);
}

TEST(Numbers, ThousandsSeparators) {
  const std::pair<long long, const char*> cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {3400, "3,400"},
      {12345, "12,345"},
      {100000, "100,000"},
      {1234567, "1,234,567"},
      {-999, "-999"},
      {-1000, "-1,000"},
      {-1234567, "-1,234,567"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_thousands(value), text) << value;
}

TEST(Numbers, JsonNumbersAndNumericText) {
  EXPECT_EQ(format_json_number(nlohmann::ordered_json(85)), "85");
  EXPECT_EQ(format_json_number(nlohmann::ordered_json(85.0)), "85.0");
  EXPECT_EQ(format_json_number(nlohmann::ordered_json(66.67)), "66.67");

  struct Case {
    nlohmann::ordered_json value;
    bool numeric;
    // No convertible case in the table has the value -1, so a result of -1 shows that the fallback
    // was taken.
    double as_double;  // with fallback -1
  };
  const Case cases[] = {
      {12, true, 12.0},
      {12.5, true, 12.5},
      {" 7.5 ", true, 7.5},
      {"1e2", true, 100.0},
      {"12abc", false, -1.0},
      {"", false, -1.0},
      {"nan", false, -1.0},
      {"inf", false, -1.0},
      {true, false, -1.0},
      {nullptr, false, -1.0},
      {nlohmann::ordered_json::array({1}), false, -1.0},
  };
  // The two functions must agree: a value refused as numeric also yields the fallback. Padded text
  // such as " 7.5 " converts, while booleans and the words nan and inf do not.
  for (const Case& c : cases) {
    EXPECT_EQ(json_is_numeric(c.value), c.numeric) << c.value.dump();
    EXPECT_EQ(json_to_double(c.value, -1.0), c.as_double) << c.value.dump();
  }
}

}  // namespace
}  // namespace penrova
