/*
 * Turns worksheet rows into lists of student display names: one roster from the first sheet, or
 * one class per sheet or class code. Cells are trimmed on the way in, blank rows are dropped, and
 * a header row is matched against hint lists to find the Chinese, pinyin, English and class-code
 * columns. Where no header is recognised, the cell contents decide which column holds the names.
 * Both paths drop repeats through NameSet, and the workbook path then leaves out classes that
 * mostly repeat one already kept. An unreadable workbook or one without usable names ends in
 * RosterImportError.
 */
#include "penrova/gradebook/roster_import.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "penrova/foundation/text.h"
#include "penrova/xlsx/xlsx_reader.h"

namespace penrova::gradebook {
namespace {

using Hints = std::vector<std::string_view>;
// Hints are looked for as substrings of lower-cased header text, so they must be lower case
// themselves. An earlier hint beats a later one whatever the column order, so the specific wording
// stands before the bare word.
const Hints CHINESE_HINTS = {"chinese name", "\u4e2d\u6587\u540d", "\u4e2d\u6587\u59d3\u540d", "chinese",
                             "\u4e2d\u6587"};
const Hints PINYIN_HINTS = {"pinyin name", "pinyin", "\u62fc\u97f3"};
const Hints ENGLISH_HINTS = {"english name", "name (english)", "name(english)", "english"};
// For choosing columns these are tried only after the English hints find nothing, because "name"
// also occurs inside headers such as "pinyin name".
const Hints GENERIC_NAME_HINTS = {"student name", "full name", "name", "student", "\u59d3\u540d"};
const Hints CLASS_CODE_HINTS = {"chinese hr",   "homeroom",           "hr class", "class code",
                                "\u73ed\u7ea7", "\u884c\u653f\u73ed", "hr"};

constexpr std::size_t FALLBACK_SCAN_ROWS = 30;
constexpr std::size_t HEADER_SCAN_ROWS = 6;
// Share of a column's filled cells that must look like names: 4 of 5 is enough, 3 of 4 is not.
constexpr double HEADERLESS_NAME_RATIO = 0.8;
constexpr double OVERLAP_RATIO = 0.8;

const char* OPEN_FAILED = "Couldn't open that Excel file: ";
const char* EMPTY = "That spreadsheet looks empty.";
const char* ALL_NUMERIC =
    "Couldn't find a name column \u2014 every column looks like it's mostly numbers (likely student IDs). Add a "
    "header row with a column like \"Name\", \"English Name\", \"Chinese Name\", or \"Pinyin\" above the names.";
const char* NO_NAMES =
    "Couldn't find any names. Make sure there's a column with student names (headers like \"English Name\", "
    "\"Chinese Name\", or \"Pinyin\" all work).";
const char* NO_ROSTER_SHEET =
    "Couldn't find any sheet in that workbook that looks like a class roster. Each class should be either its own "
    "sheet (a list of names, with or without a header row), or rows in one sheet with a class column like \"Chinese "
    "Homeroom\" saying which class each student is in.";

// A missing column or a row too short to reach it reads as empty text. The result refers to the
// row's own cell or to the static empty string, so it must not outlive the row.
const std::string& text_at(const SheetRow& row, std::optional<std::size_t> col) {
  static const std::string none;
  return col && *col < row.size() ? row[*col].text : none;
}

bool is_blank(const SheetCell& cell) { return cell.text.empty(); }

/// Empty, a number or a boolean, blank text, or only digits, points, hyphens and spaces.
bool is_numeric(const SheetCell& cell) {
  if (cell.numeric_value || cell.text.empty()) return true;
  // Text such as "12-345 6" counts as numeric here; a single letter or other mark makes the cell
  // non-numeric.
  for (char32_t c : text::to_u32(cell.text))
    if (!(u_isdigit(static_cast<UChar32>(c)) || c == U'.' || c == U'-' || text::is_space(c))) return false;
  return true;
}

// Stricter than "not numeric": at least one letter is needed, so "#12" is neither numeric nor a
// name. ICU counts Chinese characters as letters, so Chinese names pass.
bool looks_like_name(const SheetCell& cell) {
  if (is_numeric(cell)) return false;
  for (char32_t c : text::to_u32(cell.text))
    if (u_isalpha(static_cast<UChar32>(c))) return true;
  return false;
}

std::vector<std::string> lowered(const SheetRow& row) {
  std::vector<std::string> out;
  out.reserve(row.size());
  for (const SheetCell& c : row) out.push_back(text::lower(text::trim(c.text)));
  return out;
}

// The hints form the outer loop, so hint order outranks column order. For the headers "english",
// "english name" the hint "english name" is tried first and returns column 1, although column 0
// would match the later hint "english".
std::optional<std::size_t> find_column(const std::vector<std::string>& header, const Hints& hints,
                                       const std::set<std::size_t>& excluded) {
  for (std::string_view hint : hints)
    for (std::size_t i = 0; i < header.size(); ++i)
      if (!excluded.contains(i) && header[i].find(hint) != std::string::npos) return i;
  return std::nullopt;
}

/// A header that names a class (a homeroom column): never a name column,
/// though "Chinese HR" or "Chinese Homeroom" carries a Chinese-name hint.
/// The bare "hr" is left out here: too short to rule out a name header.
bool is_class_code_header(const std::string& cell) {
  for (std::string_view hint : CLASS_CODE_HINTS)
    if (hint != "hr" && cell.find(hint) != std::string::npos) return true;
  return false;
}

struct NameColumns {
  std::optional<std::size_t> chinese, pinyin, english, class_code;
  bool any() const { return chinese || pinyin || english; }
};

// Columns are claimed in a fixed order, and each claimed one is barred from the next search. With
// "Chinese Name", "Name" the Chinese search takes column 0, so the generic hint "name" falls on
// column 1 instead of matching column 0 again. A kind with no match stays unset.
NameColumns name_columns(const SheetRow& header_row, bool with_class_code) {
  const std::vector<std::string> header = lowered(header_row);
  NameColumns cols;
  std::set<std::size_t> excluded;
  for (std::size_t i = 0; i < header.size(); ++i)
    if (is_class_code_header(header[i])) excluded.insert(i);
  // Copied before any name column is added, so that exactly the class columns can be released
  // again further down.
  const std::set<std::size_t> class_columns = excluded;
  cols.chinese = find_column(header, CHINESE_HINTS, excluded);
  if (cols.chinese) excluded.insert(*cols.chinese);
  cols.pinyin = find_column(header, PINYIN_HINTS, excluded);
  if (cols.pinyin) excluded.insert(*cols.pinyin);
  cols.english = find_column(header, ENGLISH_HINTS, excluded);
  if (!cols.english) cols.english = find_column(header, GENERIC_NAME_HINTS, excluded);
  if (cols.english) excluded.insert(*cols.english);
  if (with_class_code) {
    // The class columns were barred from the name searches but are what this search is after. The
    // claimed name columns stay barred, so the short hint "hr" cannot pick one of them.
    for (std::size_t i : class_columns) excluded.erase(i);
    cols.class_code = find_column(header, CLASS_CODE_HINTS, excluded);
  }
  return cols;
}

std::string compose_name(const SheetRow& row, const NameColumns& cols) {
  const std::string& chinese = text_at(row, cols.chinese);
  const std::string& english = text_at(row, cols.english);
  const std::string& pinyin = text_at(row, cols.pinyin);
  std::vector<std::string> parts;
  if (!chinese.empty()) parts.push_back(chinese);
  if (!english.empty()) parts.push_back(english);
  // Pinyin that equals the English name apart from case is left out: English "Li Na" with pinyin
  // "li na" gives "Li Na", not "Li Na (li na)".
  if (!pinyin.empty() && text::lower(pinyin) != text::lower(english)) parts.push_back("(" + pinyin + ")");
  return text::join(parts, " ");
}

// Positions in the result no longer match the sheet, so later row indexes and scan limits count
// non-empty rows only.
std::vector<SheetRow> non_empty_rows(const std::vector<SheetRow>& rows) {
  std::vector<SheetRow> out;
  for (const SheetRow& row : rows)
    if (std::any_of(row.begin(), row.end(), [](const SheetCell& c) { return !is_blank(c); })) out.push_back(row);
  return out;
}

// Rows can differ in length, so the widest of the first `limit` rows sets how many columns are
// visited; callers still check each row's own size.
std::size_t width_of(const std::vector<SheetRow>& rows, std::size_t limit) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < rows.size() && i < limit; ++i) width = std::max(width, rows[i].size());
  return width;
}

