// Roster import over workbooks written by independent tools: openpyxl (the
// fixture script in tests/data/roster), LibreOffice Calc converting a CSV
// kept beside it, and libxlsxwriter for cached formula values; plus small
// hand-made packages for the cell types and the broken cases.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <string>
#include <vector>

#include "penrova/gradebook/roster_import.h"
#include "penrova/xlsx/xlsx_reader.h"
#include "support/test_support.h"

namespace penrova::gradebook {
namespace {

namespace fs = std::filesystem;
using testing::run_command;
using testing::shell_quote;
using Names = std::vector<std::string>;

// The workbooks are made once for the whole suite, because starting Python and LibreOffice is
// slow. The tests share the directory and must only read from it, or the outcome would depend on
// their order.
class RosterFixtures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Held by pointer so that the directory is created when the suite starts and destroyed when it
    // ends, not during static initialisation and program exit.
    dir_ = new testing::TempDir();
    const fs::path data = testing::test_data_dir() / "roster";
    const auto [status, output] =
        run_command(testing::system_python() + " " + shell_quote(data / "make_roster_fixtures.py") + " " +
                    shell_quote(dir_->path()));
    // A missing tool is a failure here and not a skip, unlike in the report card tests.
    ASSERT_EQ(status, 0) << "python3-openpyxl is needed (scripts/penrova.sh installs it): " << output;
    // The copy puts the CSV in the output directory, where the conversion below turns names.csv
    // into names.xlsx, the name that the LibreOffice test opens.
    fs::copy_file(data / "names.csv", dir_->path() / "names.csv");
    const auto [lo_status, lo_output] =
        run_command(testing::soffice_command(dir_->path()) + " --infilter=CSV:44,34,76,1 --convert-to xlsx --outdir " +
                    shell_quote(dir_->path()) + " " + shell_quote(dir_->path() / "names.csv"));
    ASSERT_EQ(lo_status, 0) << "LibreOffice (soffice) is needed: " << lo_output;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path file(const char* name) { return dir_->path() / name; }

  // Keeps the order of the parsed classes, so comparisons against the result also check that
  // order.
  static std::vector<std::string> class_names(const WorkbookClasses& parsed) {
    std::vector<std::string> out;
    for (const FoundClass& c : parsed.classes) out.push_back(c.sheet_name);
    return out;
  }

