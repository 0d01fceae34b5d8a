/*
 * Turns one uploaded file into page images or text, choosing the reader by its extension alone,
 * never by its content. load_submission checks that the path exists, sets up the memory release,
 * then hands over to load_by_type, which calls one reader or throws a message for the teacher. The
 * PDF reader is given page_written to call itself; for the other kinds load_submission calls it
 * once the reader has returned.
 */
#include "penrova/documents/submission.h"

#include <algorithm>
#include <system_error>

#include "penrova/documents/document_text.h"
#include "penrova/documents/pdf_reader.h"
#include "penrova/documents/source_pages.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/platform.h"
#include "penrova/foundation/text.h"
#include "penrova/storage/config.h"

namespace penrova {
namespace fs = std::filesystem;

namespace submission {

// Entries need the leading dot and lower case, because one_of compares them exactly with what
// lower_extension returns.
const std::vector<std::string> IMAGE_EXTENSIONS = {".bmp", ".gif", ".jpg", ".png", ".tif", ".jpeg", ".tiff", ".webp"};
const std::vector<std::string> PDF_EXTENSIONS = {".pdf"};
const std::vector<std::string> WORD_EXTENSIONS = {".docx"};

// These patterns repeat the extension lists above by hand, so a new extension goes into its list,
// its own filter and the combined first filter.
const std::vector<std::pair<std::string, std::string>> FILE_PICKER_TYPES = {
    {"All supported files", "*.pdf *.docx *.jpg *.jpeg *.png *.bmp *.gif *.tif *.tiff *.webp"},
    {"PDF documents", "*.pdf"},
    {"Word documents", "*.docx"},
    {"Images", "*.jpg *.jpeg *.png *.bmp *.gif *.tif *.tiff *.webp"},
    {"All files", "*.*"},
};

}  // namespace submission

namespace {

constexpr const char* NOTHING_TO_GRADE =
    "That Word document has no text and no page images in it \u2014 there's nothing to grade.";
constexpr const char* OLD_WORD_FORMAT =
    "That's the old .doc format, which can't be read directly. Open it in Word and save it as .docx (or export it "
    "as a PDF), then upload that.";

bool one_of(const std::vector<std::string>& list, const std::string& ext) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

// Only the last extension counts: "Essay.v2.PDF" gives ".pdf", and a name without one gives an
// empty string, which matches no list.
std::string lower_extension(const fs::path& path) { return text::lower(path_to_utf8(path.extension())); }

// Typed text when there is enough of it, else the pictures, else what little
// text there is; else why there is nothing.
Submission load_word(const fs::path& path, const SubmissionProgress& progress) {
  std::string body, reason;
  // A failed extraction isn't final: the pictures are still tried, and the reason is kept for the
  // case where they give nothing either.
  try {
    body = extract_docx_text(path);
  } catch (const GradingError& e) {
    reason = e.what();
  }
  const std::size_t length = text::length(text::trim(body));
  // With a minimum of 20, a body of 20 trimmed characters is returned as text at once, while one
  // of 19 is used only if no pictures are found. The body is returned untrimmed.
  if (length >= static_cast<std::size_t>(submission::MIN_MEANINGFUL_DOCX_TEXT)) return {{}, body, "docx-text"};
  std::vector<fs::path> pictures = submission::pages_from_docx_pictures(path, progress);
  if (!pictures.empty()) return {std::move(pictures), "", "docx-images"};
  if (length > 0) return {{}, body, "docx-text"};
  throw DocumentImportError(reason.empty() ? NOTHING_TO_GRADE : reason);
}

Submission load_by_type(const fs::path& path, const SubmissionProgress& progress,
                        const SubmissionPageWritten& page_written) {
  const std::string ext = lower_extension(path);
  if (one_of(submission::PDF_EXTENSIONS, ext))
    return {submission::pages_from_pdf(path, progress, page_written), "", "pdf"};
  if (one_of(submission::IMAGE_EXTENSIONS, ext)) return {submission::pages_from_image(path, progress), "", "image"};
  if (one_of(submission::WORD_EXTENSIONS, ext)) return load_word(path, progress);
  if (ext == ".doc") throw DocumentImportError(OLD_WORD_FORMAT);
  throw DocumentImportError("\"" + path_to_utf8(path.filename()) +
                            "\" isn't a file type this can grade. Upload a PDF, a .docx, or an image (JPG, PNG, "
                            "TIFF\u2026).");
}

}  // namespace

bool is_supported(const fs::path& path) {
  const std::string ext = lower_extension(path);
  return one_of(submission::IMAGE_EXTENSIONS, ext) || one_of(submission::PDF_EXTENSIONS, ext) ||
         one_of(submission::WORD_EXTENSIONS, ext);
}

namespace {

// An import decodes tens of megabytes on threads that end with it: what they
// kept (MuPDF's store, the freed pages in their heap arenas) goes back to the
// system as it finishes, however it finishes.
struct ImportMemory {
  ImportMemory() { platform::limit_retained_memory(); }
  ImportMemory(const ImportMemory&) = delete;
  ImportMemory& operator=(const ImportMemory&) = delete;
  ~ImportMemory() {
    empty_pdf_store();
    platform::return_free_memory();
  }
};

}  // namespace

Submission load_submission(const fs::path& path, const SubmissionProgress& progress,
                           const SubmissionPageWritten& page_written) {
  std::error_code ec;
  // The error_code overload makes a failed lookup count as a missing file instead of throwing a
  // filesystem error.
  if (path.empty() || !fs::exists(path, ec)) throw DocumentImportError("That file doesn't exist any more.");
  // Declared outside the try, so its destructor runs after the readers have finished, on a normal
  // return and on a throw alike.
  const ImportMemory release;
  try {
    ensure_dirs();
    Submission read = load_by_type(path, progress, page_written);
    // Images and Word pictures are quick to write: their pages are told at the end.
    if (page_written && read.kind != "pdf")
      for (const fs::path& page : read.image_paths) page_written(page);
    return read;
  } catch (const FileError& e) {
    // Only FileError is reworded here; a DocumentImportError from a reader passes through with its
    // own message.
    throw DocumentImportError("Couldn't save the pages into the captures folder: " + std::string(e.what()));
  }
}

}  // namespace penrova
