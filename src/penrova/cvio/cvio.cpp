/*
 * Loads the camera module at run time and forwards video calls to its function table. The first
 * call that needs the module runs load(), which stores either the table or an error for the rest
 * of the process; api() turns a failure into ModuleUnavailable. A VideoSource creates its native
 * handle on the first open that gets as far as needing one, and until then its other calls return
 * neutral values without loading anything.
 */
#include "penrova/cvio/cvio.h"

#include <mutex>
#include <string_view>

#include "penrova/cvio/cvio_api.h"
#include "penrova/foundation/install_layout.h"
#include "penrova/foundation/platform.h"

#ifndef PENROVA_CVIO_MODULE_NAME
// A build can define this name itself; this is the fallback.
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
  // The search runs once even when threads race here, and a failure is kept too: a module
  // installed later is found only after a restart.
  std::call_once(once, [] {
    const std::vector<fs::path> candidates = install_layout::private_library_candidates(
        platform::executable_path(), PENROVA_CVIO_MODULE_NAME, fs::path(PENROVA_CVIO_BUILD_DIR));
    for (const auto& candidate : candidates) {
      // With an error code, a path that can't be examined counts as absent instead of throwing.
      std::error_code ec;
      if (!fs::exists(candidate, ec)) continue;
      void* symbol = nullptr;
      std::string error;
      if (!platform::load_library_symbol(candidate, "penrova_cvio_api", symbol, error)) {
        // A candidate that fails to load doesn't end the search; its error is reported only if no
        // later one succeeds, because api() tests the pointer and not the text.
        loaded.error = error;
        continue;
      }
      const Api* api = reinterpret_cast<penrova_cvio_api_fn>(symbol)();
      // The version is checked before any function in the table is used, since another version may
      // lay the table out differently.
      if (api && api->version == CVIO_API_VERSION) {
        loaded.api = api;
        return;
      }
      loaded.error = "the camera module is from another version of the application";
    }
    // The general message applies only when no candidate left a more specific error.
    if (loaded.error.empty()) loaded.error = "the camera module (" PENROVA_CVIO_MODULE_NAME ") was not found";
  });
  return loaded;
}

const Api& api() {
  const Loaded& l = load();
  if (!l.api) throw ModuleUnavailable("The camera can't be used: " + l.error + ". Reinstall the application.");
  return *l.api;
}

}  // namespace

bool available() { return load().api != nullptr; }

VideoSource::VideoSource() : handle_(nullptr) {}

VideoSource::~VideoSource() {
  // A handle exists only after a successful load, so api() can't throw from this destructor.
  if (handle_) api().video_destroy(handle_);
}

// The module is loaded only for a device that may be there: without a camera
// the video stack stays out of the process.
void* VideoSource::handle() {
  if (!handle_) handle_ = api().video_create();
  return handle_;
}

bool VideoSource::open(int index, int api_preference) {
  // This test must come before handle(), which loads the module.
  if (!platform::video_device_may_exist(index)) return false;
  return api().video_open_index(handle(), index, api_preference);
}

bool VideoSource::open_file(const fs::path& path, int api_preference) {
  // u8string may use char8_t, so the bytes are copied into a std::string that stays alive while
  // the module reads its c_str().
  const std::u8string u8 = path.u8string();
  const std::string utf8(u8.begin(), u8.end());
  return api().video_open_file(handle(), utf8.c_str(), api_preference);
}

// Before a first open there is no handle, so these calls return false or 0.0, and release does
// nothing.
bool VideoSource::is_opened() const { return handle_ && api().video_is_opened(handle_); }
bool VideoSource::set(int prop, double value) { return handle_ && api().video_set(handle_, prop, value); }
double VideoSource::get(int prop) const { return handle_ ? api().video_get(handle_, prop) : 0.0; }
bool VideoSource::read(cv::Mat& frame) { return handle_ && api().video_read(handle_, &frame); }
void VideoSource::release() {
  if (handle_) api().video_release(handle_);
}

}  // namespace penrova::cvio
