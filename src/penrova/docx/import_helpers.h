// What the offline readers of Word rubrics and answer keys share: opening
// the file, tables as trimmed rows, columns found by header hints, a short
// title, cell numbers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "penrova/docx/docx_reader.h"

namespace penrova::docx {

using TableRows = std::vector<std::vector<std::string>>;

/// Reads the .docx at `path`; a file that can't be opened throws `Error`
/// (the reader's own failure type) with the message the teacher sees.
template <class Error>
Document read_import_document(const std::filesystem::path& path) {
  try {
    return read_document(path);
  } catch (const DocxReadError& e) {
    throw Error(std::string("Couldn't open that Word file: ") + e.what());
  }
}

/// The table's rows, one trimmed text per grid column, rows left all empty dropped.
TableRows trimmed_rows(const Table& table);

/// The body's top-level tables, in order, as trimmed rows; tables with fewer
/// than two rows left (no header and data) are skipped.
std::vector<TableRows> import_tables(const Document& document);

/// Where a table keeps what each row is read for, found from its header.
struct TableColumns {
  std::size_t key = 0;                // the cell a row needs (criterion name, question number)
  std::optional<std::size_t> text;    // description or answer
  std::optional<std::size_t> points;  // the row's points
  std::size_t first_data = 1;         // 0: no key hint, so the header row is data too
};
/// The key, text and points columns: each the first header cell holding one of
/// its hints. Without a key hint the key is column 0 and every row is data;
/// without a text hint the text is column 1 when the header has it and it is
/// neither the key nor the points column.
TableColumns table_columns(const std::vector<std::string>& header, const std::vector<std::string>& key_hints,
                           const std::vector<std::string>& text_hints, const std::vector<std::string>& points_hints);

/// The first column, from the left, whose lower-cased header contains a hint.
std::optional<std::size_t> hinted_column(const std::vector<std::string>& header, const std::vector<std::string>& hints);

/// The row's text at `column`; empty when there is no such column or cell.
std::string cell_at(const std::vector<std::string>& row, std::optional<std::size_t> column);

/// The first of the first five paragraphs that is, trimmed, non-empty and
/// shorter than 80 characters; else `fallback`.
std::string document_title(const std::vector<std::string>& paragraphs, const std::string& fallback);

/// The first number in `text` (digits, optionally "." and more digits; any
/// script's decimal digits), or none.
std::optional<double> first_number(const std::string& text);

/// Digits of any script, optionally with a decimal point, as a number.
double number_value(const std::string& digits);

}  // namespace penrova::docx
