// One paper's model call with a page image over 1 MB against the standalone
// fake service answering after a fixed delay, spoken to as an HTTP/1.0
// server (which never sends "100 Continue") and as an HTTP/1.1 one. Beside
// it, in the same run against the same server, a bare text request: the
// service's own latency. A client that sent `Expect: 100-continue` would
// wait up to a second for the interim answer from the HTTP/1.0 server, and
// a round trip more from the HTTP/1.1 one.
//
//   bench_page_request [calls per mode, default 5]
//   PAGE_BENCH_DELAY_MS=500 (default) sets the server's reply delay.
//
// Target: the page call within 1.05x of the bare request (ratio_to_service).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/fake_server_process.h"
#include "penrova/ai/model_client.h"

namespace {

using Clock = std::chrono::steady_clock;

int delay_ms() {
  const char* v = std::getenv("PAGE_BENCH_DELAY_MS");
  return v ? std::atoi(v) : 500;
}

// A page as the client sends it: a JPEG data URL of about 1.5 MB. The fake
// never decodes it, so random base64 stands in for a scan.
std::string page_data_url() {
  static const char* ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 rng(26);
  std::string url = "data:image/jpeg;base64,";
  for (int i = 0; i < 1'500'000; ++i) url += ALPHABET[rng() % 64];
  return url;
}

double median_ms(int runs, const std::function<void()>& call) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    call();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int delay = delay_ms();
  const penrova::Json page = penrova::image_messages({page_data_url()}, "Grade this page.");
  const penrova::Json bare = penrova::text_messages("Say OK.");
  std::printf("server delay %d ms, %d calls per mode (medians)\n", delay, runs);
  std::printf("%-9s %12s %12s %18s %16s\n", "mode", "page_ms", "service_ms", "ratio_to_service", "ratio_to_delay");
  bool within = true;
  for (const char* http : {"1.0", "1.1"}) {
    penrova::bench::FakeServerProcess server({"--delay-ms", std::to_string(delay), "--http", http});
    const std::string url = server.base_url();
    auto call = [&](const penrova::Json& messages) {
      return [&, messages] { penrova::call_model_at(url, messages, "sk-bench-0000", "fake-model", 200); };
    };
    call(bare)();  // a warm connection pool and resolver for both
    // Interleaved pairs, so a load spike falls on both sides alike.
    std::vector<double> page_times, bare_times;
    for (int i = 0; i < runs; ++i) {
      page_times.push_back(median_ms(1, call(page)));
      bare_times.push_back(median_ms(1, call(bare)));
    }
    std::sort(page_times.begin(), page_times.end());
    std::sort(bare_times.begin(), bare_times.end());
    const double page_ms = page_times[page_times.size() / 2];
    const double bare_ms = bare_times[bare_times.size() / 2];
    const double ratio = page_ms / bare_ms;
    within = within && ratio <= 1.05;
    std::printf("HTTP/%-4s %12.1f %12.1f %18.3f %16.3f\n", http, page_ms, bare_ms, ratio, page_ms / delay);
  }
  std::printf("target: ratio_to_service <= 1.05 in both modes: %s\n", within ? "met" : "NOT met");
  return 0;
}
