/*
 * Converts between a stored rubric and the text the editor holds, and judges that text. Loading
 * turns numbers into strings, and the points, floor and totals are later read back through
 * read_real, so one definition of a number serves them all. The page totals and the suggestion
 * draft count unreadable points as 0, while saving refuses them on named rows. Saving works on a
 * copy of the loaded rubric, so a refusal leaves that rubric as it was.
 */
#include "penrova/rubrics/editor_rules.h"

#include <cmath>
#include <cstdlib>

#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"
#include "penrova/grading/rubric_points.h"

namespace penrova {
namespace {

// Sums of decimals carry rounding error (0.1 + 0.2 is not exactly 0.3), so totals this close count
// as equal and raise no note.
constexpr double TOLERANCE = 0.001;

/// A stored value shown as written: numbers in their stored form, text as it is.
std::string stored_text(const Json& value) {
  if (value.is_number()) return format_json_number(value);
  if (value.is_string()) return value.get<std::string>();
  // Null and other non-numeric kinds end here; contents_from_rubric handles null criterion points
  // before calling.
  return "0";
}

// The fallback stands in for blank and unreadable text alike; callers that must tell the two apart
// test read_real themselves.
double real_or(const std::string& text, double fallback) { return read_real(text).value_or(fallback); }

}  // namespace

const std::vector<std::string>& page_choices() {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid.
  static const std::vector<std::string> choices = [] {
    std::vector<std::string> out{ANY_PAGE_LABEL};
    for (int n = 1; n <= MAX_RUBRIC_PAGES; ++n) out.push_back("Page " + std::to_string(n));
    return out;
  }();
  return choices;
}

std::string page_label(int page) { return page <= 0 ? ANY_PAGE_LABEL : "Page " + std::to_string(page); }

// Drops the word "Page" and reads what is left: "Page 3" becomes "3" and gives 3. The result is
// not held to MAX_RUBRIC_PAGES, so "Page 40" gives 40, matching what page_label can write. A
// signed number is accepted, and page_label shows a negative one as "Any page".
int page_from_label(const std::string& label) {
  const std::string trimmed = text::trim(label);
  if (trimmed.empty() || trimmed == ANY_PAGE_LABEL) return 0;
  const std::string number = text::trim(text::replace_all(trimmed, "Page", ""));
  std::size_t i = (!number.empty() && (number[0] == '-' || number[0] == '+')) ? 1 : 0;
  // Covers a bare "Page" and a lone sign, neither of which has a digit to read.
  if (i == number.size()) return 0;
  // std::stoi stops quietly at the first character that is not a digit, so "3a" would pass as page
  // 3 without this check.
  for (std::size_t j = i; j < number.size(); ++j)
    if (number[j] < '0' || number[j] > '9') return 0;
  try {
    return std::stoi(number);
  } catch (const std::exception&) {
    // Reached when the digits do not fit in an int.
    return 0;
  }
}

std::optional<double> read_real(const std::string& text) {
  const std::string trimmed = text::trim(text);
  if (trimmed.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(trimmed.c_str(), &end);
  // The whole text must be consumed, so "10 pts" is refused, and the finite test turns away "inf",
  // "nan" and values that overflow, such as "1e999".
  if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string short_number(double value) { return format_short(value); }

EditorContents new_rubric_contents() {
  EditorContents contents;
  contents.rows.emplace_back();
  return contents;
}

EditorContents contents_from_rubric(const Rubric& rubric) {
  EditorContents contents = shared_contents<EditorContents>(rubric);
  contents.per_page = rubric.per_page_scoring();
  for (const Json& value : rubric.page_points_list()) contents.page_texts.push_back(stored_text(value));
  // Setting total_typed along with the text keeps page_totals from replacing the stored override
  // with the pages' sum.
  if (const auto total = rubric.total_points_override()) {
    contents.total_text = short_number(*total);
    contents.total_typed = true;
  }
  for (const Criterion& c : rubric.criteria()) {
    const Json& points = c.stored_max_points();
    // Missing points show as the new-row default "10", not as the "0" stored_text would give.
    contents.rows.push_back(
        EditorRow{c.name(), points.is_null() ? NEW_ROW_POINTS : stored_text(points), c.description(), c.page()});
  }
  if (contents.rows.empty()) contents.rows.emplace_back();
  return contents;
}

std::vector<EditorRow> rows_from_criteria(const std::vector<DraftCriterion>& criteria) {
  std::vector<EditorRow> rows;
  for (const DraftCriterion& c : criteria)
    rows.push_back(EditorRow{c.name, short_number(c.max_points), c.description, 0});
  return rows;
}

bool holds_unsaved_content(const EditorContents& contents) {
  // Only the name is trimmed; an exam text of spaces alone still counts as content. Points or a
  // description in an unnamed row do not.
  if (!text::trim(contents.name).empty() || !contents.exam_text.empty()) return true;
  for (const EditorRow& row : contents.rows)
    if (!text::trim(row.name).empty()) return true;
  return false;
}

std::vector<double> page_values(const std::vector<std::string>& page_texts) {
  std::vector<double> out;
  // Unreadable text still adds an entry, so index i remains page i + 1.
  for (const std::string& t : page_texts) out.push_back(real_or(t, 0.0));
  return out;
}

PageTotalsView page_totals(const EditorContents& contents, bool typing_total, const std::string& warning_glyph) {
  PageTotalsView view;
  if (!contents.per_page) return view;
  const std::vector<double> pages = page_values(contents.page_texts);
  double sum = 0.0;
  for (double p : pages) sum += p;
  std::string total_text = contents.total_text;
  // Both flags matter: typing_total protects the entry during the keystroke itself, total_typed
  // after it. When either is set, total_entry stays empty and the caller has nothing to write
  // back.
  if (!typing_total && !contents.total_typed) {
    total_text = short_number(sum);
    view.total_entry = total_text;
  }

  std::vector<std::string> parts;
  for (std::size_t i = 0; i < pages.size(); ++i)
    parts.push_back("Page " + std::to_string(i + 1) + " = " + short_number(pages[i]));
  const std::string summary = pages.empty() ? "No pages set yet — click \"+ Add page\"." : text::join(parts, "   ·   ");
  // A blank or unreadable total falls back to the sum, so it raises no mismatch note. With pages
  // "40" and "50" and a typed "100", the sum is 90 and the note says the pages add up to 90, not
  // 100.
  const double typed = real_or(total_text, sum);

  std::vector<std::string> notes;
  if (!pages.empty() && std::fabs(typed - sum) > TOLERANCE)
    notes.push_back("the pages add up to " + short_number(sum) + ", not " + short_number(typed));
  std::vector<Criterion> criteria;
  // Unnamed rows are included here, although rubric_to_save leaves them out.
  for (const EditorRow& row : contents.rows)
    criteria.emplace_back(row.name, Json(real_or(row.points, 0.0)), row.description, row.page);
  // A throwaway rubric, needed because page_point_totals takes one.
  Rubric points;
  points.set_criteria(criteria);
  const auto assigned_by_page = page_point_totals(points);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto found = assigned_by_page.find(static_cast<int>(i + 1));
    if (found == assigned_by_page.end()) continue;
    const double assigned = json_to_double(found->second, 0.0);
    // A page whose criteria add up to 0 gets no note, so pages can be set before any points are
    // assigned to them.
    if (assigned != 0.0 && std::fabs(assigned - pages[i]) > TOLERANCE)
      notes.push_back("page " + std::to_string(i + 1) + "'s criteria add up to " + short_number(assigned) + ", not " +
                      short_number(pages[i]));
  }
  view.line = summary + "      Total = " + short_number(typed) + " points";
  if (!notes.empty()) view.line += "\n" + warning_glyph + "  " + text::join(notes, ";  ") + ".";
  return view;
}

std::optional<double> total_override_to_save(const EditorContents& contents) {
  if (!contents.total_typed) return std::nullopt;
  return read_real(contents.total_text);
}

// Checks run in order (name, rows, at least one named row, pages) and the first failure is
// returned, so the record is built only from input that passed them all.
std::variant<Rubric, SaveRefusal> rubric_to_save(const EditorContents& contents, const Rubric& base,
                                                 const std::string& id) {
  const std::string name = text::trim(contents.name);
  if (name.empty()) return SaveRefusal{"Missing name", "Give the rubric a name first."};
  std::vector<Criterion> criteria;
  for (std::size_t i = 0; i < contents.rows.size(); ++i) {
    const EditorRow& row = contents.rows[i];
    const std::string row_name = text::trim(row.name);
    // Skipped before its points are checked, so an unnamed row cannot block saving. It still
    // counts in i, which keeps the row number in the message equal to its place in the editor.
    if (row_name.empty()) continue;
    // Unreadable points used to be stored as 0 without a word: the teacher
    // would only find out when every paper lost that criterion.
    const std::string points = text::trim(row.points);
    if (!points.empty() && !read_real(points))
      return SaveRefusal{"Points not a number", "The points of row " + std::to_string(i + 1) + " (\"" + row_name +
                                                    "\") are \"" + points +
                                                    "\", which is not a number. Type a number such as 10 (or "
                                                    "leave it blank for 0)."};
    criteria.emplace_back(row_name, Json(real_or(row.points, 0.0)), text::trim(row.description), row.page);
  }
  if (criteria.empty()) return SaveRefusal{"No criteria", "Add at least one criterion with a name."};
  // With per-page scoring off, unreadable page points do not refuse the save; page_values stores
  // them as 0.
  if (contents.per_page)
    for (std::size_t i = 0; i < contents.page_texts.size(); ++i) {
      const std::string points = text::trim(contents.page_texts[i]);
      if (!points.empty() && !read_real(points))
        return SaveRefusal{"Points not a number", "The points of page " + std::to_string(i + 1) + " are \"" + points +
                                                      "\", which is not a number. Type a number such as 50 (or "
                                                      "leave it blank for 0)."};
    }

  // Starting from base is what carries over the members this function does not set.
  Rubric record = named_record(base, id, name);
  record.set_criteria(criteria);
  const double floor = real_or(contents.floor_text, 0.0);
  // Held to 0 through MAX_GRADE_FLOOR: "-5" gives 0, "120" gives 99, and unreadable text has
  // already become 0.
  record.set_min_grade_pct(floor < 0.0 ? 0.0 : (floor > MAX_GRADE_FLOOR ? MAX_GRADE_FLOOR : floor));
  record.set_per_page_scoring(contents.per_page);
  record.set_page_points(page_values(contents.page_texts));
  record.set_total_points_override(total_override_to_save(contents));
  record.set_exam_document(contents.exam_text, contents.exam_filename);
  return record;
}

std::string exam_document_caption(const std::string& filename, const std::string& text) {
  // Both must be empty: a named document without text still gets a caption, with 0 characters.
  if (text.empty() && filename.empty()) return "";
  return filename + " (" + format_thousands(static_cast<long long>(text::length(text))) + " characters)";
}

RubricDraft suggestion_draft(const EditorContents& contents) {
  RubricDraft draft;
  draft.name = text::trim(contents.name);
  for (const EditorRow& row : contents.rows) {
    const std::string row_name = text::trim(row.name);
    if (row_name.empty()) continue;
    draft.criteria.push_back(DraftCriterion{row_name, text::trim(row.description), real_or(row.points, 0.0), row.page});
  }
  draft.exam_document_text = contents.exam_text;
  return draft;
}

std::string offline_reader_note(const std::string& reason) {
  return "\n\nUsed the built-in offline parser instead of Ostrel (" + reason +
         ") — it's less flexible about document formatting, so double-check everything below more carefully.";
}

std::string import_message(std::size_t criteria, const std::optional<std::string>& fallback_reason, bool needs_review) {
  std::string message = "Imported " + std::to_string(criteria) + " criteria. Review them below before saving.";
  // The offline note takes precedence; needs_review adds nothing when a fallback reason is
  // present, since that note already asks for a check of everything.
  if (fallback_reason)
    message += offline_reader_note(*fallback_reason);
  else if (needs_review)
    message += "\n\nSome point values couldn't be confidently detected — double-check those.";
  return message;
}

}  // namespace penrova