/// Keeps a name unless it is empty or its lower-case form was taken.
struct NameSet {
  std::set<std::string> seen;
  bool take(const std::string& name) { return !name.empty() && seen.insert(text::lower(name)).second; }
};

// One point per hint group with a matching cell, so 0 to 5. One cell can score for several groups:
// "chinese name" counts for both the Chinese and the generic group.
int header_score(const SheetRow& row) {
  const std::vector<std::string> cells = lowered(row);
  int score = 0;
  for (const Hints* group : {&ENGLISH_HINTS, &CHINESE_HINTS, &PINYIN_HINTS, &GENERIC_NAME_HINTS, &CLASS_CODE_HINTS})
    if (find_column(cells, *group, {})) ++score;
  return score;
}

// Picks the column with the highest share of name-like cells. A column needs at least three filled
// cells to compete, so a stray note or two cannot win with a perfect ratio.
std::optional<std::size_t> headerless_name_column(const std::vector<SheetRow>& rows) {
  if (rows.size() < 3) return std::nullopt;
  std::optional<std::size_t> best;
  double best_ratio = -1.0;
  for (std::size_t col = 0; col < width_of(rows, rows.size()); ++col) {
    int filled = 0, names = 0;
    for (const SheetRow& row : rows) {
      if (col >= row.size() || is_blank(row[col])) continue;
      ++filled;
      if (looks_like_name(row[col])) ++names;
    }
    if (filled < 3) continue;
    const double ratio = static_cast<double>(names) / filled;
    // Strictly greater, so the leftmost column wins a tie.
    if (ratio > best_ratio) {
      best_ratio = ratio;
      best = col;
    }
  }
  if (best && best_ratio >= HEADERLESS_NAME_RATIO) return best;
  return std::nullopt;
}

