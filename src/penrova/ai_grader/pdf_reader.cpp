/*
 * Opens PDFs with MuPDF and hands out page text and page images as strings. A process-wide base
 * context is created on first use, and each thread works with its own clone of it, kept until the
 * thread ends. The C helpers catch MuPDF's errors and copy the message into a caller's buffer; the
 * PdfDocument methods then throw it as PdfError, outside the fz_try blocks. A document keeps the
 * context of the thread that opened it, so it should be used and destroyed on that thread.
 */
#include "penrova/ai_grader/pdf_reader.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <mutex>
#include <thread>

#include "penrova/foundation/paths.h"

namespace penrova {

namespace {

// MuPDF jumps out of fz_try blocks with longjmp, so every block below holds
// only C calls and plain locals; C++ objects live outside them.

void ignore_message(void*, const char*) {}

// Threads with cloned contexts share MuPDF's inner state, which it guards through these callbacks.
// MuPDF chooses the mutex by index, and user carries the LockSet itself.
struct LockSet {
  std::mutex mutexes[FZ_LOCK_MAX];
  static void lock(void* user, int lock) { static_cast<LockSet*>(user)->mutexes[lock].lock(); }
  static void unlock(void* user, int lock) { static_cast<LockSet*>(user)->mutexes[lock].unlock(); }
};

void quiet(fz_context* ctx) {
  // Nothing is logged by the application; MuPDF's complaints about damaged files would go to stderr.
  fz_set_error_callback(ctx, ignore_message, nullptr);
  fz_set_warning_callback(ctx, ignore_message, nullptr);
}

// The base context lives for the whole process: every thread's clone refers to
// it, and threads may outlive static destruction order, so it is never dropped.
fz_context* base_context() {
  // C++ runs this initialiser once even if several threads arrive together. A null result is kept
  // too, so a failed start is not tried again. The locks are static because the context goes on
  // pointing to them.
  static fz_context* base = [] {
    static LockSet locks;
    static fz_locks_context lock_context{&locks, &LockSet::lock, &LockSet::unlock};
    fz_context* ctx = fz_new_context(nullptr, &lock_context, FZ_STORE_DEFAULT);
    if (!ctx) return static_cast<fz_context*>(nullptr);
    quiet(ctx);
    fz_try(ctx) { fz_register_document_handlers(ctx); }
    fz_catch(ctx) {}
    return ctx;
  }();
  return base;
}

// Ties the clone to its thread: the thread_local holder below drops it when the thread ends.
struct ThreadContext {
  fz_context* ctx = nullptr;
  ~ThreadContext() {
    if (ctx) fz_drop_context(ctx);
  }
};

fz_context* thread_context() {
  thread_local ThreadContext holder;
  // A context carries its own error state and must not be used by two threads at once, so each
  // thread clones the base on first use and reuses the clone afterwards.
  if (!holder.ctx) {
    fz_context* base = base_context();
    if (!base) throw PdfError("the PDF reader could not start");
    holder.ctx = fz_clone_context(base);
    if (!holder.ctx) throw PdfError("the PDF reader could not start");
    quiet(holder.ctx);
  }
  return holder.ctx;
}

fz_document* open_document(fz_context* ctx, const char* path, int* pages, char* error, std::size_t error_size) {
  fz_document* doc = nullptr;
  // doc changes inside fz_try and is read after a possible longjmp; without fz_var the catch block
  // might see an old value and leak the document when counting pages fails.
  fz_var(doc);
  fz_try(ctx) {
    doc = fz_open_document(ctx, path);
    *pages = fz_count_pages(ctx, doc);
  }
  fz_catch(ctx) {
    fz_drop_document(ctx, doc);
    doc = nullptr;
    fz_strlcpy(error, fz_caught_message(ctx), error_size);
  }
  return doc;
}

fz_buffer* page_text_buffer(fz_context* ctx, fz_document* doc, int index, char* error, std::size_t error_size) {
  fz_page* page = nullptr;
  fz_buffer* buffer = nullptr;
  fz_var(page);
  fz_var(buffer);
  fz_try(ctx) {
    page = fz_load_page(ctx, doc, index);
    buffer = fz_new_buffer_from_page(ctx, page, nullptr);
  }
  // Runs on success and on failure; the text buffer doesn't need the page any more. The buffer
  // itself passes to the caller, who must drop it, as take_buffer does.
  fz_always(ctx) { fz_drop_page(ctx, page); }
  fz_catch(ctx) {
    fz_drop_buffer(ctx, buffer);
    buffer = nullptr;
    fz_strlcpy(error, fz_caught_message(ctx), error_size);
  }
  return buffer;
}

fz_buffer* page_png_buffer(fz_context* ctx, fz_document* doc, int index, float zoom, char* error,
                           std::size_t error_size) {
  fz_page* page = nullptr;
  fz_pixmap* pixmap = nullptr;
  fz_buffer* buffer = nullptr;
  fz_var(page);
  fz_var(pixmap);
  fz_var(buffer);
  fz_try(ctx) {
    page = fz_load_page(ctx, doc, index);
    // The final 0 asks for no alpha channel, so areas the page doesn't paint come out white
    // instead of transparent.
    pixmap = fz_new_pixmap_from_page(ctx, page, fz_scale(zoom, zoom), fz_device_rgb(ctx), 0);
    buffer = fz_new_buffer_from_pixmap_as_png(ctx, pixmap, fz_default_color_params);
  }
  // Both objects are only steps towards the PNG buffer. Either may still be null if an earlier
  // call failed, which the drop functions accept.
  fz_always(ctx) {
    fz_drop_pixmap(ctx, pixmap);
    fz_drop_page(ctx, page);
  }
  fz_catch(ctx) {
    fz_drop_buffer(ctx, buffer);
    buffer = nullptr;
    fz_strlcpy(error, fz_caught_message(ctx), error_size);
  }
  return buffer;
}

// Takes over the buffer. The bytes are copied before the drop because data points into it, and the
// explicit size keeps zero bytes inside a PNG from ending the string early.
std::string take_buffer(fz_context* ctx, fz_buffer* buffer) {
  unsigned char* data = nullptr;
  const std::size_t size = fz_buffer_storage(ctx, buffer, &data);
  std::string out(reinterpret_cast<const char*>(data), size);
  fz_drop_buffer(ctx, buffer);
  return out;
}

}  // namespace

PdfDocument::PdfDocument(const std::filesystem::path& path) {
  fz_context* ctx = thread_context();
  char error[256] = "";
  const std::string name = path_to_utf8(path);
  int pages = 0;
  fz_document* doc = open_document(ctx, name.c_str(), &pages, error, sizeof error);
  // The members are set only after this check, so they never refer to a document that failed to
  // open.
  if (!doc) throw PdfError(error[0] ? error : "cannot open document");
  ctx_ = ctx;
  doc_ = doc;
  page_count_ = pages;
}

PdfDocument::~PdfDocument() {
  if (doc_) fz_drop_document(static_cast<fz_context*>(ctx_), static_cast<fz_document*>(doc_));
}

std::string PdfDocument::page_text(int index) const {
  auto* ctx = static_cast<fz_context*>(ctx_);
  char error[256] = "";
  fz_buffer* buffer = page_text_buffer(ctx, static_cast<fz_document*>(doc_), index, error, sizeof error);
  if (!buffer) throw PdfError(error[0] ? error : "cannot read page text");
  return take_buffer(ctx, buffer);
}

std::string PdfDocument::render_png(int index, int dpi) const {
  auto* ctx = static_cast<fz_context*>(ctx_);
  char error[256] = "";
  // PDF units are 1/72 inch, so 144 dpi gives a zoom of 2 and turns a 612 by 792 page into 1224 by
  // 1584 pixels.
  fz_buffer* buffer = page_png_buffer(ctx, static_cast<fz_document*>(doc_), index, static_cast<float>(dpi) / 72.0f,
                                      error, sizeof error);
  if (!buffer) throw PdfError(error[0] ? error : "cannot render page");
  return take_buffer(ctx, buffer);
}

}  // namespace penrova
