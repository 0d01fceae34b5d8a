#include "penrova/cvio/image_header.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace penrova::cvio {
namespace {

// Reads of fixed-size numbers at an offset; false when the bytes end first.
struct Reader {
  std::string_view bytes;
  bool big_endian = false;

  bool has(std::size_t offset, std::size_t count) const {
    return offset <= bytes.size() && count <= bytes.size() - offset;
  }
  std::uint64_t number(std::size_t offset, std::size_t count) const {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[offset + i]));
      v |= big_endian ? byte << (8 * (count - 1 - i)) : byte << (8 * i);
    }
    return v;
  }
};

std::optional<ImageSize> png_size(const Reader& r) {
  // The IHDR chunk comes first: width and height, 4 bytes each, big-endian.
  if (!r.has(16, 8) || r.bytes.substr(12, 4) != "IHDR") return std::nullopt;
  Reader be{r.bytes, true};
  return ImageSize{static_cast<long long>(be.number(16, 4)), static_cast<long long>(be.number(20, 4))};
}

std::optional<ImageSize> jpeg_size(const Reader& r) {
  Reader be{r.bytes, true};
  std::size_t pos = 2;
  while (be.has(pos, 4)) {
    if (static_cast<unsigned char>(r.bytes[pos]) != 0xFF) return std::nullopt;
    const auto marker = static_cast<unsigned char>(r.bytes[pos + 1]);
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      pos += 2;
      continue;
    }
    const std::size_t length = be.number(pos + 2, 2);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (!be.has(pos + 5, 4)) return std::nullopt;
      return ImageSize{static_cast<long long>(be.number(pos + 7, 2)), static_cast<long long>(be.number(pos + 5, 2))};
    }
    if (marker == 0xDA || marker == 0xD9 || length < 2) return std::nullopt;  // no frame header before the data
    pos += 2 + length;
  }
  return std::nullopt;
}

std::optional<ImageSize> bmp_size(const Reader& r) {
  if (!r.has(14, 4)) return std::nullopt;
  const std::uint64_t header = r.number(14, 4);
  if (header == 12) {
    if (!r.has(18, 4)) return std::nullopt;
    return ImageSize{static_cast<long long>(r.number(18, 2)), static_cast<long long>(r.number(20, 2))};
  }
  if (!r.has(18, 8)) return std::nullopt;
  const auto width = static_cast<std::int32_t>(r.number(18, 4));
  const auto height = static_cast<std::int32_t>(r.number(22, 4));  // negative: stored top-down
  return ImageSize{std::abs(static_cast<long long>(width)), std::abs(static_cast<long long>(height))};
}

std::optional<ImageSize> webp_size(const Reader& r) {
  if (!r.has(12, 18)) return std::nullopt;
  const std::string_view chunk = r.bytes.substr(12, 4);
  if (chunk == "VP8X") {
    return ImageSize{static_cast<long long>(r.number(24, 3)) + 1, static_cast<long long>(r.number(27, 3)) + 1};
  }
  if (chunk == "VP8L" && r.has(21, 4)) {
    const std::uint64_t bits = r.number(21, 4);
    return ImageSize{static_cast<long long>(bits & 0x3FFF) + 1, static_cast<long long>((bits >> 14) & 0x3FFF) + 1};
  }
  if (chunk == "VP8 ") {
    return ImageSize{static_cast<long long>(r.number(26, 2) & 0x3FFF),
                     static_cast<long long>(r.number(28, 2) & 0x3FFF)};
  }
  return std::nullopt;
}

// A TIFF's layout: classic or BigTIFF, and where its first directory is.
struct TiffLayout {
  bool big = false;
  std::size_t offset_bytes = 4;
  std::size_t count_bytes = 2;
  std::size_t entry_bytes = 12;
  std::size_t count_at = 4;  // where an entry's value count sits in it
  std::size_t value_at = 8;  // where its value (or the value's offset) sits
};

TiffLayout tiff_layout(Reader& r) {
  r.big_endian = r.bytes[0] == 'M';
  if (r.number(2, 2) == 43) return {true, 8, 8, 20, 4, 12};
  return {};
}

