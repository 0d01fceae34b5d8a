// Reads the cell values of an Excel workbook (.xlsx, .xlsm): sheets in
// workbook order, shared and inline strings (rich text included), numbers,
// booleans, errors, the cached values of formulas (never evaluated) and dates
// through their number formats. Parts that would unpack past a sane size are
// refused, so a zip bomb fails with a message instead of exhausting memory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "penrova/foundation/failure.h"

namespace penrova::xlsx {

/// The workbook cannot be read; the message says why, for the teacher.
class XlsxReadError : public Failure {
 public:
  explicit XlsxReadError(const std::string& message) : Failure(FailureKind::file, message) {}
};

/// Past these a workbook is refused: a school's roster is far below them.
inline constexpr std::size_t MAX_FILE_BYTES = 100u << 20;
inline constexpr std::size_t MAX_PART_BYTES = 64u << 20;
inline constexpr std::size_t MAX_UNPACKED_BYTES = 256u << 20;
/// Cells past this column are not read (names sit in the first few).
inline constexpr int MAX_COLUMNS = 1024;

enum class CellKind { empty, text, number, boolean, date, error };

struct Cell {
  CellKind kind = CellKind::empty;
  /// The value as text: a string as stored, a whole number without a point,
  /// other numbers as their shortest text, TRUE/FALSE as "True"/"False", a
  /// date as "YYYY-MM-DD HH:MM:SS", an error as its code ("#N/A").
  std::string text;
  double number = 0.0;  // numbers, booleans (1/0) and dates (the serial)
};

struct Sheet {
  std::string name;
  /// Rows from the first, a missing row as an empty one; each row as long as
  /// its last cell.
  std::vector<std::vector<Cell>> rows;
};

/// Every worksheet (chart sheets left out). Throws XlsxReadError.
std::vector<Sheet> read_workbook(const std::string& bytes);
std::vector<Sheet> read_workbook_file(const std::filesystem::path& path);

/// "A1"-style column letters to a 0-based index; -1 when there are none.
int column_index(std::string_view reference);
/// A serial day number (1900 or 1904 system) as "YYYY-MM-DD HH:MM:SS".
std::string serial_to_datetime(double serial, bool date1904);
/// Whether a number format shows a date or time.
bool is_date_format(int builtin_id, const std::string& code);

}  // namespace penrova::xlsx
