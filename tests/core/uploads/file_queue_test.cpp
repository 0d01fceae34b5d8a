// The file queue without widgets: spreadsheet names, the notes a finished file
// gets, loading after a close in the middle of a run, and the order the run
// takes its files in, with the uploader and the timers replaced by records.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <map>
#include <set>

#include "penrova/foundation/json_io.h"
#include "penrova/storage/stores.h"
#include "penrova/uploads/file_queue_run.h"
#include "penrova/uploads/file_queue_texts.h"
#include "penrova/uploads/job_form.h"
#include "support/test_support.h"

namespace penrova {
namespace {

namespace fs = std::filesystem;

// Checks the file queue from its texts and records up to a whole run, without widgets, threads or
// real delays. The small builders here make the settings, summaries and jobs that the tests share.
// The run tests drive `FileQueueRun` through `RunHarness`, which keeps every upload and every
// delayed step it is asked for. A test adds files, starts the run, ends an upload by calling its
// `on_finished` callback, and then runs the delayed step by hand to reach the next file. Jobs are
// saved along the way, so `stored` shows what a restart would find.
FileJobSettings rubric_settings(const std::string& class_label, const std::string& target,
                                std::optional<std::string> class_id = std::nullopt) {
  FileJobSettings s;
  s.class_id = std::move(class_id);
  s.class_label = class_label;
  s.rubric_id = "r1";
  s.target_name = target;
  return s;
}

BatchSummary summary_of(int graded, int failed = 0, std::vector<std::string> problems = {},
                        std::string class_name = {}) {
  BatchSummary s;
  s.graded = graded;
  s.failed = failed;
  s.problems = std::move(problems);
  s.class_name = std::move(class_name);
  return s;
}

// The unfiled papers are part of the graded ones, so `unfiled` should not exceed `graded`.
BatchSummary unfiled_of(int graded, int unfiled, std::vector<std::string> problems = {}) {
  BatchSummary s = summary_of(graded, 0, std::move(problems));
  s.unfiled = unfiled;
  return s;
}

// `why` is the message of the first paper that failed, which the note quotes.
BatchSummary failed_with(int graded, int failed, std::string why) {
  BatchSummary s = summary_of(graded, failed);
  s.first_failure = std::move(why);
  return s;
}

// The id and the time are fixed, so jobs made here differ only in their settings and file name.
FileJob job_with(const FileJobSettings& settings, const std::string& file = "set.pdf") {
  return FileJob::queued("j1", "/in/" + file, file, "2025-03-04T18:00:00", settings);
}

TEST(FileJobRecord, NewJobMembersInOrderAndReaderDefaults) {
  const FileJob job = job_with(rubric_settings("7.3", "Essay", "c1"));
  std::vector<std::string> keys;
  // The keys are gathered in document order and compared as a list, so a member that moves fails
  // the test as surely as one that is missing.
  for (const auto& [key, value] : job.document().items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                            "path",
                                            "file_name",
                                            "status",
                                            "note",
                                            "export_path",
                                            "graded",
                                            "failed",
                                            "added_at",
                                            "class_id",
                                            "class_label",
                                            "weight_category",
                                            "split",
                                            "pages_per_student",
                                            "corrections",
                                            "handwritten_only",
                                            "skip_gradebook",
                                            "rubric_id",
                                            "answer_key_id",
                                            "target_name"}));
  EXPECT_EQ(job.document()["status"], "waiting");
  // A target that wasn't chosen is stored as null, not left out.
  EXPECT_TRUE(job.document()["answer_key_id"].is_null());

  // An older file lacks the options: the readers' defaults fill them in.
  const FileJob bare(parse_json(R"({"id": "x", "status": "odd", "unknown": [1], "split": "one"})"));
  // The options missing from the document are filled in on reading. Note that `handwritten_only`
  // defaults to true while the other two switches default to false.
  const FileJobSettings s = bare.settings();
  EXPECT_FALSE(s.corrections);
  EXPECT_TRUE(s.handwritten_only);
  EXPECT_FALSE(s.skip_gradebook);
  EXPECT_EQ(s.pages_per_student, 2);
  EXPECT_EQ(s.split, FileJobSplit::one);
  // The status "odd" is not one the reader knows, and it counts as waiting.
  EXPECT_EQ(bare.status(), FileJobStatus::waiting);
  // Members the reader doesn't know stay in the document, so saving doesn't lose them.
  EXPECT_EQ(bare.document()["unknown"], parse_json("[1]"));
}