  static testing::TempDir* dir_;
};
testing::TempDir* RosterFixtures::dir_ = nullptr;

TEST_F(RosterFixtures, ChineseEnglishAndPinyinInAnyOrderComposeOneNameEach) {
  // The first sheet only; U+3000 and NBSP around names are trimmed; pinyin
  // equal to the English name (ignoring case) is left out.
  EXPECT_EQ(parse_roster_xlsx(file("three_orders.xlsx")),
            (Names{"\u738b\u5c0f\u660e Tom (Wang Xiaoming)", "\u674e\u534e Li Hua", "Amy"}));
  // The same file gives one class for each of its two sheets, where the single roster above
  // stopped after the first. In the second sheet the columns come in another order, yet the names
  // are composed in the same form.
  const WorkbookClasses parsed = parse_workbook_classes(file("three_orders.xlsx"));
  ASSERT_EQ(class_names(parsed), (Names{"Chinese first", "Pinyin first"}));
  EXPECT_EQ(parsed.classes[1].students,
            (Names{"\u5f20\u4e09 Sam (Zhang San)", "\u9648\u6770 Jay (Chen Jie)", "\u8d75\u78ca Leo (Zhao Lei)"}));
  EXPECT_TRUE(parsed.skipped.empty());
}

TEST_F(RosterFixtures, AHeaderBelowPreambleLinesIsFoundByTheWorkbookImportOnly) {
  // The workbook import looks past the preamble lines for the header, so neither they nor the
  // header cell end up among the students.
  const WorkbookClasses parsed = parse_workbook_classes(file("header_row4.xlsx"));
  ASSERT_EQ(class_names(parsed), (Names{"7B3"}));
  EXPECT_EQ(parsed.classes[0].students, (Names{"\u827e\u5a03 Ava", "\u9a6c\u514b Max", "\u827e\u8587 Ivy"}));
  // The single roster takes the first row as its header, finds no hint and
  // falls back to the first mostly-text column, the header's own cell included.
  EXPECT_EQ(parse_roster_xlsx(file("header_row4.xlsx")), (Names{"English Name", "Ava", "Max", "Ivy"}));
}

TEST_F(RosterFixtures, WithoutAHeaderTheNumberColumnIsSkippedAndEveryRowIsAName) {
  // Four names for four rows: the first row must be kept as a student and not used up as a header.
  // Both import functions have to agree on this.
  const Names expected{"Nina Park", "Owen Lee", "Pia Ruiz", "Quinn Fox"};
  EXPECT_EQ(parse_roster_xlsx(file("no_header.xlsx")), expected);
  const WorkbookClasses parsed = parse_workbook_classes(file("no_header.xlsx"));
  ASSERT_EQ(class_names(parsed), (Names{"8A"}));
  EXPECT_EQ(parsed.classes[0].students, expected);
}

TEST_F(RosterFixtures, ClassCodesSplitASheetAndATabRepeatingOneIsSkipped) {
  const WorkbookClasses parsed = parse_workbook_classes(file("grade_wide.xlsx"));
  // "Grade 7" holds two class codes and becomes two classes, which take the place of the sheet in
  // the result. The later tab called "7B1" lists the same students as the first of them and is
  // left out.
  ASSERT_EQ(class_names(parsed), (Names{"7B1", "7B2", "Solo"}));
  EXPECT_TRUE(parsed.classes[0].from_class_code);
  EXPECT_EQ(parsed.classes[0].source_sheet, "Grade 7");
  EXPECT_EQ(parsed.classes[1].students, (Names{"Fay", "Gus", "Hal", "Ida"}));
  EXPECT_FALSE(parsed.classes[2].from_class_code);  // one code only: named after its tab
  // Skipped sheets are reported with a reason instead of vanishing. The reason for a repeated tab
  // quotes the class that was kept.
  ASSERT_EQ(parsed.skipped.size(), 2u);
  EXPECT_EQ(parsed.skipped[0].sheet_name, "Notes");
  EXPECT_EQ(parsed.skipped[0].reason, "empty sheet");
  EXPECT_EQ(parsed.skipped[1].sheet_name, "7B1");
  EXPECT_EQ(parsed.skipped[1].reason, "same students as \"7B1\"");
}

TEST_F(RosterFixtures, LibreOfficeWorkbookWithADateColumn) {
  EXPECT_EQ(parse_roster_xlsx(file("names.xlsx")),
            (Names{"\u7f57\u4e1d Rose (Luo Si)", "\u8096\u6069 Sean", "\u8482\u5a1c Tina (Di Na)"}));
  const std::vector<xlsx::Sheet> sheets = xlsx::read_workbook_file(file("names.xlsx"));
  ASSERT_EQ(sheets.size(), 1u);
  // The size checks are fatal because the lines below index row 1 up to its fifth cell, and
  // reading past the end of a vector is undefined.
  ASSERT_GE(sheets[0].rows.size(), 2u);
  ASSERT_GE(sheets[0].rows[1].size(), 5u);
  EXPECT_EQ(sheets[0].rows[1][0].kind, xlsx::CellKind::number);
  // A whole number reads as "31" and not "31.0", although spreadsheets do not store integers as a
  // separate type.
  EXPECT_EQ(sheets[0].rows[1][0].text, "31");
  EXPECT_EQ(sheets[0].rows[1][4].kind, xlsx::CellKind::date);
  // A date without a time still gets midnight written out, so date texts have one form.
  EXPECT_EQ(sheets[0].rows[1][4].text, "2025-09-01 00:00:00");
}

TEST(RosterXlsxWriter, FormulasAreReadAsTheirCachedValuesNeverEvaluated) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "formulas.xlsx";
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Roster");
  lxw_format* date = workbook_add_format(wb);
  // A workbook stores a date as a plain number, and only the cell's number format marks it as a
  // date. Without this format the third column would read back as a number.
  format_set_num_format(date, "yyyy-mm-dd");
  worksheet_write_string(ws, 0, 0, "English Name", nullptr);
  worksheet_write_string(ws, 0, 1, "Score", nullptr);
  worksheet_write_string(ws, 0, 2, "Enrolled", nullptr);
  const char* names[] = {"Una", "Vic", "Wes"};
  // Row 0 holds the headers, so student r goes to row r + 1.
  for (int r = 0; r < 3; ++r) {
    // The cached name differs from what the formula would give: only the cache may be read.
    worksheet_write_formula_str(ws, static_cast<lxw_row_t>(r + 1), 0, "=\"Not\"&\" this\"", nullptr, names[r]);
    // The formula gives 4 and the cached value is 5, so the text "5" further down can only have
    // come from the cache.
    worksheet_write_formula_num(ws, static_cast<lxw_row_t>(r + 1), 1, "=2+2", nullptr, 5);
    lxw_datetime when = {2025, 10, 13, 8, 30, 0};
    worksheet_write_datetime(ws, static_cast<lxw_row_t>(r + 1), 2, &when, date);
  }
  // Closing writes the file and frees the workbook with its sheets and formats. It has to come
  // before the reading below, and wb, ws and date must not be used afterwards.
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

