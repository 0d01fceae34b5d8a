// What happens when an upload's files have been read and its papers graded:
// the warning about unreadable files, the spreadsheet, clearing the queue,
// the summary, a resumed batch and a batch the teacher emptied.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/uploads/upload_fakes.h"
#include "penrova/uploads/batch_results.h"
#include "penrova/uploads/upload_dialog_choice.h"
#include "penrova/uploads/upload_texts.h"

namespace penrova::testing {
namespace {

// Checks how an upload batch ends, by running the upload service against fakes for the files, the
// queue, the view and the spreadsheet writer. A fixture test describes its files in `files_`,
// starts an upload, and as a rule drains it before looking at the results. Those results show up
// as boxes and captions in `view_`, items left in `queue_`, records in `exports_` and, for an
// unattended batch, the summary handed to `on_finished`. Reading goes on in a thread of its own,
// so tests that stop halfway must wait for or release the reader first. The plain tests at the end
// check the texts, the dialog's choices and the stored batch position without an uploader.
class BatchCompletion : public UploadFixture {
 protected:
  // With an empty `export_name` no export path is set, so the batch has no spreadsheet to write by
  // itself.
  BatchOptions unattended(std::vector<BatchSummary>& summaries, const std::string& export_name = "") {
    BatchOptions o;
    o.unattended = true;
    if (!export_name.empty()) o.auto_export_path = dir_.path() / export_name;
    o.clear_when_done = true;
    // The callback holds a reference, so the vector must outlive the batch. Each call appends,
    // which lets a test see a batch that reports twice.
    o.on_finished = [&summaries](const BatchSummary& s) { summaries.push_back(s); };
    return o;
  }
};

TEST_F(BatchCompletion, OneFileOfThreeFailingIsNamedInOneWarningWithTheCountOfTheOthers) {
  files_["a.pdf"] = {.pages = 1};
  files_["b.pdf"] = {.failure = "This PDF is password-protected."};
  files_["c.jpg"] = {.pages = 1};
  // No batch options are given, so this upload is attended and its problems go into a box instead
  // of a summary.
  start_upload({.paths = paths({"a.pdf", "b.pdf", "c.jpg"})});
  run_until_drained();
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0].kind, "warning");
  EXPECT_EQ(view_.boxes[0].title, "Some files couldn't be read");
  EXPECT_EQ(view_.boxes[0].text, "b.pdf: This PDF is password-protected.\n\n2 submission(s) were graded.");
  // The unreadable file leaves no item behind, and the two graded papers stay because nothing
  // asked for the queue to be cleared.
  EXPECT_EQ(queue_.items().size(), 2u);
}

