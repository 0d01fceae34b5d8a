// Image files read and written with the format libraries themselves:
// libjpeg-turbo, libpng and libwebp, and MuPDF's readers for BMP and TIFF
// (linked already for PDFs). None of them loads anything at run time, so an
// upload never pulls in OpenCV's codec and video stack (see cvio.h).
//
// libjpeg and libpng report errors by longjmp: each setjmp below sits in a
// function whose own locals are plain C values, and results go through
// pointers to objects that live in the caller.
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <png.h>
#include <webp/decode.h>

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "penrova/cvio/cvio.h"
#include "penrova/cvio/image_header.h"
#include "penrova/foundation/atomic_file.h"

namespace penrova::cvio {
namespace fs = std::filesystem;
namespace {

constexpr int DEFAULT_JPEG_QUALITY = 95;  // OpenCV's default, kept for callers that name none
constexpr int DEFAULT_PNG_COMPRESSION = 1;
constexpr int IMWRITE_PNG_COMPRESSION = 16;

int param(const std::vector<int>& params, int name, int fallback) {
  for (std::size_t i = 0; i + 1 < params.size(); i += 2)
    if (params[i] == name) return params[i + 1];
  return fallback;
}

bool starts_with(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

// ---- JPEG ----

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpeg_fail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void jpeg_silent(j_common_ptr, int) {}

// The EXIF orientation (1-8) in a saved APP1 marker, or 1.
int exif_orientation(const jpeg_saved_marker_ptr markers) {
  for (jpeg_saved_marker_ptr m = markers; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 14 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
    const unsigned char* tiff = m->data + 6;
    const std::size_t size = m->data_length - 6;
    const bool little = tiff[0] == 'I';
    auto u16 = [&](std::size_t at) {
      return at + 2 > size ? 0u
             : little      ? unsigned(tiff[at] | tiff[at + 1] << 8)
                           : unsigned(tiff[at] << 8 | tiff[at + 1]);
    };
    auto u32 = [&](std::size_t at) { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
    const std::size_t ifd = u32(4);
    const unsigned entries = u16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
      const std::size_t entry = ifd + 2 + 12 * i;
      if (entry + 12 > size) break;
      if (u16(entry) == 0x0112) {
        const unsigned value = u16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
      }
    }
  }
  return 1;
}

// Turns decoded pixels upright as OpenCV does when it reads a photo in colour.
cv::Mat apply_orientation(const cv::Mat& image, int orientation) {
  cv::Mat out = image;
  if (orientation >= 5) cv::transpose(image, out);
  switch (orientation) {
    case 2:
    case 6: cv::flip(out, out, 1); break;
    case 3:
    case 7: cv::flip(out, out, -1); break;
    case 4:
    case 8: cv::flip(out, out, 0); break;
    default: break;
  }
  return out;
}

bool decode_jpeg(const unsigned char* data, std::size_t size, int flags, cv::Mat* out) {
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = jpeg_fail;
  error.mgr.emit_message = jpeg_silent;
  int orientation = 1;
  cv::Mat raw;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (flags != IMREAD_UNCHANGED) jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  const bool grey = info.jpeg_color_space == JCS_GRAYSCALE && flags == IMREAD_UNCHANGED;
  info.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  const int channels = info.output_components;
  raw.create(static_cast<int>(info.output_height), static_cast<int>(info.output_width), CV_8UC(channels));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = raw.ptr<unsigned char>(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  if (flags != IMREAD_UNCHANGED) orientation = exif_orientation(info.marker_list);
  const bool adobe_inverted = info.saw_Adobe_marker;
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (cmyk) {
    // Photoshop writes CMYK inverted; both forms come out as BGR.
    cv::Mat bgr(raw.rows, raw.cols, CV_8UC3);
    for (int y = 0; y < raw.rows; ++y) {
      const unsigned char* in = raw.ptr<unsigned char>(y);
      unsigned char* dst = bgr.ptr<unsigned char>(y);
      for (int x = 0; x < raw.cols; ++x, in += 4, dst += 3) {
        const unsigned c = adobe_inverted ? in[0] : 255u - in[0], m = adobe_inverted ? in[1] : 255u - in[1];
        const unsigned yel = adobe_inverted ? in[2] : 255u - in[2], k = adobe_inverted ? in[3] : 255u - in[3];
        dst[0] = static_cast<unsigned char>(yel * k / 255);
        dst[1] = static_cast<unsigned char>(m * k / 255);
        dst[2] = static_cast<unsigned char>(c * k / 255);
      }
    }
    raw = bgr;
  }
  *out = orientation == 1 ? raw : apply_orientation(raw, orientation);
  return true;
}

// The encoder writes straight into the caller's vector, grown as it fills:
// a vector kept from an earlier page of the same size is not grown at all.
struct VectorDestination {
  jpeg_destination_mgr mgr;
  std::vector<unsigned char>* out;
};

void vector_start(j_compress_ptr info) {
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  dest->mgr.next_output_byte = dest->out->data();
  dest->mgr.free_in_buffer = dest->out->size();
}

boolean vector_grow(j_compress_ptr info) {
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  const std::size_t used = dest->out->size();
  bool grown = true;
  try {
    dest->out->resize(used * 2);
  } catch (const std::exception&) {
    grown = false;
  }
  if (!grown) {
    info->err->msg_code = JERR_OUT_OF_MEMORY;
    info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
  }
  dest->mgr.next_output_byte = dest->out->data() + used;
  dest->mgr.free_in_buffer = dest->out->size() - used;
  return TRUE;
}

void vector_end(j_compress_ptr info) {
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  dest->out->resize(dest->out->size() - dest->mgr.free_in_buffer);
}

std::size_t grey_band_width(int cols) { return (static_cast<std::size_t>(cols) + DCTSIZE - 1) / DCTSIZE * DCTSIZE; }
std::size_t grey_band_bytes(int cols) { return grey_band_width(cols) * DCTSIZE; }

// One grey channel handed over as raw samples, eight rows at a time, each
// row widened to whole blocks by repeating its last sample and the last row
// repeated below the picture: the padding the library itself would add, so
// the file is the one jpeg_write_scanlines writes. `band` holds
// grey_band_bytes(image.cols).
void write_grey_blocks(j_compress_ptr info, const cv::Mat& image, unsigned char* band) {
  const std::size_t width = grey_band_width(image.cols);
  const auto cols = static_cast<std::size_t>(image.cols);
  JSAMPROW rows[DCTSIZE];
  JSAMPARRAY planes[1] = {rows};
  for (int y = 0; y < image.rows; y += DCTSIZE) {
    for (int r = 0; r < DCTSIZE; ++r) {
      unsigned char* row = band + width * static_cast<std::size_t>(r);
      const unsigned char* source = image.ptr<unsigned char>(std::min(y + r, image.rows - 1));
      std::memcpy(row, source, cols);
      std::memset(row + cols, source[cols - 1], width - cols);
      rows[r] = row;
    }
    jpeg_write_raw_data(info, planes, DCTSIZE);
  }
}

// Baseline JPEG with the accurate integer DCT and the standard Huffman
// tables (no optimising pass, not progressive); grey stays one channel.
bool encode_jpeg(const cv::Mat& image, int quality, std::vector<unsigned char>* out) {
  jpeg_compress_struct info{};
  JpegError error{};
  VectorDestination dest{};
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = jpeg_fail;
  error.mgr.emit_message = jpeg_silent;
  // A page of text compresses to well under a byte a pixel; the vector grows if not.
  const std::size_t guess = static_cast<std::size_t>(image.total()) * static_cast<std::size_t>(image.channels()) / 2;
  out->resize(std::max({out->capacity(), guess, std::size_t{4096}}));
  dest.out = out;
  dest.mgr.init_destination = vector_start;
  dest.mgr.empty_output_buffer = vector_grow;
  dest.mgr.term_destination = vector_end;
  // Eight rows of grey samples padded to whole blocks (see write_grey_blocks).
  unsigned char* band =
      image.channels() == 1 ? static_cast<unsigned char*>(std::malloc(grey_band_bytes(image.cols))) : nullptr;
  if (image.channels() == 1 && !band) return false;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::free(band);
    out->clear();
    return false;
  }
  jpeg_create_compress(&info);
  info.dest = &dest.mgr;
  info.image_width = static_cast<JDIMENSION>(image.cols);
  info.image_height = static_cast<JDIMENSION>(image.rows);
  info.input_components = image.channels();
  info.in_color_space = image.channels() == 1 ? JCS_GRAYSCALE : image.channels() == 3 ? JCS_EXT_BGR : JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (image.channels() == 1) {
    // Grey rows go to the DCT as they are: the library's own path copies
    // every sample one at a time through its colour converter first.
    info.raw_data_in = TRUE;
    jpeg_start_compress(&info, TRUE);
    write_grey_blocks(&info, image, band);
  } else {
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      JSAMPROW row = const_cast<unsigned char*>(image.ptr<unsigned char>(static_cast<int>(info.next_scanline)));
      jpeg_write_scanlines(&info, &row, 1);
    }
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::free(band);
  return true;
}

// ---- PNG ----

struct PngSource {
  const unsigned char* data;
  std::size_t size;
  std::size_t at;
};

void png_read_memory(png_structp png, png_bytep dest, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->size - source->at < length) png_error(png, "the PNG file is cut short");
  std::memcpy(dest, source->data + source->at, length);
  source->at += length;
}

void png_write_memory(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void png_flush_memory(png_structp) {}
void png_quiet(png_structp, png_const_charp) {}

// Colour pixels come as BGR(A), as OpenCV keeps them; a grey picture with
// transparency comes as BGRA too. `flags` IMREAD_COLOR gives 8-bit BGR.
bool decode_png(const unsigned char* data, std::size_t size, int flags, cv::Mat* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet, png_quiet);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep>* rows = new std::vector<png_bytep>();
  PngSource source{data, size, 0};
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    delete rows;
    return false;
  }
  png_set_read_fn(png, &source, png_read_memory);
  png_read_info(png, info);
  const int colour = png_get_color_type(png, info);
  const bool unchanged = flags == IMREAD_UNCHANGED;
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  if (png_get_bit_depth(png, info) == 16) {
    if (unchanged)
      png_set_swap(png);
    else
      png_set_strip_16(png);
  }
  const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  if (!unchanged) png_set_strip_alpha(png);
  const bool grey = !(colour & PNG_COLOR_MASK_COLOR);
  if (grey && (!unchanged || alpha)) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  const int depth = png_get_bit_depth(png, info) == 16 ? CV_16U : CV_8U;
  *out = cv::Mat(static_cast<int>(png_get_image_height(png, info)), static_cast<int>(png_get_image_width(png, info)),
                 CV_MAKETYPE(depth, channels));
  rows->resize(static_cast<std::size_t>(out->rows));
  for (int y = 0; y < out->rows; ++y) (*rows)[static_cast<std::size_t>(y)] = out->ptr<png_byte>(y);
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  delete rows;
  return true;
}

bool encode_png(const cv::Mat& image, int compression, std::vector<unsigned char>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet, png_quiet);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, out, png_write_memory, png_flush_memory);
  png_set_compression_level(png, compression);
  const int channels = image.channels();
  const int colour = channels == 1   ? PNG_COLOR_TYPE_GRAY
                     : channels == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA
                     : channels == 3 ? PNG_COLOR_TYPE_RGB
                                     : PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.cols), static_cast<png_uint_32>(image.rows),
               image.depth() == CV_16U ? 16 : 8, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (channels >= 3) png_set_bgr(png);
  if (image.depth() == CV_16U) png_set_swap(png);
  for (int y = 0; y < image.rows; ++y) png_write_row(png, image.ptr<png_byte>(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// ---- WebP ----

bool decode_webp(const unsigned char* data, std::size_t size, int flags, cv::Mat* out) {
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK || features.has_animation) return false;
  const bool alpha = features.has_alpha && flags == IMREAD_UNCHANGED;
  cv::Mat image(features.height, features.width, alpha ? CV_8UC4 : CV_8UC3);
  const std::size_t bytes = image.step[0] * static_cast<std::size_t>(image.rows);
  const int stride = static_cast<int>(image.step[0]);
  const uint8_t* decoded = alpha ? WebPDecodeBGRAInto(data, size, image.data, bytes, stride)
                                 : WebPDecodeBGRInto(data, size, image.data, bytes, stride);
  if (!decoded) return false;
  *out = image;
  return true;
}

// ---- BMP and TIFF, through MuPDF's readers ----

// Whether any sample of the pixmap's alpha channel is below opaque: MuPDF
// gives every BMP an alpha channel, which OpenCV's reader, and so every
// caller, never had for one without transparency.
bool has_transparency(fz_context* ctx, fz_pixmap* pixmap) {
  if (!fz_pixmap_alpha(ctx, pixmap)) return false;
  const int n = fz_pixmap_components(ctx, pixmap);
  const auto stride = static_cast<std::size_t>(fz_pixmap_stride(ctx, pixmap));
  const unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
  for (int y = 0; y < fz_pixmap_height(ctx, pixmap); ++y) {
    const unsigned char* in = samples + stride * static_cast<std::size_t>(y) + (n - 1);
    for (int x = 0; x < fz_pixmap_width(ctx, pixmap); ++x, in += n)
      if (*in != 255) return true;
  }
  return false;
}

// A pixmap of MuPDF's as BGR(A) or grey pixels with straight alpha; `grey`
// gives one channel (the pixmap's first) for a picture known to be grey.
bool pixmap_to_mat(fz_context* ctx, fz_pixmap* pixmap, int flags, bool grey_source, cv::Mat* out) {
  const int colours = fz_pixmap_colorants(ctx, pixmap);
  const bool has_alpha = fz_pixmap_alpha(ctx, pixmap) != 0;
  const bool alpha = flags == IMREAD_UNCHANGED && has_transparency(ctx, pixmap);
  const bool grey = (colours == 1 || grey_source) && flags == IMREAD_UNCHANGED;
  const int n = fz_pixmap_components(ctx, pixmap);
  const int width = fz_pixmap_width(ctx, pixmap), height = fz_pixmap_height(ctx, pixmap);
  const int channels = (grey ? 1 : 3) + (alpha ? 1 : 0);
  cv::Mat image(height, width, CV_8UC(channels));
  const auto stride = static_cast<std::size_t>(fz_pixmap_stride(ctx, pixmap));
  const unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
  for (int y = 0; y < height; ++y) {
    const unsigned char* in = samples + stride * static_cast<std::size_t>(y);
    unsigned char* dst = image.ptr<unsigned char>(y);
    for (int x = 0; x < width; ++x, in += n, dst += channels) {
      const unsigned a = has_alpha ? in[n - 1] : 255u;
      // MuPDF keeps colour premultiplied by alpha.
      auto straight = [&](unsigned v) {
        if (!has_alpha) return static_cast<unsigned char>(v);
        return static_cast<unsigned char>(a == 0 ? 0u : std::min(255u, (v * 255 + a / 2) / a));
      };
      if (grey) {
        dst[0] = straight(in[0]);
      } else if (colours == 1) {
        dst[0] = dst[1] = dst[2] = straight(in[0]);
      } else {
        dst[0] = straight(in[2]);
        dst[1] = straight(in[1]);
        dst[2] = straight(in[0]);
      }
      if (alpha) dst[channels - 1] = static_cast<unsigned char>(a);
    }
  }
  *out = image;
  return true;
}

std::uint32_t le(std::string_view bytes, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}

// A BMP of at most 8 bits a pixel whose palette holds greys only, which
// OpenCV read as one channel (MuPDF expands every palette to RGB).
bool is_grey_palette_bmp(std::string_view bytes) {
  if (bytes.size() < 54) return false;
  const std::uint32_t header = le(bytes, 14, 4), bits = le(bytes, 28, 2);
  if (bits == 0 || bits > 8 || header < 40) return false;
  std::uint32_t used = le(bytes, 46, 4);
  if (used == 0 || used > (1u << bits)) used = 1u << bits;
  const std::size_t palette = 14 + header;
  if (palette + 4 * static_cast<std::size_t>(used) > bytes.size()) return false;
  for (std::uint32_t i = 0; i < used; ++i) {
    const std::size_t at = palette + 4 * i;
    if (bytes[at] != bytes[at + 1] || bytes[at] != bytes[at + 2]) return false;
  }
  return true;
}

enum class MupdfFormat { bmp, tiff };

bool mupdf_frames(const unsigned char* data, std::size_t size, MupdfFormat format, int flags, bool first_only,
                  bool grey_source, std::vector<cv::Mat>* out) {
  // A context of its own keeps this reader independent of the PDF reader's; no store is needed.
  fz_context* ctx = fz_new_context(nullptr, nullptr, 1 << 20);
  if (!ctx) return false;
  fz_set_warning_callback(
      ctx, [](void*, const char*) {}, nullptr);
  fz_set_error_callback(
      ctx, [](void*, const char*) {}, nullptr);
  fz_pixmap* pixmap = nullptr;
  fz_pixmap* converted = nullptr;
  int ok = 1;
  fz_var(pixmap);
  fz_var(converted);
  fz_var(ok);
  fz_try(ctx) {
    const int count = format == MupdfFormat::tiff ? fz_load_tiff_subimage_count(ctx, data, size)
                                                  : fz_load_bmp_subimage_count(ctx, data, size);
    for (int i = 0; i < (first_only ? std::min(count, 1) : count) && ok; ++i) {
      pixmap = format == MupdfFormat::tiff ? fz_load_tiff_subimage(ctx, data, size, i)
                                           : fz_load_bmp_subimage(ctx, data, size, i);
      fz_colorspace* space = fz_pixmap_colorspace(ctx, pixmap);
      const int colours = fz_pixmap_colorants(ctx, pixmap);
      if (!(colours == 1 && fz_colorspace_is_gray(ctx, space)) && !(colours == 3 && fz_colorspace_is_rgb(ctx, space)))
        converted = fz_convert_pixmap(ctx, pixmap, fz_device_rgb(ctx), nullptr, nullptr, fz_default_color_params, 1);
      cv::Mat frame;
      ok = pixmap_to_mat(ctx, converted ? converted : pixmap, flags, grey_source, &frame) ? 1 : 0;
      out->push_back(frame);
      fz_drop_pixmap(ctx, converted);
      converted = nullptr;
      fz_drop_pixmap(ctx, pixmap);
      pixmap = nullptr;
    }
  }
  fz_catch(ctx) {
    fz_drop_pixmap(ctx, converted);
    fz_drop_pixmap(ctx, pixmap);
    ok = 0;
  }
  fz_drop_context(ctx);
  return ok != 0 && !out->empty();
}

// Every page of a BMP or TIFF (only the first when `first_only`).
bool decode_with_mupdf(const unsigned char* data, std::size_t size, MupdfFormat format, int flags, bool first_only,
                       std::vector<cv::Mat>* out) {
  const bool grey_source =
      format == MupdfFormat::bmp && is_grey_palette_bmp(std::string_view(reinterpret_cast<const char*>(data), size));
  return mupdf_frames(data, size, format, flags, first_only, grey_source, out);
}

bool decode_any(const unsigned char* data, std::size_t size, int flags, cv::Mat* out) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (starts_with(bytes, "\xFF\xD8\xFF")) return decode_jpeg(data, size, flags, out);
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return decode_png(data, size, flags, out);
  if (is_webp(bytes)) return decode_webp(data, size, flags, out);
  const bool tiff = is_tiff(bytes);
  if (tiff || starts_with(bytes, "BM")) {
    std::vector<cv::Mat> frames;
    if (!decode_with_mupdf(data, size, tiff ? MupdfFormat::tiff : MupdfFormat::bmp, flags, true, &frames)) return false;
    *out = frames.front();
    return true;
  }
  return false;
}

