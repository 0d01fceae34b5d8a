// Start-up cost of the application beside a bare Qt Widgets window, in one run:
// the time from process start to the Home page first shown, and the resident
// memory then. Each iteration starts a fresh child process: this program with
// `--child=app`, or the bare window bench_startup_bare (built beside it from
// startup_bare.cpp, so nothing of Penrova is linked into it). The child
// reports the moment its window is on screen on the system-wide monotonic
// clock, and its VmRSS.
//
//   bench_startup                    (offscreen unless a display is set)
//
// Targets: the application within 2x the bare window, and under 120 MB.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "penrova/app/app_main.h"
#include "penrova/app/application.h"
#include "penrova/gui/design/page.h"
#include "penrova/storage/config.h"
#include "support/test_support.h"

extern char** environ;

namespace {

std::string g_self;

long long monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

long rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

void wait_until_shown(QWidget& window, QWidget& shown) {
  while (!(window.windowHandle() && window.windowHandle()->isExposed() && shown.isVisible())) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  QApplication::processEvents();  // the first paint
}

int run_child(const std::string& kind, int argc, char** argv) {
  const long long main_ns = monotonic_ns();
  QApplication app(argc, argv);
  if (kind != "app") return 2;
  penrova::testing::TempAppDir app_dir;
  penrova::ui::prepare_application();
  auto application = std::make_unique<penrova::ui::Application>();
  penrova::ui::PenrovaApp& window = application->window();
  window.show();
  wait_until_shown(window, *window.page("home"));
  const long long shown_ns = monotonic_ns();
  std::printf("%lld %ld %lld\n", shown_ns, rss_kb(), main_ns);
  std::fflush(stdout);
  application.reset();
  return 0;
}

// Starts a child; returns false when it failed. Fills seconds and RSS.
// `in_main_s` is the part after main() began (the rest is the system loading
// the program and its libraries); only the application child reports it.
bool measure(const char* kind, double& seconds, double& rss_mb, double& in_main_s) {
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const bool bare = std::strcmp(kind, "bare") == 0;
  std::string program = g_self;
  if (bare) program = program.substr(0, program.rfind('/') + 1) + "bench_startup_bare";
  const std::string arg = std::string("--child=") + kind;
  char* child_argv[] = {program.data(), const_cast<char*>(arg.c_str()), nullptr};
  pid_t pid = 0;
  const long long start_ns = monotonic_ns();
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, child_argv, environ);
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
  long long shown_ns = 0, main_ns = 0;
  long rss = 0;
  const int fields = std::sscanf(text.c_str(), "%lld %ld %lld", &shown_ns, &rss, &main_ns);
  if (fields < 2) return false;
  seconds = static_cast<double>(shown_ns - start_ns) / 1e9;
  in_main_s = fields == 3 ? static_cast<double>(shown_ns - main_ns) / 1e9 : 0.0;
  rss_mb = static_cast<double>(rss) / 1024.0;
  return true;
}

void run(benchmark::State& state, const char* kind) {
  double rss_total = 0, in_main_total = 0;
  int runs = 0;
  for (auto _ : state) {
    double seconds = 0, rss_mb = 0, in_main = 0;
    if (!measure(kind, seconds, rss_mb, in_main)) {
      state.SkipWithError("child process failed");
      return;
    }
    state.SetIterationTime(seconds);
    rss_total += rss_mb;
    in_main_total += in_main;
    ++runs;
  }
  if (runs > 0) {
    state.counters["rss_MB"] = rss_total / runs;
    if (in_main_total > 0) state.counters["main_to_home_ms"] = in_main_total * 1000 / runs;
  }
}

void BM_StartupBareWindow(benchmark::State& state) { run(state, "bare"); }
void BM_StartupPenrovaHome(benchmark::State& state) { run(state, "app"); }

BENCHMARK(BM_StartupBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_StartupPenrovaHome)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--child=", 8) == 0) return run_child(argv[i] + 8, argc, argv);
  }
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  g_self = "/proc/self/exe";
  char path[4096];
  const ssize_t len = readlink("/proc/self/exe", path, sizeof path - 1);
  if (len > 0) g_self.assign(path, static_cast<std::size_t>(len));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