TEST(FileJobRecord, SaveAndLoadKeepUnknownMembersAndSkipNonObjects) {
  // Must come before the save, so that the queue file goes into a temporary folder and not the
  // user's own.
  testing::TempAppDir app;
  FileJob job(parse_json(R"({"zeta": 1, "id": "a", "status": "done", "graded": 4})"));
  job.set_batch_id("b1");
  save_file_queue({job});
  const std::string text = testing::slurp(get_app_dir() / "file_queue.json");
  // The unknown member came first and is still first, so saving neither drops nor sorts the
  // members.
  EXPECT_LT(text.find("zeta"), text.find("\"id\""));
  const auto loaded = load_file_queue();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0], job);
  EXPECT_EQ(loaded[0].batch_id(), "b1");
  EXPECT_EQ(loaded[0].graded(), 4);
}

TEST(FileQueueTexts, ExportBaseNames) {
  // The class is the part after the last dash, so "A — B — C" gives C. The menu's "Work it out
  // from each page" counts as no class. With neither class nor target the file's name is used,
  // minus only its last extension.
  struct Case {
    const char* class_label;
    const char* target;
    const char* file;
    const char* base;
  } cases[] = {
      {"Grade 7 — 7.3", "Unit 4 Essay", "a.pdf", "7.3 Unit 4 Essay 2025-03-04"},
      {"  8.1 ", " Quiz ", "a.pdf", "8.1 Quiz 2025-03-04"},
      {"Work it out from each page", "Quiz", "a.pdf", "Quiz 2025-03-04"},
      {"", "", "class set.final.pdf", "class set.final 2025-03-04"},
      {"A — B — C", "", "a.pdf", "C 2025-03-04"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.class_label);
    EXPECT_EQ(job_export_base_name(job_with(rubric_settings(c.class_label, c.target), c.file), "2025-03-04"), c.base);
  }
}

TEST(FileQueueTexts, ExportPathNeverOverwritesAnEarlierSpreadsheet) {
  testing::TempAppDir app;
  const fs::path folder = app.path() / "out";
  const FileJob job = job_with(rubric_settings("Grade 7 — 7.3", "Unit 4 Essay"));
  const fs::path first = unique_export_path(folder, job_export_base_name(job, "2025-03-04"));
  EXPECT_EQ(first.filename(), "7.3 Unit 4 Essay 2025-03-04.xlsx");
  { std::ofstream(first) << "x"; }
  // Same job and same date give the same base name. The first file now exists, so the second gets
  // a number.
  EXPECT_EQ(unique_export_path(folder, job_export_base_name(job, "2025-03-04")).filename(),
            "7.3 Unit 4 Essay 2025-03-04 (2).xlsx");
}

