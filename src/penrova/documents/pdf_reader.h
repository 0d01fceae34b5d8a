// A thin, exception-safe wrapper over MuPDF for the two things the engine
// needs from a PDF: a page's text (its text layer inside the page, and what
// was typed into its form fields) and a page rendered as a PNG or as pixels.
//
// MuPDF contexts are not thread-safe, so every thread gets its own context
// cloned from one base context that carries the locking callbacks. A
// PdfDocument belongs to the thread that opened it.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>

#include "penrova/foundation/failure.h"

namespace penrova {

/// A MuPDF failure; what() is MuPDF's own description.
class PdfError : public Failure {
 public:
  explicit PdfError(const std::string& message) : Failure(FailureKind::failed, message) {}
};

/// The document is encrypted with a password needed to open it.
class PdfPasswordError : public PdfError {
 public:
  using PdfError::PdfError;
};

/// What the teacher is told when MuPDF can't open a file: its own words
/// ("cannot tell in file") say nothing a teacher can act on.
inline constexpr const char* DAMAGED_PDF_MESSAGE =
    "Couldn't open that PDF: the file has no pages or is damaged. Open it in a PDF viewer to check; if it opens "
    "there, save or print it as a new PDF and use that one, otherwise scan or export it again.";

/// While one lives, its thread keeps the last block of a megabyte or more
/// that MuPDF freed on it and hands it back for the next of the same size
/// (a run of scanned pages decodes one such image each); the block is freed
/// when it ends. Create it on the thread, before the documents it renders.
class LargeBlockReuse {
 public:
  LargeBlockReuse();
  ~LargeBlockReuse();
  LargeBlockReuse(const LargeBlockReuse&) = delete;
  LargeBlockReuse& operator=(const LargeBlockReuse&) = delete;
};

/// Drops every decoded image and font MuPDF keeps for reuse, once an import
/// is over (documents still open keep what they use).
void empty_pdf_store();

/// The bytes MuPDF holds on the heap now, in every thread's context.
std::size_t pdf_reader_heap_bytes();

class PdfDocument {
 public:
  /// Opens the file; throws PdfPasswordError or PdfError.
  explicit PdfDocument(const std::filesystem::path& path);
  /// Opens a PDF held in memory (fuzzing, tests); throws like the file form.
  static std::unique_ptr<PdfDocument> from_bytes(std::string bytes);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  int page_count() const { return page_count_; }
  /// The page's text (page numbers from 0): its lines inside the page's
  /// bounds, right-to-left lines in logical order, with the values of its
  /// filled form fields in reading order. Throws PdfError.
  std::string page_text(int index) const;
  /// The page rendered at `dpi` as PNG bytes (RGB, no alpha); throws PdfError.
  std::string render_png(int index, int dpi) const;
  /// The page rendered at `dpi` as 8-bit pixels: one grey channel when
  /// everything on it is grey (a greyscale scan), else BGR; at a lower
  /// resolution when it would have more than a positive `max_pixels`. The
  /// pixels are drawn into `reuse` (an earlier page's, no longer needed) when
  /// it has the same size and layout, so a run of pages touches no new
  /// memory. Throws PdfError.
  cv::Mat render_pixels(int index, int dpi, long long max_pixels = 0, cv::Mat reuse = {}) const;

 private:
  PdfDocument() = default;
  // Keeps an opened document, or throws the failure of opening it.
  void adopt(void* doc, int pages, int locked, const char* error);

  std::string bytes_;    // the PDF when opened from memory: MuPDF reads it in place
  void* ctx_ = nullptr;  // fz_context* of the opening thread
  void* doc_ = nullptr;  // fz_document*
  int page_count_ = 0;
};

}  // namespace penrova
