/*
 * Writes student summaries as a Word document, for one student or for a whole roster. Both
 * exporters build a summary from the class and its entries and hand it to add_student_summary,
 * which appends the letterhead, grade, assignment tables and comment. Content lands in the
 * document in the order of the calls, so moving a call moves that part of the page. Nothing is
 * written to the output path until the final save.
 */
#include "penrova/gradebook/report_cards.h"

#include "penrova/foundation/clock.h"
#include "penrova/foundation/text.h"
#include "penrova/reports/format_date.h"

namespace penrova::gradebook {

namespace {

using docx::Align;
using docx::Paragraph;
using docx::RunFormat;
using docx::Table;

RunFormat sized(double pt, bool bold = false) {
  RunFormat f;
  f.bold = bold;
  f.size_pt = pt;
  return f;
}

// Uses a one-row, two-column table to set the school on the left against the year and print date
// on the right.
void letterhead(docx::Document& doc, const ReportHeader& header) {
  Table& table = doc.add_table(2);
  table.add_row();
  docx::Cell& left = table.cell(0, 0);
  left.paragraph().add_run(header.school_name, sized(12, true));
  if (!header.school_address.empty())
    for (const std::string& line : text::split(header.school_address, "\n"))
      left.add_paragraph(text::trim_right(line), sized(9));
  docx::Cell& right = table.cell(0, 1);
  Paragraph& year = right.paragraph();
  // The cell's first paragraph is aligned and kept even without a school year, so the print date
  // stays on the second line.
  year.format().align = Align::right;
  if (!header.school_year.empty()) year.add_run(header.school_year, sized(9));
  Paragraph& printed = right.add_paragraph("Printed: " + format_date(clock::iso_now()), sized(9));
  printed.format().align = Align::right;
}

// One heading and one table, used alike for weighted categories and for uncategorized work. The
// table has four columns, so the header row and the data rows must each supply four values.
void block(docx::Document& doc, const std::string& heading, const std::vector<SummaryRow>& rows) {
  doc.add_paragraph(heading, sized(11, true));
  Table& table = doc.add_table(4, docx::TABLE_STYLE_LIGHT_GRID_ACCENT_1);
  RunFormat bold;
  bold.bold = true;
  table.add_row({"Date", "Assignment", "Weight", "Result"}, bold);
  for (const SummaryRow& row : rows)
    table.add_row({format_date(row.date), row.name, weight_text(row, "points"), row.awarded});
  // The empty paragraph sets the table apart from whatever is appended next.
  doc.add_paragraph();
}

}  // namespace

// School details come from the app settings, teacher and term from the class. Blank values are
// allowed: the page leaves out an empty address, year, teacher or term.
ReportHeader report_header(const AppConfig& config, const ClassRecord& class_data) {
  return ReportHeader{config.school_name(), config.school_address(), config.school_year(), class_data.teacher_name(),
                      class_data.term_name()};
}

void add_student_summary(docx::Document& doc, const ReportHeader& header, const ClassRecord& class_data,
                         const StudentSummary& summary, const GradeScale& scale) {
  letterhead(doc, header);
  RunFormat title = sized(20, true);
  title.color = NAVY;
  doc.add_paragraph("Student Summary", title).format().align = Align::right;
  doc.add_paragraph(summary.student, sized(13, true));
  doc.add_paragraph(class_data.name());
  doc.add_paragraph();
  RunFormat bold;
  bold.bold = true;
  doc.add_paragraph(class_data.name(), bold);
  if (!header.teacher_name.empty()) doc.add_paragraph("Teacher: " + header.teacher_name);
  if (!header.term_name.empty()) doc.add_paragraph(header.term_name, bold);
  Table& grade = doc.add_table(2);
  // A student with no overall percentage still gets this row, reading "None".
  grade.add_row({"Calculated Grade:", format_calculated_grade(summary.overall_pct, class_data, scale)}, sized(10));
  doc.add_paragraph();
  // Headings are numbered from 1, hence i + 1. Uncategorized work follows the weighted categories
  // and gets a block only when there is some.
  for (std::size_t i = 0; i < summary.categories.size(); ++i)
    block(doc, category_heading(i + 1, summary.categories[i]), summary.categories[i].assignments);
  if (!summary.uncategorized.empty()) block(doc, "Uncategorized (not weighted)", summary.uncategorized);
  const std::string comment = build_overall_comment(summary);
  if (!comment.empty()) {
    doc.add_paragraph("Comment", sized(11, true));
    for (const std::string& line : text::split(comment, "\n")) doc.add_paragraph(line).format().space_after_pt = 4;
  }
}

void export_student_summary_docx(const ReportHeader& header, const ClassRecord& class_data, const EntryList& entries,
                                 const std::string& student, const GradeScale& scale,
                                 const std::filesystem::path& out_path) {
  docx::Document doc;
  add_student_summary(doc, header, class_data, build_student_summary(class_data, entries, student), scale);
  doc.save(out_path);
}

// Puts the whole roster into one document, in roster order. An empty roster still saves a
// document, without summaries, and returns 0.
std::size_t export_class_summaries_docx(const ReportHeader& header, const ClassRecord& class_data,
                                        const EntryList& entries, const GradeScale& scale,
                                        const std::filesystem::path& out_path, const ReportProgress& progress) {
  const std::vector<std::string> roster = class_data.students();
  docx::Document doc;
  for (std::size_t i = 0; i < roster.size(); ++i) {
    // Called before the student is written, so `i` is the number already finished. An empty
    // callback is skipped.
    if (progress) progress(i, roster.size());
    // Breaking before each student but the first leaves no blank page at the end.
    if (i > 0) doc.add_page_break();
    add_student_summary(doc, header, class_data, build_student_summary(class_data, entries, roster[i]), scale);
  }
  doc.save(out_path);
  return roster.size();
}

// Names the student being worked on, one past those done: 0 of 30 done reads "Writing 1 of 30".
// The cap keeps a final call with 30 done at "30 of 30".
std::string report_progress_text(std::size_t done, std::size_t total) {
  return "Writing " + std::to_string(std::min(done + 1, total)) + " of " + std::to_string(total) + "\u2026";
}

}  // namespace penrova::gradebook
