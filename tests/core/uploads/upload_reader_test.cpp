// Reading uploaded files into papers: one per file, fixed runs of pages, or a
// new paper wherever a page carries a name; and no more of a batch waiting or
// grading than the queue grades at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/uploads/upload_fakes.h"
#include "penrova/uploads/paper_split.h"

namespace penrova::testing {
namespace {

using Pages = std::vector<std::vector<int>>;

// Adds nothing to the shared fixture. The tests script files_ and headers_, start an upload, drain
// the queue and then read back what queue_ and view_ recorded.
class UploadReading : public UploadFixture {};

TEST_F(UploadReading, AStackSplitByNameNeverHasMoreThanTheConcurrencyWaitingAndFilesEveryPaperOnce) {
  files_["stack.pdf"] = {.pages = 30};
  // A different name on every page makes every page a paper of its own, so the stack gives 30
  // papers against 3 slots and the reader has to wait many times.
  for (int i = 1; i <= 30; ++i) headers_.push_back({.raw_name = "Student " + std::to_string(i), .has_header = true});
  queue_.concurrency = 3;
  const std::string batch = start_upload({.paths = paths({"stack.pdf"}), .split_by_student = true});
  ASSERT_EQ(batch.size(), 8u);
  run_until_drained();

  // An upper bound and not an equality: how near the peak comes to 3 depends on how the reader and
  // the grading interleave.
  EXPECT_LE(queue_.most_unfinished(), 3);
  const std::vector<QueueItem> items = queue_.items();
  // Fatal, because the loop below indexes items up to 29.
  ASSERT_EQ(items.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].student_name(), "Student " + std::to_string(i + 1));
    EXPECT_EQ(items[i].batch_id(), batch);
    // Positions in a batch count from 0 while the scripted names count from 1, so position 0 holds
    // "Student 1" and position 29 holds "Student 30".
    EXPECT_EQ(items[i].batch_position(), i);
    EXPECT_EQ(items[i].status(), QueueStatus::done);
    EXPECT_EQ(items[i].pages().size(), 1u);
    EXPECT_EQ(items[i].class_name(), "7.1");  // from the roster match
    // The name was settled from the page header while splitting, so grading has no need to look
    // for it again.
    EXPECT_FALSE(items[i].auto_detect_name());
  }
  EXPECT_EQ(header_reads_.size(), 30u);
  EXPECT_TRUE(uploader_.open_batches().empty());
  EXPECT_EQ(view_.captions.back(), "Finished 30 submissions from the uploaded file(s).");
}

struct FixedCase {
  int pages;
  int per_student;
  Pages papers;
};

TEST_F(UploadReading, FixedPagesPerStudentCutsRunsInOrderWithoutReadingNames) {
  // The last run takes whatever is left: 6 pages by 4 give pages 1 to 4 and then 5 and 6, and a
  // single page by 2 gives one paper of one page.
  const FixedCase cases[] = {
      {6, 2, {{1, 2}, {3, 4}, {5, 6}}},
      {6, 4, {{1, 2, 3, 4}, {5, 6}}},
      {1, 2, {{1}}},
  };
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.pages) + " every " + std::to_string(c.per_student));
    // Graded papers stay in the queue, so without this the papers of the case before would show up
    // in papers_as_page_numbers(). The ids are collected first, which means the removal does not
    // run over the list it is changing.
    queue_.remove_many([&] {
      std::vector<std::string> ids;
      for (const QueueItem& i : queue_.items()) ids.push_back(i.id());
      return ids;
    }());
    files_["test.pdf"] = {.pages = c.pages};
    // Both ways of splitting are asked for. The fixed page count wins, which is why no header read
    // may be recorded by the end of the test.
    start_upload({.paths = paths({"test.pdf"}), .split_by_student = true, .pages_per_student = c.per_student});
    run_until_drained();
    EXPECT_EQ(papers_as_page_numbers(), c.papers);
  }
  EXPECT_TRUE(header_reads_.empty());
}

// One scripted header for each of five pages, and the papers they should give as page numbers
// counted from 1. An empty header stands for a page that carries neither a name nor a header.
struct SplitCase {
  const char* name;
  std::vector<FakeHeader> headers;
  Pages papers;
};

