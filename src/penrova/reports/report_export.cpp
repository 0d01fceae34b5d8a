/*
 * Builds Word reports from graded papers. add_entry_report lays out one paper in a document; the
 * single-entry export uses it once, and the assignment export calls it for each student with page
 * breaks between. For the transcription, corrections are filtered against the whole text and then
 * located line by line, and the same matches drive both the struck-through line and the corrected
 * line below it. result_score works out the percentage for the score line and is also what the
 * results spreadsheet uses.
 */
#include "penrova/reports/report_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"
#include "penrova/reports/format_date.h"
#include "penrova/storage/grade_scale.h"

namespace penrova {

namespace {

using docx::Align;
using docx::Document;
using docx::Paragraph;
using docx::RunFormat;
using docx::Table;

const std::string_view GRID_STYLE = docx::TABLE_STYLE_LIGHT_GRID_ACCENT_1;

// A record member as the teacher reads it: text as it is, a number as it was
// stored (17, 85.0), nothing for null or a missing member.
std::string as_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return format_json_number(value);
  if (value.is_null()) return {};
  if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
  if (value.is_array()) {
    std::vector<std::string> items;
    // Nested values go through the same rules, so ["tense", 2] reads "tense; 2".
    for (const Json& item : value) items.push_back(as_text(item));
    return text::join(items, "; ");
  }
  // Only objects are left by this point, and they are shown as their JSON text.
  return value.dump();
}

// A total as printed on the score line: "?" when the model left it out.
std::string total_text(const Json& value) { return format_score(value); }

struct Correction {
  std::string error;
  std::string correction;
};

// Byte offsets into one line, with end exclusive. The pointer refers to an element of the usable
// corrections, so that vector must outlive the matches and must not be changed meanwhile.
struct LineMatch {
  std::size_t start;
  std::size_t end;
  const Correction* correction;
};

std::vector<Correction> usable_corrections(const std::string& transcription,
                                           const std::vector<WritingCorrection>& corrections) {
  std::vector<Correction> usable;
  for (const WritingCorrection& item : corrections) {
    Correction c{as_text(item.error), as_text(item.correction)};
    // An empty error has to go, because find would report it at offset 0 of every line.
    if (c.error.empty() || c.correction.empty()) continue;
    // An error quoted differently from what the transcription says cannot be located, so it is
    // dropped.
    if (transcription.find(c.error) == std::string::npos) continue;
    usable.push_back(std::move(c));
  }
  return usable;
}

// The first occurrence of every usable error in the line, left to right; when
// two overlap, the one starting first (or listed first) wins. Byte offsets of
// valid UTF-8 substrings always fall on character boundaries, so comparing
// them orders the matches exactly as character positions would.
std::vector<LineMatch> line_matches(const std::string& line, const std::vector<Correction>& usable) {
  std::vector<LineMatch> found;
  for (const Correction& c : usable) {
    const std::size_t at = line.find(c.error);
    if (at != std::string::npos) found.push_back({at, at + c.error.size(), &c});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const LineMatch& a, const LineMatch& b) { return a.start < b.start; });
  std::vector<LineMatch> kept;
  bool any = false;
  std::size_t last_end = 0;
  for (const LineMatch& m : found) {
    // With matches at 3-8, 5-9 and 8-10, the second is dropped for starting inside the first,
    // while the third is kept because end is exclusive. Only kept matches move last_end.
    if (any && m.start < last_end) continue;
    kept.push_back(m);
    last_end = m.end;
    any = true;
  }
  return kept;
}

// An empty stretch adds no run, as happens when a match opens the line or two matches touch.
void add_plain(Paragraph& p, const std::string& line, std::size_t from, std::size_t to, RunFormat format = {}) {
  if (to > from) p.add_run(line.substr(from, to - from), format);
}

void add_line_as_written(Document& doc, const std::string& line, const std::vector<LineMatch>& matches) {
  Paragraph& p = doc.add_paragraph();
  p.format().line_spacing = 2.0;
  p.format().space_after_pt = 0.0;
  if (line.empty()) {
    p.add_run("");
    return;
  }
  // pos marks how much of the line has been output, which works only because the matches are
  // sorted and do not overlap. For "He go home" with "go" corrected to "went", the runs are "He ",
  // a struck "go" and " home".
  std::size_t pos = 0;
  for (const LineMatch& m : matches) {
    add_plain(p, line, pos, m.start);
    RunFormat struck;
    struck.strike = true;
    struck.color = CORRECTION_RED;
    p.add_run(m.correction->error, struck);
    pos = m.end;
  }
  add_plain(p, line, pos, line.size());
}

