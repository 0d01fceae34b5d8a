/*
 * Wraps PCRE2 so that patterns can run over UTF-8 text that may be damaged. The constructor
 * compiles once; each search or full match then goes through run, which repairs the subject,
 * matches it and copies the groups into a Match. The Match shares ownership of the compiled
 * pattern, so looking up a group by name still works after the UnicodeRegex is gone.
 */
#include "penrova/foundation/unicode_regex.h"

// Must be defined before pcre2.h, which uses it to map the unsuffixed names to the 8-bit functions
// that read UTF-8.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "penrova/foundation/text.h"

namespace penrova {
namespace {

const pcre2_code* as_code(const std::shared_ptr<const void>& code) {
  return static_cast<const pcre2_code*>(code.get());
}

struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

UnicodeRegex::UnicodeRegex(std::string_view pattern, Case letter_case) {
  uint32_t flags = PCRE2_UTF | PCRE2_UCP;
  if (letter_case == Case::insensitive) flags |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &error, &offset, nullptr);
  if (!code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw std::invalid_argument("bad pattern at offset " + std::to_string(offset) + ": " +
                                reinterpret_cast<const char*>(message));
  }
  // Compiled to machine code where the platform allows it (matching is the
  // same either way, only faster); without JIT support the interpreter runs.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  // A pointer to void cannot free the code by itself, so the deleter casts back and calls PCRE2
  // once the last regex or Match sharing it is gone.
  code_ = std::shared_ptr<const void>(
      code, [](const void* c) { pcre2_code_free(static_cast<pcre2_code*>(const_cast<void*>(c))); });
}

std::optional<UnicodeRegex::Match> UnicodeRegex::search(std::string_view subject) const { return run(subject, false); }

std::optional<UnicodeRegex::Match> UnicodeRegex::search(std::string_view subject, std::size_t start) const {
  return run(subject, false, start);
}

std::optional<UnicodeRegex::Match> UnicodeRegex::full_match(std::string_view subject) const {
  return run(subject, true);
}

std::optional<UnicodeRegex::Match> UnicodeRegex::run(std::string_view subject, bool whole, std::size_t start) const {
  // Outside text may hold broken UTF-8, which PCRE2 refuses to look at.
  const std::string valid = text::make_valid_utf8(subject);
  std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create_from_pattern(as_code(code_), nullptr));
  // With both ends anchored, a|ab on "ab" tries a, fails at the end and goes on to ab.
  const uint32_t flags = whole ? (PCRE2_ANCHORED | PCRE2_ENDANCHORED) : 0;
  // A pattern that runs past PCRE2's match limit on a pathological line counts as no match.
  if (start > valid.size()) return std::nullopt;
  const int rc = pcre2_match(as_code(code_), reinterpret_cast<PCRE2_SPTR>(valid.data()), valid.size(), start, flags,
                             data.get(), nullptr);
  // Negative also covers errors, such as a start inside a multi-byte character.
  if (rc < 0) return std::nullopt;
  Match match;
  match.code_ = code_;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  match.begin_ = ovector[0];
  match.end_ = ovector[1];
  uint32_t count = 0;
  pcre2_pattern_info(as_code(code_), PCRE2_INFO_CAPTURECOUNT, &count);
  for (uint32_t i = 0; i <= count; ++i) {
    const PCRE2_SIZE start = ovector[2 * i];
    // rc is one more than the highest group that took part. For (a)|(b)|(c) on "b" it is 3: group
    // 1 is empty through PCRE2_UNSET, group 3 through the rc test.
    if (static_cast<int>(i) >= rc || start == PCRE2_UNSET) {
      match.groups_.emplace_back();
    } else {
      match.groups_.emplace_back(valid.substr(start, ovector[2 * i + 1] - start));
    }
  }
  return match;
}

std::string UnicodeRegex::Match::group(std::size_t number) const {
  return number < groups_.size() && groups_[number] ? *groups_[number] : std::string();
}

std::string UnicodeRegex::Match::group(std::string_view name) const {
  const std::string key(name);
  const int number = pcre2_substring_number_from_name(as_code(code_), reinterpret_cast<PCRE2_SPTR>(key.c_str()));
  return number < 0 ? std::string() : group(static_cast<std::size_t>(number));
}

}  // namespace penrova
