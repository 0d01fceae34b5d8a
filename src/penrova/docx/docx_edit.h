// Editing a teacher's own Word document in place: the main part is read as
// the reader reads it, runs are added to its paragraphs, and the package is
// written back with every other part exactly as it was.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "penrova/docx/docx_reader.h"
#include "penrova/docx/rgb.h"

namespace penrova::docx {

/// What a new run sets over the formatting it copies; unset members keep it.
struct RunOverride {
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<Rgb> color;
};

class EditableDocument {
 public:
  /// Reads .docx bytes. Throws DocxReadError.
  explicit EditableDocument(std::string package_bytes);
  /// Reads a .docx file. Throws DocxReadError.
  static EditableDocument open(const std::filesystem::path& path);
  ~EditableDocument();
  EditableDocument(EditableDocument&&) noexcept;
  EditableDocument& operator=(EditableDocument&&) noexcept;

  /// The document as read when it was opened (added runs do not show here).
  const Document& document() const;

  /// Adds a run of `text` to `paragraph` (one of document()'s): a copy of the
  /// paragraph's last run with its character formatting, placed right after
  /// it, or a plain run at the end when the paragraph has none.
  void append_run(const Paragraph& paragraph, const std::string& text, const RunOverride& format);

  /// The package with the edited main part; every other part unchanged.
  std::string to_bytes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace penrova::docx
