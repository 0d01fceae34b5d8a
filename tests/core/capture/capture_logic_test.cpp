/*
 * Checks the rules behind photo capture with plain values and no camera or window: menu labels,
 * grouping pages into papers, the settings a queued paper receives, captions, and the rows of the
 * queue list. Page outcomes built by matched and unmatched pass through StackDriver, which carries
 * one stack from page to page, so the order of feeds within a test matters. Name reads run once
 * through a list of held tasks, which lets a test choose the finishing order, and once on a real
 * JobRunner. Queue cases start as JSON documents and become a QueueItem at each call. Texts are
 * mostly compared whole, so rewording one breaks its test.
 */
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "penrova/capture/capture_texts.h"
#include "penrova/capture/menu_labels.h"
#include "penrova/capture/multi_page.h"
#include "penrova/queue/queue_rows.h"

namespace penrova {
namespace {

std::vector<std::string> labels_of(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.label);
  return out;
}

TEST(MenuLabels, DuplicatesGetNumberedInListOrderAndKeepTheirOwnRecord) {
  struct Case {
    std::vector<MenuEntry> in;
    std::vector<std::string> expected;
  };
  // Numbers are handed out in list order, but a suffix that is some record's real label is skipped
  // even if that record comes later. In the last case the second "Essay" cannot take (2), because
  // index 2 is really named that, so it becomes "Essay (3)".
  const Case cases[] = {
      {{{"Essay", "a"}, {"Quiz", "b"}}, {"Essay", "Quiz"}},
      {{{"Essay", "a"}, {"Essay", "b"}, {"Quiz", "c"}, {"Essay", "d"}}, {"Essay", "Essay (2)", "Quiz", "Essay (3)"}},
      // A record really named "Essay (2)" keeps its name; the duplicate skips to (3).
      {{{"Essay", "a"}, {"Essay (2)", "b"}, {"Essay", "c"}}, {"Essay", "Essay (2)", "Essay (3)"}},
      {{{"Essay", "a"}, {"Essay", "b"}, {"Essay (2)", "c"}}, {"Essay", "Essay (3)", "Essay (2)"}},
  };
  for (const Case& c : cases) {
    const auto out = unique_menu_labels(c.in);
    EXPECT_EQ(labels_of(out), c.expected);
    // Looking up each expected label must give the id at the same index of the input. This catches
    // a renamed duplicate that points at another record, which comparing labels alone would miss.
    MenuLookup lookup(out);
    for (std::size_t i = 0; i < c.in.size(); ++i) EXPECT_EQ(lookup.id_for(c.expected[i]), c.in[i].id);
  }
}

TEST(MenuLabels, ClassLabelsNameTheirGradeLevel) {
  // The "blank" level exists but has no name, while class c5 below refers to "gone", which is not
  // in this list. Both must give a label without a grade prefix.
  const std::vector<RecordSummary> levels = {{"g7", "Grade 7", {}}, {"blank", "", {}}};
  const std::vector<ClassSummary> classes = {
      {"c1", "7.1", std::string("g7"), {}},   {"c2", "7.2", std::string("g7"), {}},
      {"c3", "Art", std::nullopt, {}},        {"c4", "Music", std::string("blank"), {}},
      {"c5", "Art", std::string("gone"), {}},
  };
  const MenuLookup menu = class_menu(classes, levels);
  // Numbering works on the finished labels: c5 loses its unknown level, becomes a second plain
  // "Art" after c3, and so ends as "Art (2)".
  EXPECT_EQ(menu.labels(), (std::vector<std::string>{"Grade 7 — 7.1", "Grade 7 — 7.2", "Art", "Music", "Art (2)"}));
  EXPECT_EQ(menu.id_for("Art (2)"), "c5");
  // The "no class" entry is not a record, so it resolves to nullopt rather than to an id.
  EXPECT_EQ(menu.id_for(NO_CLASS_LABEL), std::nullopt);
  EXPECT_TRUE(class_menu({}, levels).empty());
}

TEST(MenuLabels, RefreshedMenusKeepTheChoiceOrFallBackToTheFirst) {
  EXPECT_EQ(keep_choice({"A", "B"}, "B"), "B");
  EXPECT_EQ(keep_choice({"A", "B"}, "deleted"), "A");
  // With nothing to fall back to, the result is an empty string, not the stale choice.
  EXPECT_EQ(keep_choice({}, "A"), "");

  // A missing class and a class with an empty category list both give the placeholder, so the menu
  // always has one entry to show.
  EXPECT_EQ(weight_menu_values(std::nullopt), (std::vector<std::string>{NO_CATEGORIES_LABEL}));
  EXPECT_EQ(weight_menu_values(ClassRecord(Json{{"weight_categories", Json::array()}})),
            (std::vector<std::string>{NO_CATEGORIES_LABEL}));
  // The number 7 among the students is there on purpose: entries that are not strings are dropped,
  // leaving Ann and Bo.
  const ClassRecord cls(
      Json{{"weight_categories", {{{"name", "Writing"}, {"weight", 60}}, {{"name", "Reading"}, {"weight", 40}}}},
           {"students", {"Ann", "Bo", 7}}});
  EXPECT_EQ(weight_menu_values(cls), (std::vector<std::string>{"Writing", "Reading"}));
  EXPECT_EQ(cls.students(), (std::vector<std::string>{"Ann", "Bo"}));
  EXPECT_EQ(student_name_values({}), (std::vector<std::string>{NO_ROSTER_LABEL}));
}

// ---- multi-page stack ----

PageNameOutcome matched(const std::string& name, const std::string& raw,
                        std::optional<std::string> class_id = std::nullopt) {
  // Fields are the resolved name, the text read from the photo, the class id and the class name.
  // Id "c7" gives the name "Class c7"; without an id the name stays empty.
  return {name, raw, class_id, class_id ? "Class " + *class_id : ""};
}
// The resolved name is empty but the raw text is kept. That separates a name read but not found
// (raw "Zed") from a page with no readable name (raw "").
PageNameOutcome unmatched(const std::string& raw) { return {"", raw, std::nullopt, ""}; }

/// Feeds one outcome the way the page does: finish first when a new student's
/// page arrives, then add the photo. Returns the papers finished so far.
struct StackDriver {
  MultiPageStack stack;
  std::vector<std::vector<std::filesystem::path>> finished;
  AppliedOutcome last;

