// A PDF page's text put together from its lines and form fields, and
// right-to-left lines turned from the order they stand on the page into the
// order they were written in.
#include <gtest/gtest.h>

#include "penrova/documents/pdf_page_text.h"

namespace penrova {
namespace {

// The box is always 12 high and y grows down the page: line(40, ...) covers 40 to 52, and line(54,
// ...) is the row just below it. Pass false for starts_block to continue the block of the line
// before.
PageLine line(float y0, const std::string& text, bool starts_block = true, float x0 = 20, float x1 = 140) {
  return {{x0, y0, x1, y0 + 12}, text, starts_block};
}
FieldValue field(float x0, float y0, float x1, float y1, const std::string& value) { return {{x0, y0, x1, y1}, value}; }

// Checks the joining rules through exact strings: a space between things on one row, one newline
// inside a block, and a blank line between blocks or around a field that stands alone.
TEST(PdfPageText, FieldValuesStandWhereTheyAreOnThePage) {
  struct Case {
    const char* name;
    std::vector<PageLine> lines;
    std::vector<FieldValue> fields;
    std::string expected;
  };
  // Positions decide the result, not list order. In the page order case the fields at y 120 and 80
  // come out as "second" then "third", the blank one at 60 leaves no gap, and the one at 40 joins
  // "Name:" on its row. In the last case only the line's letters are reversed, while the field's
  // value passes through unchanged.
  const std::vector<Case> cases = {
      {"no fields: lines of a block on lines of their own, blocks apart",
       {line(40, "First line"), line(54, "second line", false), line(90, "Next block")},
       {},
       "First line\nsecond line\n\nNext block"},
      {"a field on the question's row follows it",
       {line(40, "1. Capital of France?")},
       {field(150, 38, 195, 54, "Paris")},
       "1. Capital of France? Paris"},
      {"a field in front of its label comes first",
       {line(40, "is my name", true, 80, 140)},
       {field(10, 40, 75, 52, "Anna")},
       "Anna is my name"},
      {"a field below a question is a block between it and the next",
       {line(40, "Q1"), line(54, "continued", false), line(140, "Q2"), line(154, "more", false)},
       {field(20, 70, 190, 120, "My long answer.")},
       "Q1\ncontinued\n\nMy long answer.\n\nQ2\nmore"},
      {"fields in page order whatever their order in the file; blank ones left out",
       {line(40, "Name:")},
       {field(20, 120, 190, 140, "third"), field(20, 80, 190, 100, "second"), field(20, 60, 190, 70, "  "),
        field(60, 40, 190, 52, "Anna")},
       "Name: Anna\n\nsecond\n\nthird"},
      {"a field above every line comes first",
       {line(100, "Question")},
       {field(20, 10, 190, 30, "Header answer")},
       "Header answer\n\nQuestion"},
      {"fields on a page without text", {}, {field(20, 10, 190, 30, "only this")}, "only this"},
      {"a right-to-left line is put in logical order, a typed value kept as typed",
       {line(40, "\u0628\u062a\u0643\u0627")},
       {field(150, 40, 190, 52, "\u0633\u0627\u0631\u0629")},
       "\u0627\u0643\u062a\u0628 \u0633\u0627\u0631\u0629"},
  };
  // The trace names the case in a failure message, since EXPECT_EQ lets the loop run on.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(assemble_page_text(c.lines, c.fields), c.expected);
  }
}

// Each character is given as a code point and its x position, in drawing order. The result is
// still in visual order, left to right, not yet in reading order.
TEST(PdfPageText, LinesWithRightToLeftLettersAreTakenInPageOrder) {
  struct Case {
    const char* name;
    std::vector<PlacedChar> chars;
    std::string expected;
  };
  // In the first case V at 9 lies left of A at 10, yet the drawn order stands because the line has
  // no right-to-left letter. In the last, sorting by x alone would put the mark at 15 first; it
  // stays behind the letter drawn before it, at 30, and so ends the line.
  const std::vector<Case> cases = {
      {"a left-to-right line keeps the order it was drawn in", {{'A', 10}, {'V', 9}, {'e', 20}}, "AVe"},
      // "\u0627\u0644 12" drawn as two runs: the Arabic run first, then the digits placed to its left.
      {"runs drawn out of place are sorted by position",
       {{0x0644, 40}, {0x0627, 50}, {' ', 35}, {'1', 20}, {'2', 27}},
       "12 \u0644\u0627"},
      {"a mark stays after its letter wherever it was drawn",
       {{0x0628, 30}, {0x064E, 15}, {0x0627, 20}},
       "\u0627\u0628\u064e"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(visual_line_text(c.chars), c.expected);
  }
}

TEST(PdfPageText, VisualLinesBecomeLogical) {
  struct Case {
    const char* name;
    std::string visual;
    std::string logical;
  };
  // The two Hebrew words swap places as well as having their letters reversed, whereas "12" moves
  // to the end with its digits in order. Reversing the bracketed word alone would leave ")" in
  // front, so each bracket is also swapped for its partner. In the English line "Name: " stays
  // first and only the Arabic word turns.
  const std::vector<Case> cases = {
      {"Latin text is left alone", "Name: Anna (11.5)", "Name: Anna (11.5)"},
      {"Chinese text is left alone", "\u738b\u82b3 12", "\u738b\u82b3 12"},
      {"an Arabic word is reversed back", "\u0628\u062a\u0643\u0627", "\u0627\u0643\u062a\u0628"},
      {"digits inside Arabic keep their order", "12 \u0629\u062d\u0641\u0635", "\u0635\u0641\u062d\u0629 12"},
      {"Hebrew words come back in order", "\u05dd\u05d5\u05dc\u05e9 \u05d4\u05de\u05dc",
       "\u05dc\u05de\u05d4 \u05e9\u05dc\u05d5\u05dd"},
      {"an Arabic word inside an English line", "Name: \u0645\u0633\u0627", "Name: \u0627\u0633\u0645"},
      {"brackets, shown mirrored, are written the other way round", "(\u0628\u062a\u0643\u0627)",
       "(\u0627\u0643\u062a\u0628)"},
      {"empty text", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(logical_line_order(c.visual), c.logical);
  }
}

}  // namespace
}  // namespace penrova