// Calls `entry(at)` for each entry of each page's directory, following the
// chain, and `page_done()` after each directory; stops early when `entry`
// returns false. False when it stopped early.
template <class Entry, class PageDone>
bool walk_tiff(Reader r, Entry entry_at, PageDone page_done) {
  const TiffLayout t = tiff_layout(r);
  const std::size_t first = t.big ? 8 : 4;
  if (!r.has(first, t.offset_bytes)) return true;
  std::uint64_t ifd = r.number(first, t.offset_bytes);
  for (int pages = 0; ifd != 0 && pages < 100000; ++pages) {
    if (!r.has(ifd, t.count_bytes)) break;
    const std::uint64_t entries = r.number(ifd, t.count_bytes);
    std::size_t entry = ifd + t.count_bytes;
    for (std::uint64_t i = 0; i < entries && r.has(entry, t.entry_bytes); ++i, entry += t.entry_bytes) {
      if (!entry_at(r, t, entry)) return false;
    }
    page_done();
    if (!r.has(entry, t.offset_bytes)) break;
    const std::uint64_t next = r.number(entry, t.offset_bytes);
    if (next <= ifd) break;  // a loop, or a chain running backwards
    ifd = next;
  }
  return true;
}

// Every page's directory, following the chain; the largest page counts.
std::optional<ImageSize> tiff_size(const Reader& r) {
  std::optional<ImageSize> largest;
  ImageSize size;
  walk_tiff(
      r,
      [&size](const Reader& in, const TiffLayout& t, std::size_t entry) {
        const std::uint64_t tag = in.number(entry, 2);
        if (tag != 256 && tag != 257) return true;
        const std::uint64_t type = in.number(entry + 2, 2);  // 3: SHORT, 4: LONG, 16: LONG8
        const std::size_t width = type == 3 ? 2 : type == 16 ? 8 : 4;
        const auto value = static_cast<long long>(in.number(entry + t.value_at, width) & 0x7FFFFFFFFFFFFFFF);
        (tag == 256 ? size.width : size.height) = value;
        return true;
      },
      [&] {
        if (!largest || size.pixels() > largest->pixels()) largest = size;
        size = ImageSize{};
      });
  return largest;
}

// The bytes one value of a TIFF field type takes (1 for types it does not know).
std::uint64_t tiff_type_bytes(std::uint64_t type) {
  switch (type) {
    case 3:  // SHORT
    case 8:  // SSHORT
      return 2;
    case 4:   // LONG
    case 9:   // SLONG
    case 11:  // FLOAT
    case 13:  // IFD
      return 4;
    case 5:   // RATIONAL
    case 10:  // SRATIONAL
    case 12:  // DOUBLE
    case 16:  // LONG8
    case 17:  // SLONG8
    case 18:  // IFD8
      return 8;
    default: return 1;
  }
}

}  // namespace

bool is_tiff(std::string_view bytes) {
  return bytes.starts_with(std::string_view("II*\0", 4)) || bytes.starts_with(std::string_view("MM\0*", 4)) ||
         bytes.starts_with(std::string_view("II+\0", 4)) || bytes.starts_with(std::string_view("MM\0+", 4));
}

bool is_webp(std::string_view bytes) {
  return bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP";
}

long long ImageSize::pixels() const {
  constexpr long long SIDE = 1LL << 31;
  return std::clamp(width, 0LL, SIDE) * std::clamp(height, 0LL, SIDE);
}

std::optional<ImageSize> declared_image_size(std::string_view bytes) {
  const Reader r{bytes};
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return png_size(r);
  if (bytes.starts_with("\xFF\xD8")) return jpeg_size(r);
  if (bytes.starts_with("BM")) return bmp_size(r);
  if ((bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) && r.has(6, 4))
    return ImageSize{static_cast<long long>(r.number(6, 2)), static_cast<long long>(r.number(8, 2))};
  if (is_webp(bytes)) return webp_size(r);
  if (r.has(0, 8) && is_tiff(bytes)) return tiff_size(r);
  return std::nullopt;
}

bool tiff_counts_fit(std::string_view bytes) {
  const Reader r{bytes};
  if (!r.has(0, 8) || !is_tiff(bytes)) return true;
  const std::uint64_t file = bytes.size();
  return walk_tiff(
      r,
      [file](const Reader& in, const TiffLayout& t, std::size_t entry) {
        // A field's values are stored in the entry or elsewhere in the file:
        // either way they cannot take more bytes than the file has.
        const std::uint64_t count = in.number(entry + t.count_at, t.big ? 8 : 4);
        const std::uint64_t each = tiff_type_bytes(in.number(entry + 2, 2));
        return count <= file / each;
      },
      [] {});
}

bool declares_too_many_pixels(std::string_view bytes) {
  const auto size = declared_image_size(bytes);
  return size && size->pixels() > MAX_IMAGE_PIXELS;
}

}  // namespace penrova::cvio
