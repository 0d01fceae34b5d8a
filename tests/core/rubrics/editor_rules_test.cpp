// The rubric editor's rules without widgets: page labels, typed numbers, the
// page totals line and its warnings, the total-typed latch, and what Save
// builds from the typed rows.
#include <gtest/gtest.h>

#include "penrova/rubrics/editor_rules.h"
#include "penrova/rubrics/esl_templates.h"

namespace penrova {
namespace {

// Builds contents with page scoring on and nothing else filled in. The name stays blank and no
// total counts as typed, so the total follows the pages unless a test sets total_text and
// total_typed itself. Rows are optional because the plain totals tests need none.
EditorContents per_page(std::vector<std::string> pages, std::vector<EditorRow> rows = {}) {
  EditorContents c;
  c.per_page = true;
  c.page_texts = std::move(pages);
  c.rows = std::move(rows);
  return c;
}

TEST(EslTemplates, FiveSetsInMenuOrderAllOnAnyPage) {
  const auto& sets = esl_templates();
  // Stops the test on a wrong count, since the loop below indexes the expected list by the
  // position of the set and would read past its end if there were a sixth.
  ASSERT_EQ(sets.size(), 5u);
  const std::vector<std::pair<std::string, double>> expected = {{"ESL Writing - 5 Trait, 100 pts", 100},
                                                                {"ESL Speaking - 5 Trait, 9-band each", 45},
                                                                {"Simple ESL Rubric - 4 pts each", 16},
                                                                {"Holistic Essay Score - 0 to 5", 5},
                                                                {"CEFR-Style Writing Rubric - 25 pts each", 100}};
  for (std::size_t i = 0; i < sets.size(); ++i) {
    SCOPED_TRACE(sets[i].name);
    EXPECT_EQ(sets[i].name, expected[i].first);
    double total = 0;
    for (const auto& c : sets[i].criteria) {
      total += c.max_points;
      EXPECT_EQ(c.page, 0);
      EXPECT_FALSE(c.description.empty());
    }
    // The sum is compared exactly, without a tolerance, so the points in a template have to add up
    // without rounding, as whole numbers do.
    EXPECT_EQ(total, expected[i].second);
    // Compares addresses, not contents: the lookup must return the entry inside the shared list.
    // It also means names have to be unique, because a second set with the same name could not be
    // found by its own address.
    EXPECT_EQ(find_esl_template(sets[i].name), &sets[i]);
  }
  EXPECT_EQ(sets[0].criteria[3].name, "Grammar & Sentence Structure");
  EXPECT_EQ(sets[0].criteria[4].description, "Spelling, punctuation, and capitalization are correct.");
  // The beginning of a name is not enough. The lookup wants the full menu text and answers null
  // otherwise, so callers have to check the result.
  EXPECT_EQ(find_esl_template("ESL Writing"), nullptr);
}

TEST(PageLabels, BothWays) {
  // Thirteen entries are "Any page" followed by Page 1 to Page 12.
  EXPECT_EQ(page_choices().size(), 13u);
  EXPECT_EQ(page_choices().front(), "Any page");
  EXPECT_EQ(page_choices().back(), "Page 12");
  // The menu ends at 12 but labels do not: a stored page 15 still gets its own label. Zero and
  // negative pages both read "Any page".
  const std::vector<std::pair<int, std::string>> labels = {
      {0, "Any page"}, {-2, "Any page"}, {3, "Page 3"}, {15, "Page 15"}};
  for (const auto& [page, label] : labels) EXPECT_EQ(page_label(page), label) << page;
  // The way back never reports an error. Spaces around the label are ignored, and a label without
  // a readable number becomes 0, which means any page. A page of -2 therefore comes back as 0
  // after a round trip.
  const std::vector<std::pair<std::string, int>> reads = {{"Any page", 0}, {"", 0},       {"Page 7", 7},
                                                          {"Page 15", 15}, {"Page x", 0}, {"  Page 2 ", 2}};
  for (const auto& [label, page] : reads) EXPECT_EQ(page_from_label(label), page) << label;
}

TEST(ReadReal, TypedNumbers) {
  // The whole trimmed text has to be a finite number, so "12pts" is refused instead of being read
  // as 12, and "nan" and "inf" are refused too. Blank and unreadable text give the same empty
  // result, so a caller that treats them differently, as saving does for points, must test for
  // blank itself.
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"12", 12.0},          {" 12.5 ", 12.5},        {"-5", -5.0},          {"1e3", 1000.0},      {"", std::nullopt},
      {"abc", std::nullopt}, {"12pts", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}};
  for (const auto& [text, value] : cases) EXPECT_EQ(read_real(text), value) << text;
}

