// The results spreadsheet: one flat sheet, one row per graded paper, the sheet
// a teacher hands to an office or sorts to find who needs another look. Rows
// with anything under "Needs a look" are tinted, because those marks must be
// checked before they go anywhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "penrova/foundation/failure.h"
#include "penrova/foundation/json_io.h"
#include "penrova/storage/grade_scale.h"
#include "penrova/storage/history_entry.h"

namespace penrova {

/// Raised when the spreadsheet cannot be written; the message is for the teacher.
class ExcelExportError : public Failure {
 public:
  explicit ExcelExportError(const std::string& message) : Failure(FailureKind::failed, message) {}
};

struct ResultsColumn {
  const char* header;
  double width;  // Excel character units
};

inline constexpr std::size_t RESULTS_COLUMN_COUNT = 12;

/// The columns in order, with their header text and width.
inline constexpr std::array<ResultsColumn, RESULTS_COLUMN_COUNT> HEADERS{{
    {"Chinese Name \u4e2d\u6587\u540d", 18},
    {"Class \u4e2d\u6587\u73ed", 12},
    {"Student (as recorded)", 34},
    {"Assignment", 30},
    {"Graded against", 28},
    {"Score", 9},
    {"Out of", 9},
    {"Percent", 10},
    {"Grade", 8},
    {"Pages", 7},
    {"Graded on", 18},
    {"Needs a look", 60},
}};

/// Column positions, counted from 0 (A).
enum ResultsColumnIndex : std::size_t {
  COL_CHINESE_NAME = 0,
  COL_CLASS,
  COL_STUDENT,
  COL_ASSIGNMENT,
  COL_GRADED_AGAINST,
  COL_SCORE,
  COL_OUT_OF,
  COL_PERCENT,
  COL_GRADE,
  COL_PAGES,
  COL_GRADED_ON,
  COL_NEEDS_A_LOOK,
};

/// Colours as 0xRRGGBB.
inline constexpr std::uint32_t HEADER_FILL = 0x1F3A5F;
inline constexpr std::uint32_t HEADER_FONT = 0xFFFFFF;
inline constexpr std::uint32_t FLAG_FILL = 0xFFF3CD;

inline constexpr const char* PERCENT_FORMAT = "0.0";
inline constexpr const char* DEFAULT_SHEET_TITLE = "Results";
/// The longest sheet name Excel accepts.
inline constexpr std::size_t MAX_SHEET_TITLE = 31;

/// One data row: a number, a text, or null for an empty cell, per column.
using ResultsRow = std::array<Json, RESULTS_COLUMN_COUNT>;

/// The rows of the entries, highest percentage first, rows without one last;
/// ties by column A (code point order), then in input order.
std::vector<ResultsRow> build_rows(const std::vector<HistoryEntry>& entries, const GradeScale& grade_scale);

/// The sheet name for a requested title: [ ] : * ? / \ removed, cut to
/// MAX_SHEET_TITLE characters, DEFAULT_SHEET_TITLE when nothing is left.
std::string sheet_title_for(const std::string& title);

/// Writes the workbook to `out_path`, replacing any file there only once the
/// new one is complete, and returns `out_path`. Throws ExcelExportError.
std::filesystem::path export_results_xlsx(const std::vector<HistoryEntry>& entries,
                                          const std::filesystem::path& out_path, const GradeScale& grade_scale,
                                          const std::string& sheet_title = DEFAULT_SHEET_TITLE);

}  // namespace penrova
