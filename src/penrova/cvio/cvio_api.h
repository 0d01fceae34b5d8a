// The table of video-device functions that the separately loaded camera
// module provides. Shared by the module and the core's loader only.
#pragma once

#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>

namespace penrova::cvio {

inline constexpr int CVIO_API_VERSION = 3;

struct Api {
  int version;
  // video devices; the handle is owned by the caller and freed with video_destroy
  void* (*video_create)();
  void (*video_destroy)(void* handle);
  bool (*video_open_index)(void* handle, int index, int api_preference);
  bool (*video_open_file)(void* handle, const char* utf8_path, int api_preference);
  bool (*video_is_opened)(const void* handle);
  bool (*video_set)(void* handle, int prop, double value);
  double (*video_get)(const void* handle, int prop);
  bool (*video_read)(void* handle, cv::Mat* frame);
  void (*video_release)(void* handle);
};

}  // namespace penrova::cvio

extern "C" {
/// The module's one exported symbol.
using penrova_cvio_api_fn = const penrova::cvio::Api* (*)();
}
