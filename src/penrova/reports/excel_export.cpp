/*
 * Turns history entries into a one-sheet Excel workbook. export_results_xlsx checks the
 * destination, gets sorted rows from build_rows, and has write_sheet put them into the workbook
 * through libxlsxwriter. The JSON type of a cell decides how it is handled: a number is written as
 * a number, a string as text, and null as an empty cell. Text in the last column also tints its
 * whole row. The workbook is built in a scratch file in the temporary folder, and must be closed
 * before its bytes are read back and written to the destination.
 */
#include "penrova/reports/excel_export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <system_error>

#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/ids.h"
#include "penrova/foundation/numbers.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"
#include "penrova/grading/name_match.h"
#include "penrova/reports/format_date.h"
#include "penrova/reports/report_export.h"

namespace penrova {
namespace {

namespace fs = std::filesystem;

// The most characters Excel keeps in one cell.
constexpr std::size_t MAX_CELL_TEXT = 32767;

// Cell text as a workbook can hold it: valid UTF-8 without the control
// characters XML has no place for (a tab and line breaks stay), at most
// MAX_CELL_TEXT characters.
Json text_cell(const std::string& text) {
  std::string kept;
  // Filtering byte by byte cannot split a character, because every byte of a multi-byte UTF-8
  // sequence is 0x80 or above. Without the cast, those bytes would be negative where char is
  // signed and would be dropped.
  for (const char c : text::make_valid_utf8(text))
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') kept.push_back(c);
  // Null, not an empty string: write_sheet takes any string under "Needs a look" as a flag, so ""
  // there would tint the row.
  if (kept.empty()) return Json();
  return text::length(kept) > MAX_CELL_TEXT ? Json(text::left(kept, MAX_CELL_TEXT)) : Json(kept);
}

// A total exactly as the model gave it: a number stays a number, text stays text.
Json total_cell(const Json& total) {
  if (total.is_number()) return total;
  if (total.is_string()) return text_cell(total.get<std::string>());
  return Json();
}

// The percentage is rounded once, here, so the sort order, the Percent cell and the grade label
// all rest on the same figure: 89.96 becomes 90.0 and is labelled as 90.0. The default GradeScale
// only affects the label, which is not used here.
std::optional<double> rounded_percent(const GradingResult& result) {
  const std::optional<double> pct = result_score(result, GradeScale()).pct;
  if (!pct || !std::isfinite(*pct)) return std::nullopt;
  return round_places(*pct, 1) + 0.0;  // + 0.0 turns -0.0 into 0.0
}

ResultsRow row_of(const HistoryEntry& entry, const GradeScale& grade_scale) {
  const GradingResult result = entry.result();
  const std::optional<double> pct = rounded_percent(result);
  ResultsRow row;
  row[COL_CHINESE_NAME] = text_cell(extract_chinese_name(entry.student_name()));
  row[COL_CLASS] = text_cell(entry.class_name());
  row[COL_STUDENT] = text_cell(entry.student_name());
  row[COL_ASSIGNMENT] = text_cell(entry.assignment_name());
  row[COL_GRADED_AGAINST] = text_cell(entry.rubric_name());
  row[COL_SCORE] = total_cell(result.total_awarded());
  row[COL_OUT_OF] = total_cell(result.total_possible());
  // Cells that are not assigned stay null, so a paper without a percentage has both Percent and
  // Grade empty.
  if (pct) {
    row[COL_PERCENT] = *pct;
    row[COL_GRADE] = text_cell(percent_to_label(pct, grade_scale));
  }
  row[COL_PAGES] = entry.pages().size();
  // Stored as text with the year first, so sorting this column as text also puts it in time order.
  row[COL_GRADED_ON] = text_cell(format_minute(entry.timestamp()));
  // Trimming makes flags of nothing but spaces come out as null, which leaves the row untinted.
  row[COL_NEEDS_A_LOOK] = text_cell(text::trim(result.flags()));
  return row;
}

// Returns a reference, so the fallback has to be static to outlive the call. A row with no name
// compares as empty text and comes first among equal percentages.
const std::string& sort_name(const ResultsRow& row) {
  static const std::string none;
  const Json& name = row[COL_CHINESE_NAME];
  return name.is_string() ? name.get_ref<const std::string&>() : none;
}

// Highest percentage first, rows without one last, then by column A. Byte
// order of UTF-8 text is code point order.
bool sorts_before(const ResultsRow& a, const ResultsRow& b) {
  const Json& pa = a[COL_PERCENT];
  const Json& pb = b[COL_PERCENT];
  // Rows with 80.0, no percentage and 91.5 come out as 91.5, 80.0, none. rounded_percent lets no
  // NaN through, which keeps this a consistent ordering, as std::stable_sort requires.
  if (pa.is_number() != pb.is_number()) return pa.is_number();
  if (pa.is_number() && pa.get<double>() != pb.get<double>()) return pa.get<double>() > pb.get<double>();
  return sort_name(a) < sort_name(b);
}

bool forbidden_in_sheet_title(char32_t c) {
  return c == U'[' || c == U']' || c == U':' || c == U'*' || c == U'?' || c == U'/' || c == U'\\';
}

// ---- writing ----

struct CloseWorkbook {
  // workbook_close both writes the package and frees the workbook. This deleter drops its error
  // code, so it serves only the paths that leave by an exception; the normal path closes the
  // workbook itself and checks the result.
  void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, CloseWorkbook>;

// The scratch file the writer builds the package in, removed however the export ends.
class ScratchFile {
 public:
  // The random part keeps exports that run at the same time from sharing a scratch file.
  explicit ScratchFile(const fs::path& folder) : path_(folder / ("penrova-results-" + random_hex(12) + ".xlsx")) {}
  ~ScratchFile() {
    // The error_code form of remove reports a failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  // A copy would remove the same file when the first of the two was destroyed.
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Trailing full stops are stripped from the reason because the message adds its own, so it ends in
// exactly one.
[[noreturn]] void fail(const fs::path& out_path, std::string reason) {
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  throw ExcelExportError("Could not save the results spreadsheet " + path_to_utf8(out_path) + ": " + reason + ".");
}

void check(lxw_error error, const fs::path& out_path) {
  if (error != LXW_NO_ERROR) fail(out_path, lxw_strerror(error));
}

fs::path scratch_folder(const fs::path& out_path) {
  std::error_code ec;
  fs::path folder = fs::temp_directory_path(ec);
  if (ec) fail(out_path, "there is no usable temporary folder (" + ec.message() + ")");
  return folder;
}

// The workbook owns these formats and frees them when it is closed, so the pointers are valid only
// while it is open.
struct Formats {
  lxw_format* header = nullptr;
  lxw_format* flagged = nullptr;  // any cell of a flagged row
  lxw_format* flags = nullptr;    // column L
  lxw_format* flags_flagged = nullptr;
  lxw_format* percent = nullptr;  // column H holding a number
  lxw_format* percent_flagged = nullptr;
};

Formats add_formats(lxw_workbook* workbook) {
  auto add = [workbook](bool flagged) {
    lxw_format* format = workbook_add_format(workbook);
    if (flagged) {
      format_set_pattern(format, LXW_PATTERN_SOLID);
      format_set_bg_color(format, FLAG_FILL);
    }
    return format;
  };
  Formats f;
  f.header = workbook_add_format(workbook);
  format_set_pattern(f.header, LXW_PATTERN_SOLID);
  format_set_bg_color(f.header, HEADER_FILL);
  format_set_font_color(f.header, HEADER_FONT);
  format_set_bold(f.header);
  format_set_align(f.header, LXW_ALIGN_VERTICAL_CENTER);
  f.flagged = add(true);
  // A cell takes a single format, so the tint cannot be laid over another one. Wrapped text and
  // percentages therefore each need a plain and a tinted version.
  for (const bool flagged : {false, true}) {
    lxw_format* flags = add(flagged);
    format_set_text_wrap(flags);
    format_set_align(flags, LXW_ALIGN_VERTICAL_TOP);
    lxw_format* percent = add(flagged);
    format_set_num_format(percent, PERCENT_FORMAT);
    (flagged ? f.flags_flagged : f.flags) = flags;
    (flagged ? f.percent_flagged : f.percent) = percent;
  }
  return f;
}

// A null result means the workbook's default format. A flagged row without a percentage gets the
// ordinary tint in column H.
lxw_format* cell_format(const Formats& f, std::size_t column, const Json& value, bool flagged) {
  if (column == COL_NEEDS_A_LOOK) return flagged ? f.flags_flagged : f.flags;
  if (column == COL_PERCENT && value.is_number()) return flagged ? f.percent_flagged : f.percent;
  return flagged ? f.flagged : nullptr;
}

// Text always goes in as a string, so a name like "=SUM(1,1)" stays text.
lxw_error write_cell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const Json& value, lxw_format* format) {
  if (value.is_number()) return worksheet_write_number(sheet, row, column, value.get<double>(), format);
  if (value.is_string())
    return worksheet_write_string(sheet, row, column, value.get_ref<const std::string&>().c_str(), format);
  // An empty cell is written only when it has a format, so that the tint runs unbroken across a
  // flagged row.
  return format ? worksheet_write_blank(sheet, row, column, format) : LXW_NO_ERROR;
}

void write_sheet(lxw_workbook* workbook, const std::vector<ResultsRow>& rows, const std::string& sheet_title,
                 const fs::path& out_path) {
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheet_title_for(sheet_title).c_str());
  if (!sheet) fail(out_path, "the sheet could not be named");
  const Formats formats = add_formats(workbook);

