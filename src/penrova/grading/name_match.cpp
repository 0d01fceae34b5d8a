/*
 * Compares names read from paper with roster entries, and class hints with class names. Text is
 * lowercased, stripped of a leading label and handled as UTF-32, so that lengths and positions
 * count characters and not bytes. Entries whose Chinese characters contradict the read name are
 * dropped first; the rest are split into components and compared with it. find_roster_matches
 * returns every entry of the strongest kind of match, while closest_roster_match offers a single
 * best guess with its score.
 */
#include "penrova/grading/name_match.h"

#include <algorithm>
#include <utility>

#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"

namespace penrova {
namespace {

bool has_cjk(std::u32string_view s) { return std::any_of(s.begin(), s.end(), is_cjk); }

bool contains(std::u32string_view haystack, std::u32string_view needle) {
  return haystack.find(needle) != std::u32string_view::npos;
}

// Long enough to take part in substring tests: short Latin fragments ("an")
// would otherwise match half the roster, while one Chinese character already
// carries a lot of evidence.
bool long_enough(std::u32string_view s) { return s.size() >= MIN_SUBSTRING_LEN || has_cjk(s); }

std::u32string cjk_only(std::u32string_view s) {
  std::u32string out;
  for (char32_t c : s)
    if (is_cjk(c)) out.push_back(c);
  return out;
}

// Length of the matching blocks Ratcliff/Obershelp finds in a[alo, ahi) and
// b[blo, bhi): the longest common block (earliest in a, then in b, on a tie),
// plus whatever the parts to its left and right share.
std::size_t matching_characters(std::u32string_view a, std::size_t alo, std::size_t ahi, std::u32string_view b,
                                std::size_t blo, std::size_t bhi) {
  // An empty side ends the recursion.
  if (alo >= ahi || blo >= bhi) return 0;
  std::size_t best_i = alo, best_j = blo, best_k = 0;
  // run[j + 1] = length of the common block ending at a[i], b[j].
  std::vector<std::size_t> prev(bhi - blo + 1, 0), cur(bhi - blo + 1, 0);
  for (std::size_t i = alo; i < ahi; ++i) {
    for (std::size_t j = blo; j < bhi; ++j) {
      // Columns are counted from blo and shifted by one, so column 0 stays 0 and the first
      // character of b needs no special case.
      const std::size_t col = j - blo + 1;
      if (a[i] == b[j]) {
        // prev holds the row for a[i - 1], so its left neighbour is the block ending one character
        // earlier in both strings.
        cur[col] = prev[col - 1] + 1;
        // Strictly greater keeps the earliest block on a tie; >= would pick the last one and
        // change the scores.
        if (cur[col] > best_k) {
          best_k = cur[col];
          best_i = i + 1 - best_k;
          best_j = j + 1 - best_k;
        }
      } else {
        cur[col] = 0;
      }
    }
    // The new cur still holds an older row, but the next pass overwrites all its columns from 1
    // on, so it needs no clearing.
    std::swap(prev, cur);
  }
  if (best_k == 0) return 0;
  // Blocks must keep their order on both sides. For "abcd" and "cdab" the block "ab" is taken;
  // nothing lies before it in a or after it in b, so "cd" isn't counted and the result is 2.
  return best_k + matching_characters(a, alo, best_i, b, blo, best_j) +
         matching_characters(a, best_i + best_k, ahi, b, best_j + best_k, bhi);
}

double similarity32(std::u32string_view a, std::u32string_view b) {
  const std::size_t total = a.size() + b.size();
  if (total == 0) return 1.0;
  // Twice the shared characters over the combined length, from 0 to 1. "jon" and "john" share "jo"
  // and "n", so the score is 2 * 3 / 7, about 0.857.
  return 2.0 * static_cast<double>(matching_characters(a, 0, a.size(), b, 0, b.size())) / static_cast<double>(total);
}

// Removes `prefix` plus optional spaces, a colon (when `colon_required`, else
// an optional one) and optional spaces from the start of `s`. Returns whether
// it did.
bool strip_label(std::u32string& s, std::u32string_view prefix, bool colon_required) {
  // s is changed only once the whole label has been recognised; a false return leaves it as it
  // was, ready for the next label.
  if (s.compare(0, prefix.size(), prefix) != 0) return false;
  std::size_t pos = prefix.size();
  while (pos < s.size() && text::is_space(s[pos])) ++pos;
  if (pos < s.size() && (s[pos] == U':' || s[pos] == U'\uFF1A')) {
    ++pos;
  } else if (colon_required) {
    return false;
  }
  while (pos < s.size() && text::is_space(s[pos])) ++pos;
  s.erase(0, pos);
  return true;
}

struct Prepared {
  std::string entry;
  std::vector<std::u32string> components;
};

// The roster entries that the read name's Chinese characters do not rule
// out, with their components, in roster order.
std::vector<Prepared> prepare(const std::u32string& d, const std::vector<std::string>& roster) {
  const std::string d8 = text::from_u32(d);
  std::vector<Prepared> out;
  for (const std::string& entry : roster) {
    // An entry dropped here can't come back through a Latin component that happens to match.
    if (chinese_name_conflict(d8, entry)) continue;
    Prepared p{entry, {}};
    for (const std::string& c : name_components(entry)) p.components.push_back(text::to_u32(c));
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

// Covers the main block of unified ideographs and Extension A. Kana, Hangul and the ideographs
// beyond these ranges do not count.
bool is_cjk(char32_t c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF); }

Json identity_match_to_json(const IdentityMatch& m) {
  Json j = Json::object();
  j["name"] = m.name;
  // An unset class id is written as null, which keeps it apart from an empty string.
  j["class_id"] = m.class_id ? Json(*m.class_id) : Json(nullptr);
  j["class_name"] = m.class_name;
  j["matched"] = m.matched;
  j["ambiguous_classes"] = m.ambiguous_classes;
  j["ambiguous_students"] = m.ambiguous_students;
  j["raw_name"] = m.raw_name;
  j["raw_class"] = m.raw_class;
  j["class_from_page"] = m.class_from_page;
  j["has_header"] = m.has_header;
  j["read_failed"] = m.read_failed;
  j["nearest_guess"] = m.nearest_guess;
  j["nearest_score"] = m.nearest_score;
  return j;
}

// Takes what stands before the first Chinese character: "Amy 李梅" gives "Amy". With no Chinese
// character, or with nothing before it as in "李梅 Amy", the whole trimmed name comes back, so the
// result is empty only for blank input.
std::string extract_english_name(const std::string& full_name) {
  const std::u32string s = text::to_u32(text::trim(full_name));
  const auto first = std::find_if(s.begin(), s.end(), is_cjk);
  if (first == s.end()) return text::from_u32(s);
  std::string before = text::trim(text::from_u32(std::u32string_view(s.data(), first - s.begin())));
  return before.empty() ? text::from_u32(s) : before;
}

std::string extract_chinese_name(const std::string& full_name) {
  const std::u32string s = text::to_u32(text::trim(full_name));
  const auto first = std::find_if(s.begin(), s.end(), is_cjk);
  if (first == s.end()) return text::from_u32(s);
  // base() of the reverse iterator points one past the last Chinese character, which makes it the
  // end of the range. Anything between the first and last Chinese characters is kept, Latin
  // letters included.
  const auto last = std::find_if(s.rbegin(), s.rend(), is_cjk).base();
  return text::trim(text::from_u32(std::u32string(first, last)));
}

// "Amy Wong (Li Mei)" gives "amy wong", "li mei", "amy" and "wong". Only the first bracketed group
// becomes a component, and it is not split into words. A one-word name appears twice, which does
// no harm to the comparisons.
std::vector<std::string> name_components(const std::string& entry) {
  const std::u32string s = text::to_u32(text::trim(text::lower(entry)));
  if (s.empty()) return {};

  std::u32string pinyin;
  const std::size_t open = s.find(U'(');
  if (open != std::u32string::npos) {
    const std::size_t close = s.find(U')', open + 1);
    if (close != std::u32string::npos) pinyin = s.substr(open + 1, close - open - 1);
  }

  // Every complete "(...)" group goes, left to right; an unclosed "(" stays.
  std::u32string bare;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t o = s.find(U'(', pos);
    const std::size_t c = o == std::u32string::npos ? o : s.find(U')', o + 1);
    // Reached both when no "(" is left and when one is never closed; the rest is kept as it
    // stands.
    if (c == std::u32string::npos) {
      bare.append(s, pos, std::u32string::npos);
      break;
    }
    bare.append(s, pos, o - pos);
    pos = c + 1;
  }

  std::vector<std::string> out;
  const std::string bare8 = text::trim(text::from_u32(bare));
  const std::string pinyin8 = text::trim(text::from_u32(pinyin));
  if (!bare8.empty()) out.push_back(bare8);
  if (!pinyin8.empty()) out.push_back(pinyin8);
  for (std::string& token : text::split_whitespace(bare8)) out.push_back(std::move(token));
  return out;
}

std::string normalize_detected_name(const std::string& detected) {
  std::u32string s = text::to_u32(text::trim(text::lower(detected)));
  for (std::u32string_view label :
       {std::u32string_view(U"name"), std::u32string_view(U"student"), std::u32string_view(U"\u59D3\u540D")}) {
    // At most one label goes, and only with its colon: "Name: Amy" becomes "amy", while a name
    // that merely begins with these letters stays whole.
    if (strip_label(s, label, true)) break;
  }
  return text::trim(text::from_u32(s));
}

double name_similarity(std::string_view a, std::string_view b) {
  return similarity32(text::to_u32(a), text::to_u32(b));
}

// Latin letters are ignored, so a name without Chinese characters never conflicts. Nor does a part
// of the other name: 李 against 李梅 passes. Otherwise the two must be similar enough.
bool chinese_name_conflict(const std::string& detected, const std::string& entry) {
  const std::u32string a = cjk_only(text::to_u32(detected));
  const std::u32string b = cjk_only(text::to_u32(entry));
  if (a.empty() || b.empty()) return false;
  if (contains(a, b) || contains(b, a)) return false;
  return similarity32(a, b) < CJK_SIMILARITY_CUTOFF;
}

std::vector<std::string> find_roster_matches(const std::string& detected, const std::vector<std::string>& roster) {
  const std::u32string d = text::to_u32(normalize_detected_name(detected));
  if (d.empty() || roster.empty()) return {};
  const bool d_long = long_enough(d);
  const std::vector<Prepared> entries = prepare(d, roster);

  std::vector<std::string> exact, substring;
  for (const Prepared& e : entries) {
    const auto& cs = e.components;
    if (std::find(cs.begin(), cs.end(), d) != cs.end()) {
      exact.push_back(e.entry);
    } else if (d_long && std::any_of(cs.begin(), cs.end(), [&](const std::u32string& p) {
                 return (long_enough(p) && contains(d, p)) || contains(p, d);
               })) {
      substring.push_back(e.entry);
    }
  }
  // Weaker matches are dropped as soon as a stronger kind exists, so one exact hit isn't made
  // ambiguous by substring hits.
  if (!exact.empty()) return exact;
  if (!substring.empty()) return substring;
  if (!d_long) return {};

  // Close match: the best few components at or above the cutoff, higher score
  // first and, on equal scores, the later component text first.
  std::vector<std::pair<double, std::u32string>> scored;
  for (const Prepared& e : entries)
    for (const std::u32string& p : e.components) {
      const double score = similarity32(p, d);
      if (score >= CLOSE_MATCH_CUTOFF) scored.emplace_back(score, p);
    }
  if (scored.empty()) return {};
  std::stable_sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) { return x > y; });
  // The cap counts components, not entries. Entries sharing a kept component are all returned, so
  // the result can be longer than the cap.
  if (scored.size() > CLOSE_MATCH_COUNT) scored.resize(CLOSE_MATCH_COUNT);

