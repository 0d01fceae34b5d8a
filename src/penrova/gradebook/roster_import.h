// Student names out of the workbooks schools export: name columns found by
// their header text (English, Chinese, pinyin), one display name per student
// ("C E (P)"), mostly numeric columns never taken for names, one roster per
// sheet or one per class code. Only reads; callers decide what to store.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "penrova/foundation/failure.h"

namespace penrova::gradebook {

class RosterImportError : public Failure {
 public:
  explicit RosterImportError(const std::string& message) : Failure(FailureKind::file, message) {}
};

struct FoundClass {
  std::string sheet_name;  // the class's name: a tab name or a class code
  std::vector<std::string> students;
  bool from_class_code = false;
  std::string source_sheet;  // the tab a class-code class came from
};

struct SkippedSheet {
  std::string sheet_name;
  std::string reason;
};

struct WorkbookClasses {
  std::vector<FoundClass> classes;
  std::vector<SkippedSheet> skipped;
};

/// One row of cell texts, already trimmed ("" for an empty cell), with
/// whether each cell counts as numeric.
struct SheetCell {
  std::string text;
  bool numeric_value = false;  // a number or a boolean
};
using SheetRow = std::vector<SheetCell>;

/// The names of the first worksheet. Raises RosterImportError.
std::vector<std::string> parse_roster_xlsx(const std::filesystem::path& path);
/// One roster per class found over every worksheet. Raises RosterImportError.
WorkbookClasses parse_workbook_classes(const std::filesystem::path& path);

/// The same over sheets already read (name, rows), for tests and the readers above.
std::vector<std::string> roster_from_rows(const std::vector<SheetRow>& rows);
WorkbookClasses classes_from_sheets(const std::vector<std::pair<std::string, std::vector<SheetRow>>>& sheets);

}  // namespace penrova::gradebook
