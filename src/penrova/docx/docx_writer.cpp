/*
 * Holds a document in memory as an ordered list of paragraphs and tables and turns it into a .docx
 * package on request. The add_* methods append blocks and hand back references for further
 * editing; no XML exists until document_xml() walks the list through append_paragraph,
 * append_table and append_run. to_bytes() zips that XML with the fixed parts from base_parts.h,
 * and save() passes the bytes to write_file_atomic. Serialising changes nothing in the document,
 * so it can be edited and written again.
 */
#include "penrova/docx/docx_writer.h"

#include <zip.h>

#include <cmath>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>
#include <variant>

#include "penrova/docx/base_parts.h"
#include "penrova/docx/run_text.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/text.h"

namespace penrova::docx {

// ---- building blocks ----

Run& Paragraph::add_run(std::string text, RunFormat format) {
  runs_.push_back(Run{std::move(text), format, false});
  return runs_.back();
}

Paragraph& Cell::paragraph() {
  if (paragraphs_.empty()) paragraphs_.push_back(std::make_unique<Paragraph>());
  return *paragraphs_.front();
}

Paragraph& Cell::add_paragraph(std::string text, RunFormat format) {
  paragraphs_.push_back(std::make_unique<Paragraph>());
  // Empty text leaves the paragraph without a run, unlike set_text, which adds a run even for an
  // empty string.
  if (!text.empty()) paragraphs_.back()->add_run(std::move(text), format);
  return *paragraphs_.back();
}

void Cell::set_text(std::string text, RunFormat format) {
  // The old paragraphs are destroyed here, so references taken earlier from paragraph() or
  // add_paragraph() no longer hold.
  paragraphs_.clear();
  paragraphs_.push_back(std::make_unique<Paragraph>());
  paragraphs_.back()->add_run(std::move(text), format);
}

std::size_t Table::add_row() {
  // Builds a row of columns_ empty cells. When rows_ grows, the row vectors are moved but their
  // cells stay where they are, so a Cell& from cell() survives later add_row calls.
  rows_.emplace_back(columns_);
  return rows_.size() - 1;
}

std::size_t Table::add_row(const std::vector<std::string>& texts, RunFormat format) {
  const std::size_t row = add_row();
  // Stops at the shorter of the two: with 3 columns and 2 texts the third cell stays empty.
  for (std::size_t c = 0; c < columns_ && c < texts.size(); ++c) rows_[row][c].set_text(texts[c], format);
  return row;
}

Cell& Table::cell(std::size_t row, std::size_t column) {
  if (row >= rows_.size() || column >= columns_) throw std::out_of_range("table cell out of range");
  return rows_[row][column];
}

struct Document::Body {
  // Blocks are held by pointer so that the references returned by the add_* methods stay valid
  // when this vector grows.
  std::vector<std::variant<std::unique_ptr<Paragraph>, std::unique_ptr<Table>>> blocks;
};

Document::Document() : body_(std::make_unique<Body>()) {}
// Defined here and not in the header because unique_ptr needs the complete Body to destroy it. A
// moved-from Document has no body, so it may only be destroyed or assigned to.
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

Paragraph& Document::add_paragraph(std::string text, RunFormat format) {
  auto paragraph = std::make_unique<Paragraph>();
  if (!text.empty()) paragraph->add_run(std::move(text), format);
  Paragraph& ref = *paragraph;
  body_->blocks.emplace_back(std::move(paragraph));
  return ref;
}

Paragraph& Document::add_heading(std::string text, int level) {
  // Level 0 and below give the title style; higher levels are capped, so level 5 becomes
  // "Heading3".
  std::string style =
      level <= 0 ? std::string(STYLE_TITLE) : std::string(STYLE_HEADING_PREFIX) + std::to_string(std::min(level, 3));
  auto paragraph = std::make_unique<Paragraph>(std::move(style));
  paragraph->add_run(std::move(text));
  Paragraph& ref = *paragraph;
  body_->blocks.emplace_back(std::move(paragraph));
  return ref;
}

Table& Document::add_table(std::size_t columns, std::string_view style_id) {
  // At least one column, because append_table divides the text width by the column count.
  auto table = std::make_unique<Table>(std::max<std::size_t>(columns, 1), std::string(style_id));
  Table& ref = *table;
  body_->blocks.emplace_back(std::move(table));
  return ref;
}

void Document::add_page_break() {
  auto paragraph = std::make_unique<Paragraph>();
  // The run has no text, so append_run writes only the w:br and no empty w:t beside it.
  paragraph->add_run("").page_break_before = true;
  body_->blocks.emplace_back(std::move(paragraph));
}

// ---- WordprocessingML ----

namespace {

constexpr const char* W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A twip is a twentieth of a point: 12.5 points become "250".
std::string twips(double points) { return std::to_string(std::lround(points * 20.0)); }

void set_val(pugi::xml_node node, const std::string& value) { node.append_attribute("w:val") = value.c_str(); }

// Writes one run. The w:rPr goes in before any content, and its children are added in the order
// the schema sets, so a new property has to be slotted in at its own place.
void append_run(pugi::xml_node paragraph, const Run& run) {
  pugi::xml_node r = paragraph.append_child("w:r");
  const RunFormat& f = run.format;
  if (f.bold || f.italic || f.strike || f.color || f.size_pt) {
    pugi::xml_node pr = r.append_child("w:rPr");
    if (f.bold) pr.append_child("w:b");
    if (f.italic) pr.append_child("w:i");
    if (f.strike) pr.append_child("w:strike");
    if (f.color) set_val(pr.append_child("w:color"), hex_colour(*f.color));
    if (f.size_pt) {
      // Word stores font sizes in half points: 10.25 becomes lround(20.5) = 21, shown as 10.5
      // points. Zero and negative sizes are raised to 2, which is 1 point.
      const std::string half_points = std::to_string(std::max(2L, std::lround(*f.size_pt * 2.0)));
      set_val(pr.append_child("w:sz"), half_points);
      set_val(pr.append_child("w:szCs"), half_points);
    }
  }
  if (run.page_break_before) r.append_child("w:br").append_attribute("w:type") = "page";
  if (!run.text.empty()) {
    append_run_text(r, run.text);
  } else if (!run.page_break_before) {
    // An empty run keeps its empty text element, so the run is still there
    // for readers that count runs.
    r.append_child("w:t");
  }
}

const char* align_value(Align a) {
  switch (a) {
    case Align::left: return "left";
    case Align::center: return "center";
    case Align::right: return "right";
    case Align::justify: return "both";
  }
  // Reached only by a value outside the enum.
  return "left";
}

// Writes one paragraph, in the body or in a table cell. The w:pPr must come before the runs, with
// style, spacing and alignment in that order, and is left out when nothing is set.
void append_paragraph(pugi::xml_node parent, const Paragraph& paragraph) {
  pugi::xml_node p = parent.append_child("w:p");
  const ParagraphFormat& f = paragraph.format();
  const bool spacing = f.line_spacing || f.space_before_pt || f.space_after_pt;
  if (!paragraph.style_id().empty() || spacing || f.align) {
    pugi::xml_node pr = p.append_child("w:pPr");
    if (!paragraph.style_id().empty()) set_val(pr.append_child("w:pStyle"), paragraph.style_id());
    if (spacing) {
      pugi::xml_node s = pr.append_child("w:spacing");
      if (f.space_before_pt) s.append_attribute("w:before") = twips(*f.space_before_pt).c_str();
      if (f.space_after_pt) s.append_attribute("w:after") = twips(*f.space_after_pt).c_str();
      if (f.line_spacing) {
        // With lineRule "auto" the unit is 1/240 of a line, so 1.5 spacing becomes 360.
        s.append_attribute("w:line") = std::to_string(std::lround(*f.line_spacing * 240.0)).c_str();
        s.append_attribute("w:lineRule") = "auto";
      }
    }
    if (f.align) set_val(pr.append_child("w:jc"), align_value(*f.align));
  }
  for (const Run& run : paragraph.runs()) append_run(p, run);
}

// Writes properties, grid and rows in the order the schema requires. Rows come from Table::add_row
// and thus have one cell per grid column; no cell spans are written.
void append_table(pugi::xml_node parent, const Table& table) {
  pugi::xml_node tbl = parent.append_child("w:tbl");
  pugi::xml_node pr = tbl.append_child("w:tblPr");
  if (!table.style_id().empty()) set_val(pr.append_child("w:tblStyle"), table.style_id());
  pugi::xml_node width = pr.append_child("w:tblW");
  // Zero with type "auto" sets no fixed table width; the column and cell widths below are the
  // guide.
  width.append_attribute("w:w") = "0";
  width.append_attribute("w:type") = "auto";
  // Header row and first column take the style's emphasis; rows are banded.
  pugi::xml_node look = pr.append_child("w:tblLook");
  // The hex value packs the same switches as the attributes after it, so a change to one form
  // needs the same change in the other.
  look.append_attribute("w:val") = "04A0";
  look.append_attribute("w:firstRow") = "1";
  look.append_attribute("w:lastRow") = "0";
  look.append_attribute("w:firstColumn") = "1";
  look.append_attribute("w:lastColumn") = "0";
  look.append_attribute("w:noHBand") = "0";
  look.append_attribute("w:noVBand") = "1";

  // Integer division drops the remainder: 1000 twips over 3 columns would give 333 each, leaving 1
  // unused.
  const std::string column_width = std::to_string(parts::TEXT_WIDTH_TWIPS / static_cast<int>(table.column_count()));
  pugi::xml_node grid = tbl.append_child("w:tblGrid");
  for (std::size_t c = 0; c < table.column_count(); ++c)
    grid.append_child("w:gridCol").append_attribute("w:w") = column_width.c_str();

  for (const auto& row : table.rows()) {
    pugi::xml_node tr = tbl.append_child("w:tr");
    for (const Cell& cell : row) {
      pugi::xml_node tc = tr.append_child("w:tc");
      pugi::xml_node tc_width = tc.append_child("w:tcPr").append_child("w:tcW");
      tc_width.append_attribute("w:w") = column_width.c_str();
      tc_width.append_attribute("w:type") = "dxa";
      // Word refuses a cell that does not end with a paragraph.
      if (cell.paragraphs().empty()) tc.append_child("w:p");
      // Cell paragraphs take the same path as body paragraphs, so styles and formats work alike in
      // both.
      for (const auto& paragraph : cell.paragraphs()) append_paragraph(tc, *paragraph);
    }
  }
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  // pugixml may deliver its output in several chunks, so each call appends.
  void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// Builds a package in memory: libzip writes into a buffer source that
// outlives the archive, and the buffer is read back once the archive closes.
class ZipBuilder {
 public:
  ZipBuilder() {
    zip_error_init(&error_);
    source_ = zip_source_buffer_create(nullptr, 0, 0, &error_);
    if (!source_) fail("could not start the document package");
    // The archive takes over one reference to the source and drops it on closing. This extra
    // reference keeps the buffer alive for finish() to read, and the destructor releases it.
    zip_source_keep(source_);
    archive_ = zip_open_from_source(source_, ZIP_TRUNCATE, &error_);
    if (!archive_) fail("could not start the document package");
  }
  ~ZipBuilder() {
    // Set only when finish() has not closed the archive, for instance because add() threw;
    // discarding drops the pending entries without writing them. It comes before the source is
    // released.
    if (archive_) zip_discard(archive_);
    if (source_) zip_source_free(source_);
    zip_error_fini(&error_);
  }
  ZipBuilder(const ZipBuilder&) = delete;
  ZipBuilder& operator=(const ZipBuilder&) = delete;

  void add(const char* name, std::string data) {
    contents_.push_back(std::move(data));
    const std::string& bytes = contents_.back();
    zip_source_t* entry = zip_source_buffer(archive_, bytes.data(), bytes.size(), 0);
    if (!entry) fail("could not add a part to the document package");
    if (zip_file_add(archive_, name, entry, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      // libzip owns the entry only once zip_file_add succeeds, so on failure it has to be freed
      // here.
      zip_source_free(entry);
      fail("could not add a part to the document package");
    }
  }

  // Writes the archive and returns its bytes. Call it once, after the last add(), since the
  // archive is gone afterwards.
  std::string finish() {
    if (zip_close(archive_) < 0) fail("could not write the document package");
    // A successful zip_close has freed the archive; clearing the pointer keeps the destructor from
    // discarding it again. After a failed close it stays set and is discarded there.
    archive_ = nullptr;
    if (zip_source_open(source_) < 0) fail("could not read the document package");
    std::string bytes;
    char buf[65536];
    zip_int64_t n;
    while ((n = zip_source_read(source_, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
    // Closed before the error check so that the source is closed on both outcomes; n is 0 at the
    // end of the data and negative on a read error.
    zip_source_close(source_);
    if (n < 0) fail("could not read the document package");
    return bytes;
  }

 private:
  [[noreturn]] void fail(const char* what) { throw std::runtime_error(what); }

  zip_error_t error_;
  zip_source_t* source_ = nullptr;
  zip_t* archive_ = nullptr;
  std::vector<std::string> contents_;  // must outlive zip_close
};

}  // namespace

std::string Document::document_xml() const {
  pugi::xml_document xml;
  // The declaration is added by hand to carry standalone="yes"; pugixml then leaves out its own
  // default one.
  pugi::xml_node decl = xml.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  decl.append_attribute("standalone") = "yes";
  pugi::xml_node root = xml.append_child("w:document");
  root.append_attribute("xmlns:w") = W_NS;
  root.append_attribute("xmlns:r") = R_NS;
  pugi::xml_node body = root.append_child("w:body");
  for (const auto& block : body_->blocks) {
    if (const auto* p = std::get_if<std::unique_ptr<Paragraph>>(&block)) {
      append_paragraph(body, **p);
    } else {
      append_table(body, *std::get<std::unique_ptr<Table>>(block));
    }
  }
  // Section properties must close the body, so they go in after the last block. Parsing as a
  // fragment lets the markup do without being a whole XML document.
  body.append_buffer(parts::SECTION_PROPERTIES_PAGE.data(), parts::SECTION_PROPERTIES_PAGE.size(),
                     pugi::parse_default | pugi::parse_fragment);
  StringWriter writer;
  // Raw format adds no indentation or line breaks between elements.
  xml.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
  return writer.out;
}

std::string Document::to_bytes() const {
  ZipBuilder zip;
  zip.add("[Content_Types].xml", std::string(parts::CONTENT_TYPES));
  zip.add("_rels/.rels", std::string(parts::PACKAGE_RELS));
  zip.add("word/document.xml", document_xml());
  zip.add("word/_rels/document.xml.rels", std::string(parts::DOCUMENT_RELS));
  zip.add("word/styles.xml", std::string(parts::STYLES));
  zip.add("word/settings.xml", std::string(parts::SETTINGS));
  zip.add("docProps/core.xml", std::string(parts::CORE_PROPERTIES));
  zip.add("docProps/app.xml", std::string(parts::APP_PROPERTIES));
  return zip.finish();
}

// The whole package is built before any file is touched, so a failure while building leaves the
// disk as it was.
void Document::save(const std::filesystem::path& path) const { write_file_atomic(path, to_bytes()); }

}  // namespace penrova::docx
