// A small writer of Word (.docx) documents: paragraphs of formatted runs,
// headings, tables and page breaks on a base document of our own whose
// styles (Title, Heading 1-3, the "Light Grid Accent 1" table style) are
// defined in styles.xml, so they show as real styles in Word and LibreOffice.
//
// Build a Document, append blocks in reading order, then save() it. Text may
// be any UTF-8: invalid bytes are mended, characters XML cannot carry are
// dropped, a tab becomes a tab stop and a line feed a line break inside the
// paragraph, so outside text (model replies) can never produce a file Word
// refuses to open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penrova/docx/rgb.h"

namespace penrova::docx {

/// Character formatting of one run; unset members inherit from the style.
struct RunFormat {
  bool bold = false;
  bool italic = false;
  bool strike = false;
  std::optional<Rgb> color;
  std::optional<double> size_pt;  // font size in points (rounded to half points)
};

enum class Align { left, center, right, justify };

/// Paragraph formatting; unset members inherit from the style.
struct ParagraphFormat {
  std::optional<Align> align;
  std::optional<double> line_spacing;  // a multiple of single spacing: 1.0, 1.5, 2.0
  std::optional<double> space_before_pt;
  std::optional<double> space_after_pt;
};

struct Run {
  std::string text;
  RunFormat format;
  bool page_break_before = false;  // a page break inside the paragraph, before the text
};

class Paragraph {
 public:
  Paragraph() = default;
  explicit Paragraph(std::string style_id) : style_id_(std::move(style_id)) {}

  /// Appends a run and returns it (valid as long as the paragraph lives).
  Run& add_run(std::string text, RunFormat format = {});

  ParagraphFormat& format() { return format_; }
  const ParagraphFormat& format() const { return format_; }
  const std::vector<Run>& runs() const { return runs_; }
  const std::string& style_id() const { return style_id_; }

 private:
  friend class Document;
  std::string style_id_;
  ParagraphFormat format_;
  std::vector<Run> runs_;
};

/// One table cell: a list of paragraphs (Word needs at least one; an empty
/// cell gets one empty paragraph when written).
class Cell {
 public:
  /// The first paragraph (created on demand).
  Paragraph& paragraph();
  /// Appends a new paragraph.
  Paragraph& add_paragraph(std::string text = "", RunFormat format = {});
  /// Replaces the content with one paragraph holding one plain run.
  void set_text(std::string text, RunFormat format = {});
  const std::vector<std::unique_ptr<Paragraph>>& paragraphs() const { return paragraphs_; }

 private:
  std::vector<std::unique_ptr<Paragraph>> paragraphs_;
};

class Table {
 public:
  Table(std::size_t columns, std::string style_id) : columns_(columns), style_id_(std::move(style_id)) {}

  /// Appends a row of empty cells and returns its index.
  std::size_t add_row();
  /// Appends a row whose cells hold the given texts (extra texts are ignored).
  std::size_t add_row(const std::vector<std::string>& texts, RunFormat format = {});

  Cell& cell(std::size_t row, std::size_t column);
  std::size_t row_count() const { return rows_.size(); }
  std::size_t column_count() const { return columns_; }
  const std::string& style_id() const { return style_id_; }
  const std::vector<std::vector<Cell>>& rows() const { return rows_; }

 private:
  std::size_t columns_;
  std::string style_id_;
  std::vector<std::vector<Cell>> rows_;
};

/// Style ids of the base document.
inline constexpr std::string_view STYLE_TITLE = "Title";
inline constexpr std::string_view STYLE_HEADING_PREFIX = "Heading";  // Heading1 .. Heading3
inline constexpr std::string_view TABLE_STYLE_LIGHT_GRID_ACCENT_1 = "LightGrid-Accent1";
inline constexpr std::string_view TABLE_STYLE_GRID = "TableGrid";
/// The display name Word and readers show for the grid style.
inline constexpr std::string_view LIGHT_GRID_ACCENT_1_NAME = "Light Grid Accent 1";

class Document {
 public:
  Document();
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;

  /// Appends a paragraph (optionally with one plain run of `text`).
  Paragraph& add_paragraph(std::string text = "", RunFormat format = {});
  /// Appends a heading: level 0 is the Title style, 1 to 3 the heading styles
  /// (levels above 3 use Heading 3).
  Paragraph& add_heading(std::string text, int level);
  /// Appends a table with `columns` columns and no rows. An empty style id
  /// gives a plain table without borders.
  Table& add_table(std::size_t columns, std::string_view style_id = {});
  /// Appends a paragraph holding a page break, as Word's "Insert page break" does.
  void add_page_break();

  /// The .docx package as bytes.
  std::string to_bytes() const;
  /// The main part (word/document.xml) alone; for tests and diagnostics.
  std::string document_xml() const;
  /// Writes the package atomically; throws penrova::FileError (the old file
  /// is left as it was).
  void save(const std::filesystem::path& path) const;

 private:
  struct Body;
  std::unique_ptr<Body> body_;
};

}  // namespace penrova::docx
