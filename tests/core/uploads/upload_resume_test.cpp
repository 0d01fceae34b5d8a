// An upload from Capture & Grade cut short by the app closing carries on at
// the next start: the papers it had queued are not queued again, the rest of
// its pages are, and where its file is gone or changed the teacher is told
// which pages of which file were not graded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/uploads/upload_fakes.h"
#include "penrova/uploads/open_uploads.h"

namespace penrova::testing {
namespace {

using namespace std::chrono_literals;

// A closed app is played by destroying an UploadService while the fixture's queue_, jobs_ and
// stored_ live on, and a restart by building a new service over them. What the new service knows
// of the old upload comes from the stored record, the queue and the files on disk.
class UploadResume : public UploadFixture {
 protected:
  /// The fixture's calls, with capture_uploads.json kept in memory.
  UploadServices kept_services() {
    UploadServices s = services();
    s.load_open_uploads = [this] {
      // The reader's job saves while the test is looking, so the list is copied in and out under
      // the lock.
      std::lock_guard lock(store_mutex_);
      return stored_;
    };
    s.save_open_uploads = [this](const std::vector<OpenUpload>& uploads) {
      std::lock_guard lock(store_mutex_);
      stored_ = uploads;
    };
    return s;
  }
  std::vector<OpenUpload> stored() {
    std::lock_guard lock(store_mutex_);
    return stored_;
  }
  // Looks at the first stored upload only, which is enough because these tests keep one upload
  // open at a time. With no record left it gives 0.
  std::size_t stored_papers() {
    const auto list = stored();
    return list.empty() ? 0 : list[0].papers().size();
  }

  /// A file on disk (a restart compares its size and time) that reads into `pages` pages.
  void make_file(const std::string& name, int pages) {
    // Both halves are needed: files_ tells the fake loader how many pages to return, and the file
    // on disk gives the size and time that are compared after a restart.
    files_[name] = {.pages = pages};
    spit(dir_.path() / name, "scan of " + name);
  }

  /// Until the closed app's reader has stopped.
  void wait_for_jobs() {
    while (jobs_.running() + jobs_.queued() > 0) std::this_thread::sleep_for(1ms);
  }

  // Does not pump, so it suits conditions the reader reaches by itself; a caller that needs the
  // pump calls it inside `done`. The ASSERT leaves only this helper, so after a timeout the
  // calling test goes on to its own checks.
  template <class Done>
  static void wait_until(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "never got there";
      std::this_thread::sleep_for(1ms);
    }
  }

  /// Every paper of `batch` ever queued: its position and its pages as "file:page" words.
  std::multimap<int, std::vector<std::string>> enqueued_papers(const std::string& batch) const {
    // A multimap, so that a paper queued twice at one position shows up as two entries instead of
    // one replacing the other.
    std::multimap<int, std::vector<std::string>> out;
    for (const QueueItem& item : queue_.enqueued()) {
      if (item.batch_id() != batch) continue;
      std::vector<std::string> pages;
      for (const auto& page : item.pages()) {
        const std::string stem = std::filesystem::path(page).stem().string();
        // Takes the part before the first underscore and the part after the last, so a page file
        // of exam.pdf ending in "_3" becomes "exam:3".
        pages.push_back(stem.substr(0, stem.find('_')) + ":" + stem.substr(stem.rfind('_') + 1));
      }
      out.emplace(item.batch_position().value_or(-1), pages);
    }
    return out;
  }

  /// The app started again: a fresh service over the same queue and files
  /// carries on by itself, and everything is graded.
  RecordingView restart() {
    queue_.concurrency = 3;
    // Declared before the service, so it is destroyed after it and is still there for any event
    // the service sends.
    RecordingView view;
    UploadService again(kept_services(), file_services());
    view.listen(again);
    again.resume_open_uploads();
    // It carries on from a pump shortly after the start.
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    // Ends as soon as a reader is running, or when the store is empty because there was nothing
    // left to read. Without the second condition, an upload whose files are all gone would use up
    // the whole 20 seconds.
    while (!again.is_reading() && !stored().empty() && std::chrono::steady_clock::now() < give_up) {
      again.pump();
      std::this_thread::sleep_for(1ms);
    }
    run_until_drained(again);
    return view;
  }

