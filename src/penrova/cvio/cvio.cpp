#include "penrova/cvio/cvio.h"

#include <mutex>
#include <string_view>

#include "penrova/cvio/cvio_api.h"
#include "penrova/cvio/image_header.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/ids.h"
#include "penrova/foundation/install_layout.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/platform.h"

#ifndef PENROVA_CVIO_MODULE_NAME
#define PENROVA_CVIO_MODULE_NAME "libpenrova_cvio.so"
#endif
#ifndef PENROVA_CVIO_BUILD_DIR
#define PENROVA_CVIO_BUILD_DIR ""
#endif

namespace penrova::cvio {
namespace fs = std::filesystem;
namespace {

struct Loaded {
  const Api* api = nullptr;
  std::string error;
};

// Looks where an installed application keeps it first, then in the build
// tree (install_layout.h has the order).
const Loaded& load() {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] {
    const std::vector<fs::path> candidates = install_layout::private_library_candidates(
        platform::executable_path(), PENROVA_CVIO_MODULE_NAME, fs::path(PENROVA_CVIO_BUILD_DIR));
    for (const auto& candidate : candidates) {
      std::error_code ec;
      if (!fs::exists(candidate, ec)) continue;
      void* symbol = nullptr;
      std::string error;
      if (!platform::load_library_symbol(candidate, "penrova_cvio_api", symbol, error)) {
        loaded.error = error;
        continue;
      }
      const Api* api = reinterpret_cast<penrova_cvio_api_fn>(symbol)();
      if (api && api->version == CVIO_API_VERSION) {
        loaded.api = api;
        return;
      }
      loaded.error = "the image module is from another version of the application";
    }
    if (loaded.error.empty()) loaded.error = "the image module (" PENROVA_CVIO_MODULE_NAME ") was not found";
  });
  return loaded;
}

const Api& api() {
  const Loaded& l = load();
  if (!l.api) throw ModuleUnavailable("Images and cameras can't be used: " + l.error + ". Reinstall the application.");
  return *l.api;
}

}  // namespace

bool available() { return load().api != nullptr; }

cv::Mat decode(const unsigned char* data, std::size_t size, int flags) {
  cv::Mat out;
  if (size == 0 || declares_too_many_pixels(std::string_view(reinterpret_cast<const char*>(data), size))) return {};
  if (!api().decode(data, size, flags, &out)) return {};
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
  const Api& table = api();
  if (bytes.empty() || declares_too_many_pixels(bytes)) return {};
  // OpenCV reads multi-frame images only from a file; a temporary one with a
  // plain name also spares it paths outside ASCII.
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec) / ("penrova_frames_" + random_hex(12) + ".img");
  if (ec) return {};
  std::vector<cv::Mat> frames;
  try {
    write_file_atomic(temp, bytes);
    const std::string name = path_to_utf8(temp);
    if (!table.read_frames(name.c_str(), flags, &frames)) frames.clear();
  } catch (const FileError&) {
    frames.clear();
  }
  fs::remove(temp, ec);
  return frames;
}

bool encode(const std::string& ext, const cv::Mat& image, std::vector<unsigned char>& out,
            const std::vector<int>& params) {
  return api().encode(ext.c_str(), &image, params.data(), params.size(), &out);
}

VideoSource::VideoSource() : handle_(api().video_create()) {}

VideoSource::~VideoSource() {
  if (handle_) api().video_destroy(handle_);
}

bool VideoSource::open(int index, int api_preference) { return api().video_open_index(handle_, index, api_preference); }

bool VideoSource::open_file(const fs::path& path, int api_preference) {
  const std::u8string u8 = path.u8string();
  const std::string utf8(u8.begin(), u8.end());
  return api().video_open_file(handle_, utf8.c_str(), api_preference);
}

bool VideoSource::is_opened() const { return api().video_is_opened(handle_); }
bool VideoSource::set(int prop, double value) { return api().video_set(handle_, prop, value); }
double VideoSource::get(int prop) const { return api().video_get(handle_, prop); }
bool VideoSource::read(cv::Mat& frame) { return api().video_read(handle_, &frame); }
void VideoSource::release() { api().video_release(handle_); }

}  // namespace penrova::cvio
