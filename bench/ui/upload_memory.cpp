// Resident memory of the application before and after a 20-page scanned PDF
// is uploaded and graded, in one run: the real window at Home with its
// services, the upload started through the UploadService as the Upload &
// Grade page starts it (two pages a paper, so ten papers), graded by the
// standalone fake AI service (tests/fake_ai_server, its own process, like a
// remote service). The baseline is the same process just before the upload;
// "after" is read once everything is graded and the window has been idle for
// two seconds.
//
//   bench_upload_memory          (offscreen unless a display is set)
//
// Target: after / before at most 1.3. Exits 0 when it holds.
#include <QApplication>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/fake_server_process.h"
#include "common/process_figures.h"
#include "common/scanned_pdf.h"
#include "penrova/app/app_main.h"
#include "penrova/app/application.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "penrova/uploads/upload_service.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int PAGES = 20;
constexpr int PAGES_PER_PAPER = 2;

void pump_for(std::chrono::milliseconds span) {
  const auto end = Clock::now() + span;
  while (Clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qt(argc, argv);
  penrova::testing::TempAppDir app_dir;
  penrova::ensure_dirs();
  penrova::bench::FakeServerProcess service({"--delay-ms", "100"});
  penrova::AppConfig config = penrova::load_config();
  config.set_ai_provider(penrova::PROVIDER_CUSTOM);
  config.set_custom_base_url(service.base_url());
  config.set_provider_field("custom_api_key", "sk-bench-0000");
  config.set_provider_field("custom_model", "fake-vision");
  penrova::save_config(config);
  const fs::path pdf = app_dir.path() / "scans.pdf";
  penrova::testing::spit(pdf, penrova::bench::scanned_pdf(PAGES));
  const penrova::Json rubric = {
      {"id", "r0000001"},
      {"name", "Essay"},
      {"criteria", penrova::Json::array({penrova::Json{{"name", "Content"}, {"max_points", 10}},
                                         penrova::Json{{"name", "Grammar"}, {"max_points", 10}}})}};

  penrova::ui::prepare_application();
  auto application = std::make_unique<penrova::ui::Application>();
  penrova::ui::PenrovaApp& window = application->window();
  window.show();
  window.show_page("upload");
  pump_for(std::chrono::milliseconds(2000));
  const long before = penrova::bench::resident_kb();

  penrova::AppServices& services = application->services();
  const std::string batch = services.uploads().start_upload(
      {.paths = {pdf}, .paper = {.target = {.rubric = rubric}}, .pages_per_student = PAGES_PER_PAPER});
  if (batch.empty()) {
    std::fprintf(stderr, "the upload did not start\n");
    return 2;
  }
  const auto started = Clock::now();
  constexpr int PAPERS = PAGES / PAGES_PER_PAPER;
  for (;;) {
    pump_for(std::chrono::milliseconds(100));
    const auto counts = services.queue().counts();
    const int finished = counts.at(penrova::QueueStatus::done) + counts.at(penrova::QueueStatus::error);
    if (finished >= PAPERS && !services.uploads().is_busy() && services.uploads().open_batches().empty()) {
      if (counts.at(penrova::QueueStatus::error) > 0) {
        std::fprintf(stderr, "%d papers failed to grade\n", counts.at(penrova::QueueStatus::error));
        return 2;
      }
      break;
    }
    if (Clock::now() - started > std::chrono::minutes(3)) {
      std::fprintf(stderr, "the upload did not finish in 3 minutes\n");
      return 2;
    }
  }
  const double graded_s = std::chrono::duration<double>(Clock::now() - started).count();
  pump_for(std::chrono::milliseconds(2000));
  const long after = penrova::bench::resident_kb();
  const double ratio = static_cast<double>(after) / static_cast<double>(before);
  std::printf("load: %s\n", penrova::bench::machine_load().c_str());
  std::printf("upload: %d-page scanned PDF, %d papers of %d pages, graded in %.1f s\n", PAGES, PAPERS, PAGES_PER_PAPER,
              graded_s);
  std::printf("resident memory just before the upload: %.0f MB\n", before / 1024.0);
  std::printf("resident memory after it was graded (2 s idle): %.0f MB\n", after / 1024.0);
  std::printf("ratio after / before: %.2f (target <= 1.30)\n", ratio);
  std::printf("OpenCV's codec or video library loaded by the upload: %s\n",
              penrova::bench::maps_library("libopencv_imgcodecs") || penrova::bench::maps_library("libopencv_videoio")
                  ? "yes"
                  : "no");
  application.reset();
  return ratio <= 1.3 ? 0 : 1;
}
