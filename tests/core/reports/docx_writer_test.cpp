/*
 * Exercises the .docx writer by building a Document in memory, turning it into bytes and reading
 * those bytes back with the test reader. Most checks compare the reader's blocks, paragraphs, runs
 * and tables with what was added, while a few look at the raw package parts or the document XML,
 * where a lenient reader could hide a mistake. The last test goes through real files in a
 * temporary folder to see how saving replaces an old file and how it reports failure.
 */
#include "penrova/docx/docx_writer.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <random>

#include "docx_reader.h"
#include "penrova/foundation/atomic_file.h"
#include "support/test_support.h"

namespace penrova::docx {
namespace {

using testing::read_docx;
using testing::read_docx_bytes;

TEST(DocxWriter, PackageHoldsEveryPartAndTheNamedStyles) {
  Document doc;
  doc.add_paragraph("hello");
  const auto read = read_docx_bytes(doc.to_bytes());
  for (const char* part : {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/_rels/document.xml.rels",
                           "word/styles.xml", "word/settings.xml", "docProps/core.xml", "docProps/app.xml"}) {
    // This assertion has to be fatal: the at() calls below would throw on a missing part, and the
    // message here names which part it was.
    ASSERT_TRUE(read.parts.count(part)) << part;
    pugi::xml_document xml;
    EXPECT_TRUE(xml.load_buffer(read.parts.at(part).data(), read.parts.at(part).size())) << part;
  }
  pugi::xml_document styles;
  styles.load_string(read.parts.at("word/styles.xml").c_str());
  // Looking up an id that is absent yields an empty string instead of throwing, so a missing style
  // shows up as a failed comparison below.
  std::map<std::string, std::string> names;  // id -> name
  for (pugi::xml_node s : styles.child("w:styles").children("w:style"))
    names[s.attribute("w:styleId").as_string()] = s.child("w:name").attribute("w:val").as_string();
  EXPECT_EQ(names["Title"], "Title");
  // Word stores its built-in heading styles under lower-case names, so the name differs from the
  // style id "Heading1" in both case and spacing.
  EXPECT_EQ(names["Heading1"], "heading 1");
  EXPECT_EQ(names["Heading2"], "heading 2");
  EXPECT_EQ(names["Heading3"], "heading 3");
  EXPECT_EQ(names[std::string(TABLE_STYLE_LIGHT_GRID_ACCENT_1)], LIGHT_GRID_ACCENT_1_NAME);
  EXPECT_EQ(names["TableNormal"], "Normal Table");
}

TEST(DocxWriter, FormattingReachesTheXml) {
  Document doc;
  // Level 0 gives the Title style rather than a numbered heading.
  doc.add_heading("Title text", 0);
  doc.add_heading("Second", 2).format().align = Align::left;
  // Levels deeper than the named heading styles fall back to the deepest one, so 7 comes back as
  // Heading3.
  doc.add_heading("Deep", 7);
  Paragraph& p = doc.add_paragraph();
  p.format().line_spacing = 2.0;
  // An explicit zero must be written out, not treated as unset: the reader expects "0" here, not
  // an absent value.
  p.format().space_before_pt = 0;
  p.format().space_after_pt = 6;
  p.format().align = Align::right;
  p.add_run("plain ");
  p.add_run("all", RunFormat{true, true, true, Rgb{192, 0, 0}, 14.0});
  doc.add_page_break();
  Table& t = doc.add_table(3, TABLE_STYLE_LIGHT_GRID_ACCENT_1);
  // The table has three columns, so the fourth value is dropped rather than widening the row.
  t.add_row({"a", "b", "c", "ignored"});
  // A row added without values still gets its three cells, which read back as empty strings.
  t.add_row();
  t.cell(1, 2).add_paragraph("two");
  // Two paragraphs in one cell come back from the reader as one text joined by a newline.
  t.cell(1, 2).add_paragraph("lines");
  // Only rows 0 and 1 exist at this point, so row 2 is out of range and must throw instead of
  // growing the table.
  EXPECT_THROW(t.cell(2, 0), std::out_of_range);
  doc.add_table(1);

  const auto read = read_docx_bytes(doc.to_bytes());
  // Three headings, the formatted paragraph, the page break (a paragraph of its own) and two
  // tables make seven.
  ASSERT_EQ(read.blocks.size(), 7u);
  const auto paragraphs = read.paragraphs();
  EXPECT_EQ(paragraphs[0].style, "Title");
  EXPECT_EQ(paragraphs[1].style, "Heading2");
  EXPECT_EQ(paragraphs[1].align, "left");
  EXPECT_EQ(paragraphs[2].style, "Heading3");
  const auto& body = paragraphs[3];
  // Line spacing is stored in 240ths of a line, so 2.0 becomes 480. Paragraph spacing is in
  // twentieths of a point, so 6 pt becomes 120.
  EXPECT_EQ(body.line, "480");
  EXPECT_EQ(body.before, "0");
  EXPECT_EQ(body.after, "120");
  EXPECT_EQ(body.align, "right");
  ASSERT_EQ(body.runs.size(), 2u);
  EXPECT_FALSE(body.runs[0].bold || body.runs[0].italic || body.runs[0].strike);
  EXPECT_EQ(body.runs[0].text, "plain ");  // the trailing space survives
  EXPECT_TRUE(body.runs[1].bold && body.runs[1].italic && body.runs[1].strike);
  EXPECT_EQ(body.runs[1].color, "C00000");
  // Run size is stored in half-points: 14 pt becomes 28.
  EXPECT_EQ(body.runs[1].half_points, 28);
  ASSERT_EQ(paragraphs[4].runs.size(), 1u);
  EXPECT_TRUE(paragraphs[4].runs[0].page_break);

  const auto tables = read.tables();
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].style, TABLE_STYLE_LIGHT_GRID_ACCENT_1);
  EXPECT_EQ(tables[0].rows, (std::vector<std::vector<std::string>>{{"a", "b", "c"}, {"", "", "two\nlines"}}));
  EXPECT_EQ(tables[1].style, "");
  EXPECT_TRUE(tables[1].rows.empty());
  // Every cell ends with a paragraph, or Word reports the file as damaged.
  pugi::xml_document xml;
  xml.load_string(read.parts.at("word/document.xml").c_str());
  for (pugi::xpath_node tc : xml.select_nodes("//w:tc"))
    EXPECT_TRUE(tc.node().last_child().name() == std::string("w:p"));
}

