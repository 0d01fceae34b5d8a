// The import of a 20-page scanned PDF as a whole process, beside Debian's
// `mutool draw -r 200` rendering the same file, one run after the other:
// wall time, CPU time (user + system) and peak resident memory of each
// process, from wait4. Ours is this program started again with `--import`:
// load_submission renders every page at 200 dpi on its threads, encodes it
// as a JPEG and writes it, in a fresh process, so its start, its libraries
// and the memory it ends with all count, as they do in the application.
// `mutool draw -r 200 FILE` with no output file renders only.
//
//   bench_pdf_import [runs]      (default 7; the median of each figure)
//   bench_pdf_import --write FILE        writes the PDF, to profile by hand
//   bench_pdf_import --import FILE DIR   one import into the application folder DIR
//
// Needs mutool (package mupdf-tools). Targets: wall time at most 0.5x, CPU
// at most 1.5x and peak memory at most 2x mutool's. Exits 0 when all hold.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/process_figures.h"
#include "common/scanned_pdf.h"
#include "penrova/documents/submission.h"
#include "penrova/storage/config.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int PAGES = 20;

struct Usage {
  double wall_ms = 0;
  double cpu_ms = 0;
  double peak_mb = 0;
};

// Runs `argv` to its end; false when it could not start or failed.
bool run_process(std::vector<std::string> words, Usage& usage) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // fork, not posix_spawn: a child that shares this process's memory until it
  // execs inherits this process's peak as its own (Linux keeps the larger).
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage used{};
  if (wait4(pid, &status, 0, &used) != pid) return false;
  usage.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  usage.cpu_ms = ms(used.ru_utime) + ms(used.ru_stime);
  usage.peak_mb = static_cast<double>(used.ru_maxrss) / 1024.0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int import_once(const char* pdf, const char* app_dir) {
  penrova::set_app_dir_for_tests(app_dir);
  const penrova::Submission sub = penrova::load_submission(pdf);
  if (sub.image_paths.size() != PAGES) return 1;
  for (const auto& page : sub.image_paths) fs::remove(page);
  return 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string self_path() {
  char path[4096];
  const ssize_t len = readlink("/proc/self/exe", path, sizeof path - 1);
  return len > 0 ? std::string(path, static_cast<std::size_t>(len)) : std::string("/proc/self/exe");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--import") == 0) return import_once(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
    penrova::testing::spit(argv[2], penrova::bench::scanned_pdf(PAGES));
    return 0;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  if (std::system("command -v mutool >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "mutool is needed (apt-get install mupdf-tools)\n");
    return 2;
  }
  penrova::testing::TempAppDir app;
  penrova::ensure_dirs();
  const fs::path pdf = app.path() / "scans.pdf";
  penrova::testing::spit(pdf, penrova::bench::scanned_pdf(PAGES));
  const std::string app_dir = penrova::get_app_dir().string();

  const std::vector<std::string> mutool = {"mutool", "draw", "-q", "-r", "200", pdf.string()};
  const std::vector<std::string> ours = {self_path(), "--import", pdf.string(), app_dir};
  Usage warm;
  if (!run_process(mutool, warm) || !run_process(ours, warm)) {  // also warms the file cache for both
    std::fprintf(stderr, "mutool or the import failed\n");
    return 2;
  }
  std::vector<double> base_wall, base_cpu, base_peak, our_wall, our_cpu, our_peak;
  for (int i = 0; i < runs; ++i) {  // interleaved, so a change in the machine's load touches both
    Usage base, mine;
    if (!run_process(mutool, base) || !run_process(ours, mine)) return 2;
    base_wall.push_back(base.wall_ms);
    base_cpu.push_back(base.cpu_ms);
    base_peak.push_back(base.peak_mb);
    our_wall.push_back(mine.wall_ms);
    our_cpu.push_back(mine.cpu_ms);
    our_peak.push_back(mine.peak_mb);
  }
  const double wall = median(our_wall) / median(base_wall);
  const double cpu = median(our_cpu) / median(base_cpu);
  const double peak = median(our_peak) / median(base_peak);
  std::printf("load: %s\n", penrova::bench::machine_load().c_str());
  std::printf("cores: %u\n", std::thread::hardware_concurrency());
  std::printf("pages: %d at %d dpi, median of %d interleaved runs, whole processes\n", PAGES,
              penrova::submission::PAGE_RENDER_DPI, runs);
  std::printf("mutool draw -r 200 (renders only): %.0f ms wall, %.0f ms CPU, %.0f MB peak\n", median(base_wall),
              median(base_cpu), median(base_peak));
  std::printf("import (renders, encodes JPEGs, writes them): %.0f ms wall, %.0f ms CPU, %.0f MB peak\n",
              median(our_wall), median(our_cpu), median(our_peak));
  std::printf("ratio wall: %.2f (target <= 0.50)\n", wall);
  std::printf("ratio CPU: %.2f (target <= 1.50)\n", cpu);
  std::printf("ratio peak memory: %.2f (target <= 2.00)\n", peak);
  return wall <= 0.5 && cpu <= 1.5 && peak <= 2.0 ? 0 : 1;
}