TEST(PageTotals, SummaryTotalAndEntry) {
  // The second argument tells whether the teacher is typing in the total entry at this moment, and
  // the third is the mark put in front of warnings. With no typed total, total_entry holds the
  // text the entry should now show.
  const PageTotalsView two = page_totals(per_page({"50", "50"}), false, "!");
  EXPECT_EQ(two.total_entry, "100");
  EXPECT_EQ(two.line, "Page 1 = 50   ·   Page 2 = 50      Total = 100 points");

  const PageTotalsView none = page_totals(per_page({}), false, "!");
  EXPECT_EQ(none.line, "No pages set yet — click \"+ Add page\".      Total = 0 points");

  // An unreadable page counts as 0 here, so the line keeps working while someone types: 12.5 + 0 +
  // 33.33333333 = 45.83333333, shown with six significant digits as 45.8333. Saving is stricter
  // and refuses the same text while page scoring is on.
  const PageTotalsView odd = page_totals(per_page({"12.5", "abc", "33.33333333"}), false, "!");
  EXPECT_EQ(odd.line, "Page 1 = 12.5   ·   Page 2 = 0   ·   Page 3 = 33.3333      Total = 45.8333 points");

  // With page scoring off the page texts stay in the contents but are not shown. The line is
  // empty, and the missing total_entry means the total is not to be rewritten.
  EditorContents off = per_page({"50"});
  off.per_page = false;
  const PageTotalsView hidden = page_totals(off, false, "!");
  EXPECT_EQ(hidden.line, "");
  EXPECT_FALSE(hidden.total_entry);
}

TEST(PageTotals, WarningNotes) {
  struct Case {
    const char* name;
    EditorContents contents;
    // The complete text, warnings included. They follow the summary after a line break, so a case
    // without a warning also proves that none was added.
    std::string line;
  };
  EditorContents typed = per_page({"50", "50"});
  typed.total_text = "90";
  typed.total_typed = true;
  // Sets off three warnings at once: the pages add up to 100 against a typed 90, page 1 has 30 +
  // 10 = 40 against 50, and page 2 has 60 against 50.
  EditorContents both = per_page({"50", "50"}, {{"A", "30", "", 1}, {"B", "10", "", 1}, {"C", "60", "", 2}});
  both.total_text = "90";
  both.total_typed = true;
  // A row without a name still counts towards its page, so 30 + 10 = 40 is reported even though
  // saving would drop that row. Page 2 has no criteria in that case and gets no warning, although
  // 0 is not 50. Rows on any page are compared with nothing. Several notes share one mark, the
  // total first and then the pages in order.
  const std::vector<Case> cases = {
      {"typed total", typed,
       "Page 1 = 50   ·   Page 2 = 50      Total = 90 points\n!  the pages add up to 100, not 90."},
      {"page criteria", per_page({"50", "50"}, {{"A", "30", "", 1}, {"", "10", "", 1}}),
       "Page 1 = 50   ·   Page 2 = 50      Total = 100 points\n!  page 1's criteria add up to 40, not 50."},
      {"any page is not compared", per_page({"50"}, {{"A", "30", "", 0}}), "Page 1 = 50      Total = 50 points"},
      {"matching pages", per_page({"40"}, {{"A", "30", "", 1}, {"B", "10", "", 1}}),
       "Page 1 = 40      Total = 40 points"},
      {"all notes in order", both,
       "Page 1 = 50   ·   Page 2 = 50      Total = 90 points\n!  the pages add up to 100, not 90;  page 1's "
       "criteria add up to 40, not 50;  page 2's criteria add up to 60, not 50."},
  };
  for (const Case& c : cases) EXPECT_EQ(page_totals(c.contents, false, "!").line, c.line) << c.name;
}

