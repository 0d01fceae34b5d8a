/*
 * Extracts plain text from an exam document, choosing the route by file extension. Word files are
 * read directly, images go to transcribe_image, and a PDF tries its text layer first and is
 * rendered and transcribed page by page only when that layer is blank. An API key is therefore
 * demanded only once a route needs the vision model. Word text and PDF text layers pass through
 * join_bounded, which caps their length, and the problems detected here are thrown as GradingError
 * with a message written for the user.
 */
#include "penrova/documents/document_text.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "penrova/documents/pdf_reader.h"
#include "penrova/docx/docx_reader.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/ids.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"
#include "penrova/grading/transcription.h"

namespace penrova {

const char* const PDF_PASSWORD_MESSAGE =
    "That PDF is password-protected. Remove the password (print it to a new PDF) and try again.";

// Entries are lower case with the leading dot, the form lower_extension returns; an entry written
// otherwise would never match.
const std::vector<std::string> IMAGE_EXTENSIONS = {".png", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff", ".webp"};

namespace {

bool is_blank(const std::string& s) { return text::trim(s).empty(); }

// The pieces joined, up to MAX_DOCUMENT_TEXT_CHARS characters; what is left
// out is counted and said at the end, so neither the teacher nor the model
// takes the cut text for the whole document.
std::string join_bounded(const std::vector<std::string>& pieces, std::string_view sep) {
  std::string out;
  std::size_t kept = 0;
  std::size_t left_out = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::size_t sep_chars = i == 0 ? 0 : text::length(sep);
    const std::size_t chars = sep_chars + text::length(pieces[i]);
    if (left_out == 0 && kept + chars <= MAX_DOCUMENT_TEXT_CHARS) {
      if (i > 0) out += sep;
      out += pieces[i];
      kept += chars;
      continue;
    }
    // The first piece that doesn't fit is cut to the room left. With a limit of 10, 6 characters
    // kept, a separator of 2 and a piece of 6, room is 2 and 4 are counted as left out. When the
    // separator alone would use up the room, the whole piece is skipped instead.
    if (left_out == 0 && kept + sep_chars < MAX_DOCUMENT_TEXT_CHARS) {
      const std::size_t room = MAX_DOCUMENT_TEXT_CHARS - kept - sep_chars;
      if (i > 0) out += sep;
      out += text::left(pieces[i], room);
      left_out += chars - sep_chars - room;
      kept = MAX_DOCUMENT_TEXT_CHARS;
      continue;
    }
    // Separators that would have gone before skipped pieces are counted too.
    left_out += chars;
  }
  if (left_out > 0) {
    out += "\n\n[Only the first " + std::to_string(MAX_DOCUMENT_TEXT_CHARS) +
           " characters of this document were read; the remaining " + std::to_string(left_out) + " were left out.]";
  }
  return out;
}

// Marked noreturn because the callers' catch blocks end with this call and have no value to
// return.
[[noreturn]] void cannot_open_word(const std::string& reason) {
  throw GradingError("Couldn't open that Word file: " + reason);
}

std::string docx_text(const docx::Document& document) {
  std::vector<std::string> lines;
  for (const std::string& paragraph : docx::body_paragraphs(document)) {
    std::string t = text::trim(paragraph);
    if (!t.empty()) lines.push_back(std::move(t));
  }
  // Table text follows all paragraph text, row by row.
  for (const docx::Table* table : docx::body_tables(document)) {
    for (const docx::Row& row : table->rows) {
      std::vector<std::string> cells = docx::row_texts(row);
      bool any = false;
      for (std::string& cell : cells) {
        cell = text::trim(cell);
        any = any || !cell.empty();
      }
      // Empty cells are kept in a row that has some text, so the others stay in their columns: a
      // blank middle cell still leaves its two separators. Rows with no text are dropped.
      if (any) lines.push_back(text::join(cells, " | "));
    }
  }
  std::string result = join_bounded(lines, "\n");
  if (is_blank(result)) throw GradingError("That document doesn't seem to have any readable text in it.");
  return result;
}

std::string lower_extension(const std::filesystem::path& path) {
  std::string ext = path_to_utf8(path.extension());
  // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
  // for the non-ASCII bytes of a UTF-8 name.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// A scanned page rendered to a temporary PNG, removed whatever happens.
class TempPng {
 public:
  explicit TempPng(const std::string& bytes)
      : path_(std::filesystem::temp_directory_path() / utf8_to_path("penrova-page-" + random_hex(16) + ".png")) {
    write_file_atomic(path_, bytes, FileAccess::owner_only);
  }
  ~TempPng() {
    std::error_code ignored;
    // The error_code overload doesn't throw on a failed removal, which matters when the destructor
    // runs while another exception is unwinding.
    std::filesystem::remove(path_, ignored);
  }
  // A copy would delete the file while the other object still pointed to it.
  TempPng(const TempPng&) = delete;
  TempPng& operator=(const TempPng&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

std::string extract_docx_text_from_bytes(const std::string& bytes) {
  try {
    return docx_text(docx::read_document_bytes(bytes));
  } catch (const docx::DocxReadError& e) {
    cannot_open_word(e.what());
  }
}

std::string extract_docx_text(const std::filesystem::path& path) {
  try {
    return docx_text(docx::read_document(path));
  } catch (const docx::DocxReadError& e) {
    cannot_open_word(e.what());
  }
}

std::string extract_pdf_text(const std::filesystem::path& path, const std::string& api_key, const std::string& model) {
  std::unique_ptr<PdfDocument> pdf;
  try {
    // Held by pointer so the document can be built inside the try and still be used after it.
    pdf = std::make_unique<PdfDocument>(path);
  } catch (const PdfPasswordError&) {
    // Without this check its pages would render blank and be sent to the model as a scan.
    throw GradingError(PDF_PASSWORD_MESSAGE);
  } catch (const PdfError&) {
    throw GradingError(DAMAGED_PDF_MESSAGE);
  }

  std::vector<std::string> pages;
  for (int i = 0; i < pdf->page_count(); ++i) {
    std::string page;
    try {
      page = text::trim(pdf->page_text(i));
    } catch (const PdfError&) {
      page.clear();  // an unreadable page has no text layer to offer
    }
    if (!page.empty()) pages.push_back(std::move(page));
  }
  std::string layer = join_bounded(pages, "\n\n");
  // One page with text is enough to return here, without a key and without transcribing the pages
  // that gave none.
  if (!is_blank(layer)) return layer;

  if (api_key.empty())
    throw GradingError(
        "This PDF doesn't have a text layer (it looks scanned or photographed rather than exported from a word "
        "processor), so reading it needs an API key to OCR each page. Add one in Settings, or attach a .docx or image "
        "file instead.");

  const int count = pdf->page_count();
  std::vector<std::string> blocks;
  for (int i = 0; i < count; ++i) {
    std::string png;
    try {
      png = pdf->render_png(i, PDF_RENDER_DPI);
    } catch (const PdfError& e) {
      // Stricter than the text pass, which skips a page it can't read: a page that fails to render
      // ends the whole extraction.
      throw GradingError("Couldn't open that PDF: " + std::string(e.what()));
    }
    // Lives for one turn of the loop, so each page's image is deleted before the next is rendered,
    // also when transcribe_image throws.
    TempPng image(png);
    std::string page_text = transcribe_image(image.path(), api_key, model, false);
    // Page headings count from 1 and appear only when there is more than one page.
    blocks.push_back(count > 1 ? "--- Page " + std::to_string(i + 1) + " ---\n" + page_text : page_text);
  }
  std::string result = text::join(blocks, "\n\n");
  if (is_blank(result)) throw GradingError("Couldn't read any text off that PDF's pages.");
  return result;
}

std::string extract_exam_document_text(const std::filesystem::path& path, const std::string& api_key,
                                       const std::string& model) {
  // The name alone decides, not the content: "Exam.PDF" is read as a PDF, and a PDF without an
  // extension is refused.
  const std::string ext = lower_extension(path);
  if (ext == ".docx") return extract_docx_text(path);
  if (ext == ".pdf") return extract_pdf_text(path, api_key, model);
  if (std::find(IMAGE_EXTENSIONS.begin(), IMAGE_EXTENSIONS.end(), ext) != IMAGE_EXTENSIONS.end()) {
    if (api_key.empty())
      throw GradingError(
          "Reading text from an image needs an API key \u2014 it goes through the same vision model used to read a "
          "photographed submission. Add one in Settings, or attach a .docx or PDF instead.");
    return transcribe_image(path, api_key, model, false);
  }
  // Without an extension there is nothing to quote, so the message shows the path instead.
  const std::string shown = ext.empty() ? path_to_utf8(path) : ext;
  throw GradingError("Unsupported file type \"" + shown +
                     "\" \u2014 attach a Word document (.docx), a PDF, or an image (.png/.jpg/etc.) instead.");
}

}  // namespace penrova
