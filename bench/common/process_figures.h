// Figures the memory benchmarks read about their own process and the machine.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace penrova::bench {

/// The current process's resident memory in kB (VmRSS), or -1.
inline long resident_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

/// The machine's load as `uptime` prints it.
inline std::string machine_load() {
  std::string out;
  if (FILE* pipe = popen("uptime", "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

/// The shared libraries the process has mapped, by path.
inline std::set<std::string> mapped_libraries() {
  std::set<std::string> libraries;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (path.find(".so") != std::string::npos) libraries.insert(path);
  }
  return libraries;
}

/// Whether a mapped library's path contains `part` ("libopencv_videoio").
inline bool maps_library(const std::string& part) {
  for (const std::string& path : mapped_libraries())
    if (path.find(part) != std::string::npos) return true;
  return false;
}

/// Prints "{VmRSS kB} {shared libraries mapped} {1 when OpenCV's videoio is one of them}".
inline void print_process_figures() {
  std::printf("%ld %zu %d\n", resident_kb(), mapped_libraries().size(), maps_library("libopencv_videoio") ? 1 : 0);
  std::fflush(stdout);
}

}  // namespace penrova::bench