TEST(TotalLatch, TypingKeepsTheEntryAndLoadingDecides) {
  // While typing, the entry stays as typed even before the latch is stored.
  EditorContents typing = per_page({"50", "50"});
  // The latch total_typed is still off here, so only the true passed below makes the typed 9
  // count. Without that argument the entry would be overwritten with 100 in the middle of typing.
  typing.total_text = "9";
  const PageTotalsView view = page_totals(typing, true, "!");
  EXPECT_FALSE(view.total_entry);
  // Searches for the total alone, because the line also holds the page list and may carry the note
  // that 100 is not 9.
  EXPECT_NE(view.line.find("Total = 9 points"), std::string::npos);

  // Latched: a new page no longer moves the total.
  EditorContents latched = per_page({"50", "50", "50"});
  // The three pages now add up to 150, yet the entry is left alone and 90 is what gets saved.
  latched.total_text = "90";
  latched.total_typed = true;
  EXPECT_FALSE(page_totals(latched, false, "!").total_entry);
  EXPECT_EQ(total_override_to_save(latched), 90.0);
  // An override is saved only when the latch is on and the text is a number. This step breaks the
  // second condition, and the next one breaks the first with a perfectly good "90".
  latched.total_text = "lots";
  EXPECT_EQ(total_override_to_save(latched), std::nullopt);
  latched.total_typed = false;
  latched.total_text = "90";
  EXPECT_EQ(total_override_to_save(latched), std::nullopt);

  EXPECT_FALSE(new_rubric_contents().total_typed);
  // The latch is not stored as a field of its own. Loading derives it from the override: 90.0
  // turns it on and fills the entry with "90", without the decimal that page points keep.
  const EditorContents with = contents_from_rubric(Rubric(Json{{"name", "R"}, {"total_points_override", 90.0}}));
  EXPECT_TRUE(with.total_typed);
  EXPECT_EQ(with.total_text, "90");
  // Null, zero and text all mean that there is no override. The latch must then stay off and the
  // entry blank, or the total would stop following the pages of a rubric whose total nobody typed.
  for (const Json& none : {Json(nullptr), Json(0), Json("x")}) {
    const EditorContents without = contents_from_rubric(Rubric(Json{{"name", "R"}, {"total_points_override", none}}));
    EXPECT_FALSE(without.total_typed) << none.dump();
    EXPECT_EQ(without.total_text, "");
  }
}

TEST(LoadIntoEditor, StoredFormsAndDefaults) {
  // Inner braces made of pairs that start with a string become JSON objects, and the list around
  // them becomes an array. B leaves out points and page to reach the defaults, and C uses a page
  // beyond the menu.
  const Rubric rubric(Json{{"name", "Essay"},
                           {"criteria",
                            {{{"name", "A"}, {"max_points", 10.0}, {"page", 2}},
                             {{"name", "B"}, {"description", "d"}},
                             {{"name", "C"}, {"max_points", 7}, {"page", 15}}}},
                           {"min_grade_pct", 62.5},
                           {"per_page_scoring", true},
                           {"page_points", {50.0, 25}},
                           {"exam_document_text", "text"},
                           {"exam_document_filename", "exam.docx"}});
  const EditorContents c = contents_from_rubric(rubric);
  EXPECT_EQ(c.name, "Essay");
  EXPECT_EQ(c.floor_text, "62.5");
  EXPECT_TRUE(c.per_page);
  // Numbers appear as they were stored: 50.0 keeps its decimal and the integer 25 has none. The
  // points of row A below follow the same rule.
  EXPECT_EQ(c.page_texts, (std::vector<std::string>{"50.0", "25"}));
  ASSERT_EQ(c.rows.size(), 3u);
  EXPECT_EQ(c.rows[0].points, "10.0");
  EXPECT_EQ(c.rows[0].page, 2);
  // A criterion stored without points is shown with 10, the same value a starter row gets.
  EXPECT_EQ(c.rows[1].points, "10");
  EXPECT_EQ(c.rows[1].description, "d");
  // Page 15 is kept, not cut to the 12 pages of the menu, so opening a rubric does not move a
  // criterion.
  EXPECT_EQ(c.rows[2].page, 15);
  EXPECT_EQ(c.exam_filename, "exam.docx");

  // A rubric without criteria still gets one row to type in, and a null minimum grade shows as
  // "0".
  const EditorContents empty = contents_from_rubric(Rubric(Json{{"name", "E"}, {"min_grade_pct", nullptr}}));
  ASSERT_EQ(empty.rows.size(), 1u);
  EXPECT_EQ(empty.rows[0].points, "10");
  EXPECT_EQ(empty.floor_text, "0");
  // A fresh form holds nothing worth a warning, whereas a loaded rubric counts as content even
  // when it has a name and no criteria.
  EXPECT_FALSE(holds_unsaved_content(new_rubric_contents()));
  EXPECT_TRUE(holds_unsaved_content(empty));
}