TEST_F(UploadReading, SplittingByNameStartsAPaperAtEachNewNameHeaderOrFailedRead) {
  // A page with nothing on it joins the paper before it. A failed read starts a paper, so with
  // page 4 failed, page 5 follows it into {4, 5}. Names are compared without regard to case or
  // outer spaces, which keeps "Anna Li" and " anna li " together, but only with the paper just
  // before: Anna Li on page 5, after Bo, starts a third paper. A roster match outweighs the
  // spelling: "Anna" and "Anna L." stay together as Anna Li, while the same "Anna" matched to Anna
  // Wu on page 3 starts a new paper.
  const SplitCase cases[] = {
      {"headers on 1 and 3, read of 4 failed",
       {{.raw_name = "Ann", .has_header = true}, {}, {.has_header = true}, {.read_failed = true}, {}},
       {{1, 2}, {3}, {4, 5}}},
      {"read of 4 raised",
       {{.raw_name = "Ann", .has_header = true}, {}, {.has_header = true}, {.throws = true}, {}},
       {{1, 2}, {3}, {4, 5}}},
      {"a name without a header", {{}, {}, {.raw_name = "Bo"}, {}, {}}, {{1, 2}, {3, 4, 5}}},
      {"one student who writes the name on every page",
       {{.raw_name = "Anna Li", .has_header = true},
        {.raw_name = " anna li ", .has_header = true},
        {.raw_name = "Bo", .has_header = true},
        {.raw_name = "Bo", .has_header = true},
        {.raw_name = "Anna Li", .has_header = true}},
       {{1, 2}, {3, 4}, {5}}},
      {"names read differently that match one roster entry",
       {{.raw_name = "Anna", .has_header = true, .roster_name = "Anna Li"},
        {.raw_name = "Anna L.", .has_header = true, .roster_name = "Anna Li"},
        {.raw_name = "Anna", .has_header = true, .roster_name = "Anna Wu"},
        {},
        {.raw_name = "Anna", .has_header = true, .roster_name = "Anna Wu"}},
       {{1, 2}, {3, 4, 5}}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PageGroup> groups;
    PagePaths pages;
    for (int p = 1; p <= 5; ++p) pages.push_back("page_" + std::to_string(p) + ".jpg");
    // Counts the header reads and also picks the scripted header, so the expected papers hold only
    // if the splitter reads the pages in order, one read each.
    std::size_t next = 0;
    // Called directly, with no queue or upload around it, so a wrong cut can only come from the
    // splitter. Finished groups arrive one at a time through the last callback.
    split_pages_by_name(
        pages,
        [&](const std::filesystem::path&) {
          const FakeHeader& h = c.headers[next++];
          // The splitter has to absorb this and treat the page like one whose read failed. The two
          // cases therefore expect the same papers.
          if (h.throws) throw std::runtime_error("timed out");
          IdentityMatch m;
          m.raw_name = h.raw_name;
          m.has_header = h.has_header;
          m.read_failed = h.read_failed;
          m.matched = !h.roster_name.empty();
          // A matched page carries the roster's name and an unmatched one the name as read, while
          // raw_name keeps the reading in both cases.
          m.name = m.matched ? h.roster_name : h.raw_name;
          return m;
        },
        {}, [&](PageGroup g) { groups.push_back(std::move(g)); });
    Pages got;
    for (const PageGroup& g : groups) {
      std::vector<int> numbers;
      // Takes the last character of the stem as the page number: "page_4" gives 4. This works for
      // single digits only, so a case with ten or more pages would need another way.
      for (const auto& page : g.pages) numbers.push_back(page.stem().string().back() - '0');
      got.push_back(numbers);
    }
    EXPECT_EQ(got, c.papers);
    ASSERT_EQ(groups.size(), c.papers.size());
    EXPECT_EQ(next, 5u);  // one read per page
  }
}

TEST_F(UploadReading, AnUnmatchedGroupTakesTheUploadsClassAndAFailedReadIsMarkedUnreadable) {
  files_["stack.pdf"] = {.pages = 3};
  // Each of the three pages starts a paper for a different reason: a name, a failed read, and a
  // header whose name is blank.
  headers_ = {{.raw_name = "Ann", .has_header = true}, {.read_failed = true}, {.has_header = true}};
  // "Ann" is matched by the fake (class c7); the others are not.
  start_upload({.paths = paths({"stack.pdf"}), .paper = {.class_id = "c7"}, .split_by_student = true});
  run_until_drained();
  const std::vector<QueueItem> items = queue_.items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].student_name(), "Ann");
  EXPECT_FALSE(items[0].auto_detect_name());
  for (int i : {1, 2}) {
    EXPECT_EQ(items[i].student_name(), "");
    EXPECT_EQ(items[i].class_id(), std::optional<std::string>("c7"));
    EXPECT_EQ(items[i].class_name(), "7.1");
    EXPECT_TRUE(items[i].auto_detect_name());  // read again at grading time
  }
  // The class chosen for the upload goes along with every header read, whether or not the read
  // leads to a match.
  for (const auto& read : header_reads_) EXPECT_EQ(read.second, std::optional<std::string>("c7"));
}

