/*
 * Checks the text, order and formatting of the Word reports made from graded entries. Small
 * helpers build an entry as JSON, render it through the report functions and read the bytes back,
 * so that the tests can compare plain lists of strings. The first tests cover the pieces, namely
 * the marked transcription and the score line; the next ones cover a whole report and the
 * conditions under which its sections and notes appear. The last ones export a class's corrections
 * for one assignment to a file and check who is included, in what order, and what is written when
 * nobody qualifies.
 */
#include "penrova/reports/report_export.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "docx_reader.h"
#include "penrova/storage/grade_scale.h"
#include "support/test_support.h"

namespace penrova {
namespace {

using testing::read_docx;
using testing::ReadDocx;
using testing::ReadParagraph;

// The reader gives colours as six upper-case hex digits, so this has to match in case as well;
// 0xC0 is 192.
const std::string RED = "C00000";

// Skips the file system by rendering into memory. The default scale has no labels, so score lines
// then end after the percentage.
ReadDocx render_entry(const Json& entry, const GradeScale& scale = GradeScale()) {
  docx::Document doc;
  add_entry_report(doc, HistoryEntry(entry), scale);
  return testing::read_docx_bytes(doc.to_bytes());
}

// A paragraph written as "plain[struck]plain" / "plain{fixed}plain", so each
// case of the table reads as the teacher sees it.
std::string describe(const ReadParagraph& p) {
  std::string out;
  for (const auto& r : p.runs) {
    // Strike is tested before colour because struck runs are red too; the other way round they
    // would be described as corrections.
    if (r.strike) {
      out += "[" + r.text + "]";
      // A mismatch is recorded without stopping, so the caller still gets the full description to
      // compare.
      EXPECT_EQ(r.color, RED) << r.text;
    } else if (r.color == RED) {
      out += "{" + r.text + "}";
    } else {
      out += r.text;
    }
  }
  return out;
}

// Renders only the transcription and returns one string per paragraph, with "> " in front of
// corrected lines. It also checks the spacing and italics of each paragraph on the way, so the
// table of cases need only state the text.
std::vector<std::string> annotate(const std::string& transcription, const Json& corrections) {
  docx::Document doc;
  add_annotated_transcription(doc, transcription, corrections);
  std::vector<std::string> lines;
  for (const auto& p : testing::read_docx_bytes(doc.to_bytes()).paragraphs()) {
    // Corrected lines are recognised by their single spacing (240), as opposed to the double
    // spacing (480) of the student's own lines. If the spacing in the report changes, this test
    // must change with it.
    const bool corrected = p.line == "240";
    if (corrected) {
      // No space before or after the corrected line keeps it directly below the line it belongs
      // to.
      EXPECT_EQ(p.before, "0");
      for (const auto& r : p.runs) EXPECT_TRUE(r.italic) << r.text;
    } else {
      EXPECT_EQ(p.line, "480");
      for (const auto& r : p.runs) EXPECT_FALSE(r.italic) << r.text;
    }
    EXPECT_EQ(p.after, "0");
    // Even an empty line must hold a run; the case with a blank line between two others relies on
    // this.
    EXPECT_GE(p.runs.size(), 1u);
    lines.push_back((corrected ? "> " : "") + describe(p));
  }
  return lines;
}

// Builds one correction in the form the grading result stores it.
Json fix(const std::string& error, const std::string& correction) {
  return Json{{"error", error}, {"correction", correction}};
}

// Each line of the transcription is matched on its own, and a line with at least one match is
// followed by its corrected copy. In "the big dog barked", "the big" starts at 0 and "big dog" at
// 4, inside the first match, so "big dog" is dropped although it is listed first. With "ab" and
// "cd" in "abcd" the second begins exactly where the first ends, so both are kept.
TEST(AnnotatedTranscription, MarksFirstOccurrencesAndResolvesOverlaps) {
  struct Case {
    const char* name;
    std::string transcription;
    // Deliberately loose JSON: the list may hold items that are not objects, or be null
    // altogether, and neither may stop the rendering.
    Json corrections;
    std::vector<std::string> expected;
  } cases[] = {
      {"same error twice in a line: only the first",
       "I goed home and goed out",
       Json::array({fix("goed", "went")}),
       {"I [goed] home and goed out", "> I {went} home and goed out"}},
      {"an error is marked on every line holding it",
       "He goed.\nShe goed too.",
       Json::array({fix("goed", "went")}),
       {"He [goed].", "> He {went}.", "She [goed] too.", "> She {went} too."}},
      {"overlap: the one starting first wins",
       "the big dog barked",
       Json::array({fix("big dog", "large dog"), fix("the big", "a big")}),
       {"[the big] dog barked", "> {a big} dog barked"}},
      {"equal starts: the one listed first wins",
       "he dont know",
       Json::array({fix("dont", "doesn't"), fix("dont know", "does not know")}),
       {"he [dont] know", "> he {doesn't} know"}},
      {"adjacent matches both kept",
       "abcd",
       Json::array({fix("cd", "CD"), fix("ab", "AB")}),
       {"[ab][cd]", "> {AB}{CD}"}},
      {"absent, empty and malformed corrections are ignored",
       "Fine text.",
       Json::array({fix("missing", "x"), fix("", "y"), fix("Fine", ""), "not an object", 42, fix("fine", "Fine")}),
       {"Fine text."}},
      {"empty lines stay, with one empty run",
       "first teh\n\nlast",
       Json::array({fix("teh", "the")}),
       {"first [teh]", "> first {the}", "", "last"}},
      {"case-sensitive, characters beyond ASCII",
       "Wǒ ài Beijing, beijing",
       Json::array({fix("beijing", "Beijing"), fix("ài", "ài")}),
       {"Wǒ [ài] Beijing, [beijing]", "> Wǒ {ài} Beijing, {Beijing}"}},
      {"no corrections list at all", "just text", Json(), {"just text"}},
  };
  for (const Case& c : cases) {
    // Names the case in failures raised inside annotate and describe as well, which do not know
    // which case they are serving.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(annotate(c.transcription, c.corrections), c.expected);
  }
}

// The percentage needs two usable numbers and a total possible other than zero; when it is
// missing, the label goes too. Absent totals print as "?", while text that is no number is printed
// as it stands.
TEST(ScoreLine, PrintsTotalsPercentAndLabel) {
  const GradeScale letters = default_scale();
  struct Case {
    // Numbers print in the form they were stored: 10.0 keeps its decimal and 10 gets none. Numeric
    // text such as "9" counts for the percentage too.
    Json result;
    // An empty scale still prints the percentage and only leaves out the dash and label, as in the
    // 8.5 of 10.0 case.
    GradeScale scale;
    std::string expected;
  } cases[] = {
      {{{"total_awarded", 45}, {"total_possible", 50}}, letters, "Total: 45 / 50  (90.0%)  \u2014  A"},
      {{{"total_awarded", 17}, {"total_possible", 0}}, letters, "Total: 17 / 0"},
      {{{"total_awarded", 8.5}, {"total_possible", 10.0}}, GradeScale(), "Total: 8.5 / 10.0  (85.0%)"},
      {{{"total_possible", 10}}, letters, "Total: ? / 10"},
      {Json::object(), letters, "Total: ? / ?"},
      {Json(), letters, "Total: ? / ?"},
      // 2/3 rounds to one decimal; 1/400 is 0.25 exactly, a tie that goes to even.
      {{{"total_awarded", 2}, {"total_possible", 3}}, letters, "Total: 2 / 3  (66.7%)  \u2014  D"},
      {{{"total_awarded", 1}, {"total_possible", 400}}, GradeScale(), "Total: 1 / 400  (0.2%)"},
      {{{"total_awarded", "9"}, {"total_possible", "10"}}, letters, "Total: 9 / 10  (90.0%)  \u2014  A"},
      {{{"total_awarded", "lots"}, {"total_possible", 10}}, letters, "Total: lots / 10"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(score_line_text(GradingResult(c.result), c.scale), c.expected) << c.result.dump();
}

// Base entry for the report tests, which change single fields on a copy. Its criteria include one
// with only a name and one that is not an object, so both forms of incomplete grading data go
// through the normal rendering path.
Json full_entry() {
  return Json{
      {"student_name", "Anna"},
      {"rubric_name", "Book Review Rubric"},
      {"class_name", "9.2 Grade 8"},
      {"assignment_name", "Book Review"},
      {"timestamp", "2026-09-04T13:05:00"},
      {"result",
       {{"criteria_scores",
         Json::array({{{"name", "Grammar"}, {"points_awarded", 7.5}, {"max_points", 10}, {"feedback", "Watch tenses."}},
                      {{"name", "Ideas"}},
                      "garbled"})},
        {"total_awarded", 7.5},
        {"total_possible", 10},
        {"overall_feedback", "Good work."},
        {"flags", "Check the name."},
        {"corrections", Json::array({fix("goed", "went")})},
        {"transcription", "I goed to school."}}}};
}

TEST(EntryReport, FullEntryInOrder) {
  const ReadDocx doc = render_entry(full_entry(), default_scale());
  // Reduces each block to its style and text, so that one comparison covers the order, headings
  // and presence of the sections. Table contents are checked separately further down.
  std::vector<std::string> outline;
  for (const auto& b : doc.blocks)
    outline.push_back(b.is_table ? "<table>" : b.paragraph.style + "|" + b.paragraph.text());
  const std::vector<std::string> expected = {
      "Heading1|Anna",
      "|Book Review Rubric",
      "<table>",
      "|",
      "|Total: 7.5 / 10  (75.0%)  \u2014  C",
      "Heading2|Transcription, with corrections",
      "|Red, struck-through text is what you wrote. The italicized line right below it is the corrected sentence, "
      "with the fixed words shown in red.",
      "|I goed to school.",
      "|I went to school.",
      "Heading2|Criteria",
      "<table>",
      "Heading2|Overall comment",
      "|Good work.",
      "Heading2|Flags for teacher review",
      "|Check the name.",
  };
  EXPECT_EQ(outline, expected);

  const auto paragraphs = doc.paragraphs();
  EXPECT_EQ(paragraphs[0].align, "left");
  EXPECT_TRUE(paragraphs[1].runs.at(0).italic);
  // Tables are not counted in this list, so index 3 is the score line: name, rubric, blank
  // paragraph, score.
  const auto& score = paragraphs[3].runs;
  ASSERT_EQ(score.size(), 1u);
  EXPECT_TRUE(score[0].bold);
  // Half-points again: 28 is 14 pt, and the 18 expected of the explanatory note is 9 pt.
  EXPECT_EQ(score[0].half_points, 28);
  const auto& note = paragraphs[5].runs.at(0);
  EXPECT_TRUE(note.italic);
  EXPECT_EQ(note.half_points, 18);
  EXPECT_EQ(note.color, "606060");
  EXPECT_TRUE(paragraphs.back().runs.at(0).italic);

  const auto tables = doc.tables();
  ASSERT_EQ(tables.size(), 2u);
  for (const auto& t : tables) EXPECT_EQ(t.style, docx::TABLE_STYLE_LIGHT_GRID_ACCENT_1);
  // The student and rubric names stand above the table and are not repeated in it. The timestamp
  // is shown as a day only.
  EXPECT_EQ(tables[0].rows, (std::vector<std::vector<std::string>>{
                                {"Class", "9.2 Grade 8"}, {"Assignment", "Book Review"}, {"Date", "4 Sep 2026"}}));
  // The criterion with only a name shows "0 / 0" and empty feedback, and the item that is not an
  // object gets no row.
  EXPECT_EQ(tables[1].rows,
            (std::vector<std::vector<std::string>>{
                {"Criterion", "Score", "Feedback"}, {"Grammar", "7.5 / 10", "Watch tenses."}, {"Ideas", "0 / 0", ""}}));
}

TEST(EntryReport, SaysWhenTheTeacherCorrectedTheTranscription) {
  Json corrected = full_entry();
  // The mark belongs to the entry itself, not to its grading result.
  corrected["transcription_edited_by_teacher"] = true;
  // Both sides of the comparison are rendered with the same default scale, so the missing grade
  // label cancels out.
  const auto outline_of = [](const Json& entry) {
    std::vector<std::string> texts;
    for (const auto& p : render_entry(entry).paragraphs()) texts.push_back(p.text());
    return texts;
  };
  std::vector<std::string> expected = outline_of(full_entry());
  const auto heading = std::find(expected.begin(), expected.end(), "Transcription, with corrections");
  ASSERT_NE(heading, expected.end());
  // The expected outline is the unmarked report with one line added straight after the heading.
  // Comparing whole lists therefore also proves that nothing else moved or disappeared.
  expected.insert(heading + 1, TRANSCRIPTION_CORRECTED_NOTE);
  EXPECT_EQ(outline_of(corrected), expected);

  // Kept in a variable because the iterator found below points into it and is used after the
  // search.
  const auto paragraphs = render_entry(corrected).paragraphs();
  const auto note = std::find_if(paragraphs.begin(), paragraphs.end(),
                                 [](const ReadParagraph& p) { return p.text() == TRANSCRIPTION_CORRECTED_NOTE; });
  ASSERT_NE(note, paragraphs.end());
  ASSERT_EQ(note->runs.size(), 1u);
  EXPECT_TRUE(note->runs[0].italic);
  EXPECT_EQ(note->runs[0].color, "606060");

  // Without a transcription there is nothing to say it about.
  corrected["result"].erase("transcription");
  for (const std::string& text : outline_of(corrected)) EXPECT_NE(text, TRANSCRIPTION_CORRECTED_NOTE);
}

// The note on red, struck text is printed only above text that has some:
// graded with corrections off, or with none that fit the text, there is none.
TEST(EntryReport, ExplainsStruckTextOnlyWhenThereIsSome) {
  // The wording must match the report's exactly. The first check, on the full entry, guards
  // against a change of wording that would make the two negative checks pass for nothing.
  const std::string explanation =
      "Red, struck-through text is what you wrote. The italicized line right below it is the corrected sentence, "
      "with the fixed words shown in red.";
  const auto has_explanation = [&](const Json& entry) {
    for (const auto& p : render_entry(entry).paragraphs())
      if (p.text() == explanation) return true;
    return false;
  };
  EXPECT_TRUE(has_explanation(full_entry()));
  Json off = full_entry();
  off["result"].erase("corrections");
  EXPECT_FALSE(has_explanation(off));
  Json not_in_text = full_entry();
  not_in_text["result"]["corrections"] = Json::array({fix("readed", "read")});
  EXPECT_FALSE(has_explanation(not_in_text));
}

TEST(EntryReport, LeavesOutEmptySections) {
  // Empty strings are treated like missing values, except that the name falls back to "(no name)"
  // and the rubric keeps an empty paragraph. An empty criteria list gives neither heading nor
  // table.
  const Json entry{{"student_name", ""},
                   {"rubric_name", ""},
                   {"class_name", ""},
                   {"assignment_name", ""},
                   {"timestamp", "2026-09-04T13:05:00"},
                   {"result", {{"total_awarded", 17}, {"total_possible", 0}, {"criteria_scores", Json::array()}}}};
  const ReadDocx doc = render_entry(entry, default_scale());
  std::vector<std::string> outline;
  for (const auto& b : doc.blocks)
    outline.push_back(b.is_table ? "<table>" : b.paragraph.style + "|" + b.paragraph.text());
  EXPECT_EQ(outline, (std::vector<std::string>{"Heading1|(no name)", "|", "<table>", "|", "|Total: 17 / 0"}));
  EXPECT_EQ(doc.tables()[0].rows, (std::vector<std::vector<std::string>>{{"Date", "4 Sep 2026"}}));

  // Without any value the info table stays, with no rows.
  const ReadDocx bare = render_entry(Json{{"result", nullptr}});
  ASSERT_EQ(bare.tables().size(), 1u);
  EXPECT_TRUE(bare.tables()[0].rows.empty());
}

// The feedback doubles as a tag: it is printed under "Overall comment", so the test can tell which
// of several entries for the same student was used.
Json graded(const std::string& student, const std::string& class_id, const std::string& assignment,
            const std::string& timestamp, const std::string& feedback) {
  return Json{{"student_name", student},
              {"rubric_name", "Rubric R"},
              {"timestamp", timestamp},
              {"class_id", class_id},
              {"class_name", "9.2"},
              {"assignment_name", assignment},
              {"result", {{"total_awarded", 5}, {"total_possible", 10}, {"overall_feedback", feedback}}}};
}

// Of the seven entries, four belong to class "c1" and the assignment: two of Anna's, Zed's and the
// unnamed one. Anna's two give one report, hence 3. The others differ in class or assignment, or
// have no class.
TEST(CorrectionsDocument, LatestEntryPerStudentRosterFirst) {
  testing::TempDir dir;
  const ClassRecord class_data(Json{{"id", "c1"}, {"name", "9.2"}, {"students", {"Bea", "Anna", "Cleo"}}});
  Json unnamed = graded("", "c1", "", "2026-09-01T08:00:00", "unnamed");
  unnamed["rubric_name"] = "Essay";  // the assignment falls back to the rubric's name
  std::vector<Json> history = {
      graded("Anna", "c1", "Essay", "2026-09-03T08:00:00", "anna new"),
      graded("Zed", "c1", "Essay", "2026-09-02T08:00:00", "zed"),
      graded("Anna", "c1", "Essay", "2026-09-01T08:00:00", "anna old"),
      graded("Bea", "c2", "Essay", "2026-09-01T08:00:00", "other class"),
      graded("Bea", "c1", "Quiz", "2026-09-01T08:00:00", "other assignment"),
      graded("Cleo", "", "Essay", "2026-09-01T08:00:00", "no class"),
      unnamed,
  };
  // The helper takes the class id as text, so the null is set afterwards, on Cleo's entry at index
  // 5. She is on the roster, but that alone does not bring her entry in.
  history[5]["class_id"] = nullptr;
  const auto path = dir.path() / "essay.docx";
  const std::vector<HistoryEntry> entries(history.begin(), history.end());
  EXPECT_EQ(export_assignment_corrections_docx(class_data, entries, "Essay", GradeScale(), path), 3);

  const ReadDocx doc = read_docx(path);
  std::vector<std::string> order, comments;
  int breaks = 0;
  const auto paragraphs = doc.paragraphs();
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    const auto& p = paragraphs[i];
    if (p.style == "Heading1") order.push_back(p.text());
    // The comment is the paragraph right after its heading, so it is found by looking one
    // paragraph back; the first paragraph has none before it.
    if (i > 0 && paragraphs[i - 1].text() == "Overall comment") comments.push_back(p.text());
    for (const auto& r : p.runs) breaks += r.page_break;
  }
  // Roster students first (Anna is the only one with an entry), then the rest
  // in the order their first entry appears by time.
  EXPECT_EQ(order, (std::vector<std::string>{"Anna", "(no name)", "Zed"}));
  // Anna's entry of 3 September is used, not the one of 1 September that follows it in the list.
  EXPECT_EQ(comments, (std::vector<std::string>{"anna new", "unnamed", "zed"}));
  // Page breaks stand between reports only: three reports need two, with none after the last.
  EXPECT_EQ(breaks, 2);
}

TEST(CorrectionsDocument, NobodyGradedStillWritesTheFile) {
  testing::TempDir dir;
  const auto path = dir.path() / "none.docx";
  const ClassRecord class_data(Json{{"id", "c1"}, {"students", {"Anna"}}});
  // The one entry is for "Quiz", so nothing matches "Essay". The export returns 0 but still writes
  // a document that says so.
  EXPECT_EQ(export_assignment_corrections_docx(class_data, {HistoryEntry(graded("Anna", "c1", "Quiz", "t", ""))},
                                               "Essay", GradeScale(), path),
            0);
  const auto paragraphs = read_docx(path).paragraphs();
  ASSERT_EQ(paragraphs.size(), 1u);
  EXPECT_EQ(paragraphs[0].text(), "No one has been graded on \"Essay\" yet.");

  // The folder "missing" does not exist, and the export passes the failure on as an exception.
  EXPECT_THROW(export_history_entry_docx(HistoryEntry(full_entry()), GradeScale(), dir.path() / "missing" / "x.docx"),
               FileError);
}

}  // namespace
}  // namespace penrova