  void feed(const std::string& photo, const PageNameOutcome& outcome) {
    // Must be decided before the stack is cleared, because it compares the page with the student
    // already on the stack. The same answer is passed on below, where the emptied stack could no
    // longer tell.
    const bool new_student = is_new_student(stack, outcome);
    if (new_student) {
      // Copies the pages out before clear() drops them. The last paper stays in the stack and
      // never reaches this list.
      finished.push_back(stack.pages);
      stack.clear();
    }
    last = apply_page_name_outcome(stack, photo, outcome, new_student);
  }
};

TEST(MultiPage, ANewStudentsNameFinishesThePaperBeforeIt) {
  StackDriver d;
  d.feed("p1", matched("Ann Lee", "ann lee", "c7"));
  EXPECT_EQ(d.last.name_for_box, "Ann Lee");
  d.feed("p2", unmatched(""));  // no readable name: continues Ann's paper
  EXPECT_TRUE(d.finished.empty());
  d.feed("p3", matched("Ben Wu", "Ben Wu", "c8"));
  ASSERT_EQ(d.finished.size(), 1u);
  EXPECT_EQ(d.finished[0], (std::vector<std::filesystem::path>{"p1", "p2"}));
  EXPECT_EQ(d.stack.pages, (std::vector<std::filesystem::path>{"p3"}));
  // The prefix belongs to the outcome of the latest page only, here the one that started Ben's
  // stack.
  EXPECT_EQ(d.last.caption_prefix, "New student detected: Ben Wu. ");
  EXPECT_EQ(d.stack.class_id, "c8");  // the new stack adopts its own class
}

TEST(MultiPage, SameStudentAndNamelessPagesContinueTheStack) {
  StackDriver d;
  d.feed("p1", unmatched(""));
  // The surrounding spaces are trimmed before the name is stored, so the later "ANN LEE" can match
  // it.
  d.feed("p2", unmatched("  Ann Lee "));  // first readable name becomes the stack's
  EXPECT_EQ(d.stack.raw_name, "Ann Lee");
  d.feed("p3", unmatched("ANN LEE"));                 // same raw name ignoring case
  d.feed("p4", matched("Ann Lee", "ann lee", "c7"));  // adopts name and class late
  EXPECT_EQ(d.last.name_for_box, "Ann Lee");
  EXPECT_EQ(d.stack.class_id, "c7");
  // The raw text "Ann L." differs from the stack's, so only the resolved name keeps this page with
  // Ann. Its class c9 must not replace c7.
  d.feed("p5", matched("Ann Lee", "Ann L.", "c9"));  // same resolved name; first class stays
  EXPECT_TRUE(d.finished.empty());
  EXPECT_EQ(d.stack.size(), 5u);
  EXPECT_EQ(d.stack.class_id, "c7");
  // A name read but not found on any roster is a different student.
  d.feed("p6", unmatched("Zed"));
  ASSERT_EQ(d.finished.size(), 1u);
  // Nothing was resolved for this page, so the caption falls back to the raw name.
  EXPECT_EQ(d.last.caption_prefix, "New student detected: Zed. ");
}

TEST(MultiPage, TypedNameCountsAsSetByHandOnlyWhenItDiffers) {
  MultiPageStack stack;
  stack.student_name = "Ann Lee";
  // Blank input counts as no typed name, even though it differs from "Ann Lee".
  EXPECT_FALSE(name_set_by_hand(stack, "  "));
  EXPECT_FALSE(name_set_by_hand(stack, " Ann Lee "));
  EXPECT_TRUE(name_set_by_hand(stack, "Ben"));
}

TEST(PageNameReads, OutcomesAreHandedBackInCaptureOrder) {
  std::vector<std::function<void()>> tasks;
  // Stands in for the job runner: tasks are stored instead of run, so the test decides when and in
  // which order each read finishes.
  PageNameReads reads([&](std::function<void()> task) {
    tasks.push_back(std::move(task));
    return JobHandle<Done>();
  });
  reads.start_read("p1", [] { return unmatched("Ann"); });
  reads.start_read("p2", [] { return unmatched("Ben"); });
  reads.add_without_read("p3");
  // The exception is thrown only when the stored task runs, not here.
  reads.start_read("p4", []() -> PageNameOutcome { throw std::runtime_error("offline"); });
  // Four pages but three tasks, since p3 was added without a read.
  ASSERT_EQ(tasks.size(), 3u);
  EXPECT_TRUE(reads.busy());

  tasks[1]();  // the second page's read finishes first: it must wait for the first
  EXPECT_TRUE(reads.take_ready().empty());
  tasks[0]();
  auto ready = reads.take_ready();
  ASSERT_EQ(ready.size(), 3u);  // p1, p2, and p3 which needed no read
  EXPECT_EQ(ready[0].photo, "p1");
  EXPECT_EQ(ready[0].outcome->raw_name, "Ann");
  EXPECT_EQ(ready[1].photo, "p2");
  EXPECT_EQ(ready[2].photo, "p3");
  // No outcome at all means no read was asked for. The failed read of p4 below differs: it has an
  // outcome, with an empty raw name.
  EXPECT_FALSE(ready[2].outcome);
  EXPECT_TRUE(reads.busy());

  tasks[2]();  // a failed read counts as nothing read
  ready = reads.take_ready();
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].outcome->raw_name, "");
  EXPECT_FALSE(reads.busy());
}