TEST_F(UploadReading, TypedTextAndASinglePageAreOnePaperEvenWhenSplitting) {
  files_["essay.docx"] = {.pages = 0, .text = "My summer holiday was long and hot."};
  files_["photo.jpg"] = {.pages = 1};
  // Splitting is asked for, yet neither file has anything to split: one has text and no pages, the
  // other a single page. Each becomes one paper without a header read.
  start_upload({.paths = paths({"essay.docx", "photo.jpg"}), .split_by_student = true});
  run_until_drained();
  const std::vector<QueueItem> items = queue_.items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].source_text(), "My summer holiday was long and hot.");
  EXPECT_TRUE(items[0].pages().empty());
  EXPECT_EQ(items[0].source_name(), "essay.docx");
  EXPECT_EQ(items[1].pages().size(), 1u);
  EXPECT_EQ(items[1].source_name(), "photo.jpg");
  EXPECT_TRUE(header_reads_.empty());
}

TEST_F(UploadReading, TheFormFillsWhatTheDialogDoesNotSayAndOverridesWinOverTheForm) {
  // These are raw form values. The spaces around "Unit 3" are trimmed, "(no categories)" turns
  // into an empty weight category, and a typed name of blanks counts as no name, so detection
  // stays on.
  view_.form_values = {.typed_name = "  ",
                       .class_id = std::nullopt,
                       .class_name = "",
                       .assignment_name = " Unit 3 ",
                       .weight_value = "(no categories)",
                       .auto_detect = true,
                       .handwriting_only = false,
                       .excel_only = true};
  files_["a.pdf"] = {.pages = 1};
  // Only corrections is given, so the first paper takes everything else from the form, including
  // the "Essay" rubric.
  start_upload({.paths = paths({"a.pdf"}), .paper = {.corrections = false}});
  settle();  // the second upload's paper comes after this one's
  // Settings given whole: the page's target is not asked for, and what the
  // caller left as the form had it stays.
  PaperSettings given = view_.form_paper();
  given.target = GradingTarget{Rubric(Json{{"id", "r2"}, {"name", "Levelling"}}), std::nullopt};
  given.weight_category = "Tests";
  given.student_name = "Cy";
  // Set on purpose together with a student name: the name wins, and the queued paper has detection
  // off.
  given.auto_detect = true;
  given.handwritten_only = true;
  given.skip_gradebook = false;
  // No such class can be loaded. The paper keeps the id all the same and only its class name stays
  // empty.
  given.class_id = "gone";
  view_.has_target = false;
  start_upload({.paths = paths({"a.pdf"}), .paper = given, .batch = {.unattended = true}});
  run_until_drained();
  const std::vector<QueueItem> items = queue_.items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].assignment_name(), "Unit 3");
  EXPECT_EQ(items[0].weight_category(), "");
  EXPECT_TRUE(items[0].auto_detect_name());
  EXPECT_TRUE(items[0].skip_gradebook());
  EXPECT_FALSE(items[0].corrections());
  EXPECT_EQ(items[0].rubric()->name(), "Essay");
  EXPECT_EQ(items[1].assignment_name(), "Unit 3");  // the form's, as the caller left it
  EXPECT_EQ(items[1].weight_category(), "Tests");
  EXPECT_EQ(items[1].student_name(), "Cy");
  EXPECT_FALSE(items[1].auto_detect_name());  // a typed name needs no detection
  EXPECT_TRUE(items[1].handwritten_only());
  EXPECT_EQ(items[1].class_id(), std::optional<std::string>("gone"));
  EXPECT_EQ(items[1].class_name(), "");  // the class could not be loaded
}

TEST_F(UploadReading, WithoutAGradingTargetNothingStarts) {
  view_.has_target = false;
  files_["a.pdf"] = {.pages = 1};
  // An empty batch id is how the caller learns that nothing was started. No reader runs and no
  // caption is sent either.
  EXPECT_EQ(start_upload({.paths = paths({"a.pdf"})}), "");
  EXPECT_FALSE(uploader_.is_reading());
  EXPECT_TRUE(view_.captions.empty());
}