void add_corrected_line(Document& doc, const std::string& line, const std::vector<LineMatch>& matches) {
  Paragraph& p = doc.add_paragraph();
  p.format().line_spacing = 1.0;
  p.format().space_before_pt = 0.0;
  p.format().space_after_pt = 0.0;
  RunFormat italic;
  italic.italic = true;
  RunFormat fixed = italic;
  fixed.color = CORRECTION_RED;
  std::size_t pos = 0;
  for (const LineMatch& m : matches) {
    add_plain(p, line, pos, m.start, italic);
    p.add_run(m.correction->correction, fixed);
    // Moves past the error, not the correction: offsets refer to the line as written, whatever the
    // length of the replacement. "He go home" becomes "He ", a red "went" and " home".
    pos = m.end;
  }
  add_plain(p, line, pos, line.size(), italic);
}

Table& add_grid_table(Document& doc, std::size_t columns) { return doc.add_table(columns, GRID_STYLE); }

// The class export compares this result with the requested assignment name, so a paper without an
// assignment name is found under its rubric name.
std::string assignment_of(const HistoryEntry& entry) {
  std::string name = entry.assignment_name();
  if (name.empty()) name = entry.rubric_name();
  if (name.empty()) name = "Assignment";
  return name;
}

// Entries without a name share one key, so the class document treats them as a single student.
std::string student_key(const HistoryEntry& entry) {
  std::string name = entry.student_name();
  return name.empty() ? "(no name)" : name;
}

}  // namespace

ResultScore result_score(const GradingResult& result, const GradeScale& scale) {
  ResultScore score;
  const Json& total = result.total_awarded();
  const Json& possible = result.total_possible();
  // Anything that stops the calculation returns the empty score, with neither percentage nor
  // label, so callers need only test pct.
  if (possible.is_null() || !json_is_numeric(total) || !json_is_numeric(possible)) return score;
  const double out_of = json_to_double(possible);
  if (out_of == 0.0) return score;
  // 17 out of 20 gives 85.0.
  const double pct = 100.0 * json_to_double(total) / out_of;
  if (!std::isfinite(pct)) return score;  // huge totals over tiny ones: no percentage to show
  score.pct = pct;
  score.label = percent_to_label(score.pct, scale);
  return score;
}

// A total of 17 out of 20 with the label "B" reads "Total: 17 / 20  (85.0%)  —  B". Without a
// percentage, the line ends after the totals.
std::string score_line_text(const GradingResult& result, const GradeScale& scale) {
  std::string line = "Total: " + total_text(result.total_awarded()) + " / " + total_text(result.total_possible());
  const ResultScore score = result_score(result, scale);
  if (score.pct) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", round_places(*score.pct, 1));
    line += std::string("  (") + buf + "%)";
  }
  if (!score.label.empty()) line += "  \u2014  " + score.label;
  return line;
}

void add_annotated_transcription(Document& doc, const std::string& transcription, const Json& corrections,
                                 const std::function<void()>& before_struck_text) {
  const std::vector<Correction> usable = usable_corrections(transcription, writing_corrections(corrections));
  // All lines are matched before any is added, because the callback's note must stand above the
  // first line, and whether it is needed is known only after the last one.
  std::vector<std::pair<std::string, std::vector<LineMatch>>> lines;
  bool struck = false;
  for (std::string& line : text::split(transcription, "\n")) {
    std::vector<LineMatch> matches = line_matches(line, usable);
    struck = struck || !matches.empty();
    // Moving the line is fine here because its matches hold offsets, not pointers into its text.
    lines.emplace_back(std::move(line), std::move(matches));
  }
  if (struck && before_struck_text) before_struck_text();
  for (const auto& [line, matches] : lines) {
    add_line_as_written(doc, line, matches);
    if (!matches.empty()) add_corrected_line(doc, line, matches);
  }
}

