// What the offline readers of Word rubrics and answer keys share: tables as
// trimmed rows, columns found by header hints, a short title, cell numbers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "penrova/docx/docx_reader.h"

namespace penrova::docx {

using TableRows = std::vector<std::vector<std::string>>;

/// The table's rows, one trimmed text per grid column, rows left all empty dropped.
TableRows trimmed_rows(const Table& table);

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
