/*
 * Handles UTF-8 text by code point, with ICU supplying case mapping and character properties. The
 * functions that count, cut, trim or split at whitespace step through the bytes with decode_one,
 * so they agree on where a character starts, even in malformed input. Slices keep the original
 * bytes, while a trip through to_u32 and from_u32 replaces invalid ones. Searching, joining and
 * splitting at a separator work on plain bytes. No state is kept between calls.
 */
#include "penrova/foundation/text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace penrova::text {
namespace {

// Decodes one code point at s[i], advancing i. Invalid input yields U+FFFD and
// consumes one byte, so every byte is accounted for exactly once.
char32_t decode_one(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = 0;
  char32_t cp = 0;
  // The high bits of the first byte tell how many continuation bytes follow; the mask keeps its
  // payload bits.
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  // Each continuation byte adds six bits: E4 B8 AD gives 4, then 0x138, then 0x4E2D.
  for (int k = 1; k <= extra; ++k) {
    // Only the first byte of a broken sequence is consumed, so the rest is decoded again: E4 B8 at
    // the end of the text gives two U+FFFD.
    if (i + k >= s.size()) {
      ++i;
      return 0xFFFD;
    }
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Reject overlong forms, surrogates and values past U+10FFFF.
  static constexpr char32_t min_for[] = {0, 0x80, 0x800, 0x10000};
  // C0 80, for example, decodes to 0, which is below the 0x80 that a two-byte form must reach.
  if (cp < min_for[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += extra + 1;
  return cp;
}

// Does not check its input: a surrogate or a value past U+10FFFF would be encoded as it is.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Byte offset of code point number n (or s.size() when there are fewer).
std::size_t byte_offset(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  while (n > 0 && i < s.size()) {
    decode_one(s, i);
    --n;
  }
  return i;
}

// The root locale makes the result independent of the user's language, so "i" becomes "I" under
// Turkish settings too. The length can change: "ß" becomes "SS".
std::string case_map(std::string_view s, bool to_lower) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  if (to_lower) {
    u.toLower(icu::Locale::getRoot());
  } else {
    u.toUpper(icu::Locale::getRoot());
  }
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::size_t length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) decode_one(s, i);
  return n;
}

std::string left(std::string_view s, std::size_t n) { return std::string(s.substr(0, byte_offset(s, n))); }

std::string substr(std::string_view s, std::size_t start, std::size_t count) {
  const std::size_t b = byte_offset(s, start);
  if (count == std::string::npos) return std::string(s.substr(b));
  // The count starts at `b`, not at the start of the text. For "aéb" with start 1 and count 1, `b`
  // is 1 and `e` is 3, which gives the two bytes of "é".
  const std::size_t e = b + byte_offset(s.substr(b), count);
  return std::string(s.substr(b, e - b));
}

std::u32string to_u32(std::string_view s) {
  std::u32string out;
  // Enough in all cases, since a code point uses at least one byte.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out += decode_one(s, i);
  return out;
}

std::string from_u32(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

std::string lower(std::string_view s) { return case_map(s, true); }
std::string upper(std::string_view s) { return case_map(s, false); }

bool is_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

std::string trim_left(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Decoding moves a copy, so the first character that is not a space stays in the result.
    std::size_t next = i;
    if (!is_space(decode_one(s, next))) break;
    i = next;
  }
  return std::string(s.substr(i));
}

std::string trim_right(std::string_view s) {
  // Walk forward remembering where the last non-space character ended.
  std::size_t end = 0;
  // `end` stays 0 when there are only spaces, which gives an empty string.
  for (std::size_t i = 0; i < s.size();) {
    const char32_t c = decode_one(s, i);
    if (!is_space(c)) end = i;
  }
  return std::string(s.substr(0, end));
}

std::string trim(std::string_view s) { return trim_right(trim_left(s)); }

std::vector<std::string> split_whitespace(std::string_view s) {
  std::vector<std::string> parts;
  std::string current;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    const char32_t c = decode_one(s, i);
    if (is_space(c)) {
      // Runs of spaces add no empty parts. A moved-from string has no promised content, hence the
      // clear after it.
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current.append(s.substr(start, i - start));
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

std::string collapse_whitespace(std::string_view s) { return join(split_whitespace(s), " "); }

// Each U+FFFD takes three bytes, so one bad byte makes the text two bytes longer.
std::string make_valid_utf8(std::string_view s) { return from_u32(to_u32(s)); }

std::string ascii_digits(std::string_view s) {
  std::u32string cps = to_u32(s);
  for (char32_t& c : cps) {
    // Covers decimal digits of any script: U+0663 has the digit value 3 and becomes "3".
    if (c >= 0x80 && u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER)
      c = U'0' + static_cast<char32_t>(u_charDigitValue(static_cast<UChar32>(c)));
  }
  return from_u32(cps);
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }
bool ends_with(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

// Folds only A to Z and compares bytes, so "É" and "é" differ.
bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (suffix.size() > s.size()) return false;
  const auto tail = s.substr(s.size() - suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char a = tail[i], b = suffix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  // An empty `from` would be found at every position.
  if (from.empty()) return s;
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Skips the inserted text, so replacing "a" with "aa" ends.
    pos += to.size();
  }
  return s;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::vector<std::string> split(std::string_view s, std::string_view sep) {
  std::vector<std::string> parts;
  // An empty separator would be found at `start` again and again without moving on.
  if (sep.empty()) {
    parts.emplace_back(s);
    return parts;
  }
  std::size_t start = 0;
  while (true) {
    // Empty parts are kept: "a,,b" gives "a", "" and "b", and empty text gives one empty part.
    const std::size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      parts.emplace_back(s.substr(start));
      return parts;
    }
    parts.emplace_back(s.substr(start, pos - start));
    start = pos + sep.size();
  }
}

}  // namespace penrova::text