TEST(FileQueueTexts, JobFinishedNotes) {
  struct Case {
    const char* name;
    BatchSummary summary;
    // Whether the job was given a class. If it wasn't, the note begins with the class read from
    // the pages.
    bool class_known;
    FileJobStatus status;
    const char* note;
  } cases[] = {
      {"some failed", summary_of(28, 2), true, FileJobStatus::done,
       "28 paper(s) graded. 2 couldn't be graded — left in the queue to retry."},
      {"nothing", summary_of(0), true, FileJobStatus::error, "Nothing gradeable was found in this file."},
      // Papers that were found and failed say so, and why, never "nothing gradeable".
      {"every paper failed", failed_with(0, 3, "The service refused the API key (401)"), true, FileJobStatus::error,
       "3 couldn't be graded — left in the queue to retry. The first failed with: The service refused the API key "
       "(401)."},
      {"the one paper failed", failed_with(0, 1, "No reply in 120 s."), true, FileJobStatus::error,
       "1 couldn't be graded — left in the queue to retry. It failed with: No reply in 120 s."},
      {"failed without a message", summary_of(0, 2), true, FileJobStatus::error,
       "2 couldn't be graded — left in the queue to retry."},
      {"some failed, why", failed_with(5, 1, "Too many requests."), true, FileJobStatus::done,
       "5 paper(s) graded. 1 couldn't be graded — left in the queue to retry. It failed with: Too many requests."},
      {"problems only", summary_of(0, 0, {"Could not read a.pdf.", "Second."}), true, FileJobStatus::error,
       "Could not read a.pdf. Second."},
      {"class read", summary_of(3, 0, {}, "11.5"), false, FileJobStatus::done,
       "Class read from the pages: 11.5. 3 paper(s) graded."},
      {"class given", summary_of(3, 0, {}, "11.5"), true, FileJobStatus::done, "3 paper(s) graded."},
      // A full disk stores grades yet files no reports and writes no sheet: the row says which was written.
      {"reports not filed", unfiled_of(2, 1, {"Couldn't write the spreadsheet: No space left on device"}), true,
       FileJobStatus::done,
       "2 paper(s) graded. 1 of them is in History, but its report couldn't be filed in the students' folders. "
       "Couldn't write the spreadsheet: No space left on device"},
      {"the one report not filed", unfiled_of(1, 1), true, FileJobStatus::done,
       "1 paper(s) graded. It is in History, but its report couldn't be filed in the student's folder."},
      {"no report filed", unfiled_of(3, 3), true, FileJobStatus::done,
       "3 paper(s) graded. They are in History, but none of their reports could be filed in the students' folders."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the class id decides here; the label "x" is set in both cases and must not count as a
    // known class.
    const FileJob job =
        job_with(rubric_settings("x", "y", c.class_known ? std::optional<std::string>("c1") : std::nullopt));
    // One graded paper is enough for done, and none gives error. A quoted failure gets a full stop
    // only if it lacks one: "(401)" gains it, "120 s." doesn't get a second.
    const JobOutcome out = job_outcome(job, c.summary);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.note, c.note);
  }
}