TEST_F(BatchCompletion, TheCaptionFollowsTheReadingOfALongFileUntilItsFirstPaperIsQueued) {
  files_["stack.pdf"] = {.pages = 5};
  // Atomic because the hook waits for it in the reader's thread while the test's thread sets it.
  std::atomic<bool> release{false};
  // Holding the reader at this point freezes the caption at page 3 of 5, which would otherwise
  // pass too quickly to be seen reliably.
  after_page_ = [&release](int page) {
    while (page == 2 && !release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  start_upload({.paths = paths({"stack.pdf"})});
  const std::string reading = "Reading stack.pdf: page 3 of 5…";
  // The wait is bounded: after 20000 rounds of at least a millisecond the loop gives up, so a
  // caption that never comes fails the check below instead of hanging the run.
  for (int round = 0; round < 20000 && (view_.captions.empty() || view_.captions.back() != reading); ++round) {
    uploader_.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The reader is released before the first ASSERT, since an early return would leave it spinning
  // on a local variable that is gone.
  release = true;
  ASSERT_FALSE(view_.captions.empty());
  EXPECT_EQ(view_.captions.back(), reading);
  run_until_drained();
  // Without a division into students the five pages make one paper, hence one submission.
  EXPECT_EQ(view_.captions.back(), "Finished 1 submission from the uploaded file(s).");
}

TEST_F(BatchCompletion, NothingReadEndsTheBatchAtOnceWithAnEmptySummary) {
  files_["a.pdf"] = {.failure = "Not a PDF."};
  std::vector<BatchSummary> summaries;
  // A spreadsheet is asked for, yet with no paper to put in it none is written and `export_path`
  // stays empty.
  start_upload({.paths = paths({"a.pdf"}), .batch = unattended(summaries, "out.xlsx")});
  run_until_drained();
  EXPECT_TRUE(view_.boxes.empty());  // unattended: the problem goes into the summary
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0].queued, 0);
  EXPECT_EQ(summaries[0].problems, std::vector<std::string>{"a.pdf: Not a PDF."});
  EXPECT_TRUE(summaries[0].export_path.empty());
  EXPECT_EQ(view_.captions.back(), "Nothing could be read from those files.");
  // The batch must also leave the list of open ones; no graded paper will come along later to
  // close it.
  EXPECT_TRUE(uploader_.open_batches().empty());
  EXPECT_FALSE(view_.reading_now);
}

TEST_F(BatchCompletion, AnUnattendedFilePastThePageBoundsIsAProblemAndNeverRead) {
  // `counted` is the page count known before reading and `pages` is what the fake yields when
  // read, so a huge file can be tested without making its pages.
  files_["huge.pdf"] = {.pages = 3, .counted = 10000};
  files_["big.gif"] = {.pages = 3, .counted = 401};
  files_["a.pdf"] = {.pages = 2, .counted = 2};
  files_["unknown.pdf"] = {.pages = 1};  // cannot be counted: read as before
  std::vector<BatchSummary> summaries;
  start_upload({.paths = paths({"huge.pdf", "big.gif", "a.pdf", "unknown.pdf"}),
                .pages_per_student = 2,
                .batch = unattended(summaries, "out.xlsx")});
  run_until_drained();
  ASSERT_EQ(summaries.size(), 1u);
  // With nobody to ask, the question itself becomes the problem text. The paper count is rounded
  // up: 401 pages at 2 each give 201.
  EXPECT_EQ(summaries[0].problems,
            (std::vector<std::string>{"huge.pdf has 10000 pages — that is about 5000 papers. Grade them all?",
                                      "big.gif has 401 pages — that is about 201 papers. Grade them all?"}));
  EXPECT_EQ(loads_, 2);  // only a.pdf and unknown.pdf were read into pages
  // One paper from the two pages of a.pdf and one from the single page of unknown.pdf.
  EXPECT_EQ(summaries[0].queued, 2);
  EXPECT_TRUE(view_.boxes.empty());
}

TEST_F(BatchCompletion, AFilePastThePageBoundsIsReadOnlyWhenTheTeacherSaysYes) {
  files_["huge.pdf"] = {.pages = 3, .counted = 10000};
  files_["a.pdf"] = {.pages = 1, .counted = 1};
  // Both answers run in the same fixture, where loads and queue items add up, so the checks below
  // compare with the counts taken at the start of each round.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    view_.questions.clear();
    view_.question_answer = yes;
    const int loads_before = loads_;
    const size_t queued_before = queue_.items().size();
    start_upload({.paths = paths({"huge.pdf", "a.pdf"})});
    run_until_drained();
    // No division was chosen, so 10000 pages still count as one paper; it is the number of pages
    // that raises the question. The small a.pdf raises none.
    EXPECT_EQ(view_.questions,
              std::vector<std::string>{"huge.pdf has 10000 pages — that is about 1 paper. Grade them all?"});
    // No: huge.pdf is never read into pages, a.pdf still is. Yes: both are.
    EXPECT_EQ(loads_ - loads_before, yes ? 2 : 1);
    // A refused file costs exactly its one paper: 1 new item after no, 2 after yes.
    EXPECT_EQ(queue_.items().size() - queued_before, 2u - (yes ? 0u : 1u));
  }
}