// Model replies are outside text: whatever they hold must still give a file
// that Word opens and that reads back as the same words.
TEST(DocxWriter, OutsideTextIsEscapedOrMended) {
  // Each input goes through one paragraph and is compared with the text read back. Forbidden
  // control characters vanish, an invalid UTF-8 byte becomes U+FFFD, and "\r\n" counts as a single
  // line break, while outer spaces and valid multi-byte characters stay as they are.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a < b && c > \"d\" 'e'", "a < b && c > \"d\" 'e'"},
      {"bell\x07 and nul\x01 dropped", "bell and nul dropped"},
      {"col1\tcol2", "col1\tcol2"},
      {"one\ntwo\r\nthree\rfour", "one\ntwo\nthree\nfour"},
      {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
      {"\xE7\x8E\x8B\xE8\x8A\xB3 \xF0\x9F\x98\x80", "\xE7\x8E\x8B\xE8\x8A\xB3 \xF0\x9F\x98\x80"},
      {"  spaced  ", "  spaced  "},
  };
  for (const Case& c : cases) {
    Document doc;
    doc.add_paragraph(c.in);
    const auto read = read_docx_bytes(doc.to_bytes());
    // Line breaks in the text must stay inside the one paragraph, not split it into several.
    ASSERT_EQ(read.paragraphs().size(), 1u);
    EXPECT_EQ(read.paragraphs()[0].text(), c.out) << c.in;
  }

  // Arbitrary bytes never put a character into the XML that a strict parser
  // (Word's) rejects; our reader is lenient, so look at the bytes themselves.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string junk(1 + random() % 40, '\0');
    for (char& ch : junk) ch = static_cast<char>(random() % 256);
    Document doc;
    doc.add_paragraph(junk);
    // The same bytes also go into a table cell, so cell text has to be cleaned as well as
    // paragraph text.
    doc.add_table(1).add_row({junk});
    const std::string xml = doc.document_xml();
    ASSERT_EQ(xml.find("&#"), std::string::npos) << "a character reference XML 1.0 may not allow";
    // Read as unsigned: where plain char is signed, UTF-8 bytes from 0x80 up would be negative and
    // fail the comparison with 0x20.
    for (unsigned char ch : xml)
      ASSERT_TRUE(ch >= 0x20 || ch == '\t' || ch == '\n' || ch == '\r') << "control byte " << int(ch);
    EXPECT_EQ(read_docx_bytes(doc.to_bytes()).blocks.size(), 2u);
  }
}

TEST(DocxWriter, SaveReplacesAtomicallyAndReportsFailure) {
  testing::TempDir dir;
  const auto path = dir.path() / "out.docx";
  // An existing file is put in place first, so the save has to replace old content and not just
  // create a file.
  testing::spit(path, "old");
  Document doc;
  doc.add_paragraph("new");
  doc.save(path);
  EXPECT_EQ(read_docx(path).paragraphs()[0].text(), "new");

  const auto missing = dir.path() / "no such folder" / "x.docx";
  EXPECT_THROW(doc.save(missing), FileError);
  // The failed save must not create the missing parent folder as a side effect.
  EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
  std::filesystem::create_directory(dir.path() / "taken.docx");  // a folder where the file should go
  EXPECT_THROW(doc.save(dir.path() / "taken.docx"), FileError);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "taken.docx"));
}

}  // namespace
}  // namespace penrova::docx