TEST(FileQueueTexts, RowsCaptionsAndHints) {
  // Default settings have neither class nor rubric, so the line shows the wording for both.
  FileJobSettings s;
  s.split = FileJobSplit::fixed;
  s.pages_per_student = 3;
  EXPECT_EQ(job_detail_line(s), "class from each page  ·  no rubric  ·  3 pages each  ·  no corrections");
  s.pages_per_student = 1;
  EXPECT_EQ(job_detail_line(s), "class from each page  ·  no rubric  ·  1 page each  ·  no corrections");
  s = rubric_settings("7.3", "Essay");
  s.split = FileJobSplit::split;
  s.weight_category = "Tests";
  // With corrections on, the line simply drops "no corrections"; it has no words for the switch
  // being on.
  s.corrections = true;
  EXPECT_EQ(job_detail_line(s), "7.3  ·  Essay  ·  split by name  ·  Tests");
  s.split = FileJobSplit::one;
  EXPECT_EQ(job_detail_line(s), "7.3  ·  Essay  ·  one student  ·  Tests");

  // Four waiting jobs, of which the first is never changed, so one keeps waiting through all the
  // captions below.
  std::vector<FileJob> jobs(4, job_with(s));
  jobs[1].set_status(FileJobStatus::done);
  jobs[1].set_counts(5, 0);
  jobs[2].set_status(FileJobStatus::done);
  // The caption adds up graded papers only: 5 and 7 make 12, and the failed one is not mentioned.
  jobs[2].set_counts(7, 1);
  EXPECT_EQ(job_summary_line(jobs), "2 waiting · 2 done");
  // Only what was written is announced: a full disk writes no spreadsheet.
  EXPECT_EQ(end_of_run_caption(jobs, "/x"), "Finished. 2 file(s), 12 paper(s) graded — no spreadsheet was written.");
  // One of the two finished files now has a spreadsheet path, so the caption counts the other as
  // not written.
  jobs[1].set_export_path("/x/a.xlsx");
  EXPECT_EQ(end_of_run_caption(jobs, "/x"),
            "Finished. 2 file(s), 12 paper(s) graded — 1 spreadsheet(s) are in /x; 1 could not be written.");
  jobs[2].set_export_path("/x/b.xlsx");
  EXPECT_EQ(end_of_run_caption(jobs, "/x"), "Finished. 2 file(s), 12 paper(s) graded — spreadsheets are in /x.");
  // A file in error is counted apart and doesn't change the 2 files and 12 papers of the finished
  // ones.
  jobs[3].set_status(FileJobStatus::error);
  EXPECT_EQ(job_summary_line(jobs), "1 waiting · 2 done · 1 with problems");
  EXPECT_EQ(end_of_run_caption(jobs, "/x"),
            "Finished. 2 file(s), 12 paper(s) graded — spreadsheets are in /x. 1 file(s) need a look.");
  // If no file has ended there is nothing to announce, and no caption is given.
  EXPECT_EQ(end_of_run_caption({job_with(s)}, "/x"), std::nullopt);

  EXPECT_EQ(speed_hint(1), "one at a time — slowest, gentlest on the API");
  EXPECT_EQ(speed_hint(3), "about 3× faster than one at a time");
  EXPECT_EQ(speed_hint(4), "fast, but the AI service may start rate-limiting");

  std::vector<QueueItem> items;
  // For a.pdf the one done paper counts as done, and grading and pending together make 2 in
  // progress. The failed paper is in neither number, and b.pdf belongs to another file.
  for (auto [source, status] : {std::pair{"a.pdf", QueueStatus::done},
                                {"a.pdf", QueueStatus::grading},
                                {"a.pdf", QueueStatus::pending},
                                {"a.pdf", QueueStatus::error},
                                {"b.pdf", QueueStatus::pending}}) {
    QueueItem item = QueueItem::pending("i", "t");
    item.set_source_name(source);
    item.set_status(status);
    items.push_back(item);
  }
  EXPECT_EQ(progress_caption("a.pdf", items), "Grading a.pdf — 2 paper(s) done, 2 in progress.");

  EXPECT_EQ(add_heading({"a.pdf"}).title, "1 file to queue");
  EXPECT_EQ(add_heading({"a.pdf"}).names, "");
  // At most six names are listed, and the ellipsis stands for the rest. A single file gets no list
  // at all.
  const AddHeading many = add_heading({"1", "2", "3", "4", "5", "6", "7"});
  EXPECT_EQ(many.title, "7 files to queue");
  EXPECT_EQ(many.names, "1, 2, 3, 4, 5, 6…");
}

TEST(JobForm, ChoicesGiveSettings) {
  using Entries = std::vector<MenuEntry>;
  // Each entry pairs the label shown in a menu with the id that is stored.
  JobDialogMenus menus{MenuLookup(Entries{{"Grade 7 — 7.3", "c1"}}), MenuLookup(Entries{{"Essay", "r1"}}),
                       MenuLookup(Entries{{"Quiz", "k1"}})};
  EXPECT_EQ(menus.class_values(), (std::vector<std::string>{"Work it out from each page", "Grade 7 — 7.3"}));
  // The prefix tells a rubric from an answer key, and the choice is turned back into one or the
  // other by it.
  EXPECT_EQ(menus.target_values(), (std::vector<std::string>{"Rubric: Essay", "Answer key: Quiz"}));
  EXPECT_EQ(JobDialogMenus{}.target_values(), (std::vector<std::string>{"(nothing to grade against yet)"}));

  // Two awkward values at once: the menu's "add a new category" entry, which must not become a
  // category, and "x" as pages per student, which falls back to 2.
  JobDialogChoices c{"Grade 7 — 7.3", "Answer key: Quiz", "+ Add a new category…", FileJobSplit::fixed, "x"};
  FileJobSettings s = settings_from_choices(c, menus);
  EXPECT_EQ(s.class_id, "c1");
  EXPECT_EQ(s.answer_key_id, "k1");
  EXPECT_EQ(s.rubric_id, std::nullopt);
  EXPECT_EQ(s.target_name, "Quiz");
  EXPECT_EQ(s.weight_category, "");
  EXPECT_EQ(s.pages_per_student, 2);
  // The presets go the other way, from stored ids to the labels, so that an edited job opens with
  // its own choices.
  EXPECT_EQ(menus.class_preset(s), "Grade 7 — 7.3");
  EXPECT_EQ(menus.target_preset(s), "Answer key: Quiz");

  c = {"Work it out from each page", "(nothing to grade against yet)", "Tests", FileJobSplit::split, " 0 "};
  s = settings_from_choices(c, menus);
  EXPECT_EQ(s.class_id, std::nullopt);
  EXPECT_FALSE(s.rubric_id || s.answer_key_id);
  EXPECT_EQ(s.weight_category, "Tests");
  // The entry " 0 " is a number once trimmed, and is raised to the least allowed, 1.
  EXPECT_EQ(s.pages_per_student, 1);
  EXPECT_EQ(pages_from_entry("4"), 4);
  // The whole text must be a number; the leading 4 is not taken from "4a".
  EXPECT_EQ(pages_from_entry("4a"), 2);
  // A job can outlive its class. An id that is no longer in the menu shows as the automatic
  // choice.
  s.class_id = "gone";
  EXPECT_EQ(menus.class_preset(s), "Work it out from each page");
  EXPECT_EQ(weight_values({"Tests"}), (std::vector<std::string>{"(no category)", "Tests", "+ Add a new category…"}));
}