// Either limit is enough by itself, and both must be exceeded, not just reached.
TEST(UploadTexts, LargeFileQuestionPastTwoHundredPapersOrFourHundredPages) {
  struct Case {
    // A `per_student` of 0 means no fixed run of pages. Then `split` decides the estimate: one
    // paper per page when set, one paper per file when not.
    int pages, per_student;
    bool split;
    std::optional<std::string> question;
  };
  // 400 pages at 2 each are exactly 200 papers and pass, while 399 at 1 each are under the page
  // limit but make 399 papers. 401 pages at 3 each give 133.7, rounded up to 134.
  const Case cases[] = {
      {400, 2, false, std::nullopt},
      {400, 0, true, "f.pdf has 400 pages — that is about 400 papers. Grade them all?"},
      {200, 0, true, std::nullopt},
      {401, 0, false, "f.pdf has 401 pages — that is about 1 paper. Grade them all?"},
      {401, 3, false, "f.pdf has 401 pages — that is about 134 papers. Grade them all?"},
      {399, 1, false, "f.pdf has 399 pages — that is about 399 papers. Grade them all?"},
      {1, 0, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    EXPECT_EQ(large_file_question("f.pdf", c.pages, c.per_student, c.split), c.question);
  }
}

TEST_F(BatchCompletion, TheSpreadsheetIsWrittenBeforeTheFinishedPapersAreCleared) {
  files_["stack.pdf"] = {.pages = 4};
  // The fake queue fails papers by student name, so this has to match a name in the headers below.
  queue_.failing = {"Bo"};
  // Bo has no class here. Among the graded papers 7.2 appears twice and 7.1 once, which is why the
  // summary's class is 7.2.
  queue_.class_for = {{"Ann", "7.1"}, {"Cy", "7.2"}, {"Di", "7.2"}};
  // One header for each of the four pages, in page order. Every page names another student, so the
  // split makes four papers.
  headers_ = {{.raw_name = "Ann", .has_header = true},
              {.raw_name = "Bo", .has_header = true},
              {.raw_name = "Cy", .has_header = true},
              {.raw_name = "Di", .has_header = true}};
  std::vector<BatchSummary> summaries;
  start_upload(
      {.paths = paths({"stack.pdf"}), .split_by_student = true, .batch = unattended(summaries, "7.1 Essay.xlsx")});
  run_until_drained();

  ASSERT_EQ(exports_.size(), 1u);
  // The fake notes the queue's size at the moment of export. Clearing first would have left only
  // Bo's paper and a size of 1.
  EXPECT_EQ(exports_[0].queue_size_then, 4u);  // nothing cleared yet
  EXPECT_EQ(exports_[0].entries, 3u);
  ASSERT_EQ(summaries.size(), 1u);
  const BatchSummary& s = summaries[0];
  EXPECT_EQ(s.queued, 4);
  EXPECT_EQ(s.graded, 3);
  EXPECT_EQ(s.failed, 1);
  EXPECT_EQ(s.first_failure, "The service refused");  // the file's note says why
  EXPECT_EQ(s.export_path, dir_.path() / "7.1 Essay.xlsx");
  EXPECT_EQ(s.class_name, "7.2");
  // The summary carries its own entries, so they can still be read after the papers have left the
  // queue.
  ASSERT_EQ(s.entries.size(), 3u);
  EXPECT_EQ(s.entries[0].student_name(), "Ann");
  // Only the paper in error is left, for the teacher to grade again.
  const std::vector<QueueItem> left = queue_.items();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].student_name(), "Bo");
}

