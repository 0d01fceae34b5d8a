/*
 * Splits text into the elements a Word run needs, gathering ordinary characters in a buffer that
 * is flushed before each tab or break and at the end.
 */
#include "penrova/docx/run_text.h"

#include "penrova/foundation/text.h"

namespace penrova::docx {
namespace {

// The characters XML 1.0 permits.
bool xml_allowed(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

void append_run_text(pugi::xml_node run, const std::string& text, std::string_view prefix) {
  const std::string p = prefix.empty() ? std::string() : std::string(prefix) + ":";
  const std::string t_name = p + "t", tab_name = p + "tab", br_name = p + "br";
  const std::u32string chars = text::to_u32(text::make_valid_utf8(text));
  std::u32string piece;
  auto flush = [&] {
    if (piece.empty()) return;
    pugi::xml_node t = run.append_child(t_name.c_str());
    // Without this, leading and trailing spaces could be lost.
    t.append_attribute("xml:space") = "preserve";
    t.text().set(text::from_u32(piece).c_str());
    piece.clear();
  };
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == U'\t') {
      flush();
      run.append_child(tab_name.c_str());
    } else if (c == U'\n' || c == U'\r') {
      flush();
      run.append_child(br_name.c_str());
      // Skips the LF of a CRLF pair: "a\r\nb" gives w:t, one w:br, w:t.
      if (c == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') ++i;
    } else if (xml_allowed(c)) {
      // A dropped character does not split the piece around it.
      piece.push_back(c);
    }
  }
  flush();
}

}  // namespace penrova::docx
