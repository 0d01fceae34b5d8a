#include "penrova/foundation/safe_name.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <memory>
#include <string_view>

#include "penrova/foundation/text.h"

namespace penrova {
namespace {

bool is_windows_device_stem(const std::string& stem) {
  const std::string s = text::upper(stem);
  if (s == "CON" || s == "PRN" || s == "AUX" || s == "NUL" || s == "CONIN$" || s == "CONOUT$") return true;
  if (s.size() == 4 && (s.starts_with("COM") || s.starts_with("LPT")) && s[3] >= '1' && s[3] <= '9') return true;
  return false;
}

// Marks that turn the text around them backwards: a name holding them shows
// in a folder listing as something other than what it is.
bool is_bidi_control(char32_t c) {
  return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::u32string visible_characters(const std::string& name) {
  // A NUL ends the name for every system call, so nothing after it counts.
  const std::u32string all = text::to_u32(std::string_view(name).substr(0, name.find('\0')));
  std::u32string out;
  out.reserve(all.size());
  for (const char32_t c : all) {
    if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      out += U' ';
    } else if (u_charType(static_cast<UChar32>(c)) != U_CONTROL_CHAR && !is_bidi_control(c)) {
      out += c;
    }
  }
  return out;
}

struct BreakIteratorCloser {
  void operator()(UBreakIterator* it) const { ubrk_close(it); }
};

// The longest start of `s` of whole user-perceived characters (grapheme
// clusters) within both limits.
std::string cut_to_fit(const std::string& s, std::size_t max_chars, std::size_t max_bytes) {
  if (s.size() <= max_bytes && text::length(s) <= max_chars) return s;
  const std::u32string u32 = text::to_u32(s);
  std::u16string u16;
  for (const char32_t c : u32) {
    if (c >= 0x10000) {
      u16 += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      u16 += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      u16 += static_cast<char16_t>(c);
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBreakIterator, BreakIteratorCloser> it(
      ubrk_open(UBRK_CHARACTER, "", u16.data(), static_cast<int32_t>(u16.size()), &status));
  std::string kept;
  std::size_t kept_chars = 0;
  if (U_FAILURE(status)) {
    // Without the break rules, whole code points still never split a character's bytes.
    for (const char32_t c : u32) {
      const std::string one = text::from_u32(std::u32string_view(&c, 1));
      if (kept_chars + 1 > max_chars || kept.size() + one.size() > max_bytes) break;
      kept += one;
      ++kept_chars;
    }
    return kept;
  }
  std::size_t unit = 0;   // UTF-16 position of the next cluster
  std::size_t point = 0;  // code-point position of the next cluster
  for (int32_t end = ubrk_following(it.get(), 0); end != UBRK_DONE; end = ubrk_next(it.get())) {
    std::u32string cluster;
    while (unit < static_cast<std::size_t>(end)) {
      unit += u32[point] >= 0x10000 ? 2 : 1;
      cluster += u32[point++];
    }
    const std::string bytes = text::from_u32(cluster);
    if (kept_chars + cluster.size() > max_chars || kept.size() + bytes.size() > max_bytes) break;
    kept += bytes;
    kept_chars += cluster.size();
  }
  return kept;
}

}  // namespace

std::string safe_filename_part(const std::string& name) {
  std::string s = text::trim(text::from_u32(visible_characters(name)));
  if (s.empty()) return "unknown";
  for (char& c : s) {
    switch (c) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '/':
      case '\\':
      case '|':
      case '?':
      case '*': c = '_'; break;
      default: break;
    }
  }
  s = cut_to_fit(s, SAFE_NAME_MAX_CHARS, SAFE_NAME_MAX_BYTES);

  const std::size_t last = s.find_last_not_of(". ");
  if (last == std::string::npos) return "unknown";
  s.resize(last + 1);

  const std::size_t dot = s.find('.');
  const std::string stem = s.substr(0, dot);
  if (is_windows_device_stem(stem)) return stem + "_" + (dot == std::string::npos ? std::string() : s.substr(dot));
  return s;
}

}  // namespace penrova
