/*
 * Fills the upload page with four sample file jobs and starts a real run on them, so the picture
 * shows live queue contents. The first visit writes the rubric, PDFs, job list and provider
 * settings, then has the page load and start them. Every visit then pumps events until papers
 * reach the grading queue or the wait runs out, and redraws the list.
 */
#include "tools/upload_screenshots.h"

#include <QApplication>
#include <QLabel>
#include <QThread>

#include "core/documents/pdf_fixtures.h"
#include "penrova/app/app_window.h"
#include "penrova/foundation/clock.h"
#include "penrova/foundation/paths.h"
#include "penrova/gui/uploads/upload_page.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "penrova/uploads/file_queue_texts.h"
#include "support/test_support.h"
#include "tools/screenshot_states.h"

namespace penrova::ui {

namespace {

// Keeps the sample data from being saved and the run from being started again when the state is
// shown twice in one process.
bool g_started = false;

FileJob sample_job(const std::string& id, const std::filesystem::path& path, const FileJobSettings& settings) {
  return FileJob::queued(id, path_to_utf8(path), path_to_utf8(path.filename()), "2025-03-04T18:00:00", settings);
}

/// The rubric, the documents and the list, and a run started on the first file.
void start_sample_run(UploadPage& page, AppServices& services) {
  Rubric rubric(Json{{"name", "Unit 4 Essay"}, {"criteria", {{{"name", "Content"}, {"max_points", 10}}}}});
  const std::string rubric_id = save_rubric(rubric);
  const std::filesystem::path folder = get_app_dir() / "scans";
  std::filesystem::create_directories(folder);
  std::vector<std::string> pages;
  for (int p = 1; p <= 6; ++p) pages.push_back(testing::text_stream("Page " + std::to_string(p)));
  // Only these two PDFs are written, six pages each; the finished and failed jobs just name paths.
  for (const char* name : {"Grade 7 class 7.3 essays.pdf", "Grade 7 class 7.4 essays.pdf"})
    testing::spit(folder / name, testing::pdf_bytes(pages));

  // One settings object serves all four jobs in turn, so a field keeps its value until it is
  // changed: corrections, set for the third job, still holds for the fourth.
  FileJobSettings s;
  s.class_label = "Grade 7 — 7.3";
  s.class_id = "c73";
  s.rubric_id = rubric_id;
  s.target_name = "Unit 4 Essay";
  FileJob running = sample_job("j1", folder / "Grade 7 class 7.3 essays.pdf", s);
  s.class_label = "Grade 7 — 7.4";
  s.weight_category = "Writing";
  FileJob waiting = sample_job("j2", folder / "Grade 7 class 7.4 essays.pdf", s);
  s.class_label = "Grade 8 — 8.1";
  s.weight_category.clear();
  s.corrections = true;
  s.split = FileJobSplit::split;
  FileJob done = sample_job("j3", folder / "8.1 levelling test.pdf", s);
  done.set_status(FileJobStatus::done);
  done.set_counts(28, 2);
  // The numbers in this text repeat the counts set above, 28 and 2, so change them together.
  done.set_note("28 paper(s) graded. 2 couldn't be graded — left in the queue to retry.");
  done.set_export_path(path_to_utf8(default_export_folder() / "8.1 Unit 4 Essay 2025-03-04.xlsx"));
  s.class_label.clear();
  s.class_id.reset();
  s.split = FileJobSplit::fixed;
  s.pages_per_student = 3;
  s.target_name = "Old rubric";
  // No rubric is saved under this id here, which matches the deleted-rubric note below.
  s.rubric_id = "gone0000";
  FileJob problem = sample_job("j4", folder / "mixed stack.pdf", s);
  problem.set_status(FileJobStatus::error);
  problem.set_note(TARGET_GONE_NOTE);
  // List order differs from creation order: the finished job comes first. The job named running is
  // still queued here and starts only with start_grading.
  save_file_queue({done, running, waiting, problem});

  // A key for a closed local port: the queue in this tool never starts, so
  // nothing is sent, and the papers stay in the grading queue.
  services.config().update([](AppConfig& c) {
    c.set_ai_provider(PROVIDER_CUSTOM);
    c.set_custom_base_url("http://127.0.0.1:9/v1");
    c.set_provider_field("custom_api_key", "sk-screenshot");
  });
  // Reloading must follow the save, since the page is to show the list just written.
  page.reload_jobs();
  page.on_show();
  page.start_grading();
}

}  // namespace

void register_upload_screenshot_states() {
  register_screenshot_state({"upload",
                             "jobs",
                             [](PenrovaApp& window) {
                               auto* page = dynamic_cast<UploadPage*>(window.page("upload"));
                               if (page == nullptr) return;
                               if (!g_started) {
                                 g_started = true;
                                 start_sample_run(*page, page->services());
                               }
                               // Let the reader put the running file's papers into the queue.
                               for (int i = 0; i < 100 && page->queue_list() != nullptr; ++i) {
                                 // This loop occupies the GUI thread, so events posted to it are
                                 // delivered only through this call.
                                 QApplication::processEvents();
                                 if (page->services().queue().get_items().size() >= 3) break;
                                 QThread::msleep(20);
                               }
                               page->services().queue().dispatch_pending();
                               page->redraw_jobs();
                             },
                             {}});
}

}  // namespace penrova::ui
