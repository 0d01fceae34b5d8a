// Turning the name and class read off a page into the roster entry the
// teacher would have picked: class labels matched to the teacher's classes,
// names matched in tiers of decreasing evidence (exact component, substring,
// close match), never choosing between several students, a Chinese name able
// to veto a match on the English name alone, and, only inside a class the
// teacher chose, the nearest name as a reported guess.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penrova/foundation/json_io.h"

namespace penrova {

/// Shortest text used in substring tests (unless it holds a CJK character).
inline constexpr std::size_t MIN_SUBSTRING_LEN = 3;
/// Two different Chinese names below this similarity belong to different people.
inline constexpr double CJK_SIMILARITY_CUTOFF = 0.6;
/// Similarity needed for the close-match tier, which takes the best few components.
inline constexpr double CLOSE_MATCH_CUTOFF = 0.75;
inline constexpr std::size_t CLOSE_MATCH_COUNT = 5;
/// Score of a component of 3+ characters that contains or is contained in the read name.
inline constexpr double SUBSTRING_SCORE = 0.9;
/// Lowest similarity accepted as a nearest-name guess.
inline constexpr double NEAREST_CUTOFF = 0.5;

/// What detect_and_match_name found for one page.
struct IdentityMatch {
  std::string name{};                     // the roster entry, or the name as read
  std::optional<std::string> class_id{};  // the caller's class, or the matched entry's
  std::string class_name{};
  bool matched = false;
  std::vector<std::string> ambiguous_classes{};
  std::vector<std::string> ambiguous_students{};
  std::string raw_name{};
  std::string raw_class{};
  bool class_from_page = false;
  bool has_header = false;
  bool read_failed = false;
  bool nearest_guess = false;
  double nearest_score = 0.0;  // three decimals; 0.0 unless nearest_guess

  bool operator==(const IdentityMatch&) const = default;
};

/// The fields above as a JSON object, in declaration order (class_id null when absent).
Json identity_match_to_json(const IdentityMatch& match);

/// True for the CJK ideographs names are written in (U+4E00-U+9FFF, U+3400-U+4DBF).
bool is_cjk(char32_t c);

/// The English part of a roster entry ("Anna 王芳 (Wang Fang)" gives "Anna");
/// an entry of Chinese characters only is returned whole.
std::string extract_english_name(const std::string& full_name);

/// The Chinese part: from the first CJK character to the last; an entry
/// without any is returned whole (trimmed).
std::string extract_chinese_name(const std::string& full_name);

/// Lower-case comparison components of a roster entry: the bare name (without
/// parenthesised groups), the pinyin (inside the first parentheses), then each
/// token of the bare name; empty ones left out.
std::vector<std::string> name_components(const std::string& entry);

/// A name as read, trimmed, lower-cased, with a leading "name:", "student:" or
/// "姓名：" label removed.
std::string normalize_detected_name(const std::string& detected);

/// Ratcliff/Obershelp similarity 2M / (|a| + |b|) over code points (1.0 when
/// both are empty). The longest common block is taken first (earliest in a, then in b, on a tie) and the parts
/// beside it searched again, so the order of a and b can change the result.
double name_similarity(std::string_view a, std::string_view b);

/// Whether the Chinese characters of the read name and of the entry show two
/// different people (then the entry is never matched).
bool chinese_name_conflict(const std::string& detected, const std::string& entry);

/// The roster entries matching the read name, best evidence tier only, in
/// roster order. Several entries mean the name is ambiguous.
std::vector<std::string> find_roster_matches(const std::string& detected, const std::vector<std::string>& roster);

struct RosterGuess {
  std::string entry;   // empty when nothing is close enough
  double score = 0.0;  // rounded to three decimals
  bool operator==(const RosterGuess&) const = default;
};

/// The nearest roster entry, or an empty guess when the best score is below NEAREST_CUTOFF.
RosterGuess closest_roster_match(const std::string& detected, const std::vector<std::string>& roster);

/// "Class 11 . 5", "11-5" and "11。5" all give "115".
std::string normalize_class_name(const std::string& name);

/// The one class name whose normalised form equals the read class's, or empty
/// when none or several do.
std::string match_class_name(const std::string& detected, const std::vector<std::string>& class_names);

/// One class as the search sees it.
struct RosterClass {
  std::string id;
  std::string name;
  std::vector<std::string> students;
};

/// What the page read gave (the identity result of detect_student_identity).
struct PageIdentity {
  std::string name;
  std::string class_hint;
  bool has_header = false;
  bool read_failed = false;
};

/// Every class of the class list that loads, in list order (a class that
/// fails to load is left out).
std::vector<RosterClass> load_roster_classes();

/// The matching half of detect_and_match_name, over given classes and the
/// flat roster. Pure: reads nothing.
IdentityMatch match_identity(const PageIdentity& page, const std::optional<std::string>& class_id,
                             const std::vector<RosterClass>& classes, const std::vector<std::string>& flat_roster);

/// Reads the page's name and class (one AI call) and matches them against
/// the stored classes and roster. Never raises for a failed read.
IdentityMatch detect_and_match_name(const std::filesystem::path& image_path, const std::optional<std::string>& class_id,
                                    const std::string& api_key, const std::string& model);

}  // namespace penrova