// names holds the kept students in row order; by_code holds the same names grouped by class code,
// for rows that have one.
struct SheetRoster {
  std::vector<std::string> names;
  std::map<std::string, std::vector<std::string>> by_code;  // ascending code order
};

// Reads only the rows below header_at, so titles above the table do not become names. The caller
// treats an empty result as a sheet to skip.
SheetRoster roster_with_header(const std::vector<SheetRow>& rows, std::size_t header_at) {
  SheetRoster out;
  const NameColumns cols = name_columns(rows[header_at], true);
  // A row can score as a header through its class column alone, and then there is no column to
  // read names from.
  if (!cols.any()) return out;
  const std::vector<std::string> header = lowered(rows[header_at]);
  NameSet taken;
  for (std::size_t r = header_at + 1; r < rows.size(); ++r) {
    const SheetRow& row = rows[r];
    // A repeated header row inside the sheet (its shorter cells compare as empty).
    std::vector<std::string> cells = lowered(row);
    cells.resize(std::max(cells.size(), header.size()));
    std::vector<std::string> padded = header;
    padded.resize(cells.size());
    if (cells == padded) continue;
    const std::string name = compose_name(row, cols);
    // Drops empty names and repeats across the whole sheet, so a repeated name stays with the
    // class code of its first row.
    if (!taken.take(name)) continue;
    out.names.push_back(name);
    const std::string& code = text_at(row, cols.class_code);
    if (!code.empty()) out.by_code[code].push_back(name);
  }
  return out;
}