TEST(PageNameReads, ReadsRunAsBackgroundJobs) {
  JobRunner jobs(1);
  PageNameReads reads(jobs);
  // The read compares its own thread id with this one, so "other" proves that it ran off the
  // calling thread.
  const auto caller = std::this_thread::get_id();
  const JobHandle<Done> job =
      reads.start_read("p1", [caller] { return unmatched(std::this_thread::get_id() == caller ? "same" : "other"); });
  ASSERT_TRUE(job);
  EXPECT_TRUE(job.wait(std::chrono::seconds(10)));
  std::vector<PageNameReads::Ready> ready;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Keeps asking rather than assuming the outcome can be taken the moment the job is done. The
  // assignment keeps the first non-empty batch, and the deadline turns a lost outcome into a
  // failed assertion instead of a hang.
  while ((ready = reads.take_ready()).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].outcome->raw_name, "other");
}

// ---- what is queued ----

TEST(PaperArgs, TakesTheFormWithItsFallbacks) {
  GradingTarget target{Json{{"id", "r1"}, {"name", "Essay rubric"}}, std::nullopt};
  CaptureForm form;
  form.typed_name = "  Ann Lee ";
  // The placeholder is a menu text, not a category, so it must reach the settings as an empty
  // string.
  form.weight_value = NO_CATEGORIES_LABEL;
  form.excel_only = true;
  EnqueueArgs args = paper_args(form, target, {"p1", "p2"}, std::string("c7"), "7.1");
  EXPECT_EQ(args.settings.student_name, "Ann Lee");
  EXPECT_EQ(args.settings.class_id, "c7");  // the stack's adopted class when none is chosen
  EXPECT_EQ(args.settings.class_name, "7.1");
  // The form has no assignment name yet, so the rubric's name is used.
  EXPECT_EQ(args.settings.assignment_name, "Essay rubric");
  EXPECT_EQ(args.settings.weight_category, "");
  // ASSERT stops the test here if the rubric is missing, since the next line dereferences it.
  ASSERT_TRUE(args.settings.target.rubric);
  EXPECT_EQ(args.settings.target.rubric->document(), target.rubric->document());
  EXPECT_FALSE(args.settings.target.answer_key);
  EXPECT_TRUE(args.settings.skip_gradebook);
  EXPECT_TRUE(args.settings.corrections);
  EXPECT_EQ(args.image_paths.size(), 2u);

  // The class id and name are replaced as a pair; the stack's c7 and "7.1" are still passed in and
  // must both lose.
  form.class_id = "c9";
  form.class_name = "9.2";
  form.assignment_name = " Unit 3 ";
  form.weight_value = "Writing";
  args = paper_args(form, target, {"p1"}, std::string("c7"), "7.1");
  EXPECT_EQ(args.settings.class_id, "c9");  // the menu's class always wins
  EXPECT_EQ(args.settings.class_name, "9.2");
  EXPECT_EQ(args.settings.assignment_name, "Unit 3");
  EXPECT_EQ(args.settings.weight_category, "Writing");
}