TEST(SaveRubric, RefusesWithoutNameOrCriteria) {
  EditorContents c = new_rubric_contents();
  // Relies on new contents starting with a row. Naming it leaves the blank rubric name as the only
  // reason to refuse.
  c.rows[0].name = "A";
  auto refused = rubric_to_save(c, Rubric(), "");
  ASSERT_TRUE(std::holds_alternative<SaveRefusal>(refused));
  EXPECT_EQ(std::get<SaveRefusal>(refused).title, "Missing name");
  EXPECT_EQ(std::get<SaveRefusal>(refused).text, "Give the rubric a name first.");

  c.name = "  R ";
  // Names are judged after trimming, so a row holding only spaces is unnamed and the rubric has no
  // criteria left.
  c.rows[0].name = "  ";
  refused = rubric_to_save(c, Rubric(), "");
  ASSERT_TRUE(std::holds_alternative<SaveRefusal>(refused));
  EXPECT_EQ(std::get<SaveRefusal>(refused).title, "No criteria");
  EXPECT_EQ(std::get<SaveRefusal>(refused).text, "Add at least one criterion with a name.");
}

TEST(SaveRubric, FloorClampedAndPointsRead) {
  // The minimum grade is clamped to 0 through 99, so 150 becomes 99 and -5 becomes 0. Unreadable
  // text is stored as 0 and does not stop the save, unlike points that are not a number.
  const std::vector<std::pair<std::string, double>> floors = {{"150", 99.0}, {"-5", 0.0},    {"abc", 0.0},
                                                              {"60", 60.0},  {"62.5", 62.5}, {"", 0.0}};
  for (const auto& [typed, stored] : floors) {
    EditorContents c;
    c.name = "R";
    c.floor_text = typed;
    // The first row has blank points, which mean 0. The second is unnamed and must be dropped
    // before its points are checked, or "five" would refuse the whole save.
    c.rows = {{" A ", "", " full ", 3}, {"", "five", "dropped", 0}, {"B", "7.5", "", 0}};
    // std::get throws when the save was refused, so an unexpected refusal ends the test here.
    const Rubric r = std::get<Rubric>(rubric_to_save(c, Rubric(), ""));
    EXPECT_EQ(r.document().at("min_grade_pct"), Json(stored)) << typed;
    const Json& criteria = r.document().at("criteria");
    ASSERT_EQ(criteria.size(), 2u);
    EXPECT_EQ(criteria[0], (Json{{"name", "A"}, {"max_points", 0.0}, {"description", "full"}, {"page", 3}}));
    EXPECT_EQ(criteria[1].at("max_points"), Json(7.5));
  }
}

TEST(SaveRubric, RefusesPointsThatAreNotANumberNamingTheRow) {
  struct Case {
    std::vector<EditorRow> rows;
    bool per_page;
    std::vector<std::string> pages;
    std::string text;
  };
  // The message counts rows and pages from 1 and quotes the trimmed name and value, so " ten "
  // appears as "ten". Page points are checked only while page scoring is on, which is why the
  // second case sets it.
  const std::vector<Case> cases = {
      {{{"Ideas", "10", "", 0}, {" Grammar ", " ten ", "", 0}},
       false,
       {},
       "The points of row 2 (\"Grammar\") are \"ten\", which is not a number. Type a number such as 10 (or leave "
       "it blank for 0)."},
      {{{"Ideas", "10", "", 0}},
       true,
       {"50", "fifty"},
       "The points of page 2 are \"fifty\", which is not a number. Type a number such as 50 (or leave it blank for "
       "0)."},
  };
  for (const Case& c : cases) {
    EditorContents contents;
    contents.name = "R";
    contents.rows = c.rows;
    contents.per_page = c.per_page;
    contents.page_texts = c.pages;
    const auto refused = rubric_to_save(contents, Rubric(), "");
    ASSERT_TRUE(std::holds_alternative<SaveRefusal>(refused)) << c.text;
    EXPECT_EQ(std::get<SaveRefusal>(refused).title, "Points not a number");
    EXPECT_EQ(std::get<SaveRefusal>(refused).text, c.text);
  }
}

