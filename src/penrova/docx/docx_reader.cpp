/*
 * Turns the main part of a Word document into a tree of paragraphs and tables and offers flat
 * views of that tree. BodyReader does one recursive walk: read_blocks hands tables to collect_rows
 * and collect_cells, which call read_blocks again for each cell, while paragraphs gather their
 * text through read_inline and read_run. Paragraph numbers and open field marks are state of the
 * whole walk, so elements must be visited in document order. Elements are matched by local name,
 * whatever prefix the file uses. The functions from body_paragraphs on work on the finished tree
 * alone.
 */
#include "penrova/docx/docx_reader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <string_view>

#include "penrova/docx/body_reader.h"
#include "penrova/docx/docx_package.h"
#include "penrova/docx/xml_names.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/text.h"

namespace penrova::docx {
namespace {

// Word itself stops nesting tables long before this; a hostile file nested
// deeper is read down to here and no further, so recursion stays bounded.
constexpr int MAX_DEPTH = 64;
// Word allows 63 columns; a larger span is a broken or hostile file.
constexpr int MAX_GRID_SPAN = 63;

// Looks at direct children only and returns the first match. With no match the result is a null
// node, which pugixml iterates as having no children, so a caller may pass it straight on.
pugi::xml_node child_named(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node child : node.children())
    if (local_name(child) == name) return child;
  return {};
}

std::string_view attribute_local(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_attribute attr : node.attributes())
    if (local_name(std::string_view(attr.name())) == name) return attr.value();
  return {};
}

bool has_descendant(const pugi::xml_node& node, std::string_view name) {
  return static_cast<bool>(node.find_node([name](const pugi::xml_node& n) { return local_name(n) == name; }));
}

// Of the alternatives of an mc:AlternateContent, the one to read: the first
// choice that carries text, else the fallback (a text box appears in both,
// once as a drawing and once as VML, and must be read only once).
pugi::xml_node chosen_branch(const pugi::xml_node& alternate) {
  // A Choice holding only a picture is passed over, since it contains neither t nor txbxContent.
  // With no Fallback either, the result is null and the callers read nothing.
  for (pugi::xml_node branch : alternate.children())
    if (local_name(branch) == "Choice" && (has_descendant(branch, "t") || has_descendant(branch, "txbxContent")))
      return branch;
  return child_named(alternate, "Fallback");
}

// Wrappers that only group content at any level: content controls (whose
// content is in sdtContent), custom XML and smart tags.
pugi::xml_node unwrapped(const pugi::xml_node& node) {
  const auto name = local_name(node);
  if (name == "sdt") return child_named(node, "sdtContent");
  if (name == "customXml" || name == "smartTag") return node;
  return {};
}

bool is_deleted_row(const pugi::xml_node& row) {
  pugi::xml_node props = child_named(row, "trPr");
  return props && child_named(props, "del");
}

int grid_span(const pugi::xml_node& cell) {
  pugi::xml_node props = child_named(cell, "tcPr");
  pugi::xml_node span = props ? child_named(props, "gridSpan") : pugi::xml_node();
  if (!span) return 1;
  // atoi gives 0 for a missing or non-numeric value, and clamp raises that to 1. So "3" stays 3,
  // "0" becomes 1 and "200" becomes 63.
  const int value = std::atoi(std::string(attribute_local(span, "val")).c_str());
  return std::clamp(value, 1, MAX_GRID_SPAN);
}

class BodyReader {
 public:
  explicit BodyReader(std::vector<pugi::xml_node>* paragraph_nodes) : paragraph_nodes_(paragraph_nodes) {}

  void read_blocks(const pugi::xml_node& container, std::vector<Block>& out, int depth) {
    // A table inside a cell adds three levels (rows, cells, blocks). With no wrappers, the text of
    // 21 nested tables is read: their cells are at depth 3, 6 and so on up to 63, and the next
    // would be at 66.
    if (depth > MAX_DEPTH) return;
    for (pugi::xml_node child : container.children()) {
      const auto name = local_name(child);
      if (name == "p") {
        read_paragraph(child, out, depth);
      } else if (name == "tbl") {
        out.push_back(Block{read_table(child, depth + 1)});
      } else if (name == "AlternateContent") {
        read_blocks(chosen_branch(child), out, depth + 1);
      } else if (pugi::xml_node inner = unwrapped(child)) {
        read_blocks(inner, out, depth + 1);
      }
    }
  }

 private:
  // Complex fields: text between a field's begin and separate marks is its
  // code, what follows up to its end mark is the result Word shows. The
  // state runs across runs and paragraphs, as fields do.
  struct OpenField {
    bool in_code = true;
  };

