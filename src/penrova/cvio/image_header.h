// The pixel size an image file declares, read from its header alone, so a
// file can be refused before its pixels take any memory.
#pragma once

#include <optional>
#include <string_view>

namespace penrova::cvio {

/// The most pixels one decoded image may have: A0 at 200 dpi, the bound PDF
/// pages are drawn to. A small file may declare far more (a 2.7 MB PNG of
/// 30,000 x 30,000 pixels would take 2.7 GB once decoded).
inline constexpr long long MAX_IMAGE_PIXELS = 62'000'000;

struct ImageSize {
  long long width = 0;
  long long height = 0;
  /// Each side capped at 2^31 first, so no declared size can overflow.
  long long pixels() const;
};

/// Whether the bytes begin as a TIFF (classic or BigTIFF, either byte order).
bool is_tiff(std::string_view bytes);
/// Whether the bytes are a WebP file (a RIFF container of kind WEBP).
bool is_webp(std::string_view bytes);

/// The size declared by a PNG, JPEG, BMP, GIF, WebP or TIFF header (for a
/// TIFF, its largest page); nullopt for other or unreadable headers.
std::optional<ImageSize> declared_image_size(std::string_view bytes);

/// False when a TIFF's directories declare a field with more values than the
/// whole file could hold: a damaged file, whose reader would set aside what the
/// count says (gigabytes) before finding the values missing. True for every
/// other file.
bool tiff_counts_fit(std::string_view bytes);

/// True when the header declares more than MAX_IMAGE_PIXELS.
bool declares_too_many_pixels(std::string_view bytes);

}  // namespace penrova::cvio