  const std::vector<xlsx::Sheet> sheets = xlsx::read_workbook_file(path);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].rows[1][0].text, "Una");
  EXPECT_EQ(sheets[0].rows[1][1].kind, xlsx::CellKind::number);
  EXPECT_EQ(sheets[0].rows[1][1].text, "5");
  EXPECT_EQ(sheets[0].rows[1][2].kind, xlsx::CellKind::date);
  EXPECT_EQ(sheets[0].rows[1][2].text, "2025-10-13 08:30:00");
  EXPECT_EQ(parse_roster_xlsx(path), (Names{"Una", "Vic", "Wes"}));
}

// ------------------------------------------------------ hand-made packages ---

std::string package(const std::vector<std::pair<std::string, std::string>>& sheets, const std::string& shared = "",
                    const std::string& workbook_pr = "") {
  // Assembles a minimal workbook from pairs of sheet name and raw row XML. Names and rows are
  // inserted without escaping, so callers must pass valid XML. The workbook list, the
  // relationships and the members are built side by side in one loop so that their ids match.
  std::string workbook = R"(<?xml version="1.0" encoding="UTF-8"?><workbook )"
                         R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
                         workbook_pr + "<sheets>";
  std::string rels = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships )"
                     R"(xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  std::vector<std::pair<std::string, std::string>> members;
  // Sheets are stored under names in the opposite order, so only the workbook's list can order them.
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // For two sheets the first is stored as s2.xml and the second as s1.xml. A reader that sorted
    // by file name would return them the wrong way round.
    const std::string file = "worksheets/s" + std::to_string(sheets.size() - i) + ".xml";
    workbook += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"rId" +
                std::to_string(i + 1) + "\"/>";
    // The id must equal the r:id written in the workbook list above, as it is the only link from a
    // sheet's name to its file.
    rels += "<Relationship Id=\"rId" + std::to_string(i + 1) +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"" +
            file + "\"/>";
    members.emplace_back("xl/" + file,
                         R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/)"
                         R"(2006/main"><sheetData>)" +
                             sheets[i].second + "</sheetData></worksheet>");
  }
  // Without shared strings the part is neither stored nor declared, so such a package also shows
  // that the reader manages without it.
  if (!shared.empty()) {
    rels += R"(<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)"
            R"(sharedStrings" Target="sharedStrings.xml"/>)";
    members.emplace_back("xl/sharedStrings.xml", shared);
  }
  workbook += "</sheets></workbook>";
  rels += "</Relationships>";
  members.emplace_back("xl/workbook.xml", workbook);
  members.emplace_back("xl/_rels/workbook.xml.rels", rels);
  // The root relationships are the entry point of the package and lead to the workbook, which in
  // turn leads to the sheets.
  members.emplace_back(
      "_rels/.rels",
      R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)"
      R"(officeDocument" Target="xl/workbook.xml"/></Relationships>)");
  return testing::zip_bytes(members);
}

