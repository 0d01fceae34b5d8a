// The steps the offline rubric and answer-key readers share: which columns a
// table's header names, which tables are read at all, and how a file that
// is not a Word document is refused in the reader's own failure type.
#include <gtest/gtest.h>

#include <stdexcept>

#include "penrova/docx/import_helpers.h"
#include "penrova/foundation/atomic_file.h"
#include "support/test_support.h"

namespace penrova::docx {
namespace {

using penrova::testing::docx_with_body;

// Hints are lower-case word stems looked for anywhere inside a heading, whatever its case:
// "criteri" fits both "Criterion" and "Criteria". "pts" needs its own entry below because it does
// not contain "point".
const std::vector<std::string> KEY = {"name", "criteri"};
const std::vector<std::string> TEXT = {"descript"};
const std::vector<std::string> POINTS = {"point", "pts"};

// Expected columns for one header row, counted from 0. An empty optional means that the table has
// no such column. first_data is the row where data starts: 1 below a real header, 0 when the first
// row is data itself.
struct ColumnsCase {
  const char* what;
  std::vector<std::string> header;
  std::size_t key;
  std::optional<std::size_t> text;
  std::optional<std::size_t> points;
  std::size_t first_data;
};

// The first match from the left wins, so with "Points" and "Max pts" the points are column 0.
// Without a key hint, column 0 is the key and the first row counts as data, though "10 pts" still
// marks the points. Without a text hint, column 1 stands in unless it is the key or the points.
TEST(ImportHelpers, TableColumnsFromTheHeader) {
  const std::vector<ColumnsCase> cases = {
      {"all three hinted", {"Criterion", "Description", "Points"}, 0, 1, 2, 1},
      {"hints found anywhere, left to right", {"Points", "Max pts", "Name", "Description"}, 2, 3, 0, 1},
      {"no key hint: column 0, header is data", {"Thesis", "Clear claim", "10 pts"}, 0, 1, 2, 0},
      {"no text hint: column 1 stands in", {"Name", "Anything", "Points"}, 0, 1, 2, 1},
      {"column 1 is the points: no text", {"Name", "Points"}, 0, std::nullopt, 1, 1},
      {"column 1 is the key: no text", {"Other", "Name", "Points"}, 1, std::nullopt, 2, 1},
      {"one column: no text", {"Name"}, 0, std::nullopt, std::nullopt, 1},
      {"no hints at all", {"a", "b"}, 0, 1, std::nullopt, 0},
  };
  for (const ColumnsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TableColumns columns = table_columns(c.header, KEY, TEXT, POINTS);
    EXPECT_EQ(columns.key, c.key);
    EXPECT_EQ(columns.text, c.text);
    EXPECT_EQ(columns.points, c.points);
    EXPECT_EQ(columns.first_data, c.first_data);
  }
}

// Builds one table row with a single run in each cell. Cell text is not escaped, so it must not
// hold characters that are special in XML.
std::string row(const std::vector<std::string>& cells) {
  std::string xml = "<w:tr>";
  for (const std::string& cell : cells) xml += "<w:tc><w:p><w:r><w:t>" + cell + "</w:t></w:r></w:p></w:tc>";
  return xml + "</w:tr>";
}

TEST(ImportHelpers, OnlyTablesWithAHeaderAndDataAreRead) {
  // A cell with nothing but spaces counts as empty, so the second row of the first table vanishes.
  // The second table keeps two of its three rows, and its cells come back trimmed: " 10 " becomes
  // "10".
  const std::string body = "<w:tbl>" + row({"Only", "row"}) + row({" ", ""}) + "</w:tbl>" + "<w:tbl>" +
                           row({" Name ", "Points"}) + row({"", ""}) + row({"Thesis", " 10 "}) + "</w:tbl>";
  const std::vector<TableRows> tables = import_tables(read_document_bytes(docx_with_body(body)));
  ASSERT_EQ(tables.size(), 1u);  // the first has one row once its empty one is dropped
  EXPECT_EQ(tables[0], (TableRows{{"Name", "Points"}, {"Thesis", "10"}}));
}

// Stands in for a reader's own failure type. It is unrelated to DocxReadError, so catching it
// shows that the error was converted and not just passed on.
class ReaderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

TEST(ImportHelpers, AFileThatIsNotWordIsRefusedInTheReadersType) {
  penrova::testing::TempDir dir;
  const std::filesystem::path path = dir.path() / "notes.docx";
  write_file_atomic(path, "plain text, not a zip");
  try {
    read_import_document<ReaderError>(path);
    FAIL() << "read a file that is not a Word document";
  } catch (const ReaderError& e) {
    // Finding the text at position 0 with rfind is a test for how the message starts; what follows
    // the colon is left open.
    EXPECT_EQ(std::string(e.what()).rfind("Couldn't open that Word file: ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace penrova::docx
