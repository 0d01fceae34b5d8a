// The rubric editor's rules without its widgets: what the typed rows mean,
// how the page totals line and its warnings read, when the typed total stops
// following the pages, and what Save builds (or why it refuses).
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "penrova/rubrics/rubric_draft.h"
#include "penrova/storage/rubric.h"

namespace penrova {

inline constexpr const char* ANY_PAGE_LABEL = "Any page";
inline constexpr const char* NEW_ROW_POINTS = "10";
inline constexpr const char* NEW_PAGE_POINTS = "50";
inline constexpr double MAX_GRADE_FLOOR = 99.0;
inline constexpr const char* NO_EXAM_DOCUMENT = "No exam/test document attached (optional)";

/// "Any page", then "Page 1" ... "Page 12".
const std::vector<std::string>& page_choices();
/// "Any page" for 0 or less, else "Page {p}" (also above 12).
std::string page_label(int page);
/// The page a label names: "Any page", empty or unreadable give 0.
int page_from_label(const std::string& label);

/// Typed text read as a finite real number (surrounding spaces allowed).
std::optional<double> read_real(const std::string& text);
/// The short general form: up to six significant digits, no trailing zeros.
std::string short_number(double value);

/// One criterion row as typed.
struct EditorRow {
  std::string name;
  std::string points = NEW_ROW_POINTS;
  std::string description;
  int page = 0;
};

/// Everything the editor holds, as typed.
struct EditorContents {
  std::string name;
  std::vector<EditorRow> rows;
  std::string floor_text = "0";
  bool per_page = false;
  std::vector<std::string> page_texts;  // page 1 first
  std::string total_text;
  /// Once the teacher types in the total it stops following the pages' sum,
  /// until a new rubric, or a rubric without an override, is loaded.
  bool total_typed = false;
  std::string exam_text;
  std::string exam_filename;
};

/// What both editors (rubrics, answer keys) show alike of a loaded record:
/// its name, its grade floor in the short form and its exam document.
template <class Contents, class Record>
Contents shared_contents(const Record& record) {
  Contents contents;
  contents.name = record.name();
  contents.floor_text = short_number(record.min_grade_pct());
  contents.exam_text = record.exam_document_text();
  contents.exam_filename = record.exam_document_filename();
  return contents;
}

/// Save's start in both editors: `base` (the loaded record, or an empty one)
/// with `id` (none when empty: a record not saved yet) and `name`.
template <class Record>
Record named_record(Record base, const std::string& id, const std::string& name) {
  if (id.empty())
    base.clear_id();
  else
    base.set_id(id);
  base.set_name(name);
  return base;
}

/// A new rubric: one empty row worth 10 on any page, floor 0, per-page off.
EditorContents new_rubric_contents();
/// What loading `rubric` puts into the editor: points and pages as stored, a
/// non-zero override as a typed total, one empty row when it has no criteria.
EditorContents contents_from_rubric(const Rubric& rubric);
/// Rows for imported or suggested criteria: points in the short form, any page.
std::vector<EditorRow> rows_from_criteria(const std::vector<DraftCriterion>& criteria);

/// A name, an exam document or a named row: something "New" would discard.
bool holds_unsaved_content(const EditorContents& contents);

/// The pages' values as reals (0 for text that is not a number).
std::vector<double> page_values(const std::vector<std::string>& page_texts);

struct PageTotalsView {
  /// The total entry's new text, when it follows the sum.
  std::optional<std::string> total_entry;
  /// The summary and, on a second line, the warning notes; empty with per-page off.
  std::string line;
};

/// The totals after any change. `typing_total`: the change was a key in the
/// total entry, which is then left as typed. `warning_glyph` leads the notes line.
PageTotalsView page_totals(const EditorContents& contents, bool typing_total, const std::string& warning_glyph);

/// The override Save stores: the typed total, or nothing while it follows the
/// pages (or is not a number).
std::optional<double> total_override_to_save(const EditorContents& contents);

struct SaveRefusal {
  std::string title;
  std::string text;
};

/// The record Save writes: `base` (the loaded rubric, or an empty one) with
/// the nine editor fields replaced and any other member kept; `id` empty for
/// a rubric not saved yet. Refused: no name, no named row, or points (of a
/// named row, or of a page while per-page scoring is on) that are typed but
/// not a number; blank points count as 0.
std::variant<Rubric, SaveRefusal> rubric_to_save(const EditorContents& contents, const Rubric& base,
                                                 const std::string& id);

/// "{file} ({n} characters)", n with thousands separators; empty without a document.
std::string exam_document_caption(const std::string& filename, const std::string& text);

/// What the suggestion call sees of the editor: its name, named rows and exam text.
RubricDraft suggestion_draft(const EditorContents& contents);

/// The paragraph both editors' "Imported" boxes add when the offline reader
/// stood in for the AI service, `reason` saying why.
std::string offline_reader_note(const std::string& reason);

/// The "Imported" box's text.
std::string import_message(std::size_t criteria, const std::optional<std::string>& fallback_reason, bool needs_review);

}  // namespace penrova