  bool showing() const {
    // Every open field counts, not just the innermost: the result of a field nested in another
    // field's code is part of that code and stays hidden.
    return std::none_of(fields_.begin(), fields_.end(), [](const OpenField& f) { return f.in_code; });
  }

  // Separate and end act on the innermost open field and do nothing when none is open. For begin,
  // PAGE, separate, 3, end only the 3 is shown; a field with no separate mark shows nothing.
  void field_char(const pugi::xml_node& mark) {
    const auto type = attribute_local(mark, "fldCharType");
    if (type == "begin") {
      fields_.push_back({});
    } else if (type == "separate") {
      if (!fields_.empty()) fields_.back().in_code = false;
    } else if (type == "end") {
      if (!fields_.empty()) fields_.pop_back();
    }
  }

  void read_paragraph(const pugi::xml_node& paragraph, std::vector<Block>& out, int depth) {
    std::vector<pugi::xml_node> boxes;
    std::string text;
    read_inline(paragraph, text, boxes, depth + 1);
    // The number must match the element's position in paragraph_nodes_, so both are settled before
    // the text boxes are read. If paragraph 4 anchors a box of two paragraphs, these become 5 and
    // 6 and follow it in `out`, and the next one is 7.
    out.push_back(Block{Paragraph{std::move(text), paragraph_count_++}});
    if (paragraph_nodes_) paragraph_nodes_->push_back(paragraph);
    // A text box is its own story: its fields do not continue the anchor's.
    for (const pugi::xml_node& box : boxes) {
      std::vector<OpenField> outer = std::exchange(fields_, {});
      read_blocks(box, out, depth + 1);
      fields_ = std::move(outer);
    }
  }

  void read_inline(const pugi::xml_node& parent, std::string& out, std::vector<pugi::xml_node>& boxes, int depth) {
    if (depth > MAX_DEPTH) return;
    for (pugi::xml_node child : parent.children()) {
      const auto name = local_name(child);
      if (name == "r") {
        read_run(child, out, boxes, depth + 1);
      } else if (name == "hyperlink" || name == "ins" || name == "moveTo" || name == "fldSimple" || name == "bdo" ||
                 name == "dir") {
        read_inline(child, out, boxes, depth + 1);
      } else if (name == "AlternateContent") {
        read_inline(chosen_branch(child), out, boxes, depth + 1);
      } else if (pugi::xml_node inner = unwrapped(child)) {
        read_inline(inner, out, boxes, depth + 1);
      }
      // del, moveFrom, properties and bookmarks carry nothing Word shows.
    }
  }

  void read_run(const pugi::xml_node& run, std::string& out, std::vector<pugi::xml_node>& boxes, int depth) {
    for (pugi::xml_node child : run.children()) {
      const auto name = local_name(child);
      if (name == "fldChar") {
        // Marks are handled before the showing() test. A separate mark skipped as hidden text
        // would leave its field in the code state.
        field_char(child);
      } else if (name == "drawing" || name == "pict" || name == "object" || name == "AlternateContent") {
        // Boxes are only collected here, even inside field code; read_paragraph reads them once
        // the anchor's own text is complete.
        collect_boxes(child, boxes, depth + 1);
      } else if (!showing()) {
        continue;
      } else if (name == "t") {
        out += child.text().get();
      } else if (name == "tab" || name == "ptab") {
        out += '\t';
      } else if (name == "br" || name == "cr") {
        out += '\n';
      } else if (name == "noBreakHyphen") {
        out += "\u2011";
      }
    }
  }

  void collect_boxes(const pugi::xml_node& node, std::vector<pugi::xml_node>& boxes, int depth) {
    if (depth > MAX_DEPTH) return;
    if (local_name(node) == "AlternateContent") {
      if (pugi::xml_node branch = chosen_branch(node)) collect_boxes(branch, boxes, depth + 1);
      return;
    }
    // The search stops at txbxContent. A box inside that box is found later, when read_blocks
    // reaches the paragraph that anchors it.
    for (pugi::xml_node child : node.children()) {
      if (local_name(child) == "txbxContent")
        boxes.push_back(child);
      else
        collect_boxes(child, boxes, depth + 1);
    }
  }

  Table read_table(const pugi::xml_node& table, int depth) {
    Table result;
    collect_rows(table, result, depth);
    return result;
  }

