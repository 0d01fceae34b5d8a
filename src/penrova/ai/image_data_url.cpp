// Page images as data URLs, bounded to 2560 pixels on the longer side so a
// request with several photographed pages stays a sensible size, and shrunk
// further for a service that refuses a request as too large.
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "penrova/ai/model_client.h"
#include "penrova/cvio/cvio.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"

namespace penrova {

namespace {

// Appends the standard Base64 of `data` to `out` without an intermediate copy.
void append_base64(std::string& out, const unsigned char* data, std::size_t size) {
  // EVP_EncodeBlock takes an int length; whole groups of three keep chunks seamless.
  constexpr std::size_t CHUNK = 3 * (1u << 28);
  const std::size_t start = out.size();
  out.resize(start + 4 * ((size + 2) / 3));
  char* dest = out.data() + start;
  while (size > 0) {
    const std::size_t n = std::min(size, CHUNK);
    // The encoder writes a terminating NUL one past its output: at most out[size()], which is allowed.
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(dest), data, static_cast<int>(n));
    dest += written;
    data += n;
    size -= n;
  }
}

std::string data_url(const std::string& media_type, const unsigned char* data, std::size_t size) {
  std::string out;
  const std::string prefix = "data:" + media_type + ";base64,";
  out.reserve(prefix.size() + 4 * ((size + 2) / 3) + 1);
  out = prefix;
  append_base64(out, data, size);
  return out;
}

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The larger side as a PNG or JPEG header states it, or 0 when the header
// cannot tell. Reading it spares decoding a picture that is sent as it is.
int header_larger_side(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n >= 24 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(p + 12, "IHDR", 4) == 0) {
    const std::uint32_t w = be32(p + 16), h = be32(p + 20);
    return w == 0 || h == 0 || std::max(w, h) > 1u << 30 ? 0 : static_cast<int>(std::max(w, h));
  }
  if (n >= 4 && p[0] == 0xFF && p[1] == 0xD8) {
    std::size_t i = 2;
    while (i + 4 <= n) {
      if (p[i] != 0xFF) return 0;
      const unsigned char marker = p[i + 1];
      if (marker == 0xFF) {  // fill byte
        ++i;
        continue;
      }
      if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
        i += 2;
        continue;
      }
      const std::size_t length = (std::size_t(p[i + 2]) << 8) | p[i + 3];
      if (length < 2) return 0;
      const bool start_of_frame =
          marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (start_of_frame) {
        if (i + 9 > n) return 0;
        const int h = (p[i + 5] << 8) | p[i + 6], w = (p[i + 7] << 8) | p[i + 8];
        return w == 0 || h == 0 ? 0 : std::max(w, h);
      }
      if (marker == 0xDA || marker == 0xD9) return 0;  // image data before any frame header
      i += 2 + length;
    }
  }
  return 0;
}

// The image scaled down (Lanczos) to fit `max_edge` on its longer side.
cv::Mat fit_within(const cv::Mat& image, int max_edge) {
  const double scale = static_cast<double>(max_edge) / std::max(image.cols, image.rows);
  const int width = std::max(1, std::min(max_edge, static_cast<int>(image.cols * scale + 0.5)));
  const int height = std::max(1, std::min(max_edge, static_cast<int>(image.rows * scale + 0.5)));
  cv::Mat resized;
  cv::resize(image, resized, cv::Size(width, height), 0, 0, cv::INTER_LANCZOS4);
  return resized;
}

std::string decode_base64(std::string_view data) {
  while (!data.empty() && (data.back() == '\n' || data.back() == '\r')) data.remove_suffix(1);
  if (data.empty() || data.size() % 4 != 0) return {};
  std::string bytes(data.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  if (n < 0) return {};
  // The decoder counts padding as zero bytes.
  const std::size_t padding = data.ends_with("==") ? 2 : data.ends_with("=") ? 1 : 0;
  bytes.resize(static_cast<std::size_t>(n) - padding);
  return bytes;
}

// A data URL's picture as a JPEG fitting `max_edge`; the URL itself when it holds no decodable image.
std::string shrunk_data_url(const std::string& url, int max_edge) {
  constexpr std::string_view MARKER = ";base64,";
  const auto marker = url.find(MARKER);
  if (!url.starts_with("data:image/") || marker == std::string::npos) return url;
  cv::Mat image;
  try {
    image = cvio::decode(decode_base64(std::string_view(url).substr(marker + MARKER.size())), cvio::IMREAD_COLOR);
    if (image.empty()) return url;
    if (std::max(image.cols, image.rows) > max_edge) image = fit_within(image, max_edge);
    std::vector<uchar> jpeg;
    if (!cvio::encode(".jpg", image, jpeg, {cvio::IMWRITE_JPEG_QUALITY, JPEG_QUALITY})) return url;
    return data_url("image/jpeg", jpeg.data(), jpeg.size());
  } catch (const std::exception&) {
    return url;
  }
}

bool is_rewrapped_format(const std::string& path) {
  // Formats a vision service may not accept under the image/jpeg label they would otherwise travel with.
  for (const char* ext : {".bmp", ".tif", ".tiff", ".webp"})
    if (text::ends_with_ci(path, ext)) return true;
  return false;
}

}  // namespace

std::string image_to_data_url(const std::filesystem::path& path) {
  const std::string name = path_to_utf8(path);
  const std::string media_type = text::ends_with_ci(name, ".png") ? "image/png" : "image/jpeg";
  std::string bytes = read_file(path);  // an unreadable file is the caller's error

  if (!is_rewrapped_format(name)) {
    const int side = header_larger_side(bytes);
    if (side > 0 && side <= MAX_IMAGE_EDGE)
      return data_url(media_type, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }

  cv::Mat image;
  try {
    image = cvio::decode(bytes, cvio::IMREAD_COLOR);
  } catch (const std::exception&) {  // not an image: send the bytes
    image.release();
  }
  const bool too_large = !image.empty() && std::max(image.cols, image.rows) > MAX_IMAGE_EDGE;
  if (!image.empty() && (too_large || is_rewrapped_format(name))) {
    try {
      if (too_large) {
        std::string().swap(bytes);  // the encoded input is no longer needed: keep one encoded copy at a time
        image = fit_within(image, MAX_IMAGE_EDGE);
      }
      std::vector<uchar> jpeg;
      if (cvio::encode(".jpg", image, jpeg, {cvio::IMWRITE_JPEG_QUALITY, JPEG_QUALITY})) {
        image.release();
        return data_url("image/jpeg", jpeg.data(), jpeg.size());
      }
    } catch (const std::exception&) {
    }
    if (bytes.empty()) bytes = read_file(path);  // re-encoding failed: fall back to the file as it is
  }
  image.release();
  return data_url(media_type, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

Json shrink_page_images(const Json& messages, int max_edge) {
  Json out = messages;
  for (Json& message : out) {
    if (!message.is_object() || !message.contains("content") || !message["content"].is_array()) continue;
    for (Json& part : message["content"]) {
      if (!part.is_object() || part.value("type", Json()) != "image_url" || !part.contains("image_url")) continue;
      Json& image = part["image_url"];
      if (image.is_object() && image.contains("url") && image["url"].is_string())
        image["url"] = shrunk_data_url(image["url"].get<std::string>(), max_edge);
    }
  }
  return out;
}

}  // namespace penrova