  for (lxw_col_t column = 0; column < RESULTS_COLUMN_COUNT; ++column) {
    check(worksheet_write_string(sheet, 0, column, HEADERS[column].header, formats.header), out_path);
    check(worksheet_set_column(sheet, column, column, HEADERS[column].width, nullptr), out_path);
  }
  worksheet_freeze_panes(sheet, 1, 0);

  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ResultsRow& row = rows[i];
    const bool flagged = row[COL_NEEDS_A_LOOK].is_string();
    // Sheet row 0 holds the headers, so entry i goes to row i + 1.
    const auto sheet_row = static_cast<lxw_row_t>(i + 1);
    for (lxw_col_t column = 0; column < RESULTS_COLUMN_COUNT; ++column) {
      const Json& value = row[column];
      check(write_cell(sheet, sheet_row, column, value, cell_format(formats, column, value, flagged)), out_path);
    }
  }
  // Because of the header row, rows.size() is also the index of the last data row: three entries
  // fill rows 1 to 3, and the filter covers 0 to 3.
  if (!rows.empty())
    check(worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(rows.size()), RESULTS_COLUMN_COUNT - 1), out_path);
}

// What the teacher is told for a failed save, from the file layer's message.
std::string save_failure_reason(const fs::path& out_path, const std::string& message) {
  // fail puts its own "Could not save" and the path in front, so the same opening is cut from the
  // file layer's message to avoid saying it twice.
  const std::string prefix = "Could not save " + path_to_utf8(out_path) + ": ";
  const std::string detail = text::starts_with(message, prefix) ? message.substr(prefix.size()) : message;
  if (detail.find("No space left") != std::string::npos) return "the disk is full";
  if (detail.find("Read-only file system") != std::string::npos ||
      detail.find("Permission denied") != std::string::npos)
    return "the folder is read-only";
  return detail;
}

// Runs before any row is built, so a bad destination is reported early. A bare file name such as
// "results.xlsx" has no parent path and is checked against the current folder.
void check_destination(const fs::path& out_path) {
  const fs::path folder = out_path.has_parent_path() ? out_path.parent_path() : fs::path(".");
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) fail(out_path, "the folder " + path_to_utf8(folder) + " does not exist");
  if (fs::is_directory(out_path, ec)) fail(out_path, "a folder of that name is in the way");
}

}  // namespace

