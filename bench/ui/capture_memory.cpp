// Resident memory and mapped shared libraries of the application showing
// Capture & Grade on a machine without a camera, beside a bare Qt Widgets
// window (bench_capture_memory_bare, built from capture_memory_bare.cpp with
// Qt alone), in one run. Each is a fresh child process that prints its VmRSS,
// the shared libraries it has mapped and whether OpenCV's video library is
// among them, after its window has been shown and two seconds have passed
// (the page's camera search runs in that time).
//
//   bench_capture_memory [runs]      (default 3; medians; offscreen unless a display is set)
//
// Target: the video stack is not loaded without a camera (mapped libraries
// close to the bare window's, not hundreds more); the memory ratio is reported.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/process_figures.h"
#include "penrova/app/app_main.h"
#include "penrova/app/application.h"
#include "support/test_support.h"

extern char** environ;

namespace {

struct Figures {
  double rss_mb = 0;
  double libraries = 0;
  bool video = false;
};

int run_child(int argc, char** argv) {
  QApplication qt(argc, argv);
  penrova::testing::TempAppDir app_dir;
  penrova::ui::prepare_application();
  auto application = std::make_unique<penrova::ui::Application>();
  penrova::ui::PenrovaApp& window = application->window();
  window.show();
  window.show_page("camera");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  penrova::bench::print_process_figures();
  application.reset();
  return 0;
}

bool measure(const std::string& program, bool child_flag, Figures& figures) {
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string path = program, flag = "--child";
  char* argv[] = {path.data(), child_flag ? flag.data() : nullptr, nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return false;
  }
  std::string text;
  char buf[256];
  ssize_t n = 0;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  long rss = 0;
  int libraries = 0, video = 0;
  if (std::sscanf(text.c_str(), "%ld %d %d", &rss, &libraries, &video) != 3) return false;
  figures = {rss / 1024.0, static_cast<double>(libraries), video != 0};
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return run_child(argc, argv);
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return 2;
  const std::string app(self, static_cast<std::size_t>(len));
  const std::string bare = app.substr(0, app.rfind('/') + 1) + "bench_capture_memory_bare";
  std::vector<double> bare_rss, bare_libs, app_rss, app_libs;
  bool video = false;
  for (int i = 0; i < runs; ++i) {
    Figures b, a;
    if (!measure(bare, false, b) || !measure(app, true, a)) {
      std::fprintf(stderr, "a child process failed\n");
      return 2;
    }
    bare_rss.push_back(b.rss_mb);
    bare_libs.push_back(b.libraries);
    app_rss.push_back(a.rss_mb);
    app_libs.push_back(a.libraries);
    video = video || a.video;
  }
  std::printf("load: %s\n", penrova::bench::machine_load().c_str());
  std::printf("bare Qt window: %.0f MB resident, %.0f shared libraries mapped\n", median(bare_rss), median(bare_libs));
  std::printf("Capture & Grade, no camera: %.0f MB resident, %.0f shared libraries mapped, video library %s\n",
              median(app_rss), median(app_libs), video ? "loaded" : "not loaded");
  std::printf("ratio resident memory: %.2f\n", median(app_rss) / median(bare_rss));
  std::printf("ratio mapped libraries: %.2f\n", median(app_libs) / median(bare_libs));
  return video ? 1 : 0;
}
