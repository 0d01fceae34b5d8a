/*
 * Checks how a name and class label read from a page are matched to a roster. The tests build up
 * in layers: the similarity ratio, splitting a roster entry into comparable parts, cleaning up
 * read labels, the close-match and nearest-guess tiers, and last match_identity, which is run over
 * a table of pages against one shared set of classes. That table compares complete result structs,
 * so a change in a lower layer, such as the order of components or a tie rule, can surface there
 * as a different student or score.
 */
#include "penrova/grading/name_match.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace penrova {
namespace {

using Names = std::vector<std::string>;

// ---- similarity ----

TEST(NameSimilarity, MatchesRatcliffObershelpOverCodePoints) {
  // Expected values are twice the matched characters divided by the combined length. "brown" and
  // "browm" share "brow", so 2 * 4 / 10 = 0.8. After the longest block is taken, the pieces to its
  // left and right are matched separately: "michael" and "micheal" share "mich", then "a", then
  // "l", which gives 12 / 14. Two empty texts count as equal, which also avoids dividing by zero.
  struct Case {
    const char* a;
    const char* b;
    double expected;
  };
  const Case cases[] = {
      {"", "", 1.0},
      {"abc", "", 0.0},
      {"brown", "browm", 0.8},
      {"michael", "micheal", 12.0 / 14.0},
      // The longest block is taken first (earliest in a on a tie), so the
      // order of the two texts changes the result.
      {"cb", "bcaba", 4.0 / 7.0},
      {"bcaba", "cb", 2.0 / 7.0},
      {"cabacb", "cbab", 0.6},
      {"cbab", "cabacb", 0.4},
      // Characters, not bytes: one Chinese character is one of three here.
      {"\xE7\x8E\x8B"
       "a",
       "a", 2.0 / 3.0},
      {"\xF0\x9F\x98\x80xy", "xy", 0.8},
      {"\xE5\x88\x98\xE4\xB8\xBD", "\xE5\x88\x98\xE8\x8E\x89", 0.5},  // 刘丽 / 刘莉
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(name_similarity(c.a, c.b), c.expected) << c.a << " | " << c.b;
}

// ---- roster entries ----

TEST(RosterEntry, EnglishChineseAndComparisonParts) {
  // components lists what a read name is compared with, in lower case: the bare name without its
  // bracketed groups, then the pinyin, then the words of the bare name. Duplicates stay in the
  // list, so "王芳" appears twice, and that affects the five places of the close-match tier. The
  // English part is the text before the first Chinese character; where that is empty, or the entry
  // has no Chinese, the whole trimmed entry is returned instead.
  struct Case {
    const char* entry;
    const char* english;
    const char* chinese;
    Names components;
  };
  const Case cases[] = {
      {"  Anna W. 王芳 (Wang Fang) ", "Anna W.", "王芳", {"anna w. 王芳", "wang fang", "anna", "w.", "王芳"}},
      {"王芳", "王芳", "王芳", {"王芳", "王芳"}},
      {"王芳 Anna", "王芳 Anna", "王芳", {"王芳 anna", "王芳", "anna"}},
      {"Anna 王 芳", "Anna", "王 芳", {"anna 王 芳", "anna", "王", "芳"}},
      {"Michael Brown", "Michael Brown", "Michael Brown", {"michael brown", "michael", "brown"}},
      // Only the first group is the pinyin; every complete group leaves the bare name.
      {"Li (Li Na) (nickname)", "Li (Li Na) (nickname)", "Li (Li Na) (nickname)", {"li", "li na", "li"}},
      {"Bob (", "Bob (", "Bob (", {"bob (", "bob", "("}},
      {"   ", "", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extract_english_name(c.entry), c.english) << c.entry;
    EXPECT_EQ(extract_chinese_name(c.entry), c.chinese) << c.entry;
    EXPECT_EQ(name_components(c.entry), c.components) << c.entry;
  }
}

// A label goes only when a colon follows it, ASCII or full-width, so a student whose name merely
// begins with "Name" keeps it. Case and surrounding spaces don't matter, and the result is in
// lower case, ready to compare with name_components.
TEST(RosterEntry, ReadNameLabelsAreRemoved) {
  EXPECT_EQ(normalize_detected_name("  Name : Kevin "), "kevin");
  EXPECT_EQ(normalize_detected_name("STUDENT:Lily"), "lily");
  EXPECT_EQ(normalize_detected_name("姓名：王芳"), "王芳");
  EXPECT_EQ(normalize_detected_name("Nameless Ghost"), "nameless ghost");  // no colon, no label
  EXPECT_EQ(normalize_detected_name("Name Kevin"), "name kevin");
}

// ---- class labels ----

TEST(ClassLabel, NormalisesAndMatchesOnlyOneClass) {
  // Spaces, dots, dashes and brackets are dropped in both their ASCII and Chinese forms, so
  // different ways of writing 11.5 meet at "115". The class word is removed at the front but kept
  // at the end, as "初二3班" shows.
  EXPECT_EQ(normalize_class_name("Class 11 . 5"), "115");
  EXPECT_EQ(normalize_class_name("11。5"), "115");
  EXPECT_EQ(normalize_class_name("班级：11-5"), "115");
  EXPECT_EQ(normalize_class_name("班 3"), "3");
  EXPECT_EQ(normalize_class_name("初二（3）班"), "初二3班");

  // Both sides are normalised before comparing, and the roster's own spelling is returned. An
  // empty result stands for no match as well as for an ambiguous one. Ambiguity wins even over
  // identical spelling: "11.5" equals the first of the three classes, yet "11-5" also becomes
  // "115", so neither is chosen.
  struct Case {
    const char* read;
    Names classes;
    const char* expected;
  };
  const Case cases[] = {
      {"11。5", {"11.5", "11.6"}, "11.5"},
      {"class 11-6", {"11.5", "11.6"}, "11.6"},
      {"11.5", {"11.5", "11-5", "11.6"}, ""},  // two classes normalise alike: neither
      {"12.1", {"11.5", "11.6"}, ""},
      {"...", {"11.5"}, ""},
      {"11.5", {}, ""},
      {"11.5", {"11.5", "11.5"}, "11.5"},  // one name, listed twice, is still one name
  };
  for (const Case& c : cases) EXPECT_EQ(match_class_name(c.read, c.classes), c.expected) << c.read;
}

// ---- tiers ----

TEST(RosterTiers, CloseMatchTakesTheFiveBestLaterTextFirstOnTies) {
  // Every component scores exactly 0.75 against "anne", and a one-word entry
  // has two equal components (bare name and token), each taking a place: the
  // five places go to annx, annx, anny, anny, annu.
  const Names roster = {"Anna", "Anno", "Anny", "Annu", "Anni", "Annx"};
  // "anne" shares "ann" with each name, so each scores 2 * 3 / 8 = 0.75. The ranking decides which
  // entries get in, but the result comes back in roster order, which is why Anny stands before
  // Annx here.
  EXPECT_EQ(find_roster_matches("Anne", roster), (Names{"Anny", "Annu", "Annx"}));
  // Two-word entries have distinct components, so five entries fit.
  const Names two_words = {"Anna Q", "Anno Q", "Anny Q", "Annu Q", "Anni Q", "Annx Q"};
  // The bare name "anna q" scores just 2 * 3 / 10 = 0.6, below the 0.75 of its word "anna", so it
  // takes no place. Six words compete for five places and "anna", the earliest text, drops out.
  EXPECT_EQ(find_roster_matches("Anne", two_words), (Names{"Anno Q", "Anny Q", "Annu Q", "Anni Q", "Annx Q"}));
}

// The score is that of an entry's best component, rounded to three decimals. For "Lilian" this is
// the pinyin "liu li": "li" matches twice, so 2 * 4 / 12 = 0.667, ahead of "lily" with 2 * 3 / 10
// = 0.6. An empty name, an empty roster or too weak a best score gives a default RosterGuess.
TEST(RosterTiers, NearestGuessNeedsHalfSimilarity) {
  const Names roster = {"Lily 刘丽 (Liu Li)", "Jo"};
  EXPECT_EQ(closest_roster_match("Lilian", roster), (RosterGuess{"Lily 刘丽 (Liu Li)", 0.667}));
  EXPECT_EQ(closest_roster_match("Xavier", roster), RosterGuess{});
  // Both entries score 0.75. Roster order settles the tie here, unlike the close-match tier, which
  // prefers the later text.
  EXPECT_EQ(closest_roster_match("Lilx", {"Lila", "Lili"}), (RosterGuess{"Lila", 0.75})) << "the first best wins";
  EXPECT_EQ(closest_roster_match("  ", roster), RosterGuess{});
  EXPECT_EQ(closest_roster_match("Lily", {}), RosterGuess{});
}

// ---- the whole search ----

const std::string ANNA_W = "Anna W. 王芳 (Wang Fang)";
// These strings are used by IDENTITY_CASES further down. Objects at namespace scope are
// initialised in the order they are defined within a file, so they have to stay above that table.
const std::string ANNA_L = "Anna L. 李娜 (Li Na)";
const std::string KEVIN_Z = "Kevin 张伟 (Zhang Wei)";
const std::string KEVIN_C = "Kevin 陈明 (Chen Ming)";
const std::string LILY = "Lily 刘丽 (Liu Li)";

// The overlaps are deliberate: two Annas share 11.5, there is a Kevin in both 11.5 and 11.6, and
// "Joanna" contains "anna". Adding or renaming a student can change the outcome of several
// identity cases at once.
const std::vector<RosterClass>& classes() {
  static const std::vector<RosterClass> c = {
      {"c115", "11.5", {ANNA_W, ANNA_L, KEVIN_Z, "Bob"}},
      {"c116", "11.6", {KEVIN_C, LILY, "Jo"}},
      {"c7b", "Grade 7 Blue", {"Michael Brown", "Samantha Green", "Ann Lee", "Joanna Smith"}},
  };
  return c;
}

// Searched after the classes have given nothing. A match from here carries no class id or class
// name.
const Names FLAT_ROSTER = {"Zed Flat", "Quinn Flat"};

struct IdentityCase {
  const char* what;
  PageIdentity page;
  std::optional<std::string> class_id;
  IdentityMatch expected;  // raw_* and has_header are filled in from the page
};

// Fields left out of an expected value keep their defaults and are compared too. Two scores need
// explaining. "Kevn Zhang" does best against "kevin 张伟": "kev" and "n " match, so 2 * 5 / 18 =
// 0.556. "Bo" against "bob" would have a plain ratio of 4 / 5 = 0.8, so the expected 0.9 shows
// that the guess doesn't rest on name_similarity alone. A class chosen by the caller stays in the
// result without a match, whereas one read from the page does not.
const IdentityCase IDENTITY_CASES[] = {
    {"a shared first name in the chosen class is ambiguous, not filed under the first",
     {"Anna", "", true},
     "c115",
     {.name = "Anna", .class_id = "c115", .class_name = "11.5", .ambiguous_students = {ANNA_W, ANNA_L}}},
    {"the name label is removed before matching",
     {"Name: Kevin 张伟", "", true},
     "c115",
     {.name = KEVIN_Z, .class_id = "c115", .class_name = "11.5", .matched = true}},
    {"a different Chinese name vetoes the equal English name",
     {"Kevin 李雷", "", true},
     "c115",
     {.name = "Kevin 李雷", .class_id = "c115", .class_name = "11.5"}},
    {"part of the entry's Chinese name is no veto",
     {"Kevin 张", "", true},
     "c115",
     {.name = KEVIN_Z, .class_id = "c115", .class_name = "11.5", .matched = true}},
    {"two Latin letters match only exactly (no Bob, no Joanna)", {"Bo", "", true}, std::nullopt, {.name = "Bo"}},
    {"two Latin letters that equal a token do match",
     {"Jo", "", true},
     std::nullopt,
     {.name = "Jo", .class_id = "c116", .class_name = "11.6", .matched = true}},
    {"inside the teacher's class a short name gets only a reported guess",
     {"Bo", "", true},
     "c115",
     {.name = "Bob",
      .class_id = "c115",
      .class_name = "11.5",
      .matched = true,
      .nearest_guess = true,
      .nearest_score = 0.9}},
    {"a misspelt name is found by the close-match tier",
     {"Browm", "", true},
     std::nullopt,
     {.name = "Michael Brown", .class_id = "c7b", .class_name = "Grade 7 Blue", .matched = true}},
    {"the nearest guess reports its score to three decimals",
     {"Kevn Zhang", "", true},
     "c115",
     {.name = KEVIN_Z,
      .class_id = "c115",
      .class_name = "11.5",
      .matched = true,
      .nearest_guess = true,
      .nearest_score = 0.556}},
    {"no good match in the chosen class leaves the name as read",
     {"Xavier", "", true},
     "c116",
     {.name = "Xavier", .class_id = "c116", .class_name = "11.6"}},
    {"a class read as 11。5 picks the class 11.5",
     {"Kevin", "11。5", true},
     std::nullopt,
     {.name = KEVIN_Z, .class_id = "c115", .class_name = "11.5", .matched = true, .class_from_page = true}},
    {"a class from the page without a match sets no class and guesses nothing",
     {"Lily", "Class 11.5", true},
     std::nullopt,
     {.name = "Lily", .class_from_page = true}},
    {"a name in several classes lists the students and their classes",
     {"Kevin", "", true},
     std::nullopt,
     {.name = "Kevin", .ambiguous_classes = {"11.5", "11.6"}, .ambiguous_students = {KEVIN_Z, KEVIN_C}}},
    {"each class contributes its own best tier",
     {"Anna", "", true},
     std::nullopt,
     {.name = "Anna",
      .ambiguous_classes = {"11.5", "Grade 7 Blue"},
      .ambiguous_students = {ANNA_W, ANNA_L, "Ann Lee", "Joanna Smith"}}},
    {"an exact component beats a substring",
     {"Ann", "", true},
     "c7b",
     {.name = "Ann Lee", .class_id = "c7b", .class_name = "Grade 7 Blue", .matched = true}},
    {"an unknown class label searches every class",
     {"Samantha", "12.1", true},
     std::nullopt,
     {.name = "Samantha Green", .class_id = "c7b", .class_name = "Grade 7 Blue", .matched = true}},
    {"a name in no class is looked up in the flat roster",
     {"Zed", "", false},
     std::nullopt,
     {.name = "Zed Flat", .matched = true}},
    {"a failed read keeps the caller's class and matches nothing",
     {"", "", false, true},
     "c115",
     {.class_id = "c115", .read_failed = true}},
    {"a class id that no longer exists falls back to the class on the page",
     {"Lily", "11.6", true},
     "deleted",
     {.name = LILY, .class_id = "c116", .class_name = "11.6", .matched = true, .class_from_page = true}},
};

TEST(MatchIdentity, EdgeCases) {
  for (const IdentityCase& c : IDENTITY_CASES) {
    // The raw fields must equal the page as read, label included, even where the matched name
    // differs. Copying them from the page keeps the table free of repetition.
    IdentityMatch expected = c.expected;
    expected.raw_name = c.page.name;
    expected.raw_class = c.page.class_hint;
    expected.has_header = c.page.has_header;
    const IdentityMatch got = match_identity(c.page, c.class_id, classes(), FLAT_ROSTER);
    EXPECT_EQ(got, expected) << c.what << "\n got: " << identity_match_to_json(got).dump()
                             << "\nwant: " << identity_match_to_json(expected).dump();
  }
}

}  // namespace
}  // namespace penrova