TEST_F(BatchCompletion, PapersGradedAgainLaterAreAddedToTheBatchsSpreadsheetOnce) {
  files_["stack.pdf"] = {.pages = 3};
  // Two failures are needed to see both a late paper with another still failing and the last one.
  queue_.failing = {"Bo", "Cy"};
  headers_ = {{.raw_name = "Ann", .has_header = true},
              {.raw_name = "Bo", .has_header = true},
              {.raw_name = "Cy", .has_header = true}};
  std::vector<BatchSummary> summaries;
  std::vector<std::pair<int, int>> late;
  BatchOptions options = unattended(summaries, "7.1 Essay.xlsx");
  // Papers that succeed after the batch has ended come through this callback, with the number
  // added and the number still failing.
  options.on_late_papers = [&late](int added, int still_failed) { late.emplace_back(added, still_failed); };
  start_upload({.paths = paths({"stack.pdf"}), .split_by_student = true, .batch = options});
  run_until_drained();
  ASSERT_EQ(exports_.size(), 1u);
  EXPECT_EQ(exports_[0].students, std::vector<std::string>{"Ann"});
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0].failed, 2);

  queue_.retry("Bo");
  run_until_drained();
  ASSERT_EQ(exports_.size(), 2u);
  EXPECT_EQ(exports_[1].path, dir_.path() / "7.1 Essay.xlsx") << "the same sheet, written anew";
  // The sheet is rewritten whole. Ann is in it although her paper was cleared from the queue after
  // the first export, so the batch can't rely on the queue for its earlier entries.
  EXPECT_EQ(exports_[1].students, (std::vector<std::string>{"Ann", "Bo"}));
  // One paper added, and Cy still failing.
  EXPECT_EQ(late, (std::vector<std::pair<int, int>>{{1, 1}}));
  ASSERT_EQ(queue_.items().size(), 1u) << "the added paper is cleared like the others";
  EXPECT_EQ(queue_.items()[0].student_name(), "Cy");

  queue_.retry("Cy");
  run_until_drained();
  ASSERT_EQ(exports_.size(), 3u);
  EXPECT_EQ(exports_[2].students, (std::vector<std::string>{"Ann", "Bo", "Cy"}));
  EXPECT_EQ(late.back(), (std::pair<int, int>{1, 0}));
  // Another round with nothing left to grade must not bring a further export.
  queue_.dispatch();
  settle();
  EXPECT_EQ(exports_.size(), 3u) << "every paper once: nothing more to add";
  // The later papers don't report the batch as finished a second time.
  EXPECT_EQ(summaries.size(), 1u);
}

TEST_F(BatchCompletion, ASpreadsheetThatCannotBeWrittenJoinsTheProblemsAndTheBatchStillClears) {
  files_["a.pdf"] = {.pages = 1};
  // Makes the fake spreadsheet writer fail with this message.
  export_failure_ = "The folder is read-only.";
  std::vector<BatchSummary> summaries;
  start_upload({.paths = paths({"a.pdf"}), .batch = unattended(summaries, "out.xlsx")});
  run_until_drained();
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0].problems,
            std::vector<std::string>{"Couldn't write the spreadsheet: The folder is read-only."});
  EXPECT_TRUE(summaries[0].export_path.empty());
  EXPECT_EQ(summaries[0].graded, 1);
  // The failed export doesn't hold the papers back: they are cleared as after a good one.
  EXPECT_TRUE(queue_.items().empty());
}

TEST_F(BatchCompletion, TheSummaryCountsTheGradedPapersWhoseReportsWereNotFiled) {
  files_["class.pdf"] = {.pages = 6};
  // Marks one paper's report as not filed. Six pages at 2 per student give 3 papers, and the
  // unfiled one still counts among the 3 graded.
  queue_.unfiled = {1};
  std::vector<BatchSummary> summaries;
  start_upload({.paths = paths({"class.pdf"}), .pages_per_student = 2, .batch = unattended(summaries, "out.xlsx")});
  run_until_drained();
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0].graded, 3);
  EXPECT_EQ(summaries[0].unfiled, 1);
  EXPECT_EQ(summaries[0].entries.size(), 3u) << "in the spreadsheet all the same";
}

