// One paper's road through a worker, against the fake AI service: grading,
// retries, permanent failures, cancelling, regrading, identity notes, filing.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "penrova/foundation/json_io.h"
#include "penrova/queue/queue_messages.h"
#include "penrova/queue/queue_state.h"
#include "penrova/storage/stores.h"
#include "queue_fixture.h"

namespace penrova::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The count is written out as 3 here, while the test that uses this text compares the attempts
// with MAX_GRADING_ATTEMPTS. Changing that limit means changing this sentence too.
const char* const THREE_ATTEMPTS =
    "(Ostrel regraded this 3 times, waiting in between, and it failed every time. Use \"Grade again\" to try once "
    "more.)";

// Gives an empty list for a folder that does not exist, so a test can check that nothing was
// written without caring whether the folder was ever made.
std::vector<fs::path> files_under(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // Folders are walked but not counted, so the sizes compared in the tests are numbers of
    // regular files.
    if (e.is_regular_file()) out.push_back(e.path());
  }
  return out;
}

// Returns the keys in the object's own order. Comparing the result with a vector therefore checks
// the order of the fields as well as their names.
std::vector<std::string> keys_of(const Json& obj) {
  std::vector<std::string> keys;
  for (auto it = obj.begin(); it != obj.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Wraps the real grade_images so a test sees each attempt and the item's
// state at its start (the retry fields are visible exactly then).
struct AttemptLog {
  // Guards the two vectors, which worker threads append to. The counters below are atomic and can
  // be polled without it.
  std::mutex mutex;
  // Index n belongs to attempt n + 1, so [1] is the start of the first retry. The entry is null
  // when the queue's list was empty at that moment, as after a cancel.
  std::vector<Json> item_at_start;
  std::vector<std::chrono::steady_clock::time_point> started;
  // Raised on the way into an attempt, while `finished` is raised on the way out. A test that must
  // know an attempt is over has to wait for `finished`.
  std::atomic<int> attempts{0};
  std::atomic<int> finished{0};
};

class ProcessItemTest : public QueueFixture {
 public:
  // Replaces grade_images with a wrapper that notes the attempt and then calls the real function.
  // The wrapper holds `log` by reference, so the log has to outlive each attempt the manager may
  // still run. `first` is the wait before the second attempt, `second` the wait before the third.
  QueueServices logged_services(AttemptLog& log, std::chrono::milliseconds first = 1ms,
                                std::chrono::milliseconds second = 1ms) {
    QueueServices s = fast_services();
    s.retry_backoff = {first, second};
    // Copied before the member is overwritten and captured by value. Calling s.grade_images from
    // inside the wrapper would refer to a local that is gone once this function returns.
    auto real = s.grade_images;
    s.grade_images = [this, &log, real](const GradeImagesArgs& args) {
      {
        // The lock covers just the note-taking and is released before the real call, so attempts
        // on other workers do not queue up behind a slow one.
        std::lock_guard lock(log.mutex);
        auto items = manager_->get_items();
        // Takes the front of the list, so the snapshot is the graded paper's own as long as the
        // test has a single paper queued.
        log.item_at_start.push_back(items.empty() ? Json() : items.front().document());
        log.started.push_back(std::chrono::steady_clock::now());
      }
      // Counted before the real call, so a fake service handler that reads `attempts` during the
      // first attempt sees 1, not 0.
      ++log.attempts;
      struct Done {
        AttemptLog& l;
        // A destructor does the counting so that an attempt that ends in an exception is counted
        // like one that returns.
        ~Done() { ++l.finished; }
      } done{log};
      return real(args);
    };
    return s;
  }

  // Fills in a page and a rubric just where the caller gave none. A paper with source text gets no
  // page, because adding one would turn it from a text-only paper into a photographed one.
  std::string enqueue_paper(GradeQueueManager& m, EnqueueArgs extra = {}) {
    if (extra.image_paths.empty() && extra.source_text.empty()) extra.image_paths = {make_page()};
    if (extra.settings.target.empty()) extra.settings.target.rubric = test_rubric();
    return m.enqueue(extra);
  }
};

// Follows one successful paper through each place it leaves a trace: the queue item, the history
// entry, the two filed copies and the queue file.
TEST_F(ProcessItemTest, GradedPaperBecomesDoneWithHistoryEntryAndReports) {
  AttemptLog log;
  GradeQueueManager& m = make_manager(logged_services(log));
  m.start();
  const fs::path page = make_page();
  const std::string id = m.enqueue({.image_paths = {page},
                                    .settings = {.target = {.rubric = test_rubric()},
                                                 .student_name = "Anna Li",
                                                 .class_id = "c1a2b3c4",
                                                 .class_name = "9.2",
                                                 .weight_category = "Essays"}});
  ASSERT_TRUE(wait_status(id, STATUS_DONE)) << item(id)->dump(2);
  ASSERT_EQ(log.item_at_start.size(), 1u);
  // The snapshot was taken inside the attempt, so this shows that the status had already changed
  // to grading before the service was asked.
  EXPECT_EQ(log.item_at_start[0]["status"], STATUS_GRADING);

  Json done = *item(id);
  EXPECT_TRUE(done["error"].is_null());
  // 8 is the default score in the fixture's graded_reply, so the result came from the fake
  // service's answer.
  EXPECT_EQ(done["result"]["total_awarded"], 8);
  const std::string entry_id = done["history_entry_id"];
  auto entry = stored_entry(entry_id);
  ASSERT_TRUE(entry.has_value());
  // Compares names and order together. Adding, dropping or moving a field of the history entry
  // fails here even when the values checked below are right.
  EXPECT_EQ(keys_of(*entry),
            (std::vector<std::string>{"gradebook_excluded", "student_name", "rubric_name", "rubric_id", "answer_key_id",
                                      "image_path", "image_paths", "result", "timestamp", "class_id", "class_name",
                                      "assignment_name", "weight_category", "handwritten_only", "corrections", "id"}));
  EXPECT_EQ((*entry)["gradebook_excluded"], false);
  EXPECT_EQ((*entry)["student_name"], "Anna Li");
  EXPECT_EQ((*entry)["rubric_name"], "Essay");
  EXPECT_EQ((*entry)["rubric_id"], "r0000001");
  EXPECT_EQ((*entry)["answer_key_id"], "");
  EXPECT_EQ((*entry)["image_path"], page.string());
  EXPECT_EQ((*entry)["image_paths"], Json::array({page.string()}));
  EXPECT_EQ((*entry)["class_id"], "c1a2b3c4");
  EXPECT_EQ((*entry)["assignment_name"], "Essay");  // the target's name when none was given
  EXPECT_EQ((*entry)["weight_category"], "Essays");
  EXPECT_EQ((*entry)["result"], done["result"]);
  // 19 characters is the length of a time stamp to the second, such as 2025-01-01T00:00:00, with
  // no fraction or zone.
  EXPECT_EQ((*entry)["timestamp"].get<std::string>().size(), 19u);

  // Filed as a Word report in the student's folder and the assignment's folder.
  auto student_files = files_under(get_app_dir() / "student_work");
  auto teacher_files = files_under(get_app_dir() / "teacher_work");
  ASSERT_EQ(student_files.size(), 1u);
  ASSERT_EQ(teacher_files.size(), 1u);
  EXPECT_EQ(student_files[0].extension(), ".docx");
  EXPECT_EQ(student_files[0].filename(), teacher_files[0].filename());
  // The class part of the path joins the class name and the class id with an underscore, here 9.2
  // and c1a2b3c4.
  EXPECT_NE(student_files[0].string().find("9.2_c1a2b3c4"), std::string::npos);

  // The queue file catches up with the list (it is written just after the change).
  Json stored;
  ASSERT_TRUE(eventually([&] {
    // Read afresh on each poll. The size is tested before stored[0], so an empty list is never
    // indexed, and the last copy read is the one checked below.
    stored = read_json_file(get_app_dir() / "capture_queue.json");
    return stored.size() == 1 && stored[0]["status"] == STATUS_DONE;
  }));
  EXPECT_EQ(stored[0]["status"], STATUS_DONE);
  EXPECT_EQ(stored[0]["history_entry_id"], entry_id);
}

TEST_F(ProcessItemTest, TransientFailureIsRetriedAfterTheBackOffAndTheRetryFieldsCleared) {
  AttemptLog log;
  GradeQueueManager& m = make_manager(logged_services(log, 60ms, 60ms));
  // The service is down for the whole of the first attempt.
  fake_.set_handler([&](const RecordedRequest& r) {
    // Depends on the attempt number rather than on a count of requests, so the first attempt fails
    // however many requests it sends. The second attempt raises the counter to 2 before its first
    // request and is answered normally.
    return log.attempts.load() <= 1 ? FakeReply::error(503, "overloaded", "server_error") : grading_answer(r);
  });
  m.start();
  const std::string id = enqueue_paper(m);
  ASSERT_TRUE(wait_status(id, STATUS_DONE)) << item(id)->dump(2);
  ASSERT_EQ(log.attempts.load(), 2);
  // The start of the second attempt is the moment to look: the retry fields are still set there,
  // and they are gone by the time the paper is done.
  const Json& waiting = log.item_at_start[1];
  EXPECT_EQ(waiting["status"], STATUS_GRADING);
  EXPECT_EQ(waiting["retry_attempt"], 1);
  EXPECT_FALSE(waiting["retry_note"].get<std::string>().empty());
  // Both times are taken at the start of an attempt, so the gap is the first attempt plus the
  // wait. Checking a lower bound alone keeps a slow machine from failing the test.
  EXPECT_GE(log.started[1] - log.started[0], 60ms);
  Json done = *item(id);
  // The keys themselves must be gone; a null or zero left in their place would fail.
  EXPECT_FALSE(done.contains("retry_attempt"));
  EXPECT_FALSE(done.contains("retry_note"));
}

TEST_F(ProcessItemTest, ThreeFailedAttemptsGiveTheLastMessageAndTheAttemptsSentence) {
  AttemptLog log;
  // The two waits differ so that the 30 ms check below shows the second wait using the second
  // back-off value, not the first one again.
  GradeQueueManager& m = make_manager(logged_services(log, 1ms, 30ms));
  fake_.set_handler([](const RecordedRequest&) { return FakeReply::error(500, "boom", "server_error"); });
  m.start();
  const std::string id = enqueue_paper(m);
  ASSERT_TRUE(wait_status(id, STATUS_ERROR));
  EXPECT_EQ(log.attempts.load(), MAX_GRADING_ATTEMPTS);
  // retry_attempt counts the failures so far, so it reads 2 when the third attempt starts.
  EXPECT_EQ(log.item_at_start[2]["retry_attempt"], 2);
  EXPECT_GE(log.started[2] - log.started[1], 30ms);
  Json failed = *item(id);
  const std::string error = failed["error"];
  const std::string last_note = log.item_at_start[2]["retry_note"];
  // Every attempt failed alike, so the last message is the one the retry showed.
  EXPECT_FALSE(last_note.empty());
  // The final error is the last failure's own message, a blank line, then the sentence about the
  // attempts.
  EXPECT_EQ(error, last_note + "\n\n" + THREE_ATTEMPTS);
  EXPECT_FALSE(failed.contains("retry_attempt"));
  EXPECT_TRUE(failed["result"].is_null());
  EXPECT_TRUE(files_under(get_app_dir() / "history").empty());
}

// Runs each case with a fresh set-up and manager, and expects exactly one attempt, an error
// without the attempts sentence, and no retry fields left behind.
TEST_F(ProcessItemTest, PermanentFailureErrorsAtOnce) {
  struct Case {
    const char* what;
    // Takes the fixture as an argument because the table is built from lambdas that capture
    // nothing.
    std::function<void(ProcessItemTest&)> arrange;
    std::string expected_error;  // empty: anything from the engine, but not the attempts sentence
  };
  const Case cases[] = {
      {"rejected key",
       [](ProcessItemTest& t) {
         t.fake_.set_handler([](const RecordedRequest&) { return FakeReply::error(401, "Invalid API key"); });
       },
       ""},
      {"no key set", [](ProcessItemTest& t) { t.set_config("api_key", ""); },
       "No API key is set for the AI service chosen in Settings. Add it there."},
      {"key without access to the model",
       [](ProcessItemTest& t) {
         t.fake_.set_handler([](const RecordedRequest&) { return FakeReply::error(403, "not allowed"); });
       },
       std::string("The AI service refused this request (403): the key may not have access to ") + DEFAULT_MODEL + "."},
      {"custom service without an address", [](ProcessItemTest&) { set_base_url(CUSTOM_ADDRESS_MISSING); },
       "No address set for the OpenAI-compatible service. Add it in Settings."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // GoogleTest has run this once before the body. It is called again to restore the API key, the
    // base URL and the default handler, which an earlier case may have changed.
    SetUp();
    // Has to come after SetUp, which would overwrite the arrangement, and before the manager
    // starts work.
    c.arrange(*this);
    AttemptLog log;
    // With waits of 10 s, a case that was wrongly retried twice would reach its error after about
    // 20 s, still inside the 30 s deadline of wait_status, and would then fail on the attempt
    // count.
    GradeQueueManager& m = make_manager(logged_services(log, 10s, 10s));
    m.start();
    const std::string id = enqueue_paper(m);
    ASSERT_TRUE(wait_status(id, STATUS_ERROR));
    // One attempt is expected for the missing key and missing address as well: those failures come
    // from inside grade_images, not from a check before it.
    EXPECT_EQ(log.attempts.load(), 1);
    const std::string error = (*item(id))["error"];
    if (!c.expected_error.empty()) {
      EXPECT_EQ(error, c.expected_error);
    }
    EXPECT_EQ(error.find("Ostrel regraded"), std::string::npos) << error;
    EXPECT_FALSE(item(id)->contains("retry_attempt"));
    // The manager's services refer to this pass's `log`, so the manager must be destroyed before
    // the log goes out of scope.
    manager_.reset();
  }
}

TEST_F(ProcessItemTest, CancelDuringRetryWaitEndsTheWaitAndStoresNothing) {
  AttemptLog log;
  // With a single worker the second paper can be graded only once that worker has let go of the
  // cancelled one.
  set_config("grading_concurrency", 1);
  GradeQueueManager& m = make_manager(logged_services(log, 60s, 60s));
  // Atomic because the test thread changes it while the fake service's handler reads it.
  std::atomic<bool> failing{true};
  fake_.set_handler([&](const RecordedRequest& r) {
    return failing ? FakeReply::error(503, "overloaded", "server_error") : grading_answer(r);
  });
  m.start();
  const std::string first = enqueue_paper(m);
  // The retry field appears after the first attempt has failed, so the cancel below falls in the
  // back-off and not in the middle of a request.
  ASSERT_TRUE(eventually([&] { return item(first) && item(first)->contains("retry_attempt"); }));
  const auto cancelled_at = std::chrono::steady_clock::now();
  m.cancel(first);
  EXPECT_FALSE(item(first).has_value());
  // The 60 s wait ends at once; the attempt that follows is thrown away.
  ASSERT_TRUE(eventually([&] { return log.finished.load() == 2; }, 10s));
  {
    std::lock_guard lock(log.mutex);
    EXPECT_LT(log.started[1] - cancelled_at, 5s);
  }
  // Switched after the second attempt has finished, so both attempts of the cancelled paper met
  // the 503 and the next paper meets a working service.
  failing = false;
  // The same (only) worker then grades the next paper: the cancelled one is over.
  const std::string second =
      enqueue_paper(m, {.image_paths = {make_page("p2.png")}, .settings = {.student_name = "Ben"}});
  ASSERT_TRUE(wait_status(second, STATUS_DONE));
  auto history = stored_history();
  // One entry, Ben's, shows that the cancelled paper left nothing in History.
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["student_name"], "Ben");
  EXPECT_EQ(m.get_items().size(), 1u);
}

TEST_F(ProcessItemTest, RegradeOverwritesTheSameEntryKeepingFiveEarlierResults) {
  // The nth grading awards n points, which lets the checks below tell from a score which grading
  // it came from.
  std::atomic<int> graded{0};
  fake_.set_handler([&](const RecordedRequest& r) {
    // rfind with position 0 is a prefix test. Other prompts get the usual answer and use up no
    // number.
    if (r.prompt().rfind(DIRECT_PROMPT_START, 0) == 0) return FakeReply::completion(graded_reply(++graded));
    return grading_answer(r);
  });
  GradeQueueManager& m = make_manager();
  m.start();
  const std::string id = enqueue_paper(m, {.settings = {.student_name = "Anna"}});
  ASSERT_TRUE(wait_status(id, STATUS_DONE));
  const std::string entry_id = (*item(id))["history_entry_id"];
  // One first grading and seven regrades make eight. The current result is then 8, the earlier
  // ones were 1 to 7, and keeping five leaves 3 to 7.
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(m.regrade(id));
    // This relies on regrade() moving the paper out of the done status before it returns;
    // otherwise the wait would end at once on the previous result.
    ASSERT_TRUE(wait_status(id, STATUS_DONE));
    EXPECT_EQ((*item(id))["history_entry_id"], entry_id);
  }
  EXPECT_EQ(files_under(get_app_dir() / "history").size(), 1u);
  Json entry = *stored_entry(entry_id);
  EXPECT_EQ(entry["result"]["total_awarded"], 8);
  ASSERT_EQ(entry["previous_results"].size(), 5u);
  // Matches the number of earlier results kept, not the seven regrades made.
  EXPECT_EQ(entry["regraded_count"], 5);
  for (int i = 0; i < 5; ++i) {
    // Oldest first: the results of gradings 3 to 7.
    EXPECT_EQ(entry["previous_results"][i]["result"]["total_awarded"], i + 3);
    EXPECT_EQ(entry["previous_results"][i]["timestamp"].get<std::string>().size(), 19u);
  }
}

// Calls regrade_overwrite directly, with no queue running. The lookup of the old entry is passed
// in as a function, so the test can make it fail or return a record of its choice.
TEST_F(ProcessItemTest, RegradeOverwriteStartsFromNothingWhenTheOldEntryIsUnreadable) {
  const QueueItem regraded(Json{{"regrade_entry_id", "20250101_000000_abcdef"}});
  const HistoryEntry fresh(Json{{"student_name", "A"}, {"result", {{"total_awarded", 1}}}});
  // A lookup that throws must not lose the new grade: the entry still takes the old id, with an
  // empty list of earlier results.
  Json out = regrade_overwrite(regraded, fresh, [](const std::string&) -> std::optional<HistoryEntry> {
               throw std::runtime_error("unreadable");
             }).document();
  EXPECT_EQ(out["id"], "20250101_000000_abcdef");
  EXPECT_EQ(out["previous_results"], Json::array());
  EXPECT_EQ(out["regraded_count"], 0);
  // Keys of the old record that the new one lacks do not survive.
  const HistoryEntry old(
      Json{{"source", "manual"}, {"timestamp", "2025-01-01T00:00:00"}, {"result", {{"total_awarded", 4}}}});
  out = regrade_overwrite(regraded, fresh, [&](const std::string&) -> std::optional<HistoryEntry> {
          return old;
        }).document();
  EXPECT_FALSE(out.contains("source"));
  // Of the old record, just the result and its time stamp are carried into the list.
  EXPECT_EQ(out["previous_results"],
            Json::array({Json{{"result", {{"total_awarded", 4}}}, {"timestamp", "2025-01-01T00:00:00"}}}));
  // An item without regrade_entry_id gets the fresh entry back unchanged. The lookup passed here
  // is null, so this path must return without calling it.
  EXPECT_EQ(regrade_overwrite(QueueItem(), fresh, nullptr), fresh);
}

TEST_F(ProcessItemTest, FilingGetsTheStoredEntryAndTheConfiguredScale) {
  const Json scale = Json::array({Json{{"min", 90}, {"grade", "A"}}});
  set_config("grade_scale", scale);
  std::mutex mutex;
  std::optional<HistoryEntry> filed;
  Json filed_scale;
  QueueServices s = fast_services();
  s.save_student_work_copy = [&](const HistoryEntry& entry, const GradeScale& grade_scale) {
    std::lock_guard lock(mutex);
    filed = entry;
    filed_scale = grade_scale.document();
    return FiledCopy{"/w/Anna.docx", ""};
  };
  GradeQueueManager& m = make_manager(s);
  m.start();
  const std::string id =
      enqueue_paper(m, {.settings = {.student_name = "Anna", .class_id = "c1", .class_name = "9.2"}});
  ASSERT_TRUE(wait_status(id, STATUS_DONE));
  std::lock_guard lock(mutex);
  ASSERT_TRUE(filed);
  // Filing receives the same document that History holds, including the id and the assignment name
  // filled in from the target.
  EXPECT_EQ(filed->document(), *stored_entry((*item(id))["history_entry_id"]));
  EXPECT_EQ(filed->assignment_name(), "Essay");  // the target's name, as stored
  EXPECT_EQ(filed_scale, scale);
}

TEST_F(ProcessItemTest, FilingFailureAddsTheNoteAndKeepsTheGrade) {
  QueueServices s = fast_services();
  s.save_student_work_copy = [](const HistoryEntry&, const GradeScale&) -> FiledCopy {
    // The exception's text ends up in brackets in the note, and the paper still becomes done
    // rather than failed.
    throw std::runtime_error("disk full");
  };
  GradeQueueManager& m = make_manager(s);
  m.start();
  const std::string id = enqueue_paper(m, {.settings = {.student_name = "Anna"}});
  ASSERT_TRUE(wait_status(id, STATUS_DONE));
  const std::string note =
      "Couldn't file a copy in the student's folder (disk full). The grade itself was saved to History.";
  EXPECT_EQ((*item(id))["result"]["flags"], note);
  Json entry = *stored_entry((*item(id))["history_entry_id"]);
  // The note has to appear both on the queued paper and in the stored entry, so the entry is
  // written again after filing has failed.
  EXPECT_EQ(entry["result"]["flags"], note);
}

// A full disk can take the room for the note after the entry itself was
// stored: the paper is graded (History lists it), so the queue must not count
// it as failed, and the note it could not store stays with the queued paper.
TEST_F(ProcessItemTest, AnEntryStoredWithoutItsFilingNoteStillCountsAsGraded) {
  QueueServices s = fast_services();
  std::mutex mutex;
  std::map<std::string, int> saves;
  s.save_history_entry = [&](HistoryEntry& entry) {
    {
      std::lock_guard lock(mutex);
      // Counts saves per entry id: the first (1) goes through and stores the grade, the second
      // (2), which would add the note, throws.
      if (++saves[entry.id()] > 1) throw FileError("Could not write the history entry: No space left on device");
    }
    return save_history_entry(entry);
  };
  s.save_student_work_copy = [](const HistoryEntry&, const GradeScale&) {
    // No path but a reason: this is how filing reports that the Word report could not be written,
    // and it is what makes the queue want to add a note.
    return FiledCopy{{}, "No space left on device"};
  };
  GradeQueueManager& m = make_manager(s);
  m.start();
  const std::string id = enqueue_paper(m, {.settings = {.student_name = "Anna"}});
  ASSERT_TRUE(wait_status(id, STATUS_DONE)) << (*item(id))["error"];
  const std::string flags = (*item(id))["result"]["flags"];
  // Both failures are named: first the report's, then in brackets the one that kept the note out
  // of History.
  EXPECT_EQ(flags,
            "The Word report couldn't be saved (No space left on device); only the transcription was filed. (This "
            "note couldn't be added to the paper in History: Could not write the history entry: No space left on "
            "device.)");
  EXPECT_TRUE(has_filing_note(flags));
  const auto stored = stored_entry((*item(id))["history_entry_id"]);
  ASSERT_TRUE(stored) << "History lists the paper";
  EXPECT_EQ((*stored)["result"]["flags"], "") << "as first written";
  EXPECT_EQ(list_history().size(), 1u);
  EXPECT_FALSE(has_filing_note("Check the name."));
}

// The reason in FiledCopy decides whether there is a note; the path does not. The first two cases
// give the same text with and without a path, and an empty reason gives no note.
TEST_F(ProcessItemTest, AFailedWordReportIsNamedInTheFlagsWhateverWasFiledInstead) {
  const std::string note = "The Word report couldn't be saved (disk full); only the transcription was filed.";
  struct Case {
    const char* what;
    std::function<FiledCopy(const HistoryEntry&, const GradeScale&)> file;
    std::string flags;
  };
  const Case cases[] = {
      {"the transcription was filed instead",
       [](const HistoryEntry&, const GradeScale&) {
         return FiledCopy{"/w/Anna_transcription.txt", "disk full"};
       },
       note},
      {"nothing to file instead",
       [](const HistoryEntry&, const GradeScale&) {
         return FiledCopy{{}, "disk full"};
       },
       note},
      {"the transcription could not be written either",
       [](const HistoryEntry&, const GradeScale&) -> FiledCopy {
         // Carries two reasons, and the flags show just the first. A plain exception from filing
         // gives the different, more general note tested above.
         throw ReportNotFiled("disk full", "no room for the text either");
       },
       note},
      {"the report was filed",
       [](const HistoryEntry&, const GradeScale&) {
         return FiledCopy{"/w/Anna.docx", ""};
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    QueueServices s = fast_services();
    s.save_student_work_copy = c.file;
    GradeQueueManager& m = make_manager(s);
    m.start();
    const std::string id = enqueue_paper(m, {.settings = {.student_name = "Anna"}});
    ASSERT_TRUE(wait_status(id, STATUS_DONE));
    EXPECT_EQ((*item(id))["result"]["flags"], c.flags);
    EXPECT_EQ((*stored_entry((*item(id))["history_entry_id"]))["result"]["flags"], c.flags);
    // Ends this case's workers before the next SetUp changes the configuration they read.
    manager_.reset();
  }
}

TEST_F(ProcessItemTest, AMissingOrUnreadablePageFailsThePaperAtOnce) {
  // A folder with an image's name. The path exists, so a plain existence check would let it
  // through; it has to be reported as missing like an absent file.
  const fs::path folder_as_page = app_dir() / "captures" / "folder.png";
  fs::create_directories(folder_as_page);
  struct Case {
    const char* what;
    std::vector<fs::path> pages;
    std::string error;
  };
  const fs::path gone = app_dir() / "captures" / "gone.png";
  const Case cases[] = {
      {"page 2 missing", {make_page("p1.png"), gone}, "The photo of page 2 is missing: " + gone.string()},
      {"page 1 is a folder", {folder_as_page}, "The photo of page 1 is missing: " + folder_as_page.string()},
  };
  AttemptLog log;
  GradeQueueManager& m = make_manager(logged_services(log, 10s, 10s));
  m.start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id =
        m.enqueue({.image_paths = c.pages, .settings = {.target = {.rubric = test_rubric()}, .auto_detect = true}});
    ASSERT_TRUE(wait_status(id, STATUS_ERROR));
    EXPECT_EQ((*item(id))["error"], c.error);
    EXPECT_FALSE(item(id)->contains("retry_attempt"));
  }
  // Failed before any model call: no grading attempt, no identity read.
  EXPECT_EQ(log.attempts.load(), 0);
  EXPECT_EQ(fake_.request_count(), 0u);
  EXPECT_TRUE(files_under(get_app_dir() / "history").empty());
}

TEST_F(ProcessItemTest, PaperKeptOutOfTheGradebookAndTextOnlyPaper) {
  GradeQueueManager& m = make_manager();
  m.start();
  const std::string excluded = enqueue_paper(
      m, {.settings = {.student_name = "Anna", .class_id = "c1a2b3c4", .class_name = "9.2", .skip_gradebook = true}});
  // A Word document's text with auto-detection on: no pages, so no detection.
  const std::string text_only = m.enqueue({.settings = {.target = {.rubric = test_rubric()}, .auto_detect = true},
                                           .source_text = "My holiday was fun.",
                                           .source_name = "essay.docx"});
  ASSERT_TRUE(wait_status(excluded, STATUS_DONE));
  ASSERT_TRUE(wait_status(text_only, STATUS_DONE)) << item(text_only)->dump(2);
  Json e1 = *stored_entry((*item(excluded))["history_entry_id"]);
  // Keeping a paper out of the gradebook clears the class id but leaves the class name for display
  // in the entry.
  EXPECT_TRUE(e1["class_id"].is_null());
  EXPECT_EQ(e1["class_name"], "9.2");
  EXPECT_EQ(e1["gradebook_excluded"], true);
  Json e2 = *stored_entry((*item(text_only))["history_entry_id"]);
  EXPECT_EQ(e2["image_path"], "");
  EXPECT_EQ(e2["image_paths"], Json::array());
  EXPECT_EQ(e2["result"]["transcription"], "My holiday was fun.");
  for (const auto& r : fake_.requests()) EXPECT_EQ(r.prompt().find(IDENTITY_PROMPT_START), std::string::npos);
  // Only the text-only paper was filed; the excluded one made no folder copy.
  auto filed = files_under(get_app_dir() / "student_work");
  ASSERT_EQ(filed.size(), 1u);
  EXPECT_EQ(filed[0].string().find("9.2"), std::string::npos);
}

TEST_F(ProcessItemTest, DetectedNameMatchingTwoStudentsIsFiledAsWrittenWithTheNote) {
  // The fake service reads "Anna" off the page, which fits two of these three students.
  ClassRecord cls(
      Json{{"id", "c1a2b3c4"}, {"name", "9.2"}, {"students", {"Anna L. 李娜", "Anna W. 王安", "Ben Chen"}}});
  save_class(cls);
  GradeQueueManager& m = make_manager();
  m.start();
  const std::string id =
      enqueue_paper(m, {.settings = {.class_id = "c1a2b3c4", .class_name = "9.2", .auto_detect = true}});
  const std::string typed = enqueue_paper(
      m, {.image_paths = {make_page("p2.png")}, .settings = {.student_name = "Ben Chen", .auto_detect = true}});
  ASSERT_TRUE(wait_status(id, STATUS_DONE)) << item(id)->dump(2);
  ASSERT_TRUE(wait_status(typed, STATUS_DONE));
  Json done = *item(id);
  EXPECT_EQ(done["student_name"], "Anna");
  EXPECT_EQ(done["detected_name_raw"], "Anna");
  EXPECT_EQ(done["detected_name_matched"], false);
  EXPECT_EQ(done["detected_students_ambiguous"], Json::array({"Anna L. 李娜", "Anna W. 王安"}));
  EXPECT_EQ(done["class_id"], "c1a2b3c4");
  // Two notes joined by a space: the ambiguous name, then the missing class, because the fake
  // reply leaves its CLASS line blank. The class picked in the app does not suppress the second
  // note.
  EXPECT_EQ(done["result"]["flags"],
            "Auto-detected name \"Anna\" matches more than one student (Anna L. 李娜, Anna W. 王安) — filed under the "
            "name as written, since picking one would be a guess. Set the right student manually. No class was "
            "written on the page either — writing the class in the header (e.g. \"Class: 11.5\") is what lets a "
            "first name alone be matched to the right student.");
  // The paper with a typed name was not sent for detection: one identity read in all.
  int identity_reads = 0;
  for (const auto& r : fake_.requests()) identity_reads += r.prompt().find(IDENTITY_PROMPT_START) != std::string::npos;
  EXPECT_EQ(identity_reads, 1);
}

TEST(IdentityNotes, EachDoubtGetsItsNoteInOrder) {
  // One more than the note lists: six names are written out and the seventh becomes an ellipsis.
  auto seven = Json::array({"A1", "A2", "A3", "A4", "A5", "A6", "A7"});
  struct Case {
    const char* what;
    Json fields;
    std::vector<std::string> notes;
  };
  const std::string no_class =
      "No class was written on the page either — writing the class in the header (e.g. \"Class: 11.5\") is what lets "
      "a first name alone be matched to the right student.";
  // Both percentages are ties: 62.5 becomes 62 and 67.5 becomes 68, the even neighbour each time.
  // Rounding halves up would give 63 and 68, so the 0.625 case is the one that tells the two rules
  // apart. In the last class case the class name is empty, so the note quotes the class as read
  // from the page.
  const Case cases[] = {
      {"seven matches across classes, class written",
       {{"detected_name_raw", "A"},
        {"detected_name_matched", false},
        {"detected_students_ambiguous", seven},
        {"detected_class_ambiguous", {"9.1", "9.2"}},
        {"detected_class_raw", "9"}},
       {"Auto-detected name \"A\" matches more than one student across 9.1, 9.2 (A1, A2, A3, A4, A5, A6…) — filed "
        "under the name as written, since picking one would be a guess. Set the right student manually."}},
      {"not on any roster, no class",
       {{"detected_name_raw", "Zed"}, {"detected_name_matched", false}, {"detected_class_raw", ""}},
       {"Auto-detected name \"Zed\" wasn't found on any roster — used as-is. Double check it and pick the right "
        "student if needed.",
        no_class}},
      {"nearest guess 0.625 rounds to even",
       {{"detected_name_raw", "Ana"},
        {"detected_name_matched", true},
        {"class_name", "9.2"},
        {"detected_nearest_guess", true},
        {"detected_nearest_score", 0.625}},
       {"No exact match for \"Ana\" on the 9.2 roster, so this was filed under the closest name on it (62% alike). "
        "Worth confirming it is the right student."}},
      {"nearest guess 0.675, no class name",
       {{"detected_name_raw", "Ana"},
        {"detected_name_matched", true},
        {"detected_nearest_guess", true},
        {"detected_nearest_score", 0.675}},
       {"No exact match for \"Ana\" on the selected roster, so this was filed under the closest name on it (68% "
        "alike). Worth confirming it is the right student."}},
      {"class read off the page",
       {{"detected_name_raw", "Anna"},
        {"detected_name_matched", true},
        {"class_name", "11.5"},
        {"detected_class_from_page", true}},
       {"Class \"11.5\" was read off the page, not picked in the app — check it landed in the right gradebook."}},
      {"class read off the page, student not on its roster",
       {{"detected_name_raw", "Zed"},
        {"detected_name_matched", false},
        {"detected_class_raw", "11。5"},
        {"class_name", ""},
        {"detected_class_from_page", true}},
       {"Auto-detected name \"Zed\" wasn't found on any roster — used as-is. Double check it and pick the right "
        "student if needed.",
        "Class \"11。5\" was read off the page, not picked in the app — check it landed in the right gradebook."}},
      {"plain match", {{"detected_name_raw", "Anna"}, {"detected_name_matched", true}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Compares the whole list, so an extra note or a changed order fails too. A plain match must
    // give an empty list.
    EXPECT_EQ(identity_notes(QueueItem(c.fields)), c.notes);
  }
  // Outer blanks of the existing flags are trimmed and each note is added after one space. With no
  // flags at all, as in `bare`, the text starts with the note itself and no leading space.
  GradingResult result(Json{{"flags", "  Page 2 blank."}});
  result.append_flags({"One.", "Two."});
  EXPECT_EQ(result.document()["flags"], "Page 2 blank. One. Two.");
  GradingResult bare;
  bare.append_flags({"One."});
  EXPECT_EQ(bare.document()["flags"], "One.");
}

}  // namespace
}  // namespace penrova::testing
