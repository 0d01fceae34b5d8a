// A thin, exception-safe wrapper over MuPDF for the two things the engine
// needs from a PDF: a page's text layer and a page rendered as a PNG.
//
// MuPDF contexts are not thread-safe, so every thread gets its own context
// cloned from one base context that carries the locking callbacks. A
// PdfDocument belongs to the thread that opened it.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace penrova {

/// A MuPDF failure; what() is MuPDF's own description.
class PdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PdfDocument {
 public:
  /// Opens the file; throws PdfError.
  explicit PdfDocument(const std::filesystem::path& path);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  int page_count() const { return page_count_; }
  /// The page's plain text (page numbers from 0); throws PdfError.
  std::string page_text(int index) const;
  /// The page rendered at `dpi` as PNG bytes (RGB, no alpha); throws PdfError.
  std::string render_png(int index, int dpi) const;

 private:
  void* ctx_ = nullptr;  // fz_context* of the opening thread
  void* doc_ = nullptr;  // fz_document*
  int page_count_ = 0;
};

}  // namespace penrova