/// The run with its outside calls recorded: uploads started, delays asked
/// for (run by hand), captions written.
struct RunHarness {
  // Stands for the queue file on disk: `load` reads it and `save` replaces it.
  std::vector<FileJob> stored;
  std::vector<UploadRequest> uploads;
  // The steps asked for through `later`, oldest first. They run only when a test calls `step`.
  std::deque<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;
  std::vector<std::string> captions;
  std::set<std::string> deleted_targets;
  int aborts = 0;
  int next_id = 0;
  // Declared last so that the members its services use are already built. The services hold
  // `this`, so a harness must not be copied or moved.
  FileQueueRun run{services()};

  FileQueueServices services() {
    FileQueueServices s;
    s.load = [this] { return stored; };
    s.save = [this](const std::vector<FileJob>& jobs) { stored = jobs; };
    // Throwing is how the run learns that a rubric has been deleted.
    s.load_target = [this](const FileJobSettings& settings) {
      if (deleted_targets.contains(settings.target_name)) throw std::runtime_error("gone");
      Rubric r;
      r.set_name(settings.target_name);
      return GradingTarget{r, std::nullopt};
    };
    // The request is recorded first, so the first upload is "batch1". A resumed batch keeps the id
    // it came with, as the real uploader does.
    s.start_upload = [this](const UploadRequest& request) {
      uploads.push_back(request);
      return request.resume_batch_id.empty() ? "batch" + std::to_string(uploads.size()) : request.resume_batch_id;
    };
    s.abort_uploads = [this] { ++aborts; };
    // The delay is kept instead of waited for, so tests can check its length.
    s.later = [this](std::chrono::milliseconds delay, std::function<void()> then) {
      delayed.emplace_back(delay, std::move(then));
    };
    s.export_folder = [] { return fs::path("/exports"); };
    s.unique_export_path = [](const fs::path& folder, const std::string& base) { return folder / (base + ".xlsx"); };
    s.today = [] { return std::string("2025-03-04"); };
    s.new_id = [this] { return "job" + std::to_string(++next_id); };
    s.now_iso = [] { return std::string("2025-03-04T18:00:00"); };
    s.changed = [] {};
    s.set_caption = [this](const std::string& text) { captions.push_back(text); };
    return s;
  }

  void add(const std::string& file, const std::string& target) {
    run.add_jobs({fs::path("/in") / file}, rubric_settings("7.3", target, "c1"));
  }
  /// Runs the oldest delayed step; its delay.
  std::chrono::milliseconds step() {
    // The step is moved out and removed before it runs, because it may ask for another delayed
    // step and change the deque. There must be at least one step waiting.
    auto [delay, then] = std::move(delayed.front());
    delayed.pop_front();
    then();
    return delay;
  }
  // Ends an upload as the uploader would, with the spreadsheet written where the run asked. This
  // relies on the run putting off the next upload: starting it inside the callback would grow
  // `uploads` while one of its functions is running.
  void finish_upload(std::size_t index, int graded) {
    BatchSummary summary = summary_of(graded);
    summary.export_path = uploads[index].batch.auto_export_path;
    uploads[index].batch.on_finished(summary);
  }
  FileJobStatus status(std::size_t i) const { return run.jobs()[i].status(); }
};

