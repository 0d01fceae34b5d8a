// The typed queue item and history entry: defaults, the older single-page
// form, the status words, and documents that survive untouched.
#include <gtest/gtest.h>

#include "penrova/storage/grading_result.h"
#include "penrova/storage/history_entry.h"
#include "penrova/storage/queue_item.h"

namespace penrova {
namespace {

// Lists the member names in iteration order. The tests compare the result as an ordered list, so a
// member that is added, dropped or moved fails them even when the values are right.
std::vector<std::string> keys_of(const Json& obj) {
  std::vector<std::string> keys;
  for (auto it = obj.begin(); it != obj.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(QueueStatusWords, EveryStatusReadsBackAndOtherWordsAreNone) {
  for (QueueStatus status : ALL_QUEUE_STATUSES) EXPECT_EQ(queue_status_from_text(queue_status_text(status)), status);
  EXPECT_EQ(queue_status_text(QueueStatus::error), "error");
  for (const char* other : {"", "Pending", "paused", "cancelled"})
    EXPECT_EQ(queue_status_from_text(other), std::nullopt);
  // A word outside the enumeration leaves the typed status empty while status_text still gives the
  // stored word. Such an item doesn't count as unfinished.
  const QueueItem paused(Json{{"status", "paused"}});
  EXPECT_EQ(paused.status(), std::nullopt);
  EXPECT_EQ(paused.status_text(), "paused");
  EXPECT_FALSE(paused.is_unfinished());
}

TEST(TypedRecords, PagesFallBackToTheOlderSinglePage) {
  struct Case {
    const char* what;
    Json doc;
    std::vector<std::string> pages;
  };
  // Both record types run through the same table. A list that yields pages wins over the lone
  // page, an empty list gives way to it, and an empty lone page counts as no page. In the garbled
  // case the number 1 is dropped from the list, "a.jpg" stays, and the numeric lone page adds
  // nothing.
  const Case cases[] = {
      {"list", {{"image_paths", {"a.jpg", "b.jpg"}}, {"image_path", "x.jpg"}}, {"a.jpg", "b.jpg"}},
      {"empty list, lone page", {{"image_paths", Json::array()}, {"image_path", "x.jpg"}}, {"x.jpg"}},
      {"lone page only", {{"image_path", "x.jpg"}}, {"x.jpg"}},
      {"empty lone page", {{"image_path", ""}}, {}},
      {"garbled", {{"image_paths", {1, "a.jpg"}}, {"image_path", 7}}, {"a.jpg"}},
      {"nothing", Json::object(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(QueueItem(c.doc).pages(), c.pages);
    EXPECT_EQ(HistoryEntry(c.doc).pages(), c.pages);
  }
}

TEST(TypedRecords, DefaultsOfAbsentMembers) {
  const QueueItem item(Json::object());
  EXPECT_TRUE(item.corrections());
  EXPECT_FALSE(item.handwritten_only());
  EXPECT_FALSE(item.skip_gradebook());
  EXPECT_EQ(item.class_id(), std::nullopt);
  EXPECT_EQ(item.result(), std::nullopt);
  EXPECT_EQ(item.retry_attempt(), std::nullopt);
  EXPECT_DOUBLE_EQ(item.detected().nearest_score, 0.0);

  const HistoryEntry entry(Json::object());
  // The same absent member reads as false on a queue item and true on a history entry, so the two
  // defaults can't be merged.
  EXPECT_TRUE(entry.handwritten_only()) << "older entries were transcribed handwriting only";
  EXPECT_TRUE(entry.corrections());
  EXPECT_FALSE(entry.gradebook_excluded());
  EXPECT_FALSE(entry.has_result());
  EXPECT_EQ(entry.previous_results(), Json::array());
  // A class id of the wrong JSON type reads as absent; the number 5 isn't turned into text.
  EXPECT_EQ(HistoryEntry(Json{{"class_id", 5}}).class_id(), std::nullopt);
  EXPECT_EQ(QueueItem(Json("not an object")).document(), Json::object());
}

TEST(TypedRecords, SettersKeepUnknownMembersAndTheirPlace) {
  // The unknown member sits between two known ones, so a setter that rebuilt the object from known
  // members would lose or move it. What set_retry adds, clear_retry takes away again, which leaves
  // the three starting names.
  QueueItem item(Json{{"id", "a1b2c3d4"}, {"future_member", {1, 2}}, {"status", "pending"}});
  item.set_status(QueueStatus::done);
  item.set_retry(1, "overloaded");
  item.clear_retry();
  EXPECT_EQ(keys_of(item.document()), (std::vector<std::string>{"id", "future_member", "status"}));
  EXPECT_EQ(item.document()["future_member"], Json({1, 2}));
  EXPECT_EQ(item.status(), QueueStatus::done);

  HistoryEntry entry = HistoryEntry::graded_paper();
  // set_pages writes the first page to the older single-page member too, here "p1.jpg" of two.
  // With no pages that member becomes an empty text and stays in the document.
  entry.set_pages({"p1.jpg", "p2.jpg"});
  EXPECT_EQ(entry.document()["image_path"], "p1.jpg");
  entry.set_pages({});
  EXPECT_EQ(entry.document()["image_path"], "");
  EXPECT_EQ(keys_of(entry.document()),
            (std::vector<std::string>{"gradebook_excluded", "student_name", "rubric_name", "rubric_id", "answer_key_id",
                                      "image_path", "image_paths", "result", "timestamp", "class_id", "class_name",
                                      "assignment_name", "weight_category", "handwritten_only", "corrections"}));
}

TEST(TypedRecords, APapersSettingsRoundTripThroughTheirOwnMembersInPlace) {
  const PaperSettings settings{.target = {.answer_key = AnswerKey(Json{{"id", "k1"}, {"name", "Quiz"}})},
                               .student_name = "Ann",
                               .class_id = "c1",
                               .class_name = "7.1",
                               .assignment_name = "Unit 2",
                               .weight_category = "Tests",
                               .auto_detect = true,
                               .handwritten_only = true,
                               .corrections = false,
                               .skip_gradebook = true};
  QueueItem fresh = QueueItem::pending("a1b2c3d4", "2025-03-04T19:05:33");
  // The order is taken before the settings are written. A pending item already holds every member
  // that set_settings writes, so the write may change values but not the list of names.
  const std::vector<std::string> order = keys_of(fresh.document());
  fresh.set_settings(settings);
  EXPECT_EQ(keys_of(fresh.document()), order);
  // The settings are read through a second item built from the document, so they must be in the
  // JSON itself.
  EXPECT_EQ(QueueItem(fresh.document()).settings(), settings);
  EXPECT_EQ(fresh.document()["auto_detect_name"], true);
  EXPECT_TRUE(fresh.document()["rubric"].is_null());

  // A stored item keeps what the settings don't name, where it was.
  QueueItem stored(Json{{"future_member", 1}, {"id", "x"}, {"student_name", "Old"}, {"status", "done"}});
  stored.set_settings(settings);
  EXPECT_EQ(keys_of(stored.document()).front(), "future_member");
  EXPECT_EQ(stored.document()["status"], "done");
  EXPECT_EQ(stored.settings().student_name, "Ann");
  EXPECT_EQ(stored.settings().target.name(), "Quiz");
}

TEST(TypedRecords, TheTeachersTranscriptionMarkIsWrittenOnlyWhileSet) {
  const Json stored{
      {"id", "20250101_100000_000000"}, {"result", {{"transcription", "I lik cat."}}}, {"corrections", true}};
  HistoryEntry entry(stored);
  EXPECT_FALSE(entry.transcription_edited_by_teacher());
  // Clearing a mark that is not there leaves an older entry's bytes alone.
  entry.set_transcription_edited_by_teacher(false);
  EXPECT_EQ(entry.document().dump(), stored.dump());

  // A set mark goes after the existing members. Clearing it removes the member instead of storing
  // false, which is why the later dump equals the stored text byte for byte.
  entry.set_transcription_edited_by_teacher(true);
  EXPECT_TRUE(entry.transcription_edited_by_teacher());
  EXPECT_EQ(keys_of(entry.document()),
            (std::vector<std::string>{"id", "result", "corrections", "transcription_edited_by_teacher"}));
  EXPECT_EQ(entry.result().transcription(), "I lik cat.");
  entry.set_transcription_edited_by_teacher(false);
  EXPECT_EQ(entry.document().dump(), stored.dump());

  QueueItem item = QueueItem::pending("a1b2c3d4", "2025-03-04T19:05:33");
  const std::string fresh = item.document().dump();
  EXPECT_FALSE(item.transcription_edited_by_teacher());
  item.set_transcription_edited_by_teacher(true);
  EXPECT_TRUE(QueueItem(item.document()).transcription_edited_by_teacher());
  item.set_transcription_edited_by_teacher(false);
  EXPECT_EQ(item.document().dump(), fresh);
  EXPECT_FALSE(HistoryEntry(Json{{"transcription_edited_by_teacher", "yes"}}).transcription_edited_by_teacher());
}

TEST(TypedRecords, DetectedIdentityRoundTrips) {
  // The fields are filled by position, so a change in the order of DetectedIdentity's members
  // changes what this line means. 0.625 is five eighths, which a binary double holds exactly.
  const DetectedIdentity d{"Ana", false, {"9.1", "9.2"}, {"Ana L.", "Ana W."}, "9", true, true, 0.625};
  QueueItem item = QueueItem::pending("a1b2c3d4", "2025-03-04T19:05:33");
  item.set_detected(d);
  const DetectedIdentity back = item.detected();
  EXPECT_EQ(back.raw_name, d.raw_name);
  EXPECT_EQ(back.ambiguous_classes, d.ambiguous_classes);
  EXPECT_EQ(back.ambiguous_students, d.ambiguous_students);
  EXPECT_EQ(back.raw_class, d.raw_class);
  EXPECT_EQ(back.matched, d.matched);
  EXPECT_EQ(back.class_from_page, d.class_from_page);
  EXPECT_EQ(back.nearest_guess, d.nearest_guess);
  EXPECT_DOUBLE_EQ(back.nearest_score, d.nearest_score);
  EXPECT_EQ(item.detected_name_raw(), "Ana");
}

TEST(TypedRecords, EarlierResultsKeepTheLastFive) {
  HistoryEntry replaced(Json::object());
  // Each round makes paper i, hands it the results of the one before, and then puts it in that
  // one's place. By paper 7 the results 1 to 6 have been carried over; the cap of five drops
  // result 1, leaving 2 to 6 with the oldest first.
  for (int i = 1; i <= 7; ++i) {
    HistoryEntry next = HistoryEntry::graded_paper();
    next.set_result(GradingResult(Json{{"total_awarded", i}}));
    next.set_timestamp("t" + std::to_string(i));
    next.carry_results_of(replaced);
    replaced = next;
  }
  const Json previous = replaced.previous_results();
  ASSERT_EQ(previous.size(), MAX_PREVIOUS_RESULTS);
  EXPECT_EQ(previous.front(), Json({{"result", {{"total_awarded", 2}}}, {"timestamp", "t2"}}));
  EXPECT_EQ(previous.back()["result"]["total_awarded"], 6);
  // Six papers have been replaced by now, but the count is five, the same as the number of results
  // kept.
  EXPECT_EQ(replaced.regraded_count(), 5);

  HistoryEntry recovered = HistoryEntry::graded_paper();
  // This call takes over the earlier results only, so result 7 of the replaced entry is left out;
  // carry_results_of would have added it.
  recovered.keep_previous_results_of(replaced);
  EXPECT_EQ(recovered.previous_results(), previous) << "the replaced entry's own result is not added";
}

// The grading engine edits the model's reply through the result: each edit
// changes its own member in place and leaves the rest, order included, alone.
TEST(GradingResultEdits, EditsKeepTheReplysOtherMembersAndOrder) {
  // The reply carries an unknown member and a bare text among the criteria; the dump below must
  // show both where they were. set_corrections replaces the whole list, so "extra" goes with the
  // old correction. The transcription, new to the reply, lands at the end.
  GradingResult result(Json::parse(R"({"model_note": "x", "corrections": [{"error": " a ", "extra": 1}],
      "total_awarded": 8, "total_possible": 10, "flags": 3,
      "criteria_scores": [{"name": "A", "points_awarded": 4, "max_points": 5}, "odd", {"name": "B"}]})"));
  result.set_corrections({{Json("recieve"), Json("receive")}});
  result.append_flag_note("Checked.");  // flags the model sent as a number keep their JSON form
  result.set_transcription("text");
  EXPECT_EQ(result.document().dump(),
            R"({"model_note":"x","corrections":[{"error":"recieve","correction":"receive"}],"total_awarded":8,)"
            R"("total_possible":10,"flags":"3 Checked.","criteria_scores":[{"name":"A","points_awarded":4,)"
            R"("max_points":5},"odd",{"name":"B"}],"transcription":"text"})");

  GradingResult none;
  none.append_flag_note(" Only note. ");
  EXPECT_EQ(none.flags(), "Only note.");
}

TEST(GradingResultEdits, ScorePairsAreTheTotalThenEachCriterionInPlace) {
  GradingResult result(Json::parse(R"({"total_awarded": 8, "criteria_scores": [{"points_awarded": 4,
      "max_points": 5}, 7, {"max_points": 2}]})"));
  // The pairs hold pointers into result's own document, so they are good only while result lives
  // and its members stay in place. The bare 7 among the criteria is skipped: one total and two
  // criteria give three pairs.
  std::vector<ScorePair> pairs = result.score_pairs();
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_STREQ(pairs[0].awarded_name, "total_awarded");
  EXPECT_STREQ(pairs[0].possible_name, "total_possible");
  // An absent member gives a null pointer, though its name is still filled in. The reply has
  // total_awarded but no total_possible.
  ASSERT_NE(pairs[0].awarded, nullptr);
  EXPECT_EQ(pairs[0].possible, nullptr);
  EXPECT_STREQ(pairs[1].awarded_name, "points_awarded");
  EXPECT_STREQ(pairs[1].possible_name, "max_points");
  EXPECT_EQ(pairs[2].awarded, nullptr);
  ASSERT_NE(pairs[2].possible, nullptr);
  *pairs[0].awarded = 9;
  *pairs[1].possible = 6;
  EXPECT_EQ(result.total_awarded(), 9);
  EXPECT_EQ(result.criterion_scores().at(0).max_points, 6);

  GradingResult empty;
  // The total's pair is there even for an empty result, with a null awarded pointer.
  EXPECT_EQ(empty.score_pairs().size(), 1u);
  EXPECT_EQ(empty.score_pairs()[0].awarded, nullptr);
}

}  // namespace
}  // namespace penrova