// A reader that tells each page as it is written: fixed runs start grading
// while later pages are still being drawn, as many as the batch has slots
// for, and the rest are queued once the file is read, each page once.
TEST_F(UploadReading, FixedRunsAreQueuedAsTheirPagesAreWrittenAsFarAsTheSlotsGo) {
  struct Case {
    int concurrency;
    std::size_t queued_while_reading;
  };
  // Seven pages in twos give three full runs during reading. The fourth, page 7 alone, is not
  // known to be complete until the file ends. One slot therefore lets in 1 paper, three slots let
  // in 3, and six slots still only 3.
  for (const Case c : {Case{1, 1}, Case{3, 3}, Case{6, 3}}) {
    SCOPED_TRACE(c.concurrency);
    queue_.concurrency = c.concurrency;
    std::mutex mutex;
    std::condition_variable told_all;
    bool reading_done = false;
    // Filled on the reader's side and read by the test only after it has seen reading_done under
    // the mutex, which orders the two accesses.
    std::vector<std::size_t> queued_after_page;
    UploadServices s = services();
    s.load_submission_pages = [&](const std::filesystem::path& path, const SubmissionProgress&,
                                  const SubmissionPageWritten& page_written) {
      Submission submission;
      for (int p = 1; p <= 7; ++p) {
        // The concurrency is part of the file name so that each case writes files of its own. The
        // page number stays last, after the final underscore.
        const auto page = dir_.path() / (path.stem().string() + "_" + std::to_string(c.concurrency) + "_" +
                                         std::to_string(p) + ".jpg");
        spit(page, "jpeg");
        submission.image_paths.push_back(page);
        page_written(page);
        // Taken straight after the page is reported, so a paper counted here was queued during
        // that call. Entry 0 belongs to page 1.
        queued_after_page.push_back(queue_.enqueued().size());
      }
      std::lock_guard lock(mutex);
      reading_done = true;
      told_all.notify_all();
      return submission;
    };
    UploadService uploader(s, file_services());
    // The queue still holds the papers of earlier cases. This count is subtracted from the totals
    // below and used to drop those papers from the list.
    const std::size_t before = queue_.enqueued().size();
    files_["stack.pdf"] = {.pages = 7};
    start_upload(uploader, view_, {.paths = paths({"stack.pdf"}), .pages_per_student = 2});
    {
      // Nothing is graded until the file is read, so what was queued by then
      // went in while its pages were being written.
      std::unique_lock lock(mutex);
      ASSERT_TRUE(told_all.wait_for(lock, std::chrono::seconds(30), [&] { return reading_done; }));
    }
    // Index 1 is page 2, the page that completes the first run.
    EXPECT_EQ(queued_after_page[1] - before, 1u) << "the first paper goes in with its second page";
    EXPECT_EQ(queued_after_page[6] - before, c.queued_while_reading);
    run_until_drained(uploader);
    std::vector<std::vector<int>> papers = papers_as_page_numbers();
    papers.erase(papers.begin(), papers.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(papers, (Pages{{1, 2}, {3, 4}, {5, 6}, {7}}));
    std::vector<int> positions;
    for (std::size_t i = before; i < queue_.enqueued().size(); ++i)
      positions.push_back(queue_.enqueued()[i].batch_position().value_or(-1));
    // Positions start again from 0 for each batch and follow page order, also across the change
    // from papers queued during reading to those queued after it. A paper without a position would
    // show as -1.
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3}));
  }
}

// With a queue that can be waited on, a reader waiting for a free slot is
// woken by the change that frees it, not by looking again later: the looks
// are an hour apart here.
TEST_F(UploadReading, AReaderWaitingForASlotIsWokenByTheQueueChangeThatFreesIt) {
  queue_.concurrency = 1;
  // Shared pointers, because the listener added to the fixture's queue holds on to them after this
  // test body has returned.
  auto revision = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto mutex = std::make_shared<std::mutex>();
  auto changed = std::make_shared<std::condition_variable>();
  auto waits = std::make_shared<std::atomic<int>>(0);
  queue_.add_listener([=] {
    {
      // The count changes under the same mutex the waiter holds when it checks it. Otherwise a
      // change could fall between the check and the sleep, and the waiter would sleep through its
      // wake-up.
      std::lock_guard lock(*mutex);
      ++*revision;
    }
    changed->notify_all();
  });
  UploadServices s = services();
  // With waits this long, a missed wake-up leaves the reader stuck instead of letting the test
  // pass by a later look.
  s.slot_wait = std::chrono::hours(1);
  s.slot_wait_longest = std::chrono::hours(1);
  s.queue_revision = [=] { return revision->load(); };
  s.wait_queue_change = [=](std::uint64_t seen, std::chrono::milliseconds most) {
    ++*waits;
    std::unique_lock lock(*mutex);
    // Returns at once if the queue has already moved on from the revision the reader saw, so a
    // change made just before the wait is not lost.
    changed->wait_for(lock, most, [&] { return revision->load() != seen; });
  };
  UploadService uploader(s, file_services());
  files_["stack.pdf"] = {.pages = 4};
  start_upload(uploader, view_, {.paths = paths({"stack.pdf"}), .pages_per_student = 1});
  run_until_drained(uploader);
  EXPECT_EQ(papers_as_page_numbers(), (Pages{{1}, {2}, {3}, {4}}));
  // Four papers through one slot make papers 2, 3 and 4 wait. More waits are fine, since a queue
  // change can wake the reader without freeing a slot.
  EXPECT_GE(waits->load(), 3) << "each paper after the first waited for the one before";
}

}  // namespace
}  // namespace penrova::testing