TEST(XlsxReader, CellTypesRichTextInlineStringsAndSheetOrder) {
  // Index 0 is "Name". Index 1 is split into the runs "Zh" and "ou Li" and carries a phonetic run
  // "zz", which would show up in the result if every text element were joined.
  const std::string shared =
      R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>Name</t></si>)"
      R"(<si><r><rPr><b/></rPr><t>Zh</t></r><r><t xml:space="preserve">ou Li</t></r><rPh><t>zz</t></rPh></si></sst>)";
  // The rows have gaps on purpose: row 2 and cell B1 are missing, so positions must come from the
  // references and not from counting elements. B4 points at shared string 99 of a list of two, and
  // XFD4 is the last column the format allows.
  const std::string first = R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="b"><v>1</v></c></row>)"
                            R"(<row r="3"><c r="A3" t="s"><v>1</v></c><c r="B3" t="e"><v>#N/A</v></c>)"
                            R"(<c r="C3" t="str"><f>A3</f><v>Zhou Li</v></c></row>)"
                            R"(<row r="4"><c r="A4" t="inlineStr"><is><r><t>Ka</t></r><r><t>i</t></r></is></c>)"
                            R"(<c r="B4" t="s"><v>99</v></c><c r="XFD4"><v>1</v></c></row>)";
  const std::string bytes =
      package({{"First", first}, {"Second", R"(<row r="1"><c t="inlineStr"><is><t>x</t></is></c></row>)"}}, shared);
  const std::vector<xlsx::Sheet> sheets = xlsx::read_workbook(bytes);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].name, "First");
  EXPECT_EQ(sheets[1].name, "Second");
  const auto& rows = sheets[0].rows;
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[1].empty());  // a missing row reads as an empty one
  // Index 2 is column C although the row holds only two cells; the missing B1 still takes up a
  // place.
  EXPECT_EQ(rows[0][2].kind, xlsx::CellKind::boolean);
  EXPECT_EQ(rows[0][2].text, "True");
  EXPECT_EQ(rows[2][0].text, "Zhou Li");  // rich text runs joined, phonetic runs left out
  EXPECT_EQ(rows[2][1].kind, xlsx::CellKind::error);
  EXPECT_EQ(rows[2][1].text, "#N/A");
  EXPECT_EQ(rows[2][2].text, "Zhou Li");
  EXPECT_EQ(rows[3][0].text, "Kai");
  EXPECT_EQ(rows[3][1].kind, xlsx::CellKind::empty);  // a shared string index past the list
  // XFD is column 16384. One stray cell that far to the right must not make the row longer than
  // the reader's limit.
  EXPECT_LE(rows[3].size(), static_cast<std::size_t>(xlsx::MAX_COLUMNS));
}

TEST(XlsxReader, BrokenWorkbooksAreRefusedWithTheirMessage) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    const char* message_part;
  };
  std::string ole = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  // The length of 32 is needed because the literal contains zero bytes: built from the pointer
  // alone, the string would end after the first letter. It covers 16 letters of two bytes each.
  ole += std::string(600, '\0') + std::string("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
  // 80u << 20 is 83,886,080 letters once unpacked. The refusal concerns the unpacked size, so a
  // small archive does not get past it.
  const std::string bomb_strings = "<sst><si><t>" + std::string(80u << 20, 'a') + "</t></si></sst>";
  const std::vector<Case> cases = {
      {"not_a_workbook.xlsx", "hello, not a zip", "Couldn't open that Excel file: it is not an Excel workbook"},
      {"encrypted.xlsx", ole, "Couldn't open that Excel file: it is protected with a password"},
      {"word.xlsx", testing::docx_with_body("<w:p/>"), "Couldn't open that Excel file: it is a zip archive but not"},
      {"bomb.xlsx", package({{"S", ""}}, bomb_strings), "unpacks to more than a roster workbook ever holds"},
      {"empty.xlsx", "", "Couldn't open that Excel file: the file is empty"},
  };
  for (const Case& c : cases) {
    const fs::path path = dir.path() / c.name;
    testing::spit(path, c.bytes);
    // Each file goes through both import functions, which have to refuse it with the same message.
    for (int which = 0; which < 2; ++which) {
      try {
        if (which == 0) {
          parse_roster_xlsx(path);
        } else {
          parse_workbook_classes(path);
        }
        // Reached only when nothing was thrown, so a file that is wrongly accepted fails the test
        // instead of passing unnoticed.
        ADD_FAILURE() << c.name << " was read";
      } catch (const RosterImportError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << c.name << ": " << e.what();
        // The message has to stay on one line.
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << c.name;
      }
    }
  }
}