// Trimming here lets every later test for empty text also catch cells that held only spaces.
std::vector<SheetRow> sheet_rows(const xlsx::Sheet& sheet) {
  std::vector<SheetRow> rows;
  rows.reserve(sheet.rows.size());
  for (const auto& cells : sheet.rows) {
    SheetRow row;
    row.reserve(cells.size());
    for (const xlsx::Cell& c : cells)
      row.push_back({text::trim(c.text), c.kind == xlsx::CellKind::number || c.kind == xlsx::CellKind::boolean});
    rows.push_back(std::move(row));
  }
  return rows;
}

// Translates only the reader's own error into RosterImportError; other exceptions pass through
// unchanged.
std::vector<xlsx::Sheet> open_workbook(const std::filesystem::path& path) {
  try {
    return xlsx::read_workbook_file(path);
  } catch (const xlsx::XlsxReadError& e) {
    throw RosterImportError(std::string(OPEN_FAILED) + e.what());
  }
}

// Counts distinct shared names, so a repeat within one list counts once. The comparison is exact,
// case included.
std::size_t overlap(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::set<std::string> in_b(b.begin(), b.end());
  std::set<std::string> counted;
  for (const std::string& name : a)
    if (in_b.contains(name)) counted.insert(name);
  return counted.size();
}

}  // namespace

// Only the first non-empty row is tried as a header, unlike classes_from_sheets, which searches
// several rows. Class columns are kept out of the names, but no class code is read.
std::vector<std::string> roster_from_rows(const std::vector<SheetRow>& all_rows) {
  const std::vector<SheetRow> rows = non_empty_rows(all_rows);
  if (rows.empty()) throw RosterImportError(EMPTY);
  NameColumns cols = name_columns(rows.front(), false);
  std::size_t first_data = 1;
  if (!cols.any()) {
    const std::size_t scan = std::min(rows.size(), FALLBACK_SCAN_ROWS);
    for (std::size_t col = 0; col < width_of(rows, scan); ++col) {
      int filled = 0, numeric = 0;
      for (std::size_t r = 0; r < scan; ++r) {
        if (col >= rows[r].size() || is_blank(rows[r][col])) continue;
        ++filled;
        if (is_numeric(rows[r][col])) ++numeric;
      }
      // Takes the leftmost column where fewer than half of the sampled filled cells are numeric: 4
      // of 10 passes, 5 of 10 does not. A column of student numbers left of the names is passed
      // over this way.
      if (filled > 0 && numeric * 2 < filled) {
        // The column may hold any kind of name; with only this slot set, compose_name returns the
        // cell's text as it is.
        cols.english = col;
        break;
      }
    }
    if (!cols.english) throw RosterImportError(ALL_NUMERIC);
    // No header was recognised, so the first row is read as a student too.
    first_data = 0;
  }
  std::vector<std::string> names;
  NameSet taken;
  for (std::size_t r = first_data; r < rows.size(); ++r) {
    std::string name = compose_name(rows[r], cols);
    if (taken.take(name)) names.push_back(std::move(name));
  }
  if (names.empty()) throw RosterImportError(NO_NAMES);
  return names;
}

