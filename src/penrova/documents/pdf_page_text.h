// A PDF page's text as the engine hands it to the model, assembled from what
// the PDF reader found on the page: its text lines in reading order and the
// values typed into its form fields.
#pragma once

#include <string>
#include <vector>

namespace penrova {

/// A rectangle in page space (points, y growing downwards).
struct PageBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

/// One line of the page's text, its characters in the order they stand on the page.
struct PageLine {
  PageBox box;
  std::string text;
  bool starts_block = false;  // first line of a paragraph-like block
};

/// What a student typed into a form field.
struct FieldValue {
  PageBox box;
  std::string value;
};

/// A character of a line as the PDF draws it, and where along the line it starts.
struct PlacedChar {
  int code_point = 0;
  float position = 0;
};

/// The line's characters in the order they stand on the page. PDFs draw
/// mixed-direction lines run by run, so a line with right-to-left letters is
/// sorted by position (combining marks staying with their letter); any other
/// line keeps the order it was drawn in.
std::string visual_line_text(const std::vector<PlacedChar>& chars);

/// The lines (right-to-left ones in logical order) with each field value
/// beside the line it shares a row with, or as a line of its own where it
/// stands on the page; blocks separated by an empty line.
std::string assemble_page_text(std::vector<PageLine> lines, std::vector<FieldValue> fields);

/// A line's text from its visual order (left to right on the page) into
/// logical order, by the Unicode bidirectional algorithm: Arabic and Hebrew
/// runs are reversed back, digits and Latin runs inside them kept as read.
/// Text without right-to-left letters is returned as it is.
std::string logical_line_order(const std::string& visual);

}  // namespace penrova