TEST(FileQueueRun, RunsWaitingFilesInOrderWithTheirSettings) {
  RunHarness h;
  h.add("a.pdf", "Essay");
  h.add("b.pdf", "Quiz");
  h.run.start();
  // The first file starts at once; only the files after it wait for a delay.
  ASSERT_EQ(h.uploads.size(), 1u);
  const UploadRequest& first = h.uploads[0];
  EXPECT_EQ(first.paths, (std::vector<fs::path>{"/in/a.pdf"}));
  EXPECT_EQ(first.pages_per_student, 2);
  EXPECT_FALSE(first.split_by_student);
  EXPECT_EQ(first.paper.class_id, "c1");
  EXPECT_TRUE(first.resume_batch_id.empty());
  ASSERT_TRUE(first.paper.target.rubric);
  EXPECT_EQ(first.paper.assignment_name, "Essay");
  EXPECT_TRUE(first.batch.unattended && first.batch.clear_when_done);
  // Built from the class 7.3, the target Essay and the harness's date, in the folder the services
  // name.
  EXPECT_EQ(first.batch.auto_export_path, "/exports/7.3 Essay 2025-03-04.xlsx");
  EXPECT_EQ(h.status(0), FileJobStatus::running);
  // The batch id is saved while the file is still running, as a restart needs it to carry on with
  // the same batch.
  EXPECT_EQ(h.stored[0].batch_id(), "batch1");
  EXPECT_EQ(h.captions.back(), "Grading a.pdf…");
  EXPECT_FALSE(h.run.can_start());

  h.finish_upload(0, 4);
  EXPECT_EQ(h.status(0), FileJobStatus::done);
  EXPECT_EQ(h.run.jobs()[0].note(), "4 paper(s) graded.");
  EXPECT_EQ(h.run.jobs()[0].export_path(), "/exports/7.3 Essay 2025-03-04.xlsx");
  EXPECT_EQ(h.uploads.size(), 1u) << "the next file waits for its delay";
  EXPECT_EQ(h.step(), NEXT_JOB_DELAY);
  ASSERT_EQ(h.uploads.size(), 2u);
  EXPECT_EQ(h.uploads[1].paths, (std::vector<fs::path>{"/in/b.pdf"}));
  // No paper graded turns the file into a problem, but the run goes on to its end.
  h.finish_upload(1, 0);
  EXPECT_EQ(h.status(1), FileJobStatus::error);
  // This step finds no waiting file and so ends the run and writes the closing caption.
  h.step();
  EXPECT_FALSE(h.run.is_running());
  // The totals take in a.pdf alone. The file b.pdf is in error, so it appears only under those
  // that need a look.
  EXPECT_EQ(h.captions.back(),
            "Finished. 1 file(s), 4 paper(s) graded — spreadsheets are in /exports. 1 file(s) need a look.");
}

TEST(FileQueueTexts, FilesOfOtherTypesAreRefusedWhenAddedWithTheTypesTaken) {
  // The extension is compared without regard to case, a file without one is refused, and both
  // lists keep the order of the choice.
  const FileChoice choice = sort_chosen_files({"/in/a.PDF", "/in/notes.txt", "/in/b.docx", "/in/scan.JPG", "/in/x"});
  EXPECT_EQ(choice.accepted, (std::vector<fs::path>{"/in/a.PDF", "/in/b.docx", "/in/scan.JPG"}));
  EXPECT_EQ(choice.refused, (std::vector<fs::path>{"/in/notes.txt", "/in/x"}));
  const std::string types =
      " The file queue takes PDFs, Word documents (.docx) and images (JPG, PNG, TIFF, WebP\u2026).";
  EXPECT_EQ(unsupported_files_text({"/in/notes.txt"}, false),
            "\"notes.txt\" isn't a file type this can grade, so it wasn't added." + types);
  // The second argument says that other files were accepted, which adds the closing sentence.
  EXPECT_EQ(unsupported_files_text(choice.refused, true),
            "\"notes.txt\", \"x\" aren't file types this can grade, so they weren't added." + types +
                " The other files are added as usual.");
  std::vector<fs::path> many;
  for (int i = 1; i <= 8; ++i) many.push_back("/in/" + std::to_string(i) + ".txt");
  // Six names are given and the rest counted: 8 minus 6 leaves "2 more".
  EXPECT_TRUE(unsupported_files_text(many, false)
                  .starts_with("\"1.txt\", \"2.txt\", \"3.txt\", \"4.txt\", "
                               "\"5.txt\", \"6.txt\" and 2 more aren't"));
}