TEST_F(BatchCompletion, AResumedBatchGradesNoPaperTwice) {
  files_["class.pdf"] = {.pages = 10};
  std::string batch;
  {
    // The first run is cut short after two papers (the app closed).
    FakeQueue& queue = queue_;
    // This run has a view and a service of its own, which end with the block as they would with
    // the app. `queue_` belongs to the fixture and lives on, as the stored queue does.
    RecordingView view;
    UploadService first(services(), file_services());
    view.listen(first);
    // With one paper graded at a time the reader can't run ahead and queue the whole file.
    queue.concurrency = 1;
    batch = start_upload(first, view, {.paths = paths({"class.pdf"}), .pages_per_student = 2});
    // Grade the first paper only, so the reader queues exactly one more.
    while (queue.items().size() < 2) {
      // Grading the only paper makes room for the second, and the loop ends as soon as that one is
      // queued.
      if (queue.items().size() == 1) queue.grade_next();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    first.abort_all();
    // The reader must have stopped before `first` is destroyed at the end of the block.
    wait_for_readers(first);
  }
  ASSERT_EQ(queue_.items().size(), 2u);
  queue_.concurrency = 3;
  std::vector<BatchSummary> summaries;
  BatchOptions o = unattended(summaries, "class.xlsx");
  // The papers stay in the queue so that their positions and pages can be checked afterwards.
  o.clear_when_done = false;
  const std::string resumed =
      start_upload({.paths = paths({"class.pdf"}), .pages_per_student = 2, .batch = o, .resume_batch_id = batch});
  EXPECT_EQ(resumed, batch);
  run_until_drained();

  // Ten pages at 2 each are 5 papers. A paper graded again would add a sixth entry to the history.
  EXPECT_EQ(queue_.history_count(), 5u);
  // A set hides duplicates, so the size check after it is needed to show that no position is taken
  // twice.
  std::set<int> positions;
  for (const QueueItem& item : queue_.items()) positions.insert(item.batch_position().value());
  EXPECT_EQ(positions, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(queue_.items().size(), 5u);
  ASSERT_EQ(summaries.size(), 1u);
  // The resumed batch counts the 2 papers of the first run together with its own 3.
  EXPECT_EQ(summaries[0].queued, 5);
  EXPECT_EQ(summaries[0].entries.size(), 5u);
  // The pages read again for the two papers already queued are deleted;
  // the earlier run's pages, which those papers use, are not.
  for (int page = 1; page <= 10; ++page)
    EXPECT_EQ(std::filesystem::exists(dir_.path() / ("class_2_" + std::to_string(page) + ".jpg")), page > 4) << page;
  // The two earlier papers point to the first run's page files and the other three to the second
  // run's pages 5 to 10. All of them must still exist.
  for (const QueueItem& item : queue_.items())
    for (const auto& page : item.pages()) EXPECT_TRUE(std::filesystem::exists(page)) << page;
}

TEST_F(BatchCompletion, ABatchWhosePapersWereAllRemovedStillEnds) {
  files_["a.pdf"] = {.pages = 1};
  files_["b.pdf"] = {.pages = 1};
  std::vector<BatchSummary> summaries;
  BatchOptions o = unattended(summaries, "out.xlsx");
  start_upload({.paths = paths({"a.pdf", "b.pdf"}), .batch = o});
  wait_for_readers(uploader_);
  // Reading is over but the papers are not graded, so the batch must still be open.
  ASSERT_TRUE(summaries.empty());
  std::vector<std::string> ids;
  for (const QueueItem& item : queue_.items()) ids.push_back(item.id());
  queue_.remove_many(ids);  // the teacher removed every paper
  // With every paper gone no grading can finish and close the batch, so the uploader is told to
  // look.
  uploader_.look_for_finished_batches();
  settle();
  ASSERT_EQ(summaries.size(), 1u);
  // The count covers the papers still there at the end, not the two that were once queued.
  EXPECT_EQ(summaries[0].queued, 0);
  EXPECT_EQ(summaries[0].graded, 0);
  EXPECT_TRUE(summaries[0].export_path.empty());
  EXPECT_TRUE(uploader_.open_batches().empty());
}

TEST_F(BatchCompletion, AnAbortedBatchStopsReadingAndCompletesWithWhatItQueued) {
  files_["a.pdf"] = {.pages = 8};
  // Slow grading holds the reader back, so the abort arrives while pages are still unread.
  queue_.concurrency = 1;
  std::vector<BatchSummary> summaries;
  start_upload({.paths = paths({"a.pdf"}), .pages_per_student = 1, .batch = unattended(summaries)});
  while (queue_.items().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  uploader_.abort_all();  // "Cancel queue" while the first paper waits
  run_until_drained();
  ASSERT_EQ(summaries.size(), 1u);
  // How many papers were queued depends on the reader's timing, so only the upper bound is
  // checked.
  EXPECT_LT(summaries[0].queued, 8);
  // Aborting stops the reading, not the grading of what is already queued.
  EXPECT_EQ(summaries[0].queued, summaries[0].graded);
}

TEST_F(BatchCompletion, ExportRequestedAsksForAFileAndReportsWhatWasWritten) {
  files_["a.pdf"] = {.pages = 2};
  view_.save_answer = dir_.path() / "mine.xlsx";
  // The proposed file name contains date and time, so the clock is fixed to let the test work out
  // the same name.
  clock::set_clock_for_tests([] { return clock::TimePoint(std::chrono::seconds(1760000000)); });
  start_upload({.paths = paths({"a.pdf"}), .export_requested = true, .pages_per_student = 1});
  run_until_drained();
  // Put back before the first ASSERT, because an early return would leave the fixed clock to later
  // tests.
  clock::set_clock_for_tests(nullptr);
  ASSERT_EQ(view_.save_questions.size(), 1u);
  EXPECT_EQ(view_.save_questions[0].first, "Save results spreadsheet");
  // Going through local time keeps the expected name right in whatever time zone the test runs.
  const clock::LocalDateTime at = clock::to_local(clock::TimePoint(std::chrono::seconds(1760000000)));
  EXPECT_EQ(view_.save_questions[0].second, proposed_results_name(at));
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0].title, "Results saved");
  EXPECT_EQ(view_.boxes[0].text, "2 results written to:\n" + (dir_.path() / "mine.xlsx").string());
  EXPECT_EQ(queue_.items().size(), 2u);  // not cleared: the page's own uploads keep their rows
}

TEST_F(BatchCompletion, ExportToExcelNeedsAFinishedPaperWithAnEntry) {
  files_["a.pdf"] = {.pages = 1};
  queue_.failing = {"Zed"};
  PaperSettings zed = view_.form_paper();
  // The name is what makes the fake queue fail this paper, leaving the queue with an item but no
  // finished one.
  zed.student_name = "Zed";
  start_upload({.paths = paths({"a.pdf"}), .paper = zed});
  run_until_drained();
  uploader_.export_queue(UploadOrigin::capture_page);
  settle();
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0].kind, "info");
  EXPECT_EQ(view_.boxes[0].title, "Nothing to export");
  EXPECT_EQ(view_.boxes[0].text, NOTHING_FINISHED_TEXT);
  EXPECT_TRUE(exports_.empty());
}

