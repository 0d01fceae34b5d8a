// Unicode-aware text helpers. Every length, cut and position the application
// works with counts characters (code points), never bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace penrova::text {

/// Number of code points in a UTF-8 string (invalid bytes count as one each).
std::size_t length(std::string_view s);

/// The first `n` code points of `s`.
std::string left(std::string_view s, std::size_t n);

/// Code points [start, start + count) of `s`; count npos means to the end.
std::string substr(std::string_view s, std::size_t start, std::size_t count = std::string::npos);

/// Decodes UTF-8 into code points; invalid bytes become U+FFFD.
std::u32string to_u32(std::string_view s);
std::string from_u32(std::u32string_view s);

/// Unicode lower-casing (full case mapping, locale independent).
std::string lower(std::string_view s);
std::string upper(std::string_view s);

/// True for Unicode white space (the same set as the White_Space property).
bool is_space(char32_t c);

/// Removes Unicode white space from both ends / the start / the end.
std::string trim(std::string_view s);
std::string trim_left(std::string_view s);
std::string trim_right(std::string_view s);

/// Splits on runs of Unicode white space, dropping empty parts.
std::vector<std::string> split_whitespace(std::string_view s);

/// Collapses every run of white space into one ASCII space and trims.
std::string collapse_whitespace(std::string_view s);

/// Every Unicode decimal digit (full-width, Arabic-Indic, ...) as its
/// ASCII digit, so numbers typed on any keyboard read the same.
std::string ascii_digits(std::string_view s);

/// Replaces invalid UTF-8 sequences with U+FFFD so the result is always valid.
std::string make_valid_utf8(std::string_view s);

bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
/// ASCII-only case-insensitive suffix test, for file extensions.
bool ends_with_ci(std::string_view s, std::string_view suffix);

/// Replaces every occurrence of `from` with `to`.
std::string replace_all(std::string s, std::string_view from, std::string_view to);

std::string join(const std::vector<std::string>& parts, std::string_view sep);

/// Splits on a literal separator, keeping empty parts.
std::vector<std::string> split(std::string_view s, std::string_view sep);

}  // namespace penrova::text

namespace penrova {

/// "" for one, "s" otherwise: "1 page", "3 pages".
inline std::string plural_s(std::size_t n) { return n == 1 ? "" : "s"; }

}  // namespace penrova