  void collect_rows(const pugi::xml_node& parent, Table& table, int depth) {
    if (depth > MAX_DEPTH) return;
    for (pugi::xml_node child : parent.children()) {
      if (local_name(child) == "tr") {
        if (is_deleted_row(child)) continue;
        Row row;
        collect_cells(child, row, depth + 1);
        table.rows.push_back(std::move(row));
      } else if (pugi::xml_node inner = unwrapped(child)) {
        collect_rows(inner, table, depth + 1);
      }
    }
  }

  void collect_cells(const pugi::xml_node& parent, Row& row, int depth) {
    if (depth > MAX_DEPTH) return;
    for (pugi::xml_node child : parent.children()) {
      if (local_name(child) == "tc") {
        Cell cell;
        read_blocks(child, cell.blocks, depth + 1);
        row.cells.push_back(std::move(cell));
        // One grid entry per column covered, each the index of the cell just pushed. Spans of 2
        // and 1 give {0, 0, 1}.
        row.grid.insert(row.grid.end(), static_cast<std::size_t>(grid_span(child)), row.cells.size() - 1);
      } else if (pugi::xml_node inner = unwrapped(child)) {
        collect_cells(inner, row, depth + 1);
      }
    }
  }

  std::vector<OpenField> fields_;
  std::vector<pugi::xml_node>* paragraph_nodes_;
  std::size_t paragraph_count_ = 0;
};

void append_paragraphs(const std::vector<Block>& blocks, std::vector<std::string>& out) {
  for (const Block& block : blocks) {
    if (const auto* paragraph = std::get_if<Paragraph>(&block.content)) {
      out.push_back(paragraph->text);
      continue;
    }
    // Goes over `cells`, not the grid, so a cell spanning several columns is listed once.
    for (const Row& row : std::get<Table>(block.content).rows)
      for (const Cell& cell : row.cells) append_paragraphs(cell.blocks, out);
  }
}

}  // namespace

// A cell spanning two columns appears twice, as the same pointer. The pointers refer into `cells`,
// so the row must outlive them unchanged.
std::vector<const Cell*> Row::grid_cells() const {
  std::vector<const Cell*> out;
  out.reserve(grid.size());
  for (std::size_t index : grid) out.push_back(&cells[index]);
  return out;
}

// `paragraph_nodes` should be empty on entry: elements are appended while Paragraph::source counts
// from 0. A part with no body gives an empty document.
Document read_body(const pugi::xml_document& part, std::vector<pugi::xml_node>* paragraph_nodes) {
  Document document;
  pugi::xml_node body = child_named(part.document_element(), "body");
  BodyReader(paragraph_nodes).read_blocks(body, document.body, 0);
  return document;
}

Document read_document_bytes(const std::string& bytes) {
  const std::string xml = main_document_xml(bytes);
  pugi::xml_document doc;
  // A run holding a single space is a word boundary; keep such text nodes.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!parsed) throw DocxReadError(std::string("its document XML is damaged: ") + parsed.description());
  return read_body(doc, nullptr);
}

Document read_document(const std::filesystem::path& path) {
  std::string bytes;
  try {
    bytes = read_file(path);
  } catch (const FileError& e) {
    throw DocxReadError(e.what());
  }
  return read_document_bytes(bytes);
}

// Tables are left out, but paragraphs in a content control or in a text box anchored outside
// tables are included, because read_blocks put them in the same list.
std::vector<std::string> body_paragraphs(const Document& document) {
  std::vector<std::string> out;
  for (const Block& block : document.body)
    if (const auto* paragraph = std::get_if<Paragraph>(&block.content)) out.push_back(paragraph->text);
  return out;
}

// The pointers refer into `document`, which has to outlive them. Tables nested in cells are not
// listed.
std::vector<const Table*> body_tables(const Document& document) {
  std::vector<const Table*> out;
  for (const Block& block : document.body)
    if (const auto* table = std::get_if<Table>(&block.content)) out.push_back(table);
  return out;
}

// Text of nested tables is included. A line break within a paragraph is also "\n" and cannot be
// told from a paragraph end.
std::string cell_text(const Cell& cell) {
  std::vector<std::string> paragraphs;
  append_paragraphs(cell.blocks, paragraphs);
  return text::join(paragraphs, "\n");
}

// One entry per grid column: "A" over two columns and "B" over one give "A", "A", "B".
std::vector<std::string> row_texts(const Row& row) {
  std::vector<std::string> out;
  for (const Cell* cell : row.grid_cells()) out.push_back(cell_text(*cell));
  return out;
}

// Follows the order in which read_body numbered the paragraphs, so entry i is the text of the
// paragraph whose source is i.
std::vector<std::string> all_paragraphs(const Document& document) {
  std::vector<std::string> out;
  append_paragraphs(document.body, out);
  return out;
}

}  // namespace penrova::docx
