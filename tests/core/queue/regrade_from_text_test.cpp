// Grading a History entry again from a transcription the teacher corrected:
// what is refused, what goes to the model, and what the entry and its filed
// report keep.
#include <gtest/gtest.h>

#include "penrova/reports/report_export.h"
#include "penrova/storage/stores.h"
#include "queue_fixture.h"

namespace penrova::testing {
namespace {

namespace fs = std::filesystem;

const std::string EDITED = "I like cats very much.\nThey sleep all day.";

// Question 2 leaves out match_strategy, which the reader question_match_strategy takes as "idea",
// so the key mixes an explicit strategy with a defaulted one.
const Json QUIZ = Json::parse(R"({"name": "Quiz", "questions": [
    {"number": "1", "answer": "B", "max_points": 1.0, "match_strategy": "exact"},
    {"number": "2", "answer": "Paris", "max_points": 1.0}]})");

class RegradeFromTextTest : public QueueFixture {
 public:
  /// A graded paper in History, as a first grading stores it: its page, its
  /// target, a result whose transcription is the model's own reading.
  Json graded_entry(const std::string& rubric_id, const std::string& answer_key_id = "") {
    // Empty ids stand for no target: graded_entry("") gives an entry with neither rubric nor
    // answer key. The awarded 2 of 10 differs from the 8 expected after regrading, so a replaced
    // result can be told from an untouched one.
    Json entry = {{"gradebook_excluded", false},
                  {"student_name", "Anna"},
                  {"rubric_name", "Essay"},
                  {"rubric_id", rubric_id},
                  {"answer_key_id", answer_key_id},
                  {"image_path", make_page().string()},
                  {"image_paths", Json::array({make_page().string()})},
                  {"result", {{"transcription", "I lik cat."}, {"total_awarded", 2}, {"total_possible", 10}}},
                  {"timestamp", "2025-01-01T10:00:00"},
                  {"class_id", "c1"},
                  {"class_name", "9.2"},
                  {"assignment_name", "Essay 1"}};
    // The literal has no id. save_entry adds it to entry itself, which is why the object is
    // returned afterwards and callers can read entry["id"].
    save_entry(entry);
    return entry;
  }

  std::string essay_rubric() {
    Rubric rubric = test_rubric("");
    return save_rubric(rubric);
  }

  /// The Word reports filed under the student work folder.
  std::vector<fs::path> filed_reports() const {
    std::vector<fs::path> found;
    std::error_code ec;
    // With the error_code overload a student_work folder that does not exist gives an empty range
    // instead of an exception, so a run that filed nothing returns an empty list.
    for (const auto& e : fs::recursive_directory_iterator(app_dir() / "student_work", ec))
      if (e.path().extension() == ".docx") found.push_back(e.path());
    return found;
  }
};

// A refusal has three signs, checked for the whole table of cases: the returned id is empty, the
// queue holds no item, and the good entry is stored exactly as before.
TEST_F(RegradeFromTextTest, IsRefusedWithoutAnEntryATargetOrAText) {
  const std::string rubric_id = essay_rubric();
  const Json entry = graded_entry(rubric_id);
  const Json no_target = graded_entry("");
  // No rubric was saved under this id, so the entry names a target that cannot be loaded. That is
  // a different path from the entry above, which names none.
  const Json gone_rubric = graded_entry("0badf00d");
  const std::string damaged_id = "20250101_100000_000001";
  // The JSON stops after a comma: the file is found but cannot be parsed, which keeps this case
  // apart from the entry that has no file.
  spit(get_app_dir() / "history" / (damaged_id + ".json"), "{\"student_name\": \"Bo\", ");

  struct Case {
    const char* what;
    std::string entry_id;
    std::string text;
  };
  // The last two cases use the good entry, so the text alone can be the reason for refusal. The
  // final one is not empty as a string, so a plain empty() test would let it through.
  const Case cases[] = {
      {"missing entry", "20000101_000000_000000", EDITED},
      {"damaged entry", damaged_id, EDITED},
      {"entry without rubric or answer key", no_target["id"], EDITED},
      {"rubric deleted", gone_rubric["id"], EDITED},
      {"empty text", entry["id"], ""},
      {"text of blanks only", entry["id"], " \n\t \r\n "},
  };
  // The manager is not started, so the refusal has to come from the call itself, and an item
  // queued by mistake would still be there for get_items() to show.
  GradeQueueManager& m = make_manager();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(m.regrade_history_entry_from_text(c.entry_id, c.text), "");
  }
  EXPECT_TRUE(m.get_items().empty());
  EXPECT_EQ(*stored_entry(entry["id"]), entry);
}

/// What the python-docx checker reads in a filed report.
Json report_seen_by_python_docx(const fs::path& report, const Json& expected) {
  const fs::path checker = test_data_dir().parent_path() / "core" / "reports" / "check_docx.py";
  // The expectations travel in a file next to the report, removed again once the checker has run.
  // Its .json extension keeps it out of filed_reports().
  const fs::path expected_path = report.parent_path() / "expected.json";
  spit(expected_path, expected.dump());
  const auto [status, output] = run_command(system_python() + " " + shell_quote(checker) + " " + shell_quote(report) +
                                            " " + shell_quote(expected_path));
  fs::remove(expected_path);
  // The output is returned along with the exit status so that the caller can print what the
  // checker said when the status is not 0.
  return Json{{"status", status}, {"output", output}};
}