TEST(CaptureTexts, CountsAndNames) {
  EXPECT_EQ(caption_who("", true), "(detecting name from photo…)");
  EXPECT_EQ(caption_who("", false), "(no name)");
  // A known name wins even while name detection is on.
  EXPECT_EQ(added_caption(caption_who("Ann", true)), "Added Ann to the queue.");
  EXPECT_EQ(added_multi_page_caption("Ann", 3), "Added Ann's 3-page essay to the queue.");
  EXPECT_EQ(multi_page_status(0), "0 pages captured");
  EXPECT_EQ(multi_page_status(1), "1 page captured — ready to grade");
  EXPECT_EQ(multi_page_status(2), "2 pages captured — ready to grade");
  EXPECT_EQ(page_captured_caption("New student detected: Bo. ", 1),
            "New student detected: Bo. Page 1 captured. Keep capturing this student's remaining "
            "pages, then click \"Finish & Grade\" (1 so far).");
  EXPECT_EQ(new_student_question(1),
            "You have 1 page captured that haven't been graded yet.\n\nGrade them now as this "
            "student's submission before starting a new one?");
  EXPECT_EQ(cancel_queue_question(1),
            "Cancel 1 submission that has not finished grading?\n\nAnything already graded stays "
            "in History and the gradebook.");
  // The first 46 characters are enough to cover the plural forms, "submissions that have" against
  // "submission that has".
  EXPECT_EQ(cancel_queue_question(3).substr(0, 46), "Cancel 3 submissions that have not finished gr");
  EXPECT_EQ(cancelled_caption(1), "Cancelled 1 submission.");
}

// ---- queue list ----

// Items are built as stored documents, so a case can also hold what an
// older or newer version wrote.
Json item(const std::string& id, std::string_view status) {
  // The status is free text, so a case can store one that QueueStatus does not know. Optional keys
  // such as retry_attempt are left out, and cases add them as needed.
  return Json{{"id", id},          {"image_paths", {"a.jpg"}}, {"student_name", ""},
              {"class_name", ""},  {"auto_detect_name", true}, {"status", status},
              {"result", nullptr}, {"error", nullptr}};
}

const std::string_view PENDING = queue_status_text(QueueStatus::pending);
const std::string_view GRADING = queue_status_text(QueueStatus::grading);
const std::string_view DONE = queue_status_text(QueueStatus::done);
const std::string_view FAILED = queue_status_text(QueueStatus::error);

// Builds a new QueueItem on each call, so a test can edit its document between calls and see the
// change in the row.
QueueRow queue_row(const Json& doc) { return penrova::queue_row(QueueItem(doc)); }
std::size_t item_page_count(const Json& doc) { return penrova::item_page_count(QueueItem(doc)); }
std::vector<QueueItem> items_of(std::initializer_list<Json> docs) {
  std::vector<QueueItem> out;
  for (const Json& doc : docs) out.emplace_back(doc);
  return out;
}

