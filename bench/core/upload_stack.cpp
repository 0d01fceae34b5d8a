// A stack graded at the service's pace: 15 papers from one 30-page scanned
// PDF (2 pages each, the student's name read off each paper's first page,
// so 2 model calls a paper), the service answering every call after 0.5 s,
// 3 papers at a time. Timed from the click (the upload started) to the 15th
// entry in the history index, through the real upload service, queue,
// documents reader and HTTP client against the fake service, with the main
// thread playing the window: every 200 ms it runs the queue's listeners and
// the uploads' pump, and after a change brings the history index up to date.
//
// Beside it, in the same run: the ideal (15 / 3 x 2 x 0.5 s = 5.0 s) and the
// bare service (3 threads making the same 30 calls, two per paper, against
// the same server). Once with the server speaking HTTP/1.0, once HTTP/1.1.
//
//   bench_upload_stack
//   STACK_BENCH_DELAY_MS=500 (default) sets the server's reply delay.
//   STACK_BENCH_TRACE=1 also prints how long the reading alone takes and
//   when each call reached the service.
//
// Target: ratio_to_ideal <= 1.15 in both modes.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/scanned_pdf.h"
#include "fakes/lib/fake_ai_service.h"
#include "penrova/ai/model_client.h"
#include "penrova/documents/submission.h"
#include "penrova/jobs/job_runner.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/storage/config.h"
#include "penrova/storage/history_index.h"
#include "penrova/uploads/upload_service.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using penrova::testing::FakeHttp;

constexpr int PAGES = 30;
constexpr int PAGES_PER_PAPER = 2;
constexpr int PAPERS = PAGES / PAGES_PER_PAPER;
constexpr int CALLS_PER_PAPER = 2;  // the name off the first page, then the grading
constexpr int CONCURRENCY = 3;
constexpr auto WINDOW_PUMP = std::chrono::milliseconds(200);  // the window's queue pump

int delay_ms() {
  const char* v = std::getenv("STACK_BENCH_DELAY_MS");
  return v ? std::atoi(v) : 500;
}

// Each paper's first page carries the student's name, the model's to read.
std::string stack_pdf() {
  return penrova::bench::scanned_pdf(PAGES, [](int page) {
    return page % PAGES_PER_PAPER == 0 ? "Name: Student " + std::to_string(page / PAGES_PER_PAPER + 1)
                                       : std::string("(continued)");
  });
}

const penrova::Json RUBRIC = {
    {"id", "r0000001"},
    {"name", "Essay"},
    {"criteria", penrova::Json::array({penrova::Json{{"name", "Content"}, {"max_points", 10}},
                                       penrova::Json{{"name", "Grammar"}, {"max_points", 10}}})}};

struct Run {
  Clock::time_point click;
  double seconds = 0;
  std::size_t calls = 0;
  std::size_t entries = 0;
};

// The click to the 15th History entry.
Run grade_stack(const fs::path& pdf, penrova::testing::FakeAiService& service) {
  penrova::AppConfig c = penrova::default_config();
  c.set_provider_field("api_key", "sk-bench-0000");
  c.set_grading_concurrency(CONCURRENCY);
  penrova::ConfigHolder config(c);
  const auto snapshot = [&config] { return config.snapshot(); };
  penrova::GradeQueueManager queue(snapshot);
  queue.start();
  penrova::JobRunner jobs;
  penrova::UploadService uploads(penrova::default_upload_services(queue, jobs, snapshot),
                                 penrova::default_file_queue_services(snapshot));
  penrova::HistoryIndex index;
  service.clear();

  penrova::UploadRequest request;
  request.paths = {pdf};
  request.paper.target.rubric = penrova::Rubric(RUBRIC);
  request.paper.auto_detect = true;
  request.pages_per_student = PAGES_PER_PAPER;
  request.origin = penrova::UploadOrigin::upload_page;
  const auto click = Clock::now();
  uploads.start_upload(request);
  std::uint64_t seen = queue.revision();
  Run run;
  run.click = click;
  const auto give_up = click + std::chrono::seconds(120);
  while (Clock::now() < give_up) {
    std::this_thread::sleep_for(WINDOW_PUMP);
    queue.dispatch_pending();
    uploads.pump();
    if (queue.revision() == seen) continue;
    seen = queue.revision();
    index.refresh();
    if (index.snapshot()->size() >= PAPERS) break;
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - click).count();
  run.calls = service.request_count();
  run.entries = index.snapshot()->size();
  return run;
}

