/*
 * Checks the UTF-8 text helpers, which take and return byte strings but count and cut in whole
 * characters. The cases mix ASCII, Chinese and a four-byte emoji, so code that worked on bytes
 * would give visibly different results.
 */
#include "penrova/foundation/text.h"

#include <gtest/gtest.h>

namespace penrova::text {
namespace {

const std::string WANG_FANG = "王芳";
const std::string GRIN = "\xF0\x9F\x98\x80";  // U+1F600, outside the BMP

TEST(Text, LengthsAndCutsCountCharactersNotBytes) {
  // Four characters in eleven bytes: two of three bytes, one of four and one of one.
  const std::string s = WANG_FANG + GRIN + "a";
  EXPECT_EQ(length(s), 4u);
  EXPECT_EQ(length("\xff\xfe"), 2u);  // each invalid byte is one character
  EXPECT_EQ(left(s, 3), WANG_FANG + GRIN);
  EXPECT_EQ(left(s, 99), s);
  EXPECT_EQ(substr(s, 2, 1), GRIN);
  EXPECT_EQ(substr(s, 1), "芳" + GRIN + "a");
  EXPECT_EQ(substr(s, 9), "");
  EXPECT_EQ(to_u32(s), (std::u32string{U'王', U'芳', U'\U0001F600', U'a'}));
  EXPECT_EQ(from_u32(to_u32(s)), s);
  // The literals are split because "b" is a hexadecimal digit and would otherwise be taken into
  // the \xff escape. The cut-off sequence E7 8E becomes two replacement characters, one for each
  // byte.
  EXPECT_EQ(make_valid_utf8("a\xff"
                            "b\xE7\x8E"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(make_valid_utf8(s), s);
}

TEST(Text, UnicodeCaseAndWhiteSpace) {
  EXPECT_EQ(lower("ÀNNA 王芳 KEVIN"), "ànna 王芳 kevin");
  EXPECT_EQ(lower("ΣΑΣ"), "σας");  // final sigma, as Python's str.lower
  EXPECT_EQ(upper("straße"), "STRASSE");
  EXPECT_EQ(lower(GRIN), GRIN);

  EXPECT_TRUE(is_space(U'\u3000'));  // ideographic space, common in Chinese text
  EXPECT_TRUE(is_space(U'\u00A0'));
  EXPECT_TRUE(is_space(U'\n'));
  EXPECT_FALSE(is_space(U'\u200B'));
  EXPECT_FALSE(is_space(U'王'));
  EXPECT_EQ(trim("\u3000 王芳\t\n"), WANG_FANG);
  EXPECT_EQ(trim_left("  a b  "), "a b  ");
  EXPECT_EQ(trim_right("  a b  "), "  a b");
  EXPECT_EQ(trim(" \u3000 "), "");
  EXPECT_EQ(split_whitespace("Anna\u3000王芳  (Wang)\n"), (std::vector<std::string>{"Anna", WANG_FANG, "(Wang)"}));
  EXPECT_EQ(collapse_whitespace(" a \n\t b\u3000c "), "a b c");
}

TEST(Text, SplittingJoiningAndReplacing) {
  EXPECT_EQ(split("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(join({"a", "", "b"}, ", "), "a, , b");
  // Replaced text is not searched again, or this would never end. An empty search text, as below,
  // leaves the input unchanged.
  EXPECT_EQ(replace_all("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(replace_all("abc", "", "x"), "abc");
  EXPECT_TRUE(ends_with_ci("PAPER.PDF", ".pdf"));
  EXPECT_FALSE(ends_with_ci("pdf", ".pdf"));
  EXPECT_TRUE(starts_with(WANG_FANG, "王"));
}

}  // namespace
}  // namespace penrova::text
