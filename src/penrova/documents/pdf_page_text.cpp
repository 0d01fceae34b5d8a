/*
 * Builds the readable text of a PDF page from placed characters, lines and form fields.
 * visual_line_text gives a line's characters in the order they appear on the page, and
 * logical_line_order turns such a line back into typing order when it holds right-to-left letters.
 * assemble_page_text applies that to each line, then slots the filled-in fields among the lines by
 * their boxes and joins everything with line breaks. Smaller y is higher on the page throughout.
 */
#include "penrova/documents/pdf_page_text.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

#include "penrova/foundation/text.h"

namespace penrova {

namespace {

float centre_y(const PageBox& b) { return (b.y0 + b.y1) / 2; }

// Whether a field sits on the line's row: their heights overlap by at least
// half of the smaller one.
bool same_row(const PageBox& line, const PageBox& field) {
  // Negative when the boxes don't touch. A line from 100 to 112 and a field from 104 to 124
  // overlap by 8, at least half of 12, so they share a row; a field from 108 overlaps by 4 and
  // does not. A box without height matches nothing.
  const float overlap = std::min(line.y1, field.y1) - std::max(line.y0, field.y0);
  const float smaller = std::min(line.y1 - line.y0, field.y1 - field.y0);
  return smaller > 0 && overlap >= smaller / 2;
}

// The first line on the field's row takes the value, and later matches are not looked at.
void place_field(std::vector<PageLine>& lines, const FieldValue& field) {
  for (PageLine& line : lines) {
    if (!same_row(line.box, field.box)) continue;
    // An answer box after a question on the same row reads after it; one in front of a label, before it.
    line.text = field.box.x0 >= line.box.x0 ? line.text + " " + field.value : field.value + " " + line.text;
    // The box grows to cover the field, so the next field on this row is placed before or after
    // the combined text.
    line.box = {std::min(line.box.x0, field.box.x0), std::min(line.box.y0, field.box.y0),
                std::max(line.box.x1, field.box.x1), std::max(line.box.y1, field.box.y1)};
    return;
  }
  // Otherwise after the last line above the field, as a block of its own.
  std::size_t at = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (centre_y(lines[i].box) < centre_y(field.box)) at = i + 1;
  // With no line above the field, at is 0 and it goes first. The line pushed down is marked as a
  // new block too, which sets the field apart on both sides.
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), PageLine{field.box, field.value, true});
  if (at + 1 < lines.size()) lines[at + 1].starts_block = true;
}

// Only strong right-to-left letters count. Digits and punctuation take their direction from their
// surroundings, so they don't make a line right-to-left.
bool is_right_to_left(UChar32 c) {
  const UCharDirection d = u_charDirection(c);
  return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
}

// Values outside Unicode, and those ICU refuses to encode such as lone surrogates, are dropped
// without a trace in the text.
void append_utf8(std::string& out, int code_point) {
  if (code_point < 0 || code_point > 0x10FFFF) return;
  char bytes[U8_MAX_LENGTH];
  int32_t n = 0;
  UBool error = false;
  U8_APPEND(bytes, n, U8_MAX_LENGTH, code_point, error);
  if (!error) out.append(bytes, static_cast<std::size_t>(n));
}

struct BidiCloser {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};

// Converts in two calls, the first only to learn the length. Malformed UTF-8 gives an empty
// string, which logical_line_order takes as a sign to leave the line alone.
std::u16string to_utf16(const std::string& s) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, s.data(), static_cast<int32_t>(s.size()), &status);
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  // The measuring call reports a buffer overflow by design, and ICU functions do nothing when
  // handed a failed status, so it must be cleared.
  status = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), length, nullptr, s.data(), static_cast<int32_t>(s.size()), &status);
  return U_SUCCESS(status) ? out : std::u16string();
}

std::string to_utf8(const std::u16string& s) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8(nullptr, 0, &length, s.data(), static_cast<int32_t>(s.size()), &status);
  std::string out(static_cast<std::size_t>(length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), length, nullptr, s.data(), static_cast<int32_t>(s.size()), &status);
  return U_SUCCESS(status) ? out : std::string();
}

}  // namespace