TEST(FileQueueRun, AFileWithFailedPapersIsDoneWithProblemsUntilTheyAreGradedAgain) {
  RunHarness h;
  h.add("a.pdf", "Essay");
  h.run.start();
  BatchSummary summary = summary_of(3);
  // Some papers were graded, so the file counts as done, but its label must still show the 3 that
  // failed.
  summary.failed = 3;
  summary.export_path = h.uploads[0].batch.auto_export_path;
  h.uploads[0].batch.on_finished(summary);
  const JobLabel label = job_label(h.run.jobs()[0]);
  EXPECT_EQ(label.text, "Done with problems (3)");
  EXPECT_EQ(label.color, "WARNING");

  // Checked first, since calling an empty callback would throw.
  ASSERT_TRUE(h.uploads[0].batch.on_late_papers);
  // Two papers more and one still failing: the graded count goes from 3 to 5, and the failed count
  // becomes 1.
  h.uploads[0].batch.on_late_papers(2, 1);
  EXPECT_EQ(h.stored[0].graded(), 5);
  EXPECT_EQ(h.stored[0].failed(), 1);
  EXPECT_EQ(job_label(h.run.jobs()[0]).text, "Done with problems (1)");
  h.uploads[0].batch.on_late_papers(1, 0);
  EXPECT_EQ(job_label(h.run.jobs()[0]).text, "Done");
  EXPECT_EQ(job_label(h.run.jobs()[0]).color, "SUCCESS");
  // The note is written anew from the counts, 3 + 2 + 1, and no longer speaks of papers to retry.
  EXPECT_EQ(h.run.jobs()[0].note(), "6 paper(s) graded.");
}

TEST(FileQueueRun, DeletedTargetIsAProblemAndTheNextFileFollowsSooner) {
  RunHarness h;
  h.add("a.pdf", "Gone");
  h.add("b.pdf", "Quiz");
  h.deleted_targets = {"Gone"};
  // Loading the target fails inside `start`, so the file gets its note at once and no upload is
  // made for it.
  h.run.start();
  EXPECT_TRUE(h.uploads.empty());
  EXPECT_EQ(h.status(0), FileJobStatus::error);
  EXPECT_EQ(h.run.jobs()[0].note(), TARGET_GONE_NOTE);
  // This path has a delay of its own, as there was no grading to wait for.
  EXPECT_EQ(h.step(), TARGET_ERROR_DELAY);
  ASSERT_EQ(h.uploads.size(), 1u);
  EXPECT_EQ(h.status(1), FileJobStatus::running);
}

TEST(FileQueueRun, StopHoldsAfterTheCurrentFile) {
  RunHarness h;
  h.add("a.pdf", "Essay");
  h.add("b.pdf", "Quiz");
  h.run.start();
  // Stopping aborts the reading but leaves the file running until its batch reports back.
  h.run.stop();
  EXPECT_EQ(h.aborts, 1);
  EXPECT_EQ(h.captions.back(), STOPPING_CAPTION);
  EXPECT_EQ(h.status(0), FileJobStatus::running) << "the file completes with the papers already queued";
  h.finish_upload(0, 2);
  // The delayed step still comes after a stop. It must see the stopping mark and leave b.pdf
  // waiting.
  h.step();
  EXPECT_EQ(h.uploads.size(), 1u);
  EXPECT_EQ(h.status(0), FileJobStatus::done);
  EXPECT_EQ(h.status(1), FileJobStatus::waiting);
  EXPECT_TRUE(h.run.can_start());
  h.run.start();
  EXPECT_EQ(h.uploads.size(), 2u) << "Start clears the stopping mark";
}

