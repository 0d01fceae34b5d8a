// The one Word reader: what it reads out of the constructs real worksheets
// are made of, checked against LibreOffice reading the same files, and how
// it refuses files that are not Word documents.
#include <gtest/gtest.h>

#include "penrova/docx/docx_reader.h"
#include "penrova/foundation/json_io.h"
#include "penrova/foundation/text.h"
#include "support/test_support.h"

namespace penrova::docx {
namespace {

namespace fs = std::filesystem;
using penrova::testing::docx_with_body;
using penrova::testing::run_command;
using penrova::testing::shell_quote;

// xml:space="preserve" keeps leading and trailing spaces in the run. Without it, the run that
// holds a single space in the first case below could lose it and join two words. The text is not
// escaped.
std::string r(const std::string& text) { return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>"; }
std::string p(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
// Properties, when given, come before the cell's content, as the format requires. Without any, the
// tcPr element is left out entirely.
std::string tc(const std::string& inner, const std::string& props = "") {
  return "<w:tc>" + (props.empty() ? "" : "<w:tcPr>" + props + "</w:tcPr>") + inner + "</w:tc>";
}

// Drops blank lines and outer spaces, so two readers that differ just in those still compare
// equal.
std::vector<std::string> non_empty_trimmed(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines)
    if (std::string t = text::trim(line); !t.empty()) out.push_back(t);
  return out;
}

Document read_body(const std::string& body) { return read_document_bytes(docx_with_body(body)); }

TEST(WordReader, ReadsWhatWordShows) {
  // Word stores a text box twice, once for newer programs and once as a fallback. Both copies say
  // "boxed" here, so a reader that took both would return it two times.
  const std::string alternate_box =
      "<w:r><mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
      "<mc:Choice Requires=\"wps\"><w:drawing><wps:txbx xmlns:wps=\"urn:wps\"><w:txbxContent>" +
      p(r("boxed")) +
      "</w:txbxContent></wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox xmlns:v=\"urn:v\">"
      "<w:txbxContent>" +
      p(r("boxed")) + "</w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
  const std::string field_begin = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
  // Field code carries an ordinary text run besides its instruction, so skipping instrText alone
  // is not enough: all text between begin and separate must stay hidden.
  const std::string field_code = "<w:r><w:instrText> REF x </w:instrText><w:t>code</w:t></w:r>";
  const std::string field_separate = "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
  const std::string field_end = "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> paragraphs;
  };
  // In the nested field, the inner result sits between the outer begin and separate, so it is
  // still part of the outer code and hidden. One flag for "inside a field" would be cleared by the
  // inner end or separate and let "inner" out, so nesting has to be tracked. The field case after
  // it needs that state to last from one paragraph to the next.
  const std::vector<Case> cases = {
      {"a run holding only a space separates words", p(r("two") + r(" ") + r("words")), {"two words"}},
      {"tabs, breaks and a non-breaking hyphen",
       p("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:noBreakHyphen/><w:t>d</w:t></w:r>"),
       {"a\tb\nc\u2011d"}},
      {"a text box held twice is read once, after its anchor",
       p(r("anchor") + alternate_box) + p(r("next")),
       {"anchor", "boxed", "next"}},
      {"a field in a field's code shows only the outer result",
       p(r("x=") + field_begin + field_code + field_begin + field_code + field_separate + r("inner") + field_end +
         field_separate + r("outer") + field_end + r(".")),
       {"x=outer."}},
      {"a field's result runs on into the next paragraph",
       p(field_begin + field_code + field_separate + r("one")) + p(r("two") + field_end + r(" after")),
       {"one", "two after"}},
      {"deleted and moved-from text are left out",
       p("<w:del><w:r><w:delText>gone</w:delText></w:r></w:del><w:moveFrom>" + r("moved ") + "</w:moveFrom>" +
         r("kept")),
       {"kept"}},
      {"a content control's properties are not text",
       p("<w:sdt><w:sdtPr><w:alias w:val=\"Label\"/><w:text/></w:sdtPr><w:sdtContent>" + r("value") +
         "</w:sdtContent></w:sdt>"),
       {"value"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(all_paragraphs(read_body(c.body)), c.paragraphs);
  }
}

TEST(WordReader, TablesGiveOneCellPerGridColumn) {
  const std::string span2 = "<w:gridSpan w:val=\"2\"/>";
  // Row one has two cells, one of them two columns wide, and row three has three plain cells, the
  // middle one holding a table of its own. The row between them is marked as deleted.
  const Document document =
      read_body(p(r("before")) + "<w:tbl><w:tr>" + tc(p(r("Wide")), span2) + tc(p(r("C"))) + "</w:tr>" +
                "<w:tr><w:trPr><w:del/></w:trPr>" + tc(p(r("deleted row"))) + "</w:tr>" + "<w:tr>" +
                tc(p(r("first")) + p(r("second"))) +
                tc(p(r("outer")) + "<w:tbl><w:tr>" + tc(p(r("in 1"))) + tc(p(r("in 2"))) + "</w:tr></w:tbl>") +
                tc(p("")) + "</w:tr></w:tbl>" + p(r("after")));

  // Paragraphs inside cells do not count as body paragraphs, even those of the table nested in a
  // cell.
  EXPECT_EQ(body_paragraphs(document), (std::vector<std::string>{"before", "after"}));
  const auto tables = body_tables(document);
  // The nested table is not listed beside its parent; its text turns up inside the parent's cell
  // instead.
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables[0]->rows.size(), 2u);  // the tracked deletion of a row is gone
  // The two-column cell is repeated for each column it covers, giving 2 + 1 = 3 entries. Both rows
  // therefore have the same width, and a column index means the same in each.
  EXPECT_EQ(row_texts(tables[0]->rows[0]), (std::vector<std::string>{"Wide", "Wide", "C"}));
  // Paragraphs in a cell are joined with line breaks, nested cells follow the text before them,
  // and an empty cell still holds its place as an empty string.
  EXPECT_EQ(row_texts(tables[0]->rows[1]), (std::vector<std::string>{"first\nsecond", "outer\nin 1\nin 2", ""}));
  // In reading order the spanning cell counts once.
  EXPECT_EQ(non_empty_trimmed(all_paragraphs(document)),
            (std::vector<std::string>{"before", "Wide", "C", "first", "second", "outer", "in 1", "in 2", "after"}));
}

TEST(WordReader, HostileNestingAndSpansStayBounded) {
  std::string nested = p(r("deep"));
  // Wraps the paragraph from the inside out, 5,000 levels deep, which could exhaust the stack of a
  // reader that recurses without a limit.
  for (int i = 0; i < 5000; ++i) nested = "<w:sdt><w:sdtContent>" + nested + "</w:sdtContent></w:sdt>";
  EXPECT_NO_THROW(read_body(nested + p(r("shallow"))));
  // What lies too deep is dropped without an error, and reading goes on with the paragraph after
  // it.
  EXPECT_EQ(all_paragraphs(read_body(nested + p(r("shallow")))), std::vector<std::string>{"shallow"});

  const Document wide =
      read_body("<w:tbl><w:tr>" + tc(p(r("x")), "<w:gridSpan w:val=\"999999999\"/>") + "</w:tr></w:tbl>");
  // The span is cut to 63, the most columns Word allows in a table, so a number in the file cannot
  // make the reader build a grid of 999,999,999 entries.
  EXPECT_EQ(body_tables(wide)[0]->rows[0].grid.size(), 63u);
}

TEST(WordReader, FilesThatAreNotWordDocumentsSayWhy) {
  // The password-protected case and the old .doc case both begin with these bytes, so the opening
  // of the file cannot tell the two apart; the name further in does.
  const std::string compound_magic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  // The length is passed because the text holds zero bytes and would otherwise end after the first
  // letter. It is 16 letters of two bytes each, 32 in all.
  const std::string encrypted_name("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason_part;
  };
  const std::vector<Case> cases = {
      {"empty", "", "empty"},
      {"password-protected", compound_magic + std::string(500, '\0') + encrypted_name + std::string(100, '\0'),
       "password"},
      {"an old .doc", compound_magic + std::string(600, '\0'), "Word 97-2003 (.doc)"},
      {"plain text", "Rubric: thesis 10 points", "not a .docx Word document"},
      {"a zip without a document", penrova::testing::zip_bytes({{"xl/workbook.xml", "<workbook/>"}}),
       "no word/document.xml"},
      {"damaged XML", penrova::testing::zip_bytes({{"word/document.xml", "<w:document><w:body><w:p>"}}), "damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      read_document_bytes(c.bytes);
      ADD_FAILURE() << "read without complaint";
    } catch (const DocxReadError& e) {
      // Looks for a telling part of the message, so the wording around it may change without
      // breaking the test.
      EXPECT_NE(std::string(e.what()).find(c.reason_part), std::string::npos) << e.what();
    }
  }
  // A missing file must fail with the same type as a damaged one, so callers need a single catch.
  EXPECT_THROW(read_document(fs::path("/nonexistent/rubric.docx")), DocxReadError);
}

// Worksheets written by python-docx with each construct spliced in as Word
// writes it, read by LibreOffice (saved as flat ODF and as plain text) and by
// our reader; both must find the same paragraphs.
TEST(WordReader, AgreesWithLibreOfficeOnEveryConstruct) {
  // Skips instead of failing on a machine without the outside programs this comparison runs.
  if (const std::string missing = penrova::testing::missing_document_tools(); !missing.empty()) GTEST_SKIP() << missing;
  penrova::testing::TempDir dir;
  const fs::path data = penrova::testing::test_data_dir() / "word";
  const fs::path docs = dir.path() / "docs";
  const auto [made, made_output] = run_command(penrova::testing::system_python() + " " +
                                               shell_quote(data / "make_reader_fixtures.py") + " " + shell_quote(docs));
  // The commands build on each other's files, so a failed one ends the test and shows its output.
  ASSERT_EQ(made, 0) << made_output;

  const std::string soffice = penrova::testing::soffice_command(dir.path());
  // The pattern stays outside the quotes so that the shell expands it, while the folder name is
  // protected from being split.
  const std::string inputs = shell_quote(docs.string()) + "/*.docx";
  // Two exports of the same documents: flat ODF, which the script below turns into lists of
  // paragraphs, and plain text, which is read directly further down.
  for (const char* format : {"fodt", "txt:Text"}) {
    const auto [status, output] =
        run_command(soffice + " --convert-to " + format + " --outdir " + shell_quote(dir.path() / "lo") + " " + inputs);
    ASSERT_EQ(status, 0) << output;
  }
  const auto [read, json] =
      run_command(penrova::testing::system_python() + " " + shell_quote(data / "lo_paragraphs.py") + " " +
                  shell_quote((dir.path() / "lo").string()) + "/*.fodt");
  ASSERT_EQ(read, 0) << json;
  // An object with one list of paragraphs under each fixture's name.
  const Json libreoffice = Json::parse(json);

  // LibreOffice's plain-text export shows the document as marked up: it keeps
  // tracked deletions and moved-from text and leaves out text boxes, so it
  // is compared only where it shows the final text.
  const std::vector<std::pair<std::string, bool>> fixtures = {
      {"content_controls", true}, {"smart_tag", true},   {"fields", true},    {"nested_table", true},
      {"tracked_changes", false}, {"moved_text", false}, {"text_box", false},
  };
  for (const auto& [name, plain_text_shows_final] : fixtures) {
    SCOPED_TRACE(name);
    const auto ours = non_empty_trimmed(all_paragraphs(read_document(docs / (name + ".docx"))));
    ASSERT_TRUE(libreoffice.contains(name));
    EXPECT_EQ(ours, non_empty_trimmed(libreoffice[name].get<std::vector<std::string>>()));
    // Two readers that both found nothing would agree, so an empty result is ruled out separately.
    EXPECT_FALSE(ours.empty());
    // The flat ODF comparison above has already run for this fixture, so just the plain-text check
    // is left out.
    if (!plain_text_shows_final) continue;
    std::string exported = penrova::testing::slurp(dir.path() / "lo" / (name + ".txt"));
    // Takes off the three-byte UTF-8 mark at the start of the export; otherwise it would stick to
    // the first line and make it differ.
    if (exported.starts_with("\xEF\xBB\xBF")) exported.erase(0, 3);
    EXPECT_EQ(ours, non_empty_trimmed(text::split(exported, "\n")));
  }
}

}  // namespace
}  // namespace penrova::docx
