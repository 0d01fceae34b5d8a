// The one reader of Word (.docx) documents: the main document part as Word
// shows it, as a list of blocks in document order. Paragraphs carry their
// text; tables carry rows of cells, one cell per grid column (a cell spanning
// several columns is repeated), and cells hold blocks again, so nested tables
// survive. Content controls, smart tags, custom XML, hyperlinks, field
// results, tracked insertions and moved-to text are read; deletions,
// moved-from text and field codes are not. A text box is read once, as
// paragraphs right after the paragraph it is anchored in.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "penrova/foundation/failure.h"

namespace penrova::docx {

/// Why a file could not be read as a Word document; what() is the reason in
/// words a teacher can act on ("it is password-protected ...").
class DocxReadError : public Failure {
 public:
  explicit DocxReadError(const std::string& message) : Failure(FailureKind::failed, message) {}
};

struct Block;

struct Cell {
  std::vector<Block> blocks;
};

struct Row {
  std::vector<Cell> cells;        // as written, each once
  std::vector<std::size_t> grid;  // per grid column, the index of its cell in `cells`

  /// The cell at each grid column, a spanning cell repeated for every column it spans.
  std::vector<const Cell*> grid_cells() const;
};

struct Table {
  std::vector<Row> rows;
};

struct Paragraph {
  std::string text;  // runs joined; tabs and line breaks kept
  /// Which paragraph of the part this is, counting every paragraph read in
  /// reading order; an edited document finds its element by it.
  std::size_t source = 0;
};

struct Block {
  std::variant<Paragraph, Table> content;
};

struct Document {
  std::vector<Block> body;
};

/// Reads a .docx file. Throws DocxReadError.
Document read_document(const std::filesystem::path& path);
/// Reads .docx bytes already in memory. Throws DocxReadError.
Document read_document_bytes(const std::string& bytes);

/// The top-level body paragraphs' texts, in order (not those inside tables).
std::vector<std::string> body_paragraphs(const Document& document);
/// The top-level tables, in order.
std::vector<const Table*> body_tables(const Document& document);

/// A cell's text: its paragraphs joined by line breaks, those of nested
/// tables included in reading order.
std::string cell_text(const Cell& cell);
/// One text per grid column.
std::vector<std::string> row_texts(const Row& row);

/// Every paragraph's text in reading order, descending into tables (a
/// spanning cell once), as a plain-text export lists them.
std::vector<std::string> all_paragraphs(const Document& document);

}  // namespace penrova::docx
