// The upload service as the pages share it: each page hears only of its own
// uploads and "Cancel queue" stops only those, and the file queue's run goes
// from file to file through the service's own queue listener and pump.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/uploads/upload_fakes.h"

namespace penrova::testing {
namespace {

// Adds a second view, so that two pages can listen to one service: view_ hears Capture & Grade and
// upload_page_ hears the upload page once a test connects it.
class UploadServiceTest : public UploadFixture {
 protected:
  /// Pumps, grading nothing, until `done` or the time runs out.
  template <class Done>
  bool pump_until(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      // Each turn grades a paper if one is ready and dispatches the queue, then pumps the service.
      // Both are needed: grading frees slots for the reader, and the pump moves the file queue on
      // to its next step.
      if (queue_.grade_next()) queue_.dispatch();
      uploader_.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Goes by everything ever queued and not by what is in the queue now, so papers cleared after
  // grading still count.
  std::vector<QueueItem> enqueued_from(const std::string& source) const {
    std::vector<QueueItem> out;
    for (const QueueItem& item : queue_.enqueued())
      if (item.source_name() == source) out.push_back(item);
    return out;
  }

  RecordingView upload_page_;
};

TEST_F(UploadServiceTest, EachPageHearsOnlyOfItsOwnUploadsAndCancelStopsOnlyThose) {
  upload_page_.listen(uploader_, UploadOrigin::upload_page);
  files_["a.pdf"] = {.pages = 6};
  files_["b.pdf"] = {.pages = 3};
  queue_.concurrency = 1;  // each reader queues one paper, then waits for it
  const std::string capture_batch = start_upload({.paths = paths({"a.pdf"}), .pages_per_student = 1});
  const std::string page_batch =
      start_upload(uploader_, upload_page_,
                   {.paths = paths({"b.pdf"}), .pages_per_student = 1, .origin = UploadOrigin::upload_page});
  while (queue_.items().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(uploader_.open_batches(UploadOrigin::capture_page), std::vector<std::string>{capture_batch});
  EXPECT_EQ(uploader_.open_batches(UploadOrigin::upload_page), std::vector<std::string>{page_batch});

  // Comes while each reader has one paper queued and is waiting for the slot. The abort therefore
  // catches a.pdf with 1 of its 6 papers queued, and b.pdf still has 2 to go.
  uploader_.abort(UploadOrigin::capture_page);  // Capture & Grade's "Cancel queue"
  run_until_drained();

  EXPECT_EQ(enqueued_from("a.pdf").size(), 1u) << "the cancelled upload queued nothing more";
  EXPECT_EQ(enqueued_from("b.pdf").size(), 3u) << "the other page's upload read on";
  // A cancelled upload still reports its end, counting the paper that was already in the queue.
  EXPECT_EQ(view_.captions.back(), "Finished 1 submission from the uploaded file(s).");
  EXPECT_EQ(upload_page_.captions.back(), "Finished 3 submissions from the uploaded file(s).");
  // The space after "submission" matters: it matches the other page's "Finished 1 submission from"
  // but not the plural.
  for (const std::string& caption : upload_page_.captions) EXPECT_EQ(caption.find("1 submission "), std::string::npos);
  EXPECT_FALSE(view_.reading_now);
  EXPECT_TRUE(uploader_.open_batches().empty());
}

TEST_F(UploadServiceTest, AListenerRemovedHearsNothingMore) {
  RecordingView gone;
  const UploadService::ListenerId id = uploader_.add_listener(
      UploadOrigin::capture_page, [&gone](const UploadEvent& event) { gone.captions.push_back(event.text); });
  uploader_.remove_listener(id);
  files_["a.pdf"] = {.pages = 1};
  start_upload({.paths = paths({"a.pdf"})});
  run_until_drained();
  EXPECT_TRUE(gone.captions.empty());
  // Shows that the upload did send events, so the silence of the removed listener means something.
  EXPECT_FALSE(view_.captions.empty());
}

TEST_F(UploadServiceTest, TheFileQueueRunsEachFileWithItsJobsSettingsToTheEndOfTheList) {
  upload_page_.listen(uploader_, UploadOrigin::upload_page);
  files_["a.pdf"] = {.pages = 2};
  files_["b.pdf"] = {.pages = 1};
  view_.form_values.assignment_name = "Not this";  // the form of a page plays no part
  FileJobSettings settings;
  settings.class_id = "c7";
  settings.class_label = "Grade 7 — 7.1";
  settings.rubric_id = "r1";
  settings.target_name = "Essay";
  settings.weight_category = "Tests";
  // One page a paper, so a.pdf gives 2 papers and b.pdf gives 1. The final caption adds them up to
  // 3.
  settings.split = FileJobSplit::fixed;
  settings.pages_per_student = 1;
  settings.handwritten_only = false;
  settings.skip_gradebook = true;
  settings.corrections = false;
  // A reference to the run the service itself owns, since the service's queue listener and pump
  // are what drive it.
  FileQueueRun& run = uploader_.file_queue();
  run.add_jobs(paths({"a.pdf"}), settings);
  run.add_jobs(paths({"b.pdf"}), settings);
  run.start();
  // The run ends with a caption once it finds no file left waiting.
  ASSERT_TRUE(pump_until(
      [&] { return !upload_page_.captions.empty() && upload_page_.captions.back().starts_with("Finished. "); }));
  EXPECT_EQ(run.jobs()[1].status(), FileJobStatus::done);

  ASSERT_EQ(exports_.size(), 2u);
  // The spreadsheet is named after the class, the grading target and the day. The class appears
  // under its own name, "7.1", and not under the longer label in the settings.
  EXPECT_EQ(exports_[0].path, "/exports/7.1 Essay 2025-03-04.xlsx");
  EXPECT_EQ(exports_[0].entries, 2u);
  EXPECT_EQ(run.jobs()[0].note(), "2 paper(s) graded.");
  EXPECT_EQ(stored_jobs_[1].status(), FileJobStatus::done);
  EXPECT_TRUE(queue_.items().empty()) << "each file's graded papers are cleared";
  const std::vector<QueueItem> papers = enqueued_from("a.pdf");
  ASSERT_EQ(papers.size(), 2u);
  for (const QueueItem& paper : papers) {
    // With no assignment name in the job's settings, the paper takes the name of its target. "Not
    // this" here would mean the page's form had leaked in.
    EXPECT_EQ(paper.assignment_name(), "Essay");
    EXPECT_EQ(paper.rubric()->name(), "Essay");
    EXPECT_EQ(paper.weight_category(), "Tests");
    EXPECT_EQ(paper.class_id(), std::optional<std::string>("c7"));
    EXPECT_EQ(paper.class_name(), "7.1");
    // Fixed runs read no headers, so the student's name is left to be found at grading time.
    EXPECT_TRUE(paper.auto_detect_name());
    EXPECT_FALSE(paper.handwritten_only());
    EXPECT_TRUE(paper.skip_gradebook());
    EXPECT_FALSE(paper.corrections());
  }
  EXPECT_EQ(upload_page_.captions.back(), "Finished. 2 file(s), 3 paper(s) graded — spreadsheets are in /exports.");
  EXPECT_TRUE(upload_page_.boxes.empty()) << "unattended";
  // The file queue reports to the upload page, so Capture & Grade must not hear of its files.
  for (const std::string& caption : view_.captions) EXPECT_EQ(caption.find("Grading a.pdf"), std::string::npos);
}

TEST_F(UploadServiceTest, StopWaitsForTheRunningFileAndStartsNoOther) {
  files_["a.pdf"] = {.pages = 4};
  files_["b.pdf"] = {.pages = 1};
  // With one slot, a.pdf has a single paper queued when the stop comes and three pages still to be
  // queued.
  queue_.concurrency = 1;
  FileJobSettings settings;
  settings.rubric_id = "r1";
  settings.target_name = "Essay";
  settings.split = FileJobSplit::fixed;
  settings.pages_per_student = 1;
  FileQueueRun& run = uploader_.file_queue();
  run.add_jobs(paths({"a.pdf"}), settings);
  run.add_jobs(paths({"b.pdf"}), settings);
  run.start();
  while (queue_.items().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  run.stop();
  // Stopping is not immediate: the run counts as running until the paper already queued has been
  // graded, which pump_until takes care of.
  ASSERT_TRUE(pump_until([&] { return !run.is_running(); }));
  // Long enough for a next file's step to have come due.
  const auto until = std::chrono::steady_clock::now() + NEXT_JOB_DELAY * 2;
  while (std::chrono::steady_clock::now() < until) uploader_.pump();
  // The stop also ends the reading, so the other three pages of a.pdf are not queued.
  EXPECT_EQ(enqueued_from("a.pdf").size(), 1u);
  EXPECT_TRUE(enqueued_from("b.pdf").empty());
  // The file that was not reached keeps its place in the list as waiting and is not marked as
  // failed or done.
  EXPECT_EQ(run.jobs()[1].status(), FileJobStatus::waiting);
}

}  // namespace
}  // namespace penrova::testing
