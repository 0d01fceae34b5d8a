// How often an idle application wakes: the real window on its Home page with
// the queue started and nothing to do, left alone for a few seconds, beside a
// bare Qt Widgets window measured the same way in the same run. A wake is a
// voluntary context switch of any of the process's threads (a thread going to
// sleep and being woken again), read from /proc/self/task/*/status; the
// threads that woke are listed.
//
//   bench_idle_window [seconds, default 5]      (offscreen unless a display is set)
//
// Target: the idle window at most 2 wakes a second (wakes_per_s).
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "penrova/app/app_main.h"
#include "penrova/app/application.h"
#include "penrova/gui/design/page.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

/// Voluntary context switches of every thread of the process, by thread id.
std::map<std::string, long long> switches_by_thread() {
  std::map<std::string, long long> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        out[task.path().filename().string()] = std::atoll(line.c_str() + 24);
  }
  return out;
}

void run_events_for(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Wakes {
  double per_second = 0;
  std::map<std::string, long long> by_thread;  // threads that woke at least once
};

/// Lets the event loop run `seconds` and counts the wakes meanwhile (the
/// benchmark's own end-of-wait timer is one of them).
Wakes measure(int seconds) {
  const auto before = switches_by_thread();
  run_events_for(seconds * 1000);
  const auto after = switches_by_thread();
  Wakes wakes;
  long long total = 0;
  for (const auto& [tid, count] : after) {
    const auto was = before.find(tid);
    const long long woke = count - (was == before.end() ? 0 : was->second);
    if (woke > 0) wakes.by_thread[tid] = woke;
    total += woke;
  }
  wakes.per_second = static_cast<double>(total) / seconds;
  return wakes;
}

std::string thread_name(const std::string& tid) {
  std::ifstream comm("/proc/self/task/" + tid + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

void print(const char* what, const Wakes& wakes, int seconds) {
  std::printf("%-12s %8.2f wakes/s\n", what, wakes.per_second);
  for (const auto& [tid, woke] : wakes.by_thread)
    std::printf("    thread %-8s %-16s %6.2f/s\n", tid.c_str(), thread_name(tid).c_str(),
                static_cast<double>(woke) / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication qt(argc, argv);

  Wakes bare;
  {
    QWidget window;
    window.resize(800, 600);
    window.show();
    run_events_for(1000);  // shown and painted
    bare = measure(seconds);
  }

  penrova::testing::TempAppDir app_dir;
  penrova::ui::prepare_application();
  auto application = std::make_unique<penrova::ui::Application>();
  application->window().show();
  // Start-up work (the sweeps, the first statistics) settles first.
  run_events_for(3000);
  const Wakes idle = measure(seconds);
  application.reset();

  std::printf("over %d s (uptime load below)\n", seconds);
  print("bare window", bare, seconds);
  print("idle window", idle, seconds);
  std::printf("ratio to the bare window: %.2f\n", bare.per_second > 0 ? idle.per_second / bare.per_second : 0.0);
  std::printf("target: at most 2 wakes/s: %s\n", idle.per_second <= 2.0 ? "met" : "NOT met");
  return 0;
}