std::vector<ResultsRow> build_rows(const std::vector<HistoryEntry>& entries, const GradeScale& grade_scale) {
  std::vector<ResultsRow> rows;
  rows.reserve(entries.size());
  for (const HistoryEntry& entry : entries) rows.push_back(row_of(entry, grade_scale));
  std::stable_sort(rows.begin(), rows.end(), sorts_before);
  return rows;
}

std::string sheet_title_for(const std::string& title) {
  std::u32string kept;
  for (const char32_t c : text::to_u32(title))
    if (!forbidden_in_sheet_title(c)) kept.push_back(c);
  // Cutting code points instead of bytes keeps a Chinese character whole. The cut comes before the
  // apostrophes are stripped because it can leave one at the end: if character 31 is an
  // apostrophe, the final name has 30.
  if (kept.size() > MAX_SHEET_TITLE) kept.resize(MAX_SHEET_TITLE);
  // Excel refuses a sheet name that begins or ends with an apostrophe.
  while (!kept.empty() && kept.front() == U'\'') kept.erase(kept.begin());
  while (!kept.empty() && kept.back() == U'\'') kept.pop_back();
  return kept.empty() ? DEFAULT_SHEET_TITLE : text::from_u32(kept);
}

fs::path export_results_xlsx(const std::vector<HistoryEntry>& entries, const fs::path& out_path,
                             const GradeScale& grade_scale, const std::string& sheet_title) {
  check_destination(out_path);
  const std::vector<ResultsRow> rows = build_rows(entries, grade_scale);

  // The package is built aside and then moved in through one atomic write,
  // so a failure never leaves half a workbook where an older one was.
  const fs::path folder = scratch_folder(out_path);
  // Declared before the workbook so that it is destroyed after it. On an exception the workbook is
  // closed first, which may still write the file, and only then is the file removed.
  const ScratchFile scratch(folder);
  {
    // The writer's own part files go beside the scratch file: its default
    // place on Windows is the drive's root, where a teacher may not write.
    std::string parts_folder = path_to_utf8(folder);
    // tmpdir points into the buffer of parts_folder, which is declared before the workbook and so
    // outlives it.
    lxw_workbook_options options{};
    options.tmpdir = parts_folder.data();
    WorkbookPtr workbook(workbook_new_opt(path_to_utf8(scratch.path()).c_str(), &options));
    if (!workbook) fail(out_path, "there is not enough memory");
    write_sheet(workbook.get(), rows, sheet_title, out_path);
    // workbook_close frees the workbook even when it fails, so ownership is released first to
    // prevent a second close. Most of the file is put together in this call, so its error has to
    // be checked.
    const lxw_error closed = workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR)
      fail(out_path,
           "it could not be put together in the temporary folder " + parts_folder + " (" + lxw_strerror(closed) + ")");
  }
  try {
    const std::string bytes = read_file(scratch.path());
    write_file_atomic(out_path, bytes);
  } catch (const FileError& e) {
    fail(out_path, save_failure_reason(out_path, e.what()));
  }
  return out_path;
}

}  // namespace penrova
