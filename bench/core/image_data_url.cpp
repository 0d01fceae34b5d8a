// image_to_data_url against OpenCV's bare pipeline on the same images:
//   4000x3000 JPEG: decode, Lanczos resize to 2560x1920, JPEG q90 encode;
//   2000x1500 PNG: decode (the least any size check by decoding costs).
// Time per call, and peak heap above the starting point (counter peak_heap_MB),
// measured by counting every allocation of the process.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "penrova/ai/model_client.h"
#include "penrova/foundation/ids.h"

// ---- heap accounting: every allocator entry point counts usable bytes ----
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {
std::atomic<long long> g_current{0};
std::atomic<long long> g_peak{0};

void note_alloc(void* p) {
  if (!p) return;
  const long long now = g_current += static_cast<long long>(malloc_usable_size(p));
  for (long long peak = g_peak.load(); now > peak && !g_peak.compare_exchange_weak(peak, now);) {
  }
}
void note_free(void* p) {
  if (p) g_current -= static_cast<long long>(malloc_usable_size(p));
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  note_alloc(p);
  return p;
}
void* calloc(size_t a, size_t b) {
  void* p = __libc_calloc(a, b);
  note_alloc(p);
  return p;
}
void* realloc(void* old, size_t n) {
  note_free(old);
  void* p = __libc_realloc(old, n);
  if (p) {
    note_alloc(p);
  } else if (old && n != 0) {
    note_alloc(old);  // the old block is still ours
  }
  return p;
}
void free(void* p) {
  note_free(p);
  __libc_free(p);
}
void* memalign(size_t alignment, size_t n) {
  void* p = __libc_memalign(alignment, n);
  note_alloc(p);
  return p;
}
void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, size_t alignment, size_t n) {
  void* p = __libc_memalign(alignment, n);
  if (!p) return ENOMEM;
  note_alloc(p);
  *out = p;
  return 0;
}
}

namespace {

const std::filesystem::path& image_dir() {
  // Never destroyed: the clean-up at exit still needs it.
  static const auto* dir = [] {
    auto* d =
        new std::filesystem::path(std::filesystem::temp_directory_path() / ("penrova-bench-" + penrova::random_hex(8)));
    std::filesystem::create_directories(*d);
    return d;
  }();
  return *dir;
}

// A page-like picture: paper gradient, lines of "writing", sensor noise.
cv::Mat page_like(int width, int height) {
  cv::Mat image(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    auto* row = image.ptr<cv::Vec3b>(y);
    for (int x = 0; x < width; ++x)
      row[x] = cv::Vec3b(static_cast<uchar>(200 + 40 * x / width), static_cast<uchar>(210 + 30 * y / height), 225);
  }
  for (int y = height / 20; y < height; y += height / 25)
    cv::putText(image, "The quick brown fox jumps over the lazy dog 0123456789", {width / 20, y},
                cv::FONT_HERSHEY_SCRIPT_SIMPLEX, width / 1400.0, cv::Scalar(60, 40, 30), std::max(1, width / 900));
  cv::Mat noise(image.size(), image.type());
  cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(6));
  image += noise;
  return image;
}

const std::filesystem::path& photo_jpeg() {
  static const auto path = [] {
    auto p = image_dir() / "photo.jpg";
    cv::imwrite(p.string(), page_like(4000, 3000), {cv::IMWRITE_JPEG_QUALITY, 92});
    return p;
  }();
  return path;
}

const std::filesystem::path& scan_png() {
  static const auto path = [] {
    auto p = image_dir() / "scan.png";
    cv::imwrite(p.string(), page_like(2000, 1500));
    return p;
  }();
  return path;
}

template <class F>
void run(benchmark::State& state, F&& step) {
  photo_jpeg();  // fixtures are written before any timing
  scan_png();
  for (auto _ : state) benchmark::DoNotOptimize(step());
  // One more call outside the timed loop to measure the heap it needs at its peak.
  const long long base = g_current.load();
  g_peak = base;
  benchmark::DoNotOptimize(step());
  state.counters["peak_heap_MB"] = static_cast<double>(g_peak.load() - base) / (1024.0 * 1024.0);
}

void BM_DataUrl_Jpeg4000x3000(benchmark::State& state) {
  run(state, [] { return penrova::image_to_data_url(photo_jpeg()).size(); });
}

void BM_Bare_Jpeg4000x3000(benchmark::State& state) {
  run(state, [] {
    cv::Mat image = cv::imread(photo_jpeg().string(), cv::IMREAD_COLOR);
    cv::Mat resized;
    cv::resize(image, resized, cv::Size(2560, 1920), 0, 0, cv::INTER_LANCZOS4);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", resized, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90});
    return jpeg.size();
  });
}

void BM_DataUrl_Png2000x1500(benchmark::State& state) {
  run(state, [] { return penrova::image_to_data_url(scan_png()).size(); });
}

void BM_Bare_Png2000x1500(benchmark::State& state) {
  run(state, [] { return cv::imread(scan_png().string(), cv::IMREAD_COLOR).total(); });
}

BENCHMARK(BM_DataUrl_Jpeg4000x3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare_Jpeg4000x3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataUrl_Png2000x1500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare_Png2000x1500)->Unit(benchmark::kMillisecond);

struct Cleanup {
  ~Cleanup() {
    std::error_code ignored;
    std::filesystem::remove_all(image_dir(), ignored);
  }
} cleanup;

}  // namespace

BENCHMARK_MAIN();
