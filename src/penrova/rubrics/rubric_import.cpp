/*
 * Turns a Word document into a rubric draft by fixed rules. The criteria of all its tables are
 * gathered into one draft, and the paragraphs are read line by line only if the tables gave none.
 * Both readers return their criteria with a flag that says whether any points were guessed, which
 * ends up in the draft's `needs_review`. A document that yields nothing either way raises an error
 * that explains the expected layout.
 */
#include "penrova/rubrics/rubric_import.h"

#include <algorithm>

#include "penrova/docx/import_helpers.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"
#include "penrova/foundation/unicode_regex.h"

namespace penrova {

// Word fragments let one entry cover several forms: "criteri" occurs in both "criterion" and
// "criteria".
const std::vector<std::string> NAME_HEADER_HINTS = {"criteri", "name", "categor", "component"};
const std::vector<std::string> DESC_HEADER_HINTS = {"descript", "detail", "expectation", "indicator", "full credit"};
const std::vector<std::string> POINTS_HEADER_HINTS = {"point", "pts", "max", "score", "weight"};

// The name is matched lazily but ends only at a separator followed by a number and a points word,
// so the dash in "Part 1 - Essay (20 pts): clear" stays in the name "Part 1 - Essay". The class
// after the unit then consumes "): ", leaving "clear" as the description.
const char* const LINE_PATTERN =
    R"(^\s*(?P<name>.+?)\s*[\(\-:–]\s*(?P<points>\d+(?:\.\d+)?)\s*(?:points?|pts?)\b[\s\)\-:–]*(?P<desc>.*)$)";

namespace {

using docx::cell_at;
using docx::first_number;

constexpr double PLACEHOLDER_POINTS = 10.0;
constexpr std::size_t COLON_LINE_MAX_LENGTH = 200;

const char* const NO_CRITERIA_MESSAGE =
    "Couldn't find any recognizable criteria in that document. Try formatting it as a table with columns like "
    "Criterion / Description / Points, or as lines like \"Thesis clarity (10 points): a clear, arguable thesis\".";

const UnicodeRegex& line_pattern() {
  static const UnicodeRegex pattern(LINE_PATTERN, UnicodeRegex::Case::insensitive);
  return pattern;
}
const UnicodeRegex& list_marker() {
  static const UnicodeRegex pattern(R"(^[•\-*\d.)]+\s*)");
  return pattern;
}

struct Found {
  std::vector<DraftCriterion> criteria;
  bool needs_review = false;
};

// Needs at least one row, since the first is read as a possible header.
Found read_table(const docx::TableRows& rows) {
  const docx::TableColumns columns =
      docx::table_columns(rows.front(), NAME_HEADER_HINTS, DESC_HEADER_HINTS, POINTS_HEADER_HINTS);
  Found found;
  for (std::size_t r = columns.first_data; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    std::string name = cell_at(row, columns.key);
    if (name.empty()) continue;
    std::string description = cell_at(row, columns.text);
    std::optional<double> points = first_number(cell_at(row, columns.points));
    // Without a number in the points cell, the name is searched, then the description, and last
    // comes the placeholder 10. Even a number found this way is a guess, so the flag is set in
    // each case. The moves below must stay after these searches, which still read both strings.
    if (!points) {
      points = first_number(name);
      if (!points) points = first_number(description);
      if (!points) points = PLACEHOLDER_POINTS;
      found.needs_review = true;
    }
    found.criteria.push_back({std::move(name), std::move(description), *points, 0});
  }
  return found;
}

std::optional<DraftCriterion> read_line(const std::string& raw, bool& guessed) {
  std::string line = raw;
  // Removes a bullet or numbering first, so that "2) Clarity (10 pts)" gives the name "Clarity".
  // The pattern is anchored, so the match starts at index 0 and its length is exactly what to
  // erase.
  if (auto marker = list_marker().search(line)) line.erase(0, marker->group(0).size());
  if (auto match = line_pattern().full_match(line)) {
    return DraftCriterion{text::trim(match->group("name")), text::trim(match->group("desc")),
                          docx::number_value(match->group("points")), 0};
  }
  // Second chance for lines without points: "Clarity: easy to follow" is split at the first colon
  // and gets the placeholder 10, reported through `guessed`. The length limit keeps long prose
  // that happens to contain a colon from becoming a criterion.
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos || text::length(line) >= COLON_LINE_MAX_LENGTH) return std::nullopt;
  std::string name = text::trim(line.substr(0, colon));
  if (name.empty()) return std::nullopt;
  guessed = true;
  return DraftCriterion{std::move(name), text::trim(line.substr(colon + 1)), PLACEHOLDER_POINTS, 0};
}

Found read_lines(const std::vector<std::string>& paragraphs) {
  Found found;
  for (const std::string& paragraph : paragraphs) {
    const std::string line = text::trim(paragraph);
    if (line.empty()) continue;
    bool guessed = false;
    if (auto criterion = read_line(line, guessed)) {
      found.criteria.push_back(std::move(*criterion));
      found.needs_review = found.needs_review || guessed;
    }
  }
  return found;
}

}  // namespace

RubricDraft parse_rubric_document(const docx::Document& document, const std::string& fallback_name) {
  const std::vector<std::string> paragraphs = docx::body_paragraphs(document);
  RubricDraft draft;
  draft.name = docx::document_title(paragraphs, fallback_name);
  for (const docx::TableRows& rows : docx::import_tables(document)) {
    Found found = read_table(rows);
    if (found.criteria.empty()) continue;
    draft.criteria.insert(draft.criteria.end(), found.criteria.begin(), found.criteria.end());
    draft.needs_review = draft.needs_review || found.needs_review;
  }
  if (draft.criteria.empty()) {
    Found found = read_lines(paragraphs);
    draft.criteria = std::move(found.criteria);
    // Plain assignment is enough, because no table contributed a criterion and the flag is still
    // false here.
    draft.needs_review = found.needs_review;
  }
  if (draft.criteria.empty()) throw RubricImportError(NO_CRITERIA_MESSAGE);
  return draft;
}

RubricDraft parse_rubric_docx(const std::filesystem::path& path) {
  // The file name without its extension is the fallback title, so "Essay.docx" becomes "Essay".
  return parse_rubric_document(docx::read_import_document<RubricImportError>(path), path_to_utf8(path.stem()));
}

}  // namespace penrova