TEST_F(BatchCompletion, SavingFromTheDialogThatFailsShowsTheErrorAndNoSuccess) {
  files_["a.pdf"] = {.pages = 1};
  start_upload({.paths = paths({"a.pdf"})});
  run_until_drained();
  view_.save_answer = dir_.path() / "x.xlsx";
  // Set only now, when the paper is graded, so that the export alone fails.
  export_failure_ = "Disk full.";
  uploader_.export_queue(UploadOrigin::capture_page);
  settle();
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0].kind, "error");
  EXPECT_EQ(view_.boxes[0].title, "Couldn't save the spreadsheet");
  EXPECT_EQ(view_.boxes[0].text, "Disk full.");
}

TEST(DominantClassName, CountsTrimmedNamesAndBreaksATieByFirstAppearance) {
  struct Case {
    std::vector<std::string> classes;
    std::string expected;
  };
  // In the third row the trimmed "7.1 " makes it two against two, and 8.2 wins by coming first. In
  // the fourth the higher count beats the earlier name. Blank names don't count.
  const Case cases[] = {
      {{}, ""},
      {{"", "  "}, ""},
      {{"8.2", "7.1", "7.1 ", "8.2"}, "8.2"},
      {{"7.1", "8.2", "8.2"}, "8.2"},
      {{" 9.3", "9.3", "7.1"}, "9.3"},
  };
  for (const Case& c : cases) {
    std::vector<HistoryEntry> entries;
    for (const std::string& name : c.classes) {
      HistoryEntry e = HistoryEntry::graded_paper();
      e.set_class_name(name);
      entries.push_back(e);
    }
    EXPECT_EQ(dominant_class_name(entries), c.expected);
  }
}