// Each sheet yields one or more found classes or a skipped entry with its reason; only then are
// the classes compared with each other, across all sheets.
WorkbookClasses classes_from_sheets(const std::vector<std::pair<std::string, std::vector<SheetRow>>>& sheets) {
  WorkbookClasses out;
  std::vector<FoundClass> found;
  for (const auto& [sheet_name, all_rows] : sheets) {
    const std::vector<SheetRow> rows = non_empty_rows(all_rows);
    if (rows.empty()) {
      out.skipped.push_back({sheet_name, "empty sheet"});
      continue;
    }
    std::optional<std::size_t> header_at;
    int best = 0;
    for (std::size_t r = 0; r < rows.size() && r < HEADER_SCAN_ROWS; ++r) {
      const int score = header_score(rows[r]);
      // The highest score wins and a tie goes to the upper row. A title "Grade 7 Students" scores
      // 1 through "student", while a header "Chinese Name", "English Name", "Pinyin" below it
      // scores 4 and replaces it.
      if (score > best) {
        best = score;
        header_at = r;
      }
    }
    if (!header_at) {
      const std::optional<std::size_t> col = headerless_name_column(rows);
      if (!col) {
        out.skipped.push_back({sheet_name, "no recognizable name columns found"});
        continue;
      }
      FoundClass cls{sheet_name, {}, false, {}};
      NameSet taken;
      for (const SheetRow& row : rows) {
        const std::string& name = text_at(row, col);
        if (taken.take(name)) cls.students.push_back(name);
      }
      if (cls.students.empty()) {
        out.skipped.push_back({sheet_name, "no student names found"});
        continue;
      }
      found.push_back(std::move(cls));
      continue;
    }
    SheetRoster roster = roster_with_header(rows, *header_at);
    if (roster.names.empty()) {
      out.skipped.push_back({sheet_name, "no student names found"});
      continue;
    }
    // Several codes mean several classes in one tab, each named after its code. With one code or
    // none the sheet stays a single class under its tab name.
    if (roster.by_code.size() > 1) {
      for (auto& [code, names] : roster.by_code) found.push_back(FoundClass{code, std::move(names), true, sheet_name});
    } else {
      found.push_back(FoundClass{sheet_name, std::move(roster.names), false, {}});
    }
  }

  // Classes split out by class code first, each group by name; a class that
  // mostly repeats one already kept is left out.
  std::stable_sort(found.begin(), found.end(), [](const FoundClass& a, const FoundClass& b) {
    // Earlier classes win in the pass below, so this order makes a class-code class survive over a
    // tab listing the same students.
    if (a.from_class_code != b.from_class_code) return a.from_class_code;
    return a.sheet_name < b.sheet_name;
  });
  std::vector<FoundClass> kept;
  for (FoundClass& cls : found) {
    const FoundClass* same = nullptr;
    for (const FoundClass& k : kept) {
      // Measuring against the smaller class also catches a short list contained in a longer one:
      // for 25 and 30 students, 20 shared names reach 0.8 * 25. The minimum of 1 keeps the
      // threshold above zero, which no overlap at all would meet.
      const std::size_t smaller = std::max<std::size_t>(1, std::min(cls.students.size(), k.students.size()));
      if (static_cast<double>(overlap(cls.students, k.students)) >= OVERLAP_RATIO * static_cast<double>(smaller)) {
        same = &k;
        break;
      }
    }
    if (same) {
      out.skipped.push_back({cls.sheet_name, "same students as \"" + same->sheet_name + "\""});
      continue;
    }
    kept.push_back(std::move(cls));
  }
  // Puts the kept classes in plain name order, since the code-first order was needed only for
  // choosing between duplicates.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const FoundClass& a, const FoundClass& b) { return a.sheet_name < b.sheet_name; });
  if (kept.empty()) throw RosterImportError(NO_ROSTER_SHEET);
  out.classes = std::move(kept);
  return out;
}

// The whole workbook is read, but only its first sheet supplies names.
std::vector<std::string> parse_roster_xlsx(const std::filesystem::path& path) {
  const std::vector<xlsx::Sheet> sheets = open_workbook(path);
  if (sheets.empty()) throw RosterImportError(EMPTY);
  return roster_from_rows(sheet_rows(sheets.front()));
}

WorkbookClasses parse_workbook_classes(const std::filesystem::path& path) {
  std::vector<std::pair<std::string, std::vector<SheetRow>>> sheets;
  for (const xlsx::Sheet& sheet : open_workbook(path)) sheets.emplace_back(sheet.name, sheet_rows(sheet));
  return classes_from_sheets(sheets);
}

}  // namespace penrova::gradebook