// Both kinds of target go through the same steps in one fixture, so each pass has to clear what
// the pass before it left: recorded requests, filed reports and the manager.
TEST_F(RegradeFromTextTest, GradesTheTeachersTextWithoutThePagesAndKeepsTheEarlierResult) {
  struct Case {
    const char* what;
    bool answer_key;
  };
  for (const Case c : {Case{"rubric", false}, Case{"answer key", true}}) {
    SCOPED_TRACE(c.what);
    // The count of exactly one request further down holds for the second pass only if the requests
    // of the first are dropped here.
    fake_.clear();
    std::string rubric_id, key_id;
    if (c.answer_key) {
      AnswerKey key(QUIZ);
      key_id = save_answer_key(key);
    } else {
      rubric_id = essay_rubric();
    }
    const Json before = graded_entry(rubric_id, key_id);
    const std::string entry_id = before["id"];
    // The pages are not read again, so they may be gone by now.
    for (const auto& page : before["image_paths"]) fs::remove(page.get<std::string>());

    GradeQueueManager& m = make_manager();
    const std::string id = m.regrade_history_entry_from_text(entry_id, EDITED);
    ASSERT_FALSE(id.empty());
    // Read before start(), while no worker can have changed the item yet, so these checks see
    // exactly what the call queued.
    const Json queued = *item(id);
    EXPECT_EQ(queued["source_text"], EDITED);
    EXPECT_EQ(queued["transcription_edited_by_teacher"], true);
    EXPECT_EQ(queued["regrade_entry_id"], entry_id);
    EXPECT_EQ(queued["image_paths"], before["image_paths"]);
    // The item carries one target as a full object, not just an id: the answer key in one pass,
    // the rubric in the other.
    EXPECT_EQ(queued["answer_key"].is_object(), c.answer_key);
    EXPECT_EQ(queued["rubric"].is_object(), !c.answer_key);

    m.start();
    ASSERT_TRUE(wait_status(id, STATUS_DONE)) << item(id)->dump(2);

    // One grading call on the teacher's text; no page read, no image sent.
    const auto requests = fake_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].image_urls().empty());
    EXPECT_NE(requests[0].prompt().find(EDITED), std::string::npos);

    const Json after = *stored_entry(entry_id);
    EXPECT_EQ(after["id"], entry_id);
    EXPECT_EQ(after["transcription_edited_by_teacher"], true);
    // The text the grade rests on is the teacher's, not the model's echo of it.
    EXPECT_EQ(after["result"]["transcription"], EDITED);
    EXPECT_EQ(after["result"]["total_awarded"], 8);
    EXPECT_EQ(after["image_paths"], before["image_paths"]);
    ASSERT_EQ(after["previous_results"].size(), 1u) << after.dump(2);
    EXPECT_EQ(after["previous_results"][0]["result"], before["result"]);
    EXPECT_EQ(after["previous_results"][0]["timestamp"], before["timestamp"]);
    EXPECT_EQ(after["regraded_count"], 1);
    // The same facts are read through the typed view, which shows that HistoryEntry finds the mark
    // and the transcription where the raw JSON holds them.
    const HistoryEntry typed(after);
    EXPECT_TRUE(typed.transcription_edited_by_teacher());
    EXPECT_EQ(typed.result().transcription(), EDITED);

    // The filed report, read by python-docx: the corrected text and the note
    // (no note on struck text: the reply corrected nothing).
    const auto reports = filed_reports();
    ASSERT_EQ(reports.size(), 1u);
    // EDITED split at its line break: the report has to show two written lines, not one line
    // holding both sentences.
    const Json expected{{"notes", Json::array({TRANSCRIPTION_CORRECTED_NOTE})},
                        {"written_lines", Json::array({"I like cats very much.", "They sleep all day."})}};
    const Json seen = report_seen_by_python_docx(reports[0], expected);
    EXPECT_EQ(seen["status"], 0) << seen["output"].get<std::string>();
    // Without this the second pass would find two reports and fail the size check. The manager is
    // reset so that the next pass builds its own, not yet started, and can inspect the queued item
    // again.
    fs::remove_all(app_dir() / "student_work");
    fs::remove_all(app_dir() / "teacher_work");
    manager_.reset();
  }
}

TEST_F(RegradeFromTextTest, AGradingFromThePagesAgainDropsTheTeachersMark) {
  const Json before = graded_entry(essay_rubric());
  const std::string entry_id = before["id"];
  GradeQueueManager& m = make_manager();
  m.start();
  const std::string from_text = m.regrade_history_entry_from_text(entry_id, EDITED);
  // The first regrade must finish before the second is asked for, because its result is what the
  // second one has to move into previous_results.
  ASSERT_TRUE(wait_status(from_text, STATUS_DONE));
  const std::string from_pages = m.regrade_history_entry(entry_id);
  ASSERT_FALSE(from_pages.empty());
  ASSERT_TRUE(wait_status(from_pages, STATUS_DONE));
  // The member must be absent, not merely false, both in the queue item and in the stored entry.
  EXPECT_FALSE(item(from_pages)->contains("transcription_edited_by_teacher"));

  const Json after = *stored_entry(entry_id);
  EXPECT_FALSE(after.contains("transcription_edited_by_teacher")) << after.dump(2);
  EXPECT_EQ(after["result"]["transcription"], "I like cat.");
  ASSERT_EQ(after["previous_results"].size(), 2u);
  EXPECT_EQ(after["previous_results"][0]["result"], before["result"]);
  EXPECT_EQ(after["previous_results"][1]["result"]["transcription"], EDITED);
  EXPECT_EQ(stored_history().size(), 1u);
}

}  // namespace
}  // namespace penrova::testing