TEST(SaveRubric, WritesTheNineFieldsAndKeepsUnknownMembers) {
  // Carries one member the editor knows nothing about, and a minimum grade of 10 that the form
  // must replace with its own 0.
  const Rubric loaded(Json{{"id", "abcd1234"}, {"name", "Old"}, {"teacher_note", "keep me"}, {"min_grade_pct", 10}});
  EditorContents c = new_rubric_contents();
  c.name = "New name";
  c.rows[0].name = "A";
  c.per_page = false;  // page rows are kept even while hidden
  // The unreadable "x" is accepted and stored as 0.0 because page scoring is off. With it on, the
  // same text would be refused.
  c.page_texts = {"50", "x"};
  c.exam_text = "Question 1";
  c.exam_filename = "exam.pdf";
  const Rubric saved = std::get<Rubric>(rubric_to_save(c, loaded, "abcd1234"));
  // The result starts from the loaded document and has the editor's fields written over it, which
  // is how teacher_note survives. The override is null because no total was typed, and the 10
  // points come from the starter row.
  const Json expected = {{"id", "abcd1234"},
                         {"name", "New name"},
                         {"teacher_note", "keep me"},
                         {"min_grade_pct", 0.0},
                         {"criteria", {{{"name", "A"}, {"max_points", 10.0}, {"description", ""}, {"page", 0}}}},
                         {"per_page_scoring", false},
                         {"page_points", {50.0, 0.0}},
                         {"total_points_override", nullptr},
                         {"exam_document_text", "Question 1"},
                         {"exam_document_filename", "exam.pdf"}};
  EXPECT_EQ(saved.document(), expected);

  const Rubric fresh = std::get<Rubric>(rubric_to_save(c, Rubric(), ""));
  // An empty id is written as null and not left out; at() would throw if the member were absent.
  EXPECT_TRUE(fresh.document().at("id").is_null());
  EXPECT_FALSE(fresh.document().contains("teacher_note"));
}

TEST(EditorTexts, ExamCaptionAndImportMessage) {
  EXPECT_EQ(exam_document_caption("", ""), "");
  EXPECT_EQ(exam_document_caption("exam.docx", std::string(1234, 'x')), "exam.docx (1,234 characters)");
  // Counts characters and not bytes: "éé" takes four bytes in UTF-8 and is captioned as 2.
  EXPECT_EQ(exam_document_caption("é.pdf", "éé"), "é.pdf (2 characters)");

  const std::string base = "Imported 3 criteria. Review them below before saving.";
  EXPECT_EQ(import_message(3, std::nullopt, false), base);
  EXPECT_EQ(import_message(3, std::nullopt, true),
            base + "\n\nSome point values couldn't be confidently detected — double-check those.");
  // When a failure reason is given, the note about the offline parser takes the place of the one
  // about point values, even though the review flag is set as well.
  EXPECT_EQ(import_message(3, "bad key", true),
            base +
                "\n\nUsed the built-in offline parser instead of Ostrel (bad key) — it's less flexible about "
                "document formatting, so double-check everything below more carefully.");
}

TEST(EditorTexts, SuggestionDraftTakesNamedRows) {
  EditorContents c;
  c.name = " Essay ";
  // The second row has points but only a space for a name, so it is left out. Typed points become
  // numbers and texts are trimmed, as in a save.
  c.rows = {{"A", "5", " d ", 1}, {" ", "3", "", 0}};
  c.exam_text = "Q1";
  const RubricDraft d = suggestion_draft(c);
  EXPECT_EQ(d.name, "Essay");
  ASSERT_EQ(d.criteria.size(), 1u);
  EXPECT_EQ(d.criteria[0].description, "d");
  EXPECT_EQ(d.criteria[0].max_points, 5.0);
  EXPECT_EQ(d.exam_document_text, "Q1");
}

}  // namespace
}  // namespace penrova