void add_entry_report(Document& doc, const HistoryEntry& entry, const GradeScale& scale) {
  const GradingResult result = entry.result();

  std::string student = entry.student_name();
  doc.add_heading(student.empty() ? "(no name)" : student, 1).format().align = Align::left;

  RunFormat italic;
  italic.italic = true;
  doc.add_paragraph(entry.rubric_name(), italic);

  Table& info = add_grid_table(doc, 2);
  const std::pair<const char*, std::string> info_rows[] = {
      {"Class", entry.class_name()}, {"Assignment", entry.assignment_name()}, {"Date", format_date(entry.timestamp())}};
  for (const auto& [label, value] : info_rows) {
    // Details the entry lacks get no row.
    if (!value.empty()) info.add_row({label, value});
  }

  doc.add_paragraph();

  RunFormat score_format;
  score_format.bold = true;
  score_format.size_pt = 14.0;
  doc.add_paragraph(score_line_text(result, scale), score_format);

  const std::string transcription = result.transcription();
  if (!transcription.empty()) {
    doc.add_heading("Transcription, with corrections", 2);
    RunFormat note;
    note.italic = true;
    note.size_pt = 9.0;
    note.color = NOTE_GREY;
    if (entry.transcription_edited_by_teacher()) doc.add_paragraph(TRANSCRIPTION_CORRECTED_NOTE, note);
    // The note on red, struck text goes only above text that has some.
    add_annotated_transcription(doc, transcription, result.corrections(), [&] {
      doc.add_paragraph(
          "Red, struck-through text is what you wrote. The italicized line right below it is the corrected sentence, "
          "with the fixed words shown in red.",
          note);
    });
  }

  const Json& criteria = result.criteria_scores();
  if (criteria.is_array() && !criteria.empty()) {
    doc.add_heading("Criteria", 2);
    Table& table = add_grid_table(doc, 3);
    table.add_row({"Criterion", "Score", "Feedback"});
    // A garbled reply item (not an object) is left out, not fatal.
    for (const CriterionScore& c : result.criterion_scores()) {
      // Missing or empty points are shown as 0, so a criterion with no award out of 5 reads "0 /
      // 5".
      auto points = [](const Json& value) {
        const std::string text = as_text(value);
        return text.empty() ? std::string("0") : text;
      };
      table.add_row({as_text(c.name), points(c.points_awarded) + " / " + points(c.max_points), as_text(c.feedback)});
    }
  }

  const std::string overall = result.overall_feedback();
  if (!overall.empty()) {
    doc.add_heading("Overall comment", 2);
    doc.add_paragraph(overall);
  }

  const std::string flags = result.flags();
  if (!flags.empty()) {
    doc.add_heading("Flags for teacher review", 2);
    doc.add_paragraph(flags, italic);
  }
}

std::string history_entry_docx_bytes(const HistoryEntry& entry, const GradeScale& scale) {
  Document doc;
  add_entry_report(doc, entry, scale);
  return doc.to_bytes();
}

void export_history_entry_docx(const HistoryEntry& entry, const GradeScale& scale,
                               const std::filesystem::path& out_path) {
  // The whole document is in memory before the write starts, so a failure while building it leaves
  // an existing file untouched.
  write_file_atomic(out_path, history_entry_docx_bytes(entry, scale));
}

int export_assignment_corrections_docx(const ClassRecord& class_data, const std::vector<HistoryEntry>& history_entries,
                                       const std::string& assignment_name, const GradeScale& scale,
                                       const std::filesystem::path& out_path) {
  // Holds pointers to the caller's entries, which avoids copying them and lets the list be sorted
  // without changing the caller's order.
  std::vector<const HistoryEntry*> sorted;
  sorted.reserve(history_entries.size());
  for (const HistoryEntry& entry : history_entries) sorted.push_back(&entry);
  // Timestamps are compared as text, which is time order for ISO stamps of the same form. The sort
  // is stable, so of two equal stamps the one later in the input counts as the newer.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const HistoryEntry* a, const HistoryEntry* b) { return a->timestamp() < b->timestamp(); });

  const std::string class_id = class_data.id();
  std::map<std::string, const HistoryEntry*> latest;
  std::vector<std::string> first_met;
  for (const HistoryEntry* entry : sorted) {
    const std::optional<std::string> entry_class = entry->class_id();
    // A class without an id matches no entry, and neither does an entry without a class id.
    if (class_id.empty() || !entry_class || *entry_class != class_id) continue;
    if (assignment_of(*entry) != assignment_name) continue;
    const std::string key = student_key(*entry);
    if (!latest.count(key)) first_met.push_back(key);
    // Entries arrive oldest first, so overwriting leaves the newest. If Ann is graded on Monday,
    // Ben on Tuesday and Ann again on Wednesday, first_met is Ann, Ben and Ann's report is
    // Wednesday's.
    latest[key] = entry;
  }

  // Students on the roster come first, in roster order. Names found only in the entries follow, in
  // the order they were first graded. The searches of order keep a name from appearing twice, even
  // if the roster repeats it.
  std::vector<std::string> order;
  for (const std::string& name : class_data.students())
    if (latest.count(name) && std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
  for (const std::string& name : first_met)
    if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);

  Document doc;
  for (std::size_t i = 0; i < order.size(); ++i) {
    add_entry_report(doc, *latest.at(order[i]), scale);
    if (i + 1 < order.size()) doc.add_page_break();
  }
  // Gives the file some text when there is no one to report; the function then returns 0.
  if (order.empty()) doc.add_paragraph("No one has been graded on \"" + assignment_name + "\" yet.");
  doc.save(out_path);
  return static_cast<int>(order.size());
}

}  // namespace penrova