  // Guards stored_, which the test and the reader's job both touch.
  std::mutex store_mutex_;
  std::vector<OpenUpload> stored_;
};

using Papers = std::multimap<int, std::vector<std::string>>;

TEST_F(UploadResume, ClosedWhilePaperOneGradesEveryPaperIsQueuedOnceAfterTheRestart) {
  struct Case {
    const char* what;
    std::function<void()> before_restart;
  };
  // Each case leaves different evidence that paper 1 was queued: both the queue and the record,
  // then the record alone, then the queue alone. Any one of them has to be enough to keep it from
  // being queued again.
  const Case cases[] = {
      {"paper 1 still in the queue", [] {}},
      {"paper 1 graded and cleared from the queue",
       [this] {
         queue_.grade_next();
         std::vector<std::string> ids;
         for (const QueueItem& item : queue_.items()) ids.push_back(item.id());
         queue_.remove_many(ids);
       }},
      {"paper 1 queued, the note of it lost to the close",
       [this] {
         std::lock_guard lock(store_mutex_);
         stored_[0].set_papers({});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_file("exam.pdf", 6);
    // Set in every round, because restart() leaves the concurrency at 3. With one slot and nobody
    // grading, the reader queues paper 1 and gets no further.
    queue_.concurrency = 1;
    std::string batch;
    {
      UploadService first(kept_services(), file_services());
      RecordingView view;
      view.listen(first);
      batch = start_upload(first, view, {.paths = paths({"exam.pdf"}), .pages_per_student = 2});
      // Written down before a page is read.
      ASSERT_EQ(stored().size(), 1u);
      EXPECT_EQ(stored()[0].sources().size(), 1u);
      EXPECT_EQ(stored()[0].pages_per_student(), 2);
      wait_until([&] { return stored_papers() == 1; });
      // The last item, since graded papers of earlier rounds may still be in the queue.
      ASSERT_EQ(queue_.items().back().batch_position(), 0) << "the reader waits for paper 1";
    }  // the app closes
    // The old reader can still be running after its service is gone. The record must have settled
    // before a case changes it or a new service loads it.
    wait_for_jobs();
    ASSERT_EQ(stored().size(), 1u) << "a close is not a cancel: the upload is still to carry on";
    c.before_restart();

    const RecordingView view = restart();
    EXPECT_EQ(enqueued_papers(batch),
              (Papers{{0, {"exam:1", "exam:2"}}, {1, {"exam:3", "exam:4"}}, {2, {"exam:5", "exam:6"}}}));
    EXPECT_TRUE(stored().empty()) << "read to its end, nothing is left to carry on";
    EXPECT_TRUE(view.boxes.empty());
  }
}

TEST_F(UploadResume, ClosedWhileTheFileIsReadItIsReadAgainFromTheStart) {
  make_file("exam.pdf", 6);
  std::atomic<bool> at_page_3{false};
  std::atomic<bool> closed{false};
  // Holds the reader at page 3 until the service has been destroyed. After the restart `closed` is
  // already true, so the second reading passes straight through.
  after_page_ = [&](int page) {
    if (page != 3 || closed) return;
    at_page_3 = true;
    while (!closed) std::this_thread::sleep_for(1ms);
  };
  std::string batch;
  {
    UploadService first(kept_services(), file_services());
    RecordingView view;
    view.listen(first);
    batch = start_upload(first, view, {.paths = paths({"exam.pdf"}), .pages_per_student = 2});
    wait_until([&] { return at_page_3.load(); });
  }
  // Set only after the service's scope has ended, so the reader is sure to be in the middle of the
  // file at the close. This also means the destructor must not wait for its reader: it would wait
  // forever here.
  closed = true;
  wait_for_jobs();
  EXPECT_TRUE(queue_.enqueued().empty()) << "pages read while closing are not queued";
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_FALSE(stored()[0].sources()[0].done);
  EXPECT_TRUE(stored()[0].papers().empty());

  const RecordingView view = restart();
  EXPECT_EQ(enqueued_papers(batch),
            (Papers{{0, {"exam:1", "exam:2"}}, {1, {"exam:3", "exam:4"}}, {2, {"exam:5", "exam:6"}}}));
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(view.boxes.empty());
}

TEST_F(UploadResume, AFileFinishedBeforeTheCloseIsNotReadAgain) {
  make_file("a.pdf", 2);
  make_file("exam.pdf", 6);
  queue_.concurrency = 1;
  std::string batch;
  {
    UploadService first(kept_services(), file_services());
    RecordingView view;
    view.listen(first);
    batch = start_upload(first, view, {.paths = paths({"a.pdf", "exam.pdf"}), .pages_per_student = 2});
    wait_until([&] { return stored_papers() == 1; });
    // Frees the only slot. The reader can then finish with a.pdf and queue the first paper of
    // exam.pdf, which fills the slot again.
    queue_.grade_next();  // a.pdf's paper: the reader goes on to exam.pdf
    wait_until([&] { return stored_papers() == 2; });
  }
  wait_for_jobs();
  // One load for each file before the close. The restart may add only one more, because a.pdf was
  // finished and exam.pdf was not.
  ASSERT_EQ(loads_, 2);

  restart();
  EXPECT_EQ(loads_, 3) << "only exam.pdf is read again";
  EXPECT_EQ(
      enqueued_papers(batch),
      (Papers{{0, {"a:1", "a:2"}}, {1, {"exam:1", "exam:2"}}, {2, {"exam:3", "exam:4"}}, {3, {"exam:5", "exam:6"}}}));
  EXPECT_TRUE(stored().empty());
}

TEST_F(UploadResume, AFileGoneOrChangedSinceIsNamedWithThePagesNotGraded) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // each 2 pages a paper
    std::function<void(const std::filesystem::path& dir)> meanwhile;
    std::string lost;  // the box's line
    Papers enqueued;   // over both runs
  };
  // Paper 1 covers pages 1 and 2 of 6, so losing exam.pdf costs pages 3 to 6. In the last case
  // exam.pdf is intact and is read to its end, while b.pdf had not been started and is lost whole.
  const Case cases[] = {
      {"the file deleted",
       {"exam.pdf"},
       [](const auto& dir) { std::filesystem::remove(dir / "exam.pdf"); },
       "exam.pdf — pages 3–6",
       Papers{{0, {"exam:1", "exam:2"}}}},
      {"the file replaced by another scan",
       {"exam.pdf"},
       [](const auto& dir) { spit(dir / "exam.pdf", "a different, longer scan of exam.pdf"); },
       "exam.pdf — pages 3–6",
       Papers{{0, {"exam:1", "exam:2"}}}},
      {"the next file deleted before it was read",
       {"exam.pdf", "b.pdf"},
       [](const auto& dir) { std::filesystem::remove(dir / "b.pdf"); },
       "b.pdf — the whole file",
       Papers{{0, {"exam:1", "exam:2"}}, {1, {"exam:3", "exam:4"}}, {2, {"exam:5", "exam:6"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : c.files) make_file(name, name == "exam.pdf" ? 6 : 2);
    queue_.concurrency = 1;
    std::string batch;
    {
      UploadService first(kept_services(), file_services());
      RecordingView view;
      view.listen(first);
      UploadRequest request{.pages_per_student = 2};
      for (const std::string& name : c.files) request.paths.push_back(dir_.path() / name);
      batch = start_upload(first, view, request);
      wait_until([&] { return stored_papers() == 1; });
    }
    wait_for_jobs();
    // Only after the old reader has stopped, so the file changes between the two runs and not
    // under a reading.
    c.meanwhile(dir_.path());

    const RecordingView view = restart();
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].kind, "warning");
    EXPECT_EQ(view.boxes[0].title, PAGES_NOT_GRADED_TITLE);
    // Searched with the line breaks around it, so the whole line has to match and not just its
    // beginning.
    EXPECT_NE(view.boxes[0].text.find("\n• " + c.lost + "\n"), std::string::npos) << view.boxes[0].text;
    // Compares two truth values: exam.pdf may appear in the box exactly when it is the file that
    // lost pages.
    EXPECT_EQ(view.boxes[0].text.find("• exam.pdf") != std::string::npos, c.lost.starts_with("exam.pdf"))
        << "only what was lost is named";
    EXPECT_EQ(enqueued_papers(batch), c.enqueued);
    EXPECT_TRUE(stored().empty()) << "told once, not at every start";
  }
}

TEST_F(UploadResume, ASecondCloseDuringTheRestartStillQueuesEachPaperOnceAndTellsOnce) {
  make_file("exam.pdf", 6);
  make_file("b.pdf", 4);
  queue_.concurrency = 1;
  std::string batch;
  {
    UploadService first(kept_services(), file_services());
    RecordingView view;
    view.listen(first);
    batch = start_upload(first, view, {.paths = paths({"exam.pdf", "b.pdf"}), .pages_per_student = 2});
    wait_until([&] { return stored_papers() == 1; });
  }
  wait_for_jobs();
  std::filesystem::remove(dir_.path() / "exam.pdf");
  // Paper 1 would otherwise keep the only slot, and the restarted upload could not queue anything
  // from b.pdf.
  queue_.grade_next();  // exam.pdf's paper 1
  {
    // The restart goes on with b.pdf, and the app closes again after its paper 1.
    RecordingView view;
    UploadService again(kept_services(), file_services());
    view.listen(again);
    again.resume_open_uploads();
    // The pump is inside the condition because the restarted service carries on only when pumped.
    // Two stored papers are the one from exam.pdf and the first from b.pdf.
    wait_until([&] {
      again.pump();
      return stored_papers() == 2;
    });
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_NE(view.boxes[0].text.find("• exam.pdf — pages 3–6"), std::string::npos) << view.boxes[0].text;
  }
  wait_for_jobs();

  const RecordingView view = restart();
  EXPECT_TRUE(view.boxes.empty()) << "told once: " << (view.boxes.empty() ? "" : view.boxes[0].text);
  // The lost pages of exam.pdf take up no positions, so b.pdf follows directly with 1 and 2.
  EXPECT_EQ(enqueued_papers(batch), (Papers{{0, {"exam:1", "exam:2"}}, {1, {"b:1", "b:2"}}, {2, {"b:3", "b:4"}}}));
  EXPECT_TRUE(stored().empty());
}

TEST_F(UploadResume, ARecordWithNothingToGradeAgainstNamesWhatItLeavesUngraded) {
  make_file("exam.pdf", 6);
  // The real size and time of the file, so that it does not count as changed and the missing
  // rubric is the only reason the upload cannot go on.
  const auto stamp = source_stamp(dir_.path() / "exam.pdf");
  ASSERT_TRUE(stamp);
  OpenUpload upload;  // damaged: its rubric's copy is gone
  upload.set_batch_id("b1");
  upload.set_sources({{(dir_.path() / "exam.pdf").string(), stamp->size, stamp->modified, 6, false}});
  upload.set_pages_per_student(2);
  // Each entry is a position, the index of the source file, and the first and last page. The two
  // papers cover pages 1 to 4 of 6, which leaves 5 and 6 to be named.
  upload.set_papers({{0, 0, 1, 2}, {1, 0, 3, 4}});
  stored_ = {upload};
  const RecordingView view = restart();
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_NE(view.boxes[0].text.find("• exam.pdf — pages 5–6\n"), std::string::npos) << view.boxes[0].text;
  EXPECT_TRUE(queue_.enqueued().empty());
  EXPECT_TRUE(stored().empty());
}

TEST_F(UploadResume, AnUploadBegunBeforeTheRestartCarriesOnIsNotReadTwice) {
  make_file("exam.pdf", 6);
  queue_.concurrency = 1;
  RecordingView view;
  UploadService again(kept_services(), file_services());
  view.listen(again);
  // Called before the upload starts, so the moment to carry on is still ahead when the new upload
  // writes its own record. That record must not be taken for one left over from an earlier run.
  again.resume_open_uploads();
  start_upload(again, view, {.paths = paths({"exam.pdf"}), .pages_per_student = 2});
  // Still reading (paper 1 waits) when the restart's moment to carry on comes.
  const auto past = std::chrono::steady_clock::now() + 2 * NEXT_JOB_DELAY;
  while (std::chrono::steady_clock::now() < past) {
    again.pump();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(stored().size(), 1u);
  run_until_drained(again);
  // Six pages in twos. A second reading of the same record would have queued more than three.
  EXPECT_EQ(queue_.enqueued().size(), 3u);
  EXPECT_TRUE(stored().empty());
}

TEST_F(UploadResume, AnUploadThatCannotBeWrittenDownStillRunsAndSaysItWontCarryOn) {
  make_file("exam.pdf", 4);
  UploadServices s = kept_services();
  // Only saving fails; loading still works. The upload has to go through without a record, and the
  // text of the error has to reach the teacher.
  s.save_open_uploads = [](const std::vector<OpenUpload>&) { throw std::runtime_error("No space left on device"); };
  UploadService first(s, file_services());
  RecordingView view;
  view.listen(first);
  start_upload(first, view, {.paths = paths({"exam.pdf"}), .pages_per_student = 2});
  run_until_drained(first);
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].title, RESUME_NOT_KEPT_TITLE);
  EXPECT_NE(view.boxes[0].text.find("(No space left on device)"), std::string::npos) << view.boxes[0].text;
  EXPECT_EQ(queue_.enqueued().size(), 2u);
}

TEST_F(UploadResume, AnUploadTheTeacherCancelledIsNotCarriedOn) {
  make_file("exam.pdf", 6);
  queue_.concurrency = 1;
  UploadService first(kept_services(), file_services());
  RecordingView view;
  view.listen(first);
  start_upload(first, view, {.paths = paths({"exam.pdf"}), .pages_per_student = 2});
  wait_until([&] { return stored_papers() == 1; });
  // Unlike destroying the service, an abort drops the stored record, so a later start finds
  // nothing to carry on.
  first.abort(UploadOrigin::capture_page);  // "Cancel queue"
  // The reader notices the abort in its own time, so the store is looked at only once it has
  // ended.
  wait_for_readers(first);
  EXPECT_TRUE(stored().empty());
}

TEST(UploadResumeTexts, NameEachFileAndItsPages) {
  // The numbers are the first and last page not graded. 3 and 6 give a range, 5 and 5 a single
  // page, 2 and 0 everything from page 2 on because the end is unknown, and 0 and 0 the whole
  // file.
  const std::string text =
      pages_not_graded_text({{"exam.pdf", 3, 6}, {"b.pdf", 0, 0}, {"c.pdf", 5, 5}, {"d.pdf", 2, 0}});
  EXPECT_NE(
      text.find("\n• exam.pdf — pages 3–6\n• b.pdf — the whole file\n• c.pdf — page 5\n• d.pdf — page 2 to the end\n"),
      std::string::npos)
      << text;
}

}  // namespace
}  // namespace penrova::testing