TEST(UploadTexts, PluralsAndTheProposedFileName) {
  EXPECT_EQ(grading_so_far_caption(1), "Grading 1 student so far — reading the next one as each finishes.");
  EXPECT_EQ(grading_so_far_caption(4), "Grading 4 students so far — reading the next one as each finishes.");
  EXPECT_EQ(finished_reading_caption(1), "Finished 1 submission from the uploaded file(s).");
  EXPECT_EQ(results_saved_text(1, "/x.xlsx"), "1 result written to:\n/x.xlsx");
  // Hour and minute are padded to two digits and joined without a colon, so 9:05 becomes 0905.
  EXPECT_EQ(proposed_results_name({.year = 2025, .month = 3, .day = 7, .hour = 9, .minute = 5}),
            "Results 2025-03-07 0905.xlsx");
  // With nothing graded the closing line about graded submissions is left out.
  EXPECT_EQ(unreadable_files_text({"a: x", "b: y"}, 0), "a: x\n\nb: y");
}

TEST(UploadDialogChoice, PagesPerStudentIsAWholeNumberOfAtLeastOneAndCountsOnlyForFixedRuns) {
  // Numbers below 1 are raised to 1, while text that isn't a whole number, "3.5" included, gives
  // the default of 2. Spaces around a number are ignored.
  const std::pair<const char*, int> texts[] = {{"2", 2},     {" 4 ", 4}, {"0", 1},   {"-3", 1},
                                               {"three", 2}, {"", 2},    {"3.5", 2}, {"12", 12}};
  for (const auto& [text, pages] : texts) EXPECT_EQ(pages_per_student_from_text(text), pages) << text;

  UploadDialogChoice choice{.division = FileDivision::fixed, .pages_per_student_text = "4", .class_id = "c1"};
  UploadRequest request = dialog_request({"a.pdf"}, choice);
  EXPECT_EQ(request.pages_per_student, 4);
  EXPECT_FALSE(request.split_by_student);
  EXPECT_EQ(request.paper.class_id, std::optional<std::string>("c1"));
  choice.division = FileDivision::split;
  request = dialog_request({"a.pdf"}, choice);
  // The text still says 4, but only a fixed division uses it. A split request must carry 0.
  EXPECT_EQ(request.pages_per_student, 0);
  EXPECT_TRUE(request.split_by_student);
  EXPECT_EQ(files_to_grade_text(1), "1 file to grade");
  EXPECT_EQ(files_to_grade_text(3), "3 files to grade");
}

TEST(BatchPosition, IsStoredOnlyWhenGivenSoEarlierQueueFilesKeepTheirForm) {
  const QueueItem plain = make_queue_item({.batch_id = "b1"});
  // The member is left out altogether, not stored as null.
  EXPECT_FALSE(plain.document().contains("batch_position"));
  EXPECT_EQ(plain.batch_position(), std::nullopt);
  const QueueItem placed = make_queue_item({.batch_id = "b1", .batch_position = 4});
  EXPECT_EQ(placed.batch_position(), 4);
  EXPECT_EQ(QueueItem(placed.document()).batch_position(), 4);  // read back from its document
  // A position stored as text is not converted; it reads as if there were none.
  EXPECT_EQ(QueueItem(Json{{"batch_position", "4"}}).batch_position(), std::nullopt);
}

}  // namespace
}  // namespace penrova::testing