  std::vector<std::string> out;
  // Walking the entries again returns them in roster order rather than by score, with repeated
  // entries listed once.
  for (const Prepared& e : entries) {
    const bool taken = std::any_of(e.components.begin(), e.components.end(), [&](const std::u32string& p) {
      return std::any_of(scored.begin(), scored.end(), [&](const auto& s) { return s.second == p; });
    });
    if (taken && std::find(out.begin(), out.end(), e.entry) == out.end()) out.push_back(e.entry);
  }
  return out;
}

RosterGuess closest_roster_match(const std::string& detected, const std::vector<std::string>& roster) {
  const std::u32string d = text::to_u32(normalize_detected_name(detected));
  if (d.empty() || roster.empty()) return {};
  const std::vector<Prepared> entries = prepare(d, roster);
  const Prepared* best = nullptr;
  double best_score = 0.0;
  for (const Prepared& e : entries) {
    for (const std::u32string& p : e.components) {
      double score = similarity32(d, p);
      // Containment lifts the score to at least SUBSTRING_SCORE. Length alone decides here,
      // without the exception for Chinese characters that long_enough makes.
      if (p.size() >= MIN_SUBSTRING_LEN && (contains(d, p) || contains(p, d))) score = std::max(score, SUBSTRING_SCORE);
      // On equal scores the earlier roster entry stays, and an entry scoring 0 is never picked.
      if (score > best_score) {
        best_score = score;
        best = &e;
      }
    }
  }
  // The cutoff is compared with the unrounded score; rounding to three places is for the reported
  // value.
  if (best == nullptr || best_score < NEAREST_CUTOFF) return {};
  return {best->entry, round_places(best_score, 3)};
}