// A line with no right-to-left letter keeps the order it was given in. Otherwise characters are
// sorted by position, left to right, as they are seen.
std::string visual_line_text(const std::vector<PlacedChar>& chars) {
  std::string out;
  const bool mixed =
      std::any_of(chars.begin(), chars.end(), [](const PlacedChar& c) { return is_right_to_left(c.code_point); });
  if (!mixed) {
    for (const PlacedChar& c : chars) append_utf8(out, c.code_point);
    return out;
  }
  // A letter and the marks drawn after it form one cluster, placed by the letter.
  struct Cluster {
    float position;
    std::vector<int> code_points;
  };
  std::vector<Cluster> clusters;
  for (const PlacedChar& c : chars) {
    // A mark has its own position, which could sort it away from its letter. It joins the letter
    // before it; a mark with nothing before it starts a cluster itself.
    if (!clusters.empty() && u_getCombiningClass(c.code_point) > 0) {
      clusters.back().code_points.push_back(c.code_point);
    } else {
      clusters.push_back({c.position, {c.code_point}});
    }
  }
  // Stable, so clusters at the same position keep the order they came in.
  std::stable_sort(clusters.begin(), clusters.end(),
                   [](const Cluster& a, const Cluster& b) { return a.position < b.position; });
  for (const Cluster& cluster : clusters)
    for (int code_point : cluster.code_points) append_utf8(out, code_point);
  return out;
}

// Returns the line unchanged when it has no right-to-left letter and when ICU reports an error, so
// a failed reordering doesn't lose the text.
std::string logical_line_order(const std::string& visual) {
  int right_to_left = 0, left_to_right = 0;
  for (int32_t i = 0, n = static_cast<int32_t>(visual.size()); i < n;) {
    UChar32 c;
    U8_NEXT(visual.data(), i, n, c);
    // U8_NEXT gives a negative value for malformed bytes; they are left out of the count.
    if (c < 0) continue;
    if (is_right_to_left(c)) ++right_to_left;
    if (u_charDirection(c) == U_LEFT_TO_RIGHT) ++left_to_right;
  }
  if (right_to_left == 0) return visual;

  const std::u16string text = to_utf16(visual);
  if (text.empty()) return visual;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, BidiCloser> bidi(ubidi_open());
  if (!bidi) return visual;
  // Inverse reordering: the page holds the characters as displayed; this
  // recovers the order they were typed in, mirroring brackets back.
  ubidi_setReorderingMode(bidi.get(), UBIDI_REORDER_INVERSE_LIKE_DIRECT);
  // The majority of strong letters sets the base direction, and a tie goes to right-to-left: 5
  // against 3 reads as a right-to-left line with some left-to-right words in it.
  const UBiDiLevel paragraph = right_to_left >= left_to_right ? UBIDI_RTL : UBIDI_LTR;
  // ICU keeps a pointer to the text and does not copy it, so text must live as long as bidi is in
  // use.
  ubidi_setPara(bidi.get(), text.data(), static_cast<int32_t>(text.size()), paragraph, nullptr, &status);
  if (U_FAILURE(status)) return visual;
  std::u16string logical(text.size() * 2 + 8, u'\0');
  const int32_t written =
      ubidi_writeReordered(bidi.get(), logical.data(), static_cast<int32_t>(logical.size()),
                           UBIDI_DO_MIRRORING | UBIDI_REMOVE_BIDI_CONTROLS | UBIDI_KEEP_BASE_COMBINING, &status);
  if (U_FAILURE(status)) return visual;
  logical.resize(static_cast<std::size_t>(written));
  return to_utf8(logical);
}

std::string assemble_page_text(std::vector<PageLine> lines, std::vector<FieldValue> fields) {
  // Top to bottom, then left to right, so several fields on one row are appended in reading order.
  std::stable_sort(fields.begin(), fields.end(), [](const FieldValue& a, const FieldValue& b) {
    return a.box.y0 != b.box.y0 ? a.box.y0 < b.box.y0 : a.box.x0 < b.box.x0;
  });
  // Done before the fields are placed, so that their values are joined in as given and not
  // reordered with the line.
  for (PageLine& line : lines) line.text = logical_line_order(line.text);
  for (const FieldValue& field : fields)
    if (!text::trim(field.value).empty()) place_field(lines, field);

  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A new block gets a blank line before it. The first line gets no separator, whatever its flag
    // says.
    if (i > 0) out += lines[i].starts_block ? "\n\n" : "\n";
    out += lines[i].text;
  }
  return out;
}

}  // namespace penrova