// 8-bit samples for the JPEG writer, which takes no deeper ones.
cv::Mat eight_bit(const cv::Mat& image) {
  if (image.depth() == CV_8U) return image;
  cv::Mat out;
  image.convertTo(out, CV_8U, image.depth() == CV_16U ? 1.0 / 256.0 : 1.0);
  return out;
}

}  // namespace

cv::Mat decode(const unsigned char* data, std::size_t size, int flags) {
  cv::Mat out;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (size == 0 || declares_too_many_pixels(bytes) || !tiff_counts_fit(bytes)) return {};
  if (!decode_any(data, size, flags, &out)) return {};
  return out;
}

cv::Mat decode(const std::string& bytes, int flags) {
  return decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), flags);
}

cv::Mat read_image(const fs::path& path, int flags) {
  std::string bytes;
  try {
    bytes = read_file(path);
  } catch (const FileError&) {
    return {};
  }
  return decode(bytes, flags);
}

std::vector<cv::Mat> decode_frames(const std::string& bytes, int flags) {
  if (bytes.empty() || declares_too_many_pixels(bytes) || !tiff_counts_fit(bytes)) return {};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (!is_tiff(bytes)) {
    cv::Mat image;
    if (!decode_any(data, bytes.size(), flags, &image)) return {};
    return {image};
  }
  std::vector<cv::Mat> frames;
  if (!decode_with_mupdf(data, bytes.size(), MupdfFormat::tiff, flags, false, &frames)) return {};
  return frames;
}

bool encode(const std::string& ext, const cv::Mat& image, std::vector<unsigned char>& out,
            const std::vector<int>& params) {
  if (image.empty() || image.dims != 2 || image.channels() > 4) return false;
  if (ext == ".jpg" || ext == ".jpeg") {
    const cv::Mat samples = eight_bit(image);
    if (samples.channels() == 2) return false;
    return encode_jpeg(samples, std::clamp(param(params, IMWRITE_JPEG_QUALITY, DEFAULT_JPEG_QUALITY), 1, 100), &out);
  }
  if (ext == ".png") {
    const cv::Mat samples = image.depth() == CV_8U || image.depth() == CV_16U ? image : eight_bit(image);
    out.clear();
    return encode_png(samples, std::clamp(param(params, IMWRITE_PNG_COMPRESSION, DEFAULT_PNG_COMPRESSION), 0, 9), &out);
  }
  return false;
}

}  // namespace penrova::cvio
