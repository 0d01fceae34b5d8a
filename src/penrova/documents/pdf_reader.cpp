#include "penrova/documents/pdf_reader.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "penrova/documents/pdf_page_text.h"
#include "penrova/foundation/paths.h"

namespace penrova {

namespace {

// MuPDF jumps out of fz_try blocks with longjmp, so every block below holds
// only C calls and plain locals; C++ objects live outside them.

void ignore_message(void*, const char*) {}

// Enough for the fonts and images a page of text shares with the next ones.
constexpr std::size_t PDF_STORE_BYTES = 32u << 20;
// How far from grey a colour may be and still count as grey (MuPDF's own "imperceptible").
constexpr float GREY_TOLERANCE = 0.02f;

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

// What MuPDF holds on the heap, counted through its allocator: each block
// carries its size in front, so a free or realloc knows what it gives back.
std::atomic<std::size_t> mupdf_bytes{0};
constexpr std::size_t HEADER = alignof(std::max_align_t);

// MuPDF decodes each page's scan into a fresh block of megabytes and frees
// it when the page is done; the heap maps blocks that large on their own and
// unmaps them when freed, so each page would fault its block in afresh. A
// thread rendering a run of pages keeps the last such block it freed for
// the next of the same size (see LargeBlockReuse).
constexpr std::size_t LARGE_BLOCK = 1u << 20;
struct SpareBlock {
  bool enabled;
  unsigned char* block;
  std::size_t size;
};
thread_local SpareBlock spare_block{false, nullptr, 0};

void* counted_malloc(void*, std::size_t size) {
  unsigned char* block = nullptr;
  if (spare_block.block && spare_block.size == size) {
    block = spare_block.block;
    spare_block.block = nullptr;
  } else {
    block = static_cast<unsigned char*>(std::malloc(size + HEADER));
  }
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  mupdf_bytes.fetch_add(size, std::memory_order_relaxed);
  return block + HEADER;
}

void counted_free(void*, void* ptr) {
  if (!ptr) return;
  auto* block = static_cast<unsigned char*>(ptr) - HEADER;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  mupdf_bytes.fetch_sub(size, std::memory_order_relaxed);
  if (spare_block.enabled && size >= LARGE_BLOCK) {
    std::free(spare_block.block);
    spare_block.block = block;
    spare_block.size = size;
    return;
  }
  std::free(block);
}

void* counted_realloc(void* user, void* ptr, std::size_t size) {
  if (!ptr) return counted_malloc(user, size);
  if (size == 0) {
    counted_free(user, ptr);
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(ptr) - HEADER;
  std::size_t old = 0;
  std::memcpy(&old, block, sizeof old);
  auto* grown = static_cast<unsigned char*>(std::realloc(block, size + HEADER));
  if (!grown) return nullptr;
  std::memcpy(grown, &size, sizeof size);
  mupdf_bytes.fetch_add(size, std::memory_order_relaxed);
  mupdf_bytes.fetch_sub(old, std::memory_order_relaxed);
  return grown + HEADER;
}

// The base context lives for the whole process: every thread's clone refers to
// it, and threads may outlive static destruction order, so it is never dropped.
// Its store of decoded images and fonts, shared by every clone, is kept small:
// a scan's images are used on one page each, so a large store only keeps
// memory that no later page asks for (MuPDF's default is 256 MB).
fz_context* base_context() {
  static fz_context* base = [] {
    static LockSet locks;
    static fz_locks_context lock_context{&locks, &LockSet::lock, &LockSet::unlock};
    static fz_alloc_context alloc{nullptr, counted_malloc, counted_realloc, counted_free};
    fz_context* ctx = fz_new_context(&alloc, &lock_context, PDF_STORE_BYTES);
    if (!ctx) return static_cast<fz_context*>(nullptr);
    quiet(ctx);
    fz_try(ctx) { fz_register_document_handlers(ctx); }
    fz_catch(ctx) {}
    return ctx;
  }();
  return base;
}

struct ThreadContext {
  fz_context* ctx = nullptr;
  ~ThreadContext() {
    if (ctx) fz_drop_context(ctx);
  }
};

fz_context* thread_context() {
  thread_local ThreadContext holder;
  if (!holder.ctx) {
    fz_context* base = base_context();
    if (!base) throw PdfError("the PDF reader could not start");
    holder.ctx = fz_clone_context(base);
    if (!holder.ctx) throw PdfError("the PDF reader could not start");
    quiet(holder.ctx);
  }
  return holder.ctx;
}

// The document, or null with `error` set. `locked` tells that it opened but
// needs a password: an owner password alone (printing or copying limits)
// does not, MuPDF opens those with the empty user password.
fz_document* open_document(fz_context* ctx, const char* path, const unsigned char* data, std::size_t size, int* pages,
                           int* locked, char* error, std::size_t error_size) {
  fz_document* doc = nullptr;
  fz_stream* stream = nullptr;
  fz_var(doc);
  fz_var(stream);
  fz_try(ctx) {
    if (data) {
      stream = fz_open_memory(ctx, data, size);
      doc = fz_open_document_with_stream(ctx, "application/pdf", stream);
    } else {
      doc = fz_open_document(ctx, path);
    }
    *locked = fz_needs_password(ctx, doc);
    *pages = *locked ? 0 : fz_count_pages(ctx, doc);
  }
  fz_always(ctx) { fz_drop_stream(ctx, stream); }
  fz_catch(ctx) {
    fz_drop_document(ctx, doc);
    doc = nullptr;
    fz_strlcpy(error, fz_caught_message(ctx), error_size);
  }
  return doc;
}

fz_page* load_page(fz_context* ctx, fz_document* doc, int index, char* error, std::size_t error_size) {
  fz_page* page = nullptr;
  fz_var(page);
  fz_try(ctx) { page = fz_load_page(ctx, doc, index); }
  fz_catch(ctx) {
    page = nullptr;
    fz_strlcpy(error, fz_caught_message(ctx), error_size);
  }
  return page;
}

// The text drawn by the page and its annotations, leaving out characters
// wholly outside the page: stray text off the sheet is not a text layer.
// Form fields are read from their values instead, so their appearance
// streams are not run.
fz_stext_page* page_stext(fz_context* ctx, fz_page* page, char* error, std::size_t error_size) {
  fz_stext_page* text = nullptr;
  fz_device* device = nullptr;
  fz_var(text);
  fz_var(device);
  fz_try(ctx) {
    text = fz_new_stext_page(ctx, fz_bound_page(ctx, page));
    fz_stext_options options{};
    options.flags = FZ_STEXT_MEDIABOX_CLIP;
    device = fz_new_stext_device(ctx, text, &options);
    fz_run_page_contents(ctx, page, device, fz_identity, nullptr);
    fz_run_page_annots(ctx, page, device, fz_identity, nullptr);
    fz_close_device(ctx, device);
  }
  fz_always(ctx) { fz_drop_device(ctx, device); }
  fz_catch(ctx) {
    fz_drop_stext_page(ctx, text);
    text = nullptr;
    fz_strlcpy(error, fz_caught_message(ctx), error_size);
  }
  return text;
}

// A widget's kind, place and value; false when MuPDF cannot read it. The
// value points into the document and lives as long as it does.
bool read_widget(fz_context* ctx, pdf_annot* widget, int* type, fz_rect* rect, const char** value) {
  int ok = 1;
  fz_var(ok);
  fz_try(ctx) {
    *type = pdf_widget_type(ctx, widget);
    *rect = pdf_bound_widget(ctx, widget);
    *value = pdf_field_value(ctx, pdf_annot_obj(ctx, widget));
  }
  fz_catch(ctx) { ok = 0; }
  return ok != 0;
}

// The page drawn at `zoom` as RGB without alpha, or null with `error` set.
fz_pixmap* page_pixmap(fz_context* ctx, fz_document* doc, int index, float zoom, char* error, std::size_t error_size) {
  fz_page* page = nullptr;
  fz_pixmap* pixmap = nullptr;
  fz_var(page);
  fz_var(pixmap);
  fz_try(ctx) {
    page = fz_load_page(ctx, doc, index);
    pixmap = fz_new_pixmap_from_page(ctx, page, fz_scale(zoom, zoom), fz_device_rgb(ctx), 0);
  }
  fz_always(ctx) { fz_drop_page(ctx, page); }
  fz_catch(ctx) {
    fz_drop_pixmap(ctx, pixmap);
    pixmap = nullptr;
    fz_strlcpy(error, fz_caught_message(ctx), error_size);
  }
  return pixmap;
}

// The page recorded into a display list, or null with `error` set; `bounds`
// is its box in points and `is_colour` zero when every colour on it is grey
// (a greyscale scan with black text). A test device watches the colours as
// it is recorded; images count by their colour space alone, so deciding
// never decodes one.
fz_display_list* page_list(fz_context* ctx, fz_document* doc, int index, fz_rect* bounds, int* is_colour, char* error,
                           std::size_t error_size) {
  fz_page* page = nullptr;
  fz_display_list* list = nullptr;
  fz_device* recorder = nullptr;
  fz_device* tester = nullptr;
  fz_var(page);
  fz_var(list);
  fz_var(recorder);
  fz_var(tester);
  fz_try(ctx) {
    page = fz_load_page(ctx, doc, index);
    *bounds = fz_bound_page(ctx, page);
    list = fz_new_display_list(ctx, *bounds);
    recorder = fz_new_list_device(ctx, list);
    tester = fz_new_test_device(ctx, is_colour, GREY_TOLERANCE, 0, recorder);
    fz_run_page(ctx, page, tester, fz_identity, nullptr);
    fz_close_device(ctx, tester);
    fz_close_device(ctx, recorder);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, tester);
    fz_drop_device(ctx, recorder);
    fz_drop_page(ctx, page);
  }
  fz_catch(ctx) {
    fz_drop_display_list(ctx, list);
    list = nullptr;
    fz_strlcpy(error, fz_caught_message(ctx), error_size);
  }
  return list;
}

// A scanned page is one opaque grey image as large as the page, drawn at
// its own resolution: its pixels are the page's pixels. The draw device
// would still resample it pixel by pixel; instead the image is decoded
// straight into place when it is a plain JPEG lying wholly on the page, and
// otherwise decoded by MuPDF and copied into place: either gives the same
// pixels (pdf_memory_test checks them against MuPDF's). Anything else (a
// clip, a group or mask around it, any scaling, rotation, transparency,
// colour conversion or mask) goes to the draw device as before.
struct ImageCopy {
  fz_device* device;
  fz_matrix transform;  // the draw device's own
  fz_pixmap* dest;
  void (*draw_image)(fz_context*, fz_device*, fz_image*, fz_matrix, float, fz_color_params);
};
thread_local const ImageCopy* image_copy = nullptr;

// Whether `image` lands on `dest` pixel for pixel through `ctm`, the matrix
// the draw device would paint it with; its offset in `x`, `y`.
bool lands_pixel_for_pixel(fz_context* ctx, const fz_image* image, fz_matrix ctm, fz_pixmap* dest, int* x, int* y) {
  if (image->imagemask || image->mask || image->use_colorkey || image->orientation > 1 || image->n != 1 ||
      !fz_colorspace_is_gray(ctx, image->colorspace) || !fz_colorspace_is_gray(ctx, fz_pixmap_colorspace(ctx, dest)))
    return false;
  if (!fz_is_rectilinear(ctm)) return false;
  const fz_matrix m = fz_gridfit_matrix(0, ctm);
  if (m.b != 0 || m.c != 0 || m.a != static_cast<float>(image->w) || m.d != static_cast<float>(image->h) ||
      m.e != std::floor(m.e) || m.f != std::floor(m.f))
    return false;
  *x = static_cast<int>(m.e);
  *y = static_cast<int>(m.f);
  return true;
}

struct ScanJpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void scan_jpeg_fail(j_common_ptr info) { std::longjmp(reinterpret_cast<ScanJpegError*>(info->err)->jump, 1); }

// A warning means damaged data, whose repair MuPDF's own decoder decides.
void scan_jpeg_warning(j_common_ptr info, int level) {
  if (level < 0) scan_jpeg_fail(info);
}

// Decodes a clean grey JPEG of `width` x `height` straight into rows of
// `stride` bytes from `first`, as MuPDF's decoder would; false (rows partly
// written) for any other JPEG, or one with anything to repair.
bool decode_grey_jpeg(const unsigned char* data, std::size_t size, int width, int height, unsigned char* first,
                      std::size_t stride) {
  jpeg_decompress_struct info{};
  ScanJpegError error{};
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = scan_jpeg_fail;
  error.mgr.emit_message = scan_jpeg_warning;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (info.num_components != 1 || info.jpeg_color_space != JCS_GRAYSCALE ||
      info.image_width != static_cast<JDIMENSION>(width) || info.image_height != static_cast<JDIMENSION>(height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = first + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// A scan stored as a plain grey JPEG and lying wholly on the page is decoded
// straight into the page's rows, without MuPDF's decoded copy in between.
bool decode_scan_into(fz_context* ctx, fz_image* image, fz_pixmap* dest, int x, int y) {
  const fz_irect box = fz_pixmap_bbox(ctx, dest);
  if (x < box.x0 || y < box.y0 || x + image->w > box.x1 || y + image->h > box.y1) return false;
  if (image->use_decode || image->bpc != 8 || image->decode[0] != 0.0f || image->decode[1] != 1.0f) return false;
  fz_compressed_buffer* compressed = fz_compressed_image_buffer(ctx, image);
  if (!compressed || compressed->params.type != FZ_IMAGE_JPEG || !compressed->buffer) return false;
  unsigned char* data = nullptr;
  const std::size_t size = fz_buffer_storage(ctx, compressed->buffer, &data);
  const auto stride = static_cast<std::size_t>(fz_pixmap_stride(ctx, dest));
  unsigned char* first = fz_pixmap_samples(ctx, dest) + stride * static_cast<std::size_t>(y - box.y0) +
                         static_cast<std::size_t>(x - box.x0);
  return decode_grey_jpeg(data, size, image->w, image->h, first, stride);
}

void copy_or_draw_image(fz_context* ctx, fz_device* device, fz_image* image, fz_matrix ctm, float alpha,
                        fz_color_params params) {
  const ImageCopy* copy = image_copy;
  int x = 0, y = 0;
  if (copy && copy->device == device && device->container_len == 0 && alpha == 1.0f &&
      lands_pixel_for_pixel(ctx, image, fz_concat(ctm, copy->transform), copy->dest, &x, &y)) {
    // A failed decode leaves nothing wrong behind: the opaque image is drawn over whatever it wrote.
    if (decode_scan_into(ctx, image, copy->dest, x, y)) return;
    fz_pixmap* pixels = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
    if (fz_pixmap_width(ctx, pixels) == image->w && fz_pixmap_height(ctx, pixels) == image->h &&
        fz_pixmap_components(ctx, pixels) == 1 && !fz_pixmap_alpha(ctx, pixels)) {
      const fz_irect box = fz_pixmap_bbox(ctx, copy->dest);
      const int x0 = std::max(x, box.x0), x1 = std::min(x + image->w, box.x1);
      const int y0 = std::max(y, box.y0), y1 = std::min(y + image->h, box.y1);
      const auto from_stride = static_cast<std::size_t>(fz_pixmap_stride(ctx, pixels));
      const auto to_stride = static_cast<std::size_t>(fz_pixmap_stride(ctx, copy->dest));
      const unsigned char* from = fz_pixmap_samples(ctx, pixels);
      unsigned char* to = fz_pixmap_samples(ctx, copy->dest);
      for (int row = y0; row < y1; ++row)
        std::memcpy(to + to_stride * static_cast<std::size_t>(row - box.y0) + static_cast<std::size_t>(x0 - box.x0),
                    from + from_stride * static_cast<std::size_t>(row - y) + static_cast<std::size_t>(x0 - x),
                    static_cast<std::size_t>(std::max(0, x1 - x0)));
      fz_drop_pixmap(ctx, pixels);
      return;
    }
    fz_drop_pixmap(ctx, pixels);
  }
  (copy ? copy->draw_image : device->fill_image)(ctx, device, image, ctm, alpha, params);
}

// Draws the list on white into `samples`, the caller's rows of `box`'s
// pixels in `space` without alpha, so the page is drawn where it is kept
// rather than copied there. False with `error` set on failure.
bool draw_list(fz_context* ctx, fz_display_list* list, fz_matrix ctm, fz_colorspace* space, fz_irect box,
               unsigned char* samples, char* error, std::size_t error_size) {
  fz_pixmap* pixmap = nullptr;
  fz_device* device = nullptr;
  ImageCopy copy{};
  int ok = 1;
  fz_var(pixmap);
  fz_var(device);
  fz_var(ok);
  fz_try(ctx) {
    pixmap = fz_new_pixmap_with_bbox_and_data(ctx, space, box, nullptr, 0, samples);
    fz_clear_pixmap_with_value(ctx, pixmap, 0xFF);
    device = fz_new_draw_device(ctx, ctm, pixmap);
    copy = ImageCopy{device, ctm, pixmap, device->fill_image};
    device->fill_image = copy_or_draw_image;
    image_copy = &copy;
    fz_run_display_list(ctx, list, device, fz_identity, fz_infinite_rect, nullptr);
    fz_close_device(ctx, device);
  }
  fz_always(ctx) {
    image_copy = nullptr;
    fz_drop_device(ctx, device);
    fz_drop_pixmap(ctx, pixmap);
  }
  fz_catch(ctx) {
    ok = 0;
    fz_strlcpy(error, fz_caught_message(ctx), error_size);
  }
  return ok != 0;
}

fz_buffer* png_buffer(fz_context* ctx, fz_pixmap* pixmap, char* error, std::size_t error_size) {
  fz_buffer* buffer = nullptr;
  fz_var(buffer);
  fz_try(ctx) { buffer = fz_new_buffer_from_pixmap_as_png(ctx, pixmap, fz_default_color_params); }
  fz_catch(ctx) {
    buffer = nullptr;
    fz_strlcpy(error, fz_caught_message(ctx), error_size);
  }
  return buffer;
}

struct PixmapHolder {
  fz_context* ctx;
  fz_pixmap* pixmap;
  ~PixmapHolder() { fz_drop_pixmap(ctx, pixmap); }
};

PageBox page_box(const fz_rect& r) { return {r.x0, r.y0, r.x1, r.y1}; }

std::vector<PageLine> text_lines(const fz_stext_page* text) {
  std::vector<PageLine> lines;
  for (const fz_stext_block* block = text->first_block; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    bool first = true;
    for (const fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
      // Where each character starts along the line's own direction.
      std::vector<PlacedChar> chars;
      for (const fz_stext_char* ch = line->first_char; ch; ch = ch->next)
        chars.push_back({ch->c, ch->quad.ll.x * line->dir.x + ch->quad.ll.y * line->dir.y});
      lines.push_back({page_box(line->bbox), visual_line_text(chars), first});
      first = false;
    }
  }
  return lines;
}

// Values typed into text fields and chosen in lists; check boxes and buttons
// carry no words of the student's.
std::vector<FieldValue> field_values(fz_context* ctx, fz_page* page) {
  std::vector<FieldValue> fields;
  pdf_page* pdf = pdf_page_from_fz_page(ctx, page);
  if (!pdf) return fields;
  for (pdf_annot* widget = pdf_first_widget(ctx, pdf); widget; widget = pdf_next_widget(ctx, widget)) {
    int type = PDF_WIDGET_TYPE_UNKNOWN;
    fz_rect rect{};
    const char* value = nullptr;
    if (!read_widget(ctx, widget, &type, &rect, &value) || !value || !*value) continue;
    if (type == PDF_WIDGET_TYPE_TEXT || type == PDF_WIDGET_TYPE_COMBOBOX || type == PDF_WIDGET_TYPE_LISTBOX)
      fields.push_back({page_box(rect), value});
  }
  return fields;
}

struct ListHolder {
  fz_context* ctx;
  fz_display_list* list;
  ~ListHolder() { fz_drop_display_list(ctx, list); }
};

struct PageHolder {
  fz_context* ctx;
  fz_page* page;
  ~PageHolder() { fz_drop_page(ctx, page); }
};

struct StextHolder {
  fz_context* ctx;
  fz_stext_page* text;
  ~StextHolder() { fz_drop_stext_page(ctx, text); }
};

std::string take_buffer(fz_context* ctx, fz_buffer* buffer) {
  unsigned char* data = nullptr;
  const std::size_t size = fz_buffer_storage(ctx, buffer, &data);
  std::string out(reinterpret_cast<const char*>(data), size);
  fz_drop_buffer(ctx, buffer);
  return out;
}

}  // namespace

LargeBlockReuse::LargeBlockReuse() { spare_block.enabled = true; }

LargeBlockReuse::~LargeBlockReuse() {
  std::free(spare_block.block);
  spare_block = SpareBlock{false, nullptr, 0};
}

void empty_pdf_store() {
  if (fz_context* base = base_context()) fz_empty_store(base);
}

std::size_t pdf_reader_heap_bytes() { return mupdf_bytes.load(std::memory_order_relaxed); }

PdfDocument::PdfDocument(const std::filesystem::path& path) {
  fz_context* ctx = thread_context();
  char error[256] = "";
  const std::string name = path_to_utf8(path);
  int pages = 0, locked = 0;
  fz_document* doc = open_document(ctx, name.c_str(), nullptr, 0, &pages, &locked, error, sizeof error);
  ctx_ = ctx;
  adopt(doc, pages, locked, error);
}

std::unique_ptr<PdfDocument> PdfDocument::from_bytes(std::string bytes) {
  std::unique_ptr<PdfDocument> pdf(new PdfDocument());
  pdf->bytes_ = std::move(bytes);
  fz_context* ctx = thread_context();
  pdf->ctx_ = ctx;
  char error[256] = "";
  int pages = 0, locked = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(pdf->bytes_.data());
  fz_document* doc = open_document(ctx, nullptr, data, pdf->bytes_.size(), &pages, &locked, error, sizeof error);
  pdf->adopt(doc, pages, locked, error);
  return pdf;
}

void PdfDocument::adopt(void* doc, int pages, int locked, const char* error) {
  if (!doc) throw PdfError(error[0] ? error : "cannot open document");
  if (locked) {
    // Thrown from a constructor the destructor never runs: drop it here.
    fz_drop_document(static_cast<fz_context*>(ctx_), static_cast<fz_document*>(doc));
    throw PdfPasswordError("the document needs a password");
  }
  doc_ = doc;
  page_count_ = pages;
}

PdfDocument::~PdfDocument() {
  if (doc_) fz_drop_document(static_cast<fz_context*>(ctx_), static_cast<fz_document*>(doc_));
}

std::string PdfDocument::page_text(int index) const {
  auto* ctx = static_cast<fz_context*>(ctx_);
  char error[256] = "";
  fz_page* page = load_page(ctx, static_cast<fz_document*>(doc_), index, error, sizeof error);
  if (!page) throw PdfError(error[0] ? error : "cannot load page");
  const PageHolder page_holder{ctx, page};
  fz_stext_page* text = page_stext(ctx, page, error, sizeof error);
  if (!text) throw PdfError(error[0] ? error : "cannot read page text");
  const StextHolder text_holder{ctx, text};
  return assemble_page_text(text_lines(text), field_values(ctx, page));
}

std::string PdfDocument::render_png(int index, int dpi) const {
  auto* ctx = static_cast<fz_context*>(ctx_);
  char error[256] = "";
  fz_pixmap* pixmap =
      page_pixmap(ctx, static_cast<fz_document*>(doc_), index, static_cast<float>(dpi) / 72.0f, error, sizeof error);
  if (!pixmap) throw PdfError(error[0] ? error : "cannot render page");
  const PixmapHolder holder{ctx, pixmap};
  fz_buffer* buffer = png_buffer(ctx, holder.pixmap, error, sizeof error);
  if (!buffer) throw PdfError(error[0] ? error : "cannot render page");
  return take_buffer(ctx, buffer);
}

cv::Mat PdfDocument::render_pixels(int index, int dpi, long long max_pixels, cv::Mat reuse) const {
  auto* ctx = static_cast<fz_context*>(ctx_);
  char error[256] = "";
  fz_rect bounds{};
  int is_colour = 0;
  fz_display_list* list =
      page_list(ctx, static_cast<fz_document*>(doc_), index, &bounds, &is_colour, error, sizeof error);
  if (!list) throw PdfError(error[0] ? error : "cannot render page");
  const ListHolder holder{ctx, list};
  const float zoom = static_cast<float>(dpi) / 72.0f;
  const double area = static_cast<double>(bounds.x1 - bounds.x0) * (bounds.y1 - bounds.y0) * zoom * zoom;
  // The pixel box is rounded outwards, so aim a little under the limit.
  const float fitted = max_pixels > 0 && area > static_cast<double>(max_pixels)
                           ? zoom * static_cast<float>(0.999 * std::sqrt(static_cast<double>(max_pixels) / area))
                           : zoom;
  const fz_matrix ctm = fz_scale(fitted, fitted);
  const fz_irect box = fz_round_rect(fz_transform_rect(bounds, ctm));
  const bool grey = is_colour == 0;
  cv::Mat pixels = std::move(reuse);
  // Pixels someone else still holds are never drawn over.
  if (!pixels.isContinuous() || (pixels.u && pixels.u->refcount > 1)) pixels.release();
  pixels.create(std::max(0, box.y1 - box.y0), std::max(0, box.x1 - box.x0), grey ? CV_8UC1 : CV_8UC3);
  if (pixels.empty()) throw PdfError("the page has no area");
  if (!draw_list(ctx, list, ctm, grey ? fz_device_gray(ctx) : fz_device_bgr(ctx), box, pixels.data, error,
                 sizeof error))
    throw PdfError(error[0] ? error : "cannot render page");
  return pixels;
}

}  // namespace penrova