TEST(QueueRows, DrawsTheNewestFortyAndCountsTheRest) {
  std::vector<QueueItem> items;
  // Items are appended oldest first, id0 to id44, and rows come out newest first. Forty rows run
  // from id44 down to id5, which leaves id0 to id4 as the five hidden ones.
  for (int i = 0; i < 45; ++i) items.emplace_back(item("id" + std::to_string(i), PENDING));
  const QueueView view = queue_view(
      items, {{QueueStatus::pending, 45}, {QueueStatus::grading, 0}, {QueueStatus::done, 0}, {QueueStatus::error, 0}});
  ASSERT_EQ(view.rows.size(), 40u);
  EXPECT_EQ(view.rows.front().id, "id44");
  EXPECT_EQ(view.rows.back().id, "id5");
  EXPECT_EQ(view.hidden, 5u);
  EXPECT_EQ(view.hidden_line,
            "…and 5 more not shown here. The counts above cover all of them, and every graded "
            "paper is in History.");
  EXPECT_EQ(view.summary, "45 pending · 0 grading · 0 done · 0 error");
  EXPECT_TRUE(queue_view({}, {}).hidden_line.empty());
}

TEST(QueueRows, RowTitleStatusAndDetailFollowTheItem) {
  Json waiting = item("w", GRADING);
  EXPECT_EQ(queue_row(waiting).title, "(detecting name…)");
  EXPECT_EQ(queue_row(waiting).status.text, "Grading…");
  EXPECT_EQ(queue_row(waiting).status.tone, StatusTone::harbor);
  EXPECT_TRUE(queue_row(waiting).retry_note.empty());
  // The stored value counts retries, so 1 is shown as attempt 2.
  waiting["retry_attempt"] = 1;
  EXPECT_EQ(queue_row(waiting).retry_note,
            "Attempt 2 — the last try didn't get through (network or rate limit). Waiting, then "
            "trying again.");

  Json done = item("d", DONE);
  // Same empty name and detection flag as the waiting item, but once the item is done the title no
  // longer promises a detection.
  EXPECT_EQ(queue_row(done).title, "(no name)");
  EXPECT_FALSE(queue_row(done).has_result);
  done["student_name"] = "Ann";
  done["class_name"] = "7.1";
  done["image_paths"] = {"a.jpg", "b.jpg"};
  // A null total is shown as "?" and the awarded points keep their fraction.
  done["result"] = {{"total_awarded", 17.5}, {"total_possible", nullptr}};
  done["history_entry_id"] = "20250101_120000_abcdef";
  const QueueRow row = queue_row(done);
  EXPECT_EQ(row.title, "Ann  ·  7.1  ·  2 pages");
  EXPECT_EQ(row.kind, RowKind::done);
  EXPECT_EQ(row.score, "Score: 17.5 / ?");
  EXPECT_EQ(row.history_id, "20250101_120000_abcdef");

  Json error = item("e", FAILED);
  EXPECT_EQ(queue_row(error).error, "Unknown error");
  error["error"] = "Budget exhausted";
  EXPECT_EQ(queue_row(error).error, "Budget exhausted");
  EXPECT_EQ(queue_row(error).status.tone, StatusTone::danger);

  // An older document shape: one image_path in place of the list counts as one page, and an
  // unknown status is shown as stored, in the muted tone.
  Json legacy = item("l", "paused");
  legacy.erase("image_paths");
  legacy["image_path"] = "one.jpg";
  EXPECT_EQ(item_page_count(legacy), 1u);
  EXPECT_EQ(queue_row(legacy).status.text, "paused");
  EXPECT_EQ(queue_row(legacy).status.tone, StatusTone::muted);

  // Failed items count as finished just like done ones, so only the pending and grading ids
  // remain, in list order.
  EXPECT_EQ(unfinished_item_ids(items_of({item("a", PENDING), done, item("b", GRADING), error})),
            (std::vector<std::string>{"a", "b"}));
}

TEST(QueueRows, SaveWarningNamesTheReasonAndTheTimeOfTheLastGoodCopy) {
  // Only hours and minutes of the timestamp are shown: 19:05:33 becomes 19:05.
  EXPECT_EQ(queue_save_warning({"No space left on device", "2025-03-04T19:05:33"}),
            "Can't save the grading queue: No space left on device. Papers finished since 19:05 will be checked "
            "again after a restart.");
}

}  // namespace
}  // namespace penrova
