/*
 * Turns the bytes of a .docx into plain structs that tests can compare. The zip is unpacked in
 * memory into a map of parts, then word/document.xml is parsed and the direct children of its body
 * become blocks in document order, with the helpers going down from table to paragraph to run.
 * Elements are matched by their literal "w:" names, since pugixml does not resolve namespaces.
 * Problems are reported through ADD_FAILURE, which does not stop the test, so callers get back
 * whatever was read up to then.
 */
#include "docx_reader.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <pugixml.hpp>

#include "support/test_support.h"

namespace penrova::testing {

std::string ReadParagraph::text() const {
  std::string out;
  for (const ReadRun& r : runs) out += r.text;
  return out;
}

// The result no longer shows where tables stood between the paragraphs; a test that cares about
// that order has to walk blocks.
std::vector<ReadParagraph> ReadDocx::paragraphs() const {
  std::vector<ReadParagraph> out;
  for (const ReadBlock& b : blocks)
    if (!b.is_table) out.push_back(b.paragraph);
  return out;
}

std::vector<ReadTable> ReadDocx::tables() const {
  std::vector<ReadTable> out;
  for (const ReadBlock& b : blocks)
    if (b.is_table) out.push_back(b.table);
  return out;
}

namespace {

// Word's on/off properties are on when the element is there without a value. So <w:b/> gives true,
// <w:b w:val="0"/> gives false, and a missing element gives false.
bool on(pugi::xml_node pr, const char* name) {
  pugi::xml_node n = pr.child(name);
  if (!n) return false;
  const std::string v = n.attribute("w:val").as_string("true");
  return v != "0" && v != "false";
}

ReadRun read_run(pugi::xml_node r) {
  ReadRun run;
  // A run without properties yields an empty node. pugixml lets lookups go on from that, so the
  // flags become false, the color empty and the size 0.
  pugi::xml_node pr = r.child("w:rPr");
  run.bold = on(pr, "w:b");
  run.italic = on(pr, "w:i");
  run.strike = on(pr, "w:strike");
  run.color = pr.child("w:color").attribute("w:val").as_string();
  // Sizes are stored in half points: 24 means 12 pt.
  run.half_points = pr.child("w:sz").attribute("w:val").as_int();
  // Children are taken in order, so tabs and line breaks land between the right pieces of text. A
  // page break sets the flag and adds nothing to the text.
  for (pugi::xml_node child : r.children()) {
    const std::string name = child.name();
    if (name == "w:t") run.text += child.text().get();
    if (name == "w:tab") run.text += "\t";
    if (name == "w:br") {
      if (std::string(child.attribute("w:type").as_string()) == "page")
        run.page_break = true;
      else
        run.text += "\n";
    }
  }
  return run;
}

ReadParagraph read_paragraph(pugi::xml_node p) {
  ReadParagraph para;
  pugi::xml_node pr = p.child("w:pPr");
  para.style = pr.child("w:pStyle").attribute("w:val").as_string();
  para.align = pr.child("w:jc").attribute("w:val").as_string();
  pugi::xml_node spacing = pr.child("w:spacing");
  para.line = spacing.attribute("w:line").as_string();
  para.before = spacing.attribute("w:before").as_string();
  para.after = spacing.attribute("w:after").as_string();
  // Runs are taken from the paragraph's direct children, so text nested in another element, such
  // as a hyperlink, is not collected.
  for (pugi::xml_node r : p.children("w:r")) para.runs.push_back(read_run(r));
  return para;
}

ReadTable read_table(pugi::xml_node tbl) {
  ReadTable table;
  table.style = tbl.child("w:tblPr").child("w:tblStyle").attribute("w:val").as_string();
  for (pugi::xml_node tr : tbl.children("w:tr")) {
    std::vector<std::string> row;
    for (pugi::xml_node tc : tr.children("w:tc")) {
      std::string text;
      // Puts a line break between the paragraphs of a cell but not before the first: paragraphs
      // "a" and "b" give "a\nb". Run formatting inside cells is not kept.
      bool first = true;
      for (pugi::xml_node p : tc.children("w:p")) {
        if (!first) text += "\n";
        text += read_paragraph(p).text();
        first = false;
      }
      row.push_back(text);
    }
    table.rows.push_back(row);
  }
  return table;
}

}  // namespace

ReadDocx read_docx_bytes(const std::string& bytes) {
  ReadDocx doc;
  zip_error_t error;
  zip_error_init(&error);
  // The 0 means libzip does not take over the buffer. It reads straight from bytes, which
  // therefore has to stay alive until the archive is closed.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  if (!archive) {
    // A failed open leaves the source with the caller, so it is freed here. After a successful
    // open the archive owns it, and freeing it as well would be a double free.
    if (src) zip_source_free(src);
    zip_error_fini(&error);
    ADD_FAILURE() << "not a readable zip package";
    return doc;
  }
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    std::string data(static_cast<std::size_t>(st.size), '\0');
    if (f) {
      zip_fread(f, data.data(), st.size);
      zip_fclose(f);
    }
    doc.parts[st.name] = data;
  }
  zip_close(archive);
  zip_error_fini(&error);

  pugi::xml_document xml;
  // If the package has no such part, operator[] adds an empty one. Empty input does not parse, so
  // that case ends in the failure just below.
  const std::string& main = doc.parts["word/document.xml"];
  const pugi::xml_parse_result parsed = xml.load_buffer(main.data(), main.size());
  if (!parsed) {
    ADD_FAILURE() << "document.xml does not parse: " << parsed.description();
    return doc;
  }
  for (pugi::xml_node node : xml.child("w:document").child("w:body").children()) {
    const std::string name = node.name();
    ReadBlock block;
    if (name == "w:p") {
      block.paragraph = read_paragraph(node);
    } else if (name == "w:tbl") {
      block.is_table = true;
      block.table = read_table(node);
    } else {
      // Other children of the body, such as the section properties, produce no block.
      continue;
    }
    doc.blocks.push_back(std::move(block));
  }
  return doc;
}

ReadDocx read_docx(const std::filesystem::path& path) { return read_docx_bytes(slurp(path)); }

}  // namespace penrova::testing
