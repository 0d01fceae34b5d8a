// Patterns whose classes are Unicode's: full-width digits are digits, an
// ideographic space is white space, letters fold case beyond ASCII.
#include <gtest/gtest.h>

#include "penrova/foundation/text.h"
#include "penrova/foundation/unicode_regex.h"

namespace penrova {
namespace {

TEST(UnicodeRegex, ClassesAreUnicode) {
  struct Case {
    const char* pattern;
    std::string subject;
    bool whole;
    bool insensitive;
    std::optional<std::string> match;
  };
  const std::vector<Case> cases = {
      {R"(\d+)", "score \uff11\uff12 of 20", false, false, "\uff11\uff12"},
      {R"(a\sb)", "a\u3000b", true, false, "a\u3000b"},
      {R"(\bpts\b)", "9\u00a0pts.", false, false, "pts"},
      {R"(\w+)", "名字:", false, false, "名字"},
      {"straße", "STRASSE", true, true, std::nullopt},  // simple case folding only
      {"ÉCOLE", "école", true, true, "école"},
      {"points?", "POINTS", true, false, std::nullopt},
      {"points?", "POINTS", true, true, "POINTS"},
      {"ab", "xab", true, false, std::nullopt},  // a whole match must start at the start
      {"ab", "abx", true, false, std::nullopt},  // ... and reach the end
      {"ab", "xabx", false, false, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + std::string(" on ") + c.subject);
    const UnicodeRegex regex(c.pattern,
                             c.insensitive ? UnicodeRegex::Case::insensitive : UnicodeRegex::Case::sensitive);
    const auto match = c.whole ? regex.full_match(c.subject) : regex.search(c.subject);
    ASSERT_EQ(match.has_value(), c.match.has_value());
    if (match) {
      EXPECT_EQ(match->group(0), *c.match);
    }
  }
}

TEST(UnicodeRegex, GroupsByNameAndNumber) {
  const UnicodeRegex regex(R"((?P<name>\w+)(?:\s*\((?P<points>\d+)\))?)");
  const auto with = regex.full_match("Grammar (5)");
  ASSERT_TRUE(with);
  EXPECT_EQ(with->group("name"), "Grammar");
  EXPECT_EQ(with->group("points"), "5");
  EXPECT_EQ(with->group(2), "5");
  EXPECT_EQ(with->group("missing"), "");
  EXPECT_EQ(with->group(9), "");
  const auto without = regex.full_match("Grammar");
  ASSERT_TRUE(without);
  EXPECT_EQ(without->group("points"), "");  // did not take part
}

TEST(UnicodeRegex, BadPatternsAndBrokenTextAreHandled) {
  EXPECT_THROW(UnicodeRegex("(unclosed"), std::invalid_argument);
  const UnicodeRegex regex(R"(\d+)");
  const auto match = regex.search(std::string("x\xff\xfe 42"));
  ASSERT_TRUE(match);
  EXPECT_EQ(match->group(0), "42");
}

TEST(Text, AsciiDigitsFromAnyScript) {
  EXPECT_EQ(text::ascii_digits("\uff12\uff10\u5206 and \u0663.\u0665"), "20\u5206 and 3.5");
  EXPECT_EQ(text::ascii_digits("plain 12.5"), "plain 12.5");
  EXPECT_EQ(text::ascii_digits("\u00bd \u2463"),
            "\u00bd \u2463");  // fractions and circled numbers are not decimal digits
}

}  // namespace
}  // namespace penrova
