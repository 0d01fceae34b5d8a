// The separately loaded module holding everything that needs OpenCV's
// videoio: the camera (see penrova/cvio/cvio.h for why it is separate).
#include <exception>

#include <opencv2/videoio.hpp>

#include "penrova/cvio/cvio.h"
#include "penrova/cvio/cvio_api.h"

// The core names these values without OpenCV's headers; keep them in step.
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

cv::VideoCapture& cap(void* h) { return *static_cast<cv::VideoCapture*>(h); }
const cv::VideoCapture& cap(const void* h) { return *static_cast<const cv::VideoCapture*>(h); }

const penrova::cvio::Api kApi = {
    penrova::cvio::CVIO_API_VERSION,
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