TEST(XlsxReader, NoSheetWithNamesGivesTheTeachersMessages) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "numbers.xlsx";
  // Three rows of bare numbers: the sheet has content but no column that could hold names. The
  // cells have no references, so the reader must place them by order.
  testing::spit(path, package({{"IDs", R"(<row r="1"><c><v>1</v></c></row><row r="2"><c><v>2</v></c></row>)"
                                       R"(<row r="3"><c><v>3</v></c></row>)"}}));
  try {
    parse_roster_xlsx(path);
    ADD_FAILURE();
  } catch (const RosterImportError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Couldn't find a name column \u2014 every column looks like"));
  }
  try {
    parse_workbook_classes(path);
    ADD_FAILURE();
  } catch (const RosterImportError& e) {
    // The two import functions word this case differently: the single roster speaks of its
    // columns, the workbook import of its sheets.
    EXPECT_TRUE(std::string(e.what()).starts_with("Couldn't find any sheet in that workbook"));
  }
  const fs::path blank = dir.path() / "blank.xlsx";
  // A sheet with no rows at all gets a message of its own, distinct from the one for a sheet
  // without a name column.
  testing::spit(blank, package({{"S", ""}}));
  try {
    parse_roster_xlsx(blank);
    ADD_FAILURE();
  } catch (const RosterImportError& e) {
    EXPECT_STREQ(e.what(), "That spreadsheet looks empty.");
  }
}

TEST(RosterRows, HeaderRulesOnRowsAlreadyRead) {
  // Builds the rows directly, so these rules are tested without a workbook file or the reader.
  auto row = [](std::vector<std::string> texts) {
    SheetRow r;
    for (auto& t : texts) r.push_back({t, false});
    return r;
  };
  // Hint priority goes before position; a homeroom column is never a name
  // column, though "Chinese HR" carries the Chinese-name hint.
  const std::vector<SheetRow> rows = {row({"Name", "Chinese HR", "English Name"}), row({"x", "7A", "Pat"}),
                                      row({"y", "7A", "pat"}), row({"z", "7A", ""})};
  // "Name" stands first but loses to "English Name", or the result would be x, y and z.
  EXPECT_EQ(roster_from_rows(rows), (Names{"Pat"}));  // "pat" repeats "Pat" ignoring case; empty dropped
  // The code "7A" is the same in all rows, so there is nothing to split and the class keeps the
  // name of its tab.
  const WorkbookClasses parsed = classes_from_sheets({{"Tab", rows}});
  ASSERT_EQ(parsed.classes.size(), 1u);
  EXPECT_EQ(parsed.classes[0].sheet_name, "Tab");  // one code only

  const std::vector<SheetRow> split = {row({"English Name", "Chinese Homeroom"}), row({"Ann", "7B1"}),
                                       row({"Bob", "7B2"})};
  // Two different codes in the homeroom column split the one sheet into two classes, in the order
  // the codes appear, and each student goes to the class of their own row.
  const WorkbookClasses by_code = classes_from_sheets({{"Grade", split}});
  ASSERT_EQ(by_code.classes.size(), 2u);
  EXPECT_EQ(by_code.classes[0].sheet_name, "7B1");
  EXPECT_EQ(by_code.classes[1].students, (Names{"Bob"}));
}

}  // namespace
}  // namespace penrova::gradebook
