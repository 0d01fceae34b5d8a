// The separately loaded module holding everything that needs OpenCV's
// imgcodecs and videoio (see penrova/cvio/cvio.h for why it is separate).
#include <exception>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "penrova/cvio/cvio.h"
#include "penrova/cvio/cvio_api.h"

// The core names these values without OpenCV's headers; keep them in step.
static_assert(penrova::cvio::IMREAD_COLOR == cv::IMREAD_COLOR);
static_assert(penrova::cvio::IMREAD_UNCHANGED == cv::IMREAD_UNCHANGED);
static_assert(penrova::cvio::IMWRITE_JPEG_QUALITY == cv::IMWRITE_JPEG_QUALITY);
static_assert(penrova::cvio::CAP_ANY == cv::CAP_ANY);
static_assert(penrova::cvio::CAP_V4L2 == cv::CAP_V4L2);
static_assert(penrova::cvio::CAP_DSHOW == cv::CAP_DSHOW);
static_assert(penrova::cvio::CAP_PROP_FRAME_WIDTH == cv::CAP_PROP_FRAME_WIDTH);
static_assert(penrova::cvio::CAP_PROP_FRAME_HEIGHT == cv::CAP_PROP_FRAME_HEIGHT);

#ifdef _WIN32
#define PENROVA_CVIO_EXPORT extern "C" __declspec(dllexport)
#else
#define PENROVA_CVIO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// OpenCV reports some failures by throwing; nothing may cross the module edge.
template <class F>
bool guarded(F&& fn) {
  try {
    return fn();
  } catch (const std::exception&) {
    return false;
  }
}

bool decode(const unsigned char* data, std::size_t size, int flags, cv::Mat* out) {
  return guarded([&] {
    const cv::Mat raw(1, static_cast<int>(size), CV_8UC1, const_cast<unsigned char*>(data));
    *out = cv::imdecode(raw, flags);
    return !out->empty();
  });
}

bool encode(const char* ext, const cv::Mat* image, const int* params, std::size_t count,
            std::vector<unsigned char>* out) {
  return guarded([&] { return cv::imencode(ext, *image, *out, std::vector<int>(params, params + count)); });
}

bool read_frames(const char* path, int flags, std::vector<cv::Mat>* out) {
  return guarded([&] { return cv::imreadmulti(path, *out, flags) && !out->empty(); });
}

cv::VideoCapture& cap(void* h) { return *static_cast<cv::VideoCapture*>(h); }
const cv::VideoCapture& cap(const void* h) { return *static_cast<const cv::VideoCapture*>(h); }

const penrova::cvio::Api kApi = {
    penrova::cvio::CVIO_API_VERSION,
    decode,
    encode,
    read_frames,
    []() -> void* { return new cv::VideoCapture(); },
    [](void* h) { delete static_cast<cv::VideoCapture*>(h); },
    [](void* h, int index, int api) { return guarded([&] { return cap(h).open(index, api); }); },
    [](void* h, const char* path, int api) { return guarded([&] { return cap(h).open(path, api); }); },
    [](const void* h) { return cap(h).isOpened(); },
    [](void* h, int prop, double value) { return guarded([&] { return cap(h).set(prop, value); }); },
    [](const void* h, int prop) {
      try {
        return cap(h).get(prop);
      } catch (const std::exception&) {
        return 0.0;
      }
    },
    [](void* h, cv::Mat* frame) { return guarded([&] { return cap(h).read(*frame); }); },
    [](void* h) { cap(h).release(); },
};

}  // namespace

PENROVA_CVIO_EXPORT const penrova::cvio::Api* penrova_cvio_api() { return &kApi; }