TEST(FileQueueRun, RestartCarriesOnWithTheInterruptedBatch) {
  RunHarness h;
  h.add("a.pdf", "Essay");
  h.run.start();
  ASSERT_EQ(h.stored[0].status(), FileJobStatus::running);

  // The app closes mid-run; the next start loads what was stored.
  RunHarness after;
  // Only the saved jobs pass to the new harness, as in a real restart. Its run was built while
  // `stored` was empty, so the jobs have to be loaded explicitly.
  after.stored = h.stored;
  after.run.load_jobs();
  // No batch can be running right after a start, so the saved running status is turned back into
  // waiting.
  EXPECT_EQ(after.status(0), FileJobStatus::waiting);
  EXPECT_EQ(after.run.jobs()[0].note(), INTERRUPTED_NOTE);
  EXPECT_EQ(after.stored[0].status(), FileJobStatus::waiting) << "written back at load";
  EXPECT_TRUE(after.uploads.empty());
  ASSERT_EQ(after.delayed.size(), 1u) << "it carries on by itself, as its note says";
  EXPECT_EQ(after.step(), NEXT_JOB_DELAY);
  ASSERT_EQ(after.uploads.size(), 1u);
  // Carrying on under the old batch id is what lets the uploader skip the papers already queued.
  EXPECT_EQ(after.uploads[0].resume_batch_id, "batch1");
  after.finish_upload(0, 3);
  // Were the id kept, running the file again later would resume the old batch and skip its papers.
  EXPECT_EQ(after.stored[0].batch_id(), "") << "a finished batch is not resumed by a later run";
}

TEST(FileQueueRun, ALoadWithNothingInterruptedStartsNothing) {
  RunHarness h;
  h.add("a.pdf", "Essay");
  // The job is waiting but was never started, so loading must leave it for the teacher to start.
  h.run.load_jobs();
  EXPECT_TRUE(h.delayed.empty());
  EXPECT_TRUE(h.uploads.empty());
}

TEST(FileQueueRun, EditRemoveClearAndProgress) {
  RunHarness h;
  h.add("a.pdf", "Essay");
  h.add("b.pdf", "Quiz");
  h.run.start();
  // Both items may share an id, because the progress line goes by source name and status.
  std::vector<QueueItem> items(2, QueueItem::pending("i", "t"));
  for (auto& item : items) item.set_source_name("a.pdf");
  items[0].set_status(QueueStatus::done);
  EXPECT_EQ(h.run.progress(items), "Grading a.pdf — 1 paper(s) done, 1 in progress.");
  h.run.clear();
  EXPECT_EQ(h.run.jobs().size(), 2u) << "not while a file runs";
  h.finish_upload(0, 1);
  // The items haven't changed; there is no progress line because no file is running now.
  EXPECT_EQ(h.run.progress(items), std::nullopt);

  const std::string first = h.run.jobs()[0].id();
  // Editing a finished file puts it back to waiting and drops its old note, so it can run again
  // with the new settings.
  h.run.edit_job(first, rubric_settings("8.1", "Other"));
  EXPECT_EQ(h.status(0), FileJobStatus::waiting);
  EXPECT_EQ(h.run.jobs()[0].note(), "");
  EXPECT_EQ(h.run.jobs()[0].graded(), 1) << "the last run's counts stay until it runs again";
  EXPECT_EQ(h.run.jobs()[0].settings().target_name, "Other");
  h.run.remove_job(first);
  ASSERT_EQ(h.stored.size(), 1u);
  EXPECT_EQ(h.stored[0].file_name(), "b.pdf");
  // With a.pdf removed, b.pdf is now the first job, though its upload is still the second one
  // recorded.
  h.step();  // the delayed next file
  h.finish_upload(1, 1);
  // Clearing works as soon as no file is running, even with a delayed step still outstanding.
  h.run.clear();
  EXPECT_TRUE(h.stored.empty());
}

}  // namespace
}  // namespace penrova