// The service alone: the same calls, two per paper one after the other, 3
// papers at a time.
double bare_service(const std::string& url) {
  const penrova::Json messages = penrova::text_messages("Say OK.");
  std::atomic<int> next{0};
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < CONCURRENCY; ++t) {
    threads.emplace_back([&] {
      while (next.fetch_add(1) < PAPERS) {
        for (int call = 0; call < CALLS_PER_PAPER; ++call)
          penrova::call_model_at(url, messages, "sk-bench-0000", "fake-model", 50);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  const int delay = delay_ms();
  const double ideal = static_cast<double>(PAPERS) / CONCURRENCY * CALLS_PER_PAPER * delay / 1000.0;
  std::printf("%d papers from a %d-page PDF, %d calls each, service at %d ms, %d at a time; ideal %.2f s\n", PAPERS,
              PAGES, CALLS_PER_PAPER, delay, CONCURRENCY, ideal);
  std::printf("%-9s %9s %9s %15s %14s %8s %8s\n", "mode", "stack_s", "bare_s", "ratio_to_ideal", "ratio_to_bare",
              "calls", "entries");
  bool within = true;
  for (const FakeHttp http : {FakeHttp::v1_0, FakeHttp::v1_1}) {
    penrova::testing::TempAppDir app;
    penrova::ensure_dirs();
    const fs::path pdf = app.path() / "stack.pdf";
    penrova::testing::spit(pdf, stack_pdf());
    penrova::testing::FakeAiService service;
    service.set_http(http);
    service.set_delay(std::chrono::milliseconds(delay));
    service.set_recording(false);
    // STACK_BENCH_TRACE=1 prints when each call arrived, from the click.
    const bool trace = std::getenv("STACK_BENCH_TRACE") != nullptr;
    std::mutex arrivals_mutex;
    std::vector<Clock::time_point> arrivals;
    service.set_handler([&](const penrova::testing::RecordedRequest& r) {
      if (trace) {
        std::lock_guard lock(arrivals_mutex);
        arrivals.push_back(r.received);
      }
      return penrova::testing::FakeReply::completion(penrova::testing::plausible_answer(r));
    });
    penrova::set_base_url(service.base_url());
    const double bare = bare_service(service.base_url());
    if (trace) {
      // The reading alone: when the first paper's pages and the whole file are written.
      const auto start = Clock::now();
      double second_page = 0;
      int told = 0;
      penrova::load_submission(pdf, {}, [&](const fs::path&) {
        if (++told == PAGES_PER_PAPER) second_page = std::chrono::duration<double>(Clock::now() - start).count();
      });
      std::printf("  reading alone: first paper's pages at %.3f s, all %d at %.3f s\n", second_page, PAGES,
                  std::chrono::duration<double>(Clock::now() - start).count());
    }
    {
      std::lock_guard lock(arrivals_mutex);
      arrivals.clear();
    }
    const Run run = grade_stack(pdf, service);
    if (trace) {
      std::lock_guard lock(arrivals_mutex);
      const Clock::time_point click = run.click;
      for (const auto& at : arrivals)
        std::printf("  call at %.3f s\n", std::chrono::duration<double>(at - click).count());
    }
    const double ratio = run.seconds / ideal;
    within = within && ratio <= 1.15 && run.entries >= PAPERS;
    std::printf("HTTP/%-4s %9.2f %9.2f %15.3f %14.3f %8zu %8zu\n", http == FakeHttp::v1_0 ? "1.0" : "1.1", run.seconds,
                bare, ratio, run.seconds / bare, run.calls, run.entries);
  }
  std::printf("target: ratio_to_ideal <= 1.15 in both modes: %s\n", within ? "met" : "NOT met");
  return 0;
}
