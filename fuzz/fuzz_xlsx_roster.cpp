// Roster workbooks are outside input: the .xlsx reader and the roster rules
// over what it read must reject or read any bytes without crashing, hanging,
// leaking or unpacking without bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "penrova/gradebook/roster_import.h"
#include "penrova/xlsx/xlsx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<penrova::xlsx::Sheet> sheets;
  try {
    sheets = penrova::xlsx::read_workbook(bytes);
  } catch (const penrova::xlsx::XlsxReadError&) {
    return 0;  // "not an Excel workbook", damaged parts, too large: expected
  }
  std::vector<std::pair<std::string, std::vector<penrova::gradebook::SheetRow>>> rows;
  for (const auto& sheet : sheets) {
    std::vector<penrova::gradebook::SheetRow> sheet_rows;
    for (const auto& cells : sheet.rows) {
      penrova::gradebook::SheetRow row;
      for (const auto& cell : cells)
        row.push_back(
            {cell.text, cell.kind == penrova::xlsx::CellKind::number || cell.kind == penrova::xlsx::CellKind::boolean});
      sheet_rows.push_back(std::move(row));
    }
    rows.emplace_back(sheet.name, std::move(sheet_rows));
  }
  try {
    if (!rows.empty()) (void)penrova::gradebook::roster_from_rows(rows.front().second);
  } catch (const penrova::gradebook::RosterImportError&) {
  }
  try {
    (void)penrova::gradebook::classes_from_sheets(rows);
  } catch (const penrova::gradebook::RosterImportError&) {
  }
  return 0;
}