std::string normalize_class_name(const std::string& name) {
  std::u32string s = text::to_u32(text::trim(text::lower(name)));
  // The longer 班级 must come before 班, or stripping 班 would leave 级 behind. The colon is optional
  // here, so "Class 7-B" and "class: 7b" both end up as "7b". A label at the end, as in "7班",
  // stays.
  for (std::u32string_view label :
       {std::u32string_view(U"class"), std::u32string_view(U"\u73ED\u7EA7"), std::u32string_view(U"\u73ED")}) {
    if (strip_label(s, label, false)) break;
  }
  std::u32string out;
  for (char32_t c : s)
    if ((c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= 0x4E00 && c <= 0x9FFF)) out.push_back(c);
  return text::from_u32(out);
}

std::string match_class_name(const std::string& detected, const std::vector<std::string>& class_names) {
  const std::string target = normalize_class_name(detected);
  if (target.empty() || class_names.empty()) return {};
  std::vector<std::string> found;
  for (const std::string& name : class_names)
    if (normalize_class_name(name) == target && std::find(found.begin(), found.end(), name) == found.end())
      found.push_back(name);
  // Returns the name as written in the list. "7B" and "7-b" both normalize to "7b", so with both
  // present the answer is empty rather than a guess; exact repeats of one name count once.
  return found.size() == 1 ? found.front() : std::string();
}

}  // namespace penrova
