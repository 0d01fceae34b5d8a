/*
 * Turns tables and paragraphs already read from a Word file into plain rows, column positions,
 * titles and numbers. An importer takes rows from import_tables, passes a header row to
 * table_columns, and then reads each row with cell_at and first_number. The functions keep no
 * state apart from one compiled pattern.
 */
#include "penrova/docx/import_helpers.h"

#include <algorithm>
#include <charconv>

#include "penrova/foundation/text.h"
#include "penrova/foundation/unicode_regex.h"

namespace penrova::docx {
namespace {

constexpr std::size_t TITLE_SEARCH_PARAGRAPHS = 5;
constexpr std::size_t TITLE_MAX_LENGTH = 80;

const UnicodeRegex& number_pattern() {
  // Compiled once, on first use, and shared by later calls.
  static const UnicodeRegex pattern(R"(\d+(?:\.\d+)?)");
  return pattern;
}

}  // namespace

TableRows trimmed_rows(const Table& table) {
  TableRows rows;
  for (const Row& row : table.rows) {
    std::vector<std::string> cells = row_texts(row);
    for (std::string& cell : cells) cell = text::trim(cell);
    // Only wholly blank rows go. Blank cells in a kept row stay, so column indexes still match the
    // header.
    if (std::any_of(cells.begin(), cells.end(), [](const std::string& c) { return !c.empty(); }))
      rows.push_back(std::move(cells));
  }
  return rows;
}

std::vector<TableRows> import_tables(const Document& document) {
  std::vector<TableRows> tables;
  for (const Table* table : body_tables(document)) {
    TableRows rows = trimmed_rows(*table);
    // Counted after blank rows are dropped, so a header followed only by empty rows is skipped.
    if (rows.size() >= 2) tables.push_back(std::move(rows));
  }
  return tables;
}

TableColumns table_columns(const std::vector<std::string>& header, const std::vector<std::string>& key_hints,
                           const std::vector<std::string>& text_hints, const std::vector<std::string>& points_hints) {
  TableColumns columns;
  // The three searches are independent, so one header cell may be found for more than one role.
  const std::optional<std::size_t> key = hinted_column(header, key_hints);
  columns.text = hinted_column(header, text_hints);
  columns.points = hinted_column(header, points_hints);
  if (key) {
    columns.key = *key;
  } else {
    columns.first_data = 0;
  }
  // For the header "Question", "Response", "Points" with text hint "answer", key is 0 and points
  // is 2, so text falls back to 1.
  if (!columns.text && header.size() > 1 && columns.key != 1 && columns.points != std::size_t{1}) columns.text = 1;
  return columns;
}

std::optional<std::size_t> hinted_column(const std::vector<std::string>& header,
                                         const std::vector<std::string>& hints) {
  // Columns are the outer loop, so the leftmost match wins whatever the order of the hints. Only
  // the header is lower-cased; hints must already be lower case.
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string cell = text::lower(header[i]);
    for (const std::string& hint : hints)
      if (cell.find(hint) != std::string::npos) return i;
  }
  return std::nullopt;
}

std::string cell_at(const std::vector<std::string>& row, std::optional<std::size_t> column) {
  return column && *column < row.size() ? row[*column] : std::string();
}

std::string document_title(const std::vector<std::string>& paragraphs, const std::string& fallback) {
  // Blank paragraphs count towards the limit too.
  const std::size_t n = std::min(paragraphs.size(), TITLE_SEARCH_PARAGRAPHS);
  for (std::size_t i = 0; i < n; ++i) {
    std::string t = text::trim(paragraphs[i]);
    if (!t.empty() && text::length(t) < TITLE_MAX_LENGTH) return t;
  }
  return fallback;
}

double number_value(const std::string& digits) {
  const std::string ascii = text::ascii_digits(digits);
  double value = 0.0;
  // Ignores the locale, so the decimal mark is always a point. If nothing can be parsed, the
  // result stays 0.
  std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  return value;
}

std::optional<double> first_number(const std::string& text) {
  auto match = number_pattern().search(text);
  if (!match) return std::nullopt;
  // "10-12 points" gives 10, and "2.5 marks" gives 2.5.
  return number_value(match->group(0));
}

}  // namespace penrova::docx
