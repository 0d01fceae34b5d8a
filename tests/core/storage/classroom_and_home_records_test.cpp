// The classroom records (behaviour points, attendance, family messages) and
// the Home page's records (timetable, announcements, events): listing orders,
// save-replaces-then-appends, a day replaced whole, the summary's counts, and
// what a damaged or half-written file does.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/json_io.h"
#include "penrova/storage/classroom_records.h"
#include "penrova/storage/config.h"
#include "penrova/storage/damaged_file.h"
#include "penrova/storage/home_records.h"
#include "penrova/storage/stores.h"
#include "support/test_support.h"

namespace penrova {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;

// GoogleTest builds a new fixture object for each test, so each one works in its own temporary app
// folder. The list of set-aside notices and the write hook are not part of the fixture and have to
// be reset by hand.
class Records : public ::testing::Test {
 protected:
  // Taking the notices empties the list. One left over from earlier would upset the tests that
  // count them.
  void SetUp() override { take_set_aside_notices(); }
  void TearDown() override {
    // This runs even when a failed assertion ends a test early, so a simulated crash cannot go on
    // breaking the saves of later tests.
    set_atomic_write_hook_for_tests(nullptr);
    take_set_aside_notices();
  }
  fs::path file(const char* name) const { return get_app_dir() / name; }
  testing::TempAppDir dir_;
};

// Saves one event and returns its id, so tests can find or replace that record later.
std::string award(const std::string& cls, const std::string& student, int points, const std::string& date,
                  const std::string& behavior = "On task") {
  BehaviorEvent e(cls, student, behavior, points, date);
  return save_behavior_event(e);
}

TEST_F(Records, BehaviorEventsListNewestFirstStablyAndFilterOnlyWhenAsked) {
  // The events are saved out of date order, and two share the same date. Their behaviour texts
  // tell these two apart and show that equal dates keep the order in which they were saved.
  award("c1", "Anna", 2, "2025-10-13T09:00:00", "first of the second");
  award("c1", "Anna", -1, "2025-10-14T09:00:00");
  award("c1", "Ben", 1, "2025-10-12T09:00:00");
  award("c2", "Anna", 1, "2025-10-15T09:00:00");
  award("c1", "Anna", 1, "2025-10-13T09:00:00", "second of the second");

  std::vector<std::string> dates;
  for (const auto& e : list_behavior_events("c1", "Anna")) dates.push_back(e.date() + " " + e.behavior());
  EXPECT_EQ(dates, (std::vector<std::string>{"2025-10-14T09:00:00 On task", "2025-10-13T09:00:00 first of the second",
                                             "2025-10-13T09:00:00 second of the second"}));
  EXPECT_EQ(list_behavior_events("c1").size(), 4u);
  // An absent class means no filter on it, so this counts three events of Anna in "c1" and one in
  // "c2".
  EXPECT_EQ(list_behavior_events(std::nullopt, "Anna").size(), 4u);
  EXPECT_EQ(list_behavior_events().size(), 5u);
  EXPECT_EQ(list_behavior_events().front().date(), "2025-10-15T09:00:00");

  const auto totals = behavior_totals("c1");
  // Only "c1" is summed; with the point from "c2" the total would be 3.
  EXPECT_EQ(totals.at("Anna"), 2);  // +2, -1, +1
  EXPECT_EQ(totals.at("Ben"), 1);
  EXPECT_EQ(totals.size(), 2u);
}

TEST_F(Records, SaveReplacesTheStoredRecordOfTheSameIdAndAppendsIt) {
  const std::string first = award("c1", "Anna", 1, "2025-10-13T09:00:00");
  award("c1", "Ben", 2, "2025-10-13T10:00:00");
  EXPECT_EQ(first.size(), 8u);

  BehaviorEvent again = list_behavior_events("c1", "Anna").front();
  // The replacement carries the old id but neither behaviour nor date. Saving removes the old
  // entry and adds this one at the end, so Ben moves to the front and the count stays at 2.
  again = BehaviorEvent(Json{{"id", first}, {"class_id", "c1"}, {"student_name", "Anna"}, {"points", 3}});
  EXPECT_EQ(save_behavior_event(again), first);
  const Json stored = parse_json(slurp(file(BEHAVIOR_EVENTS_FILE)));
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["student_name"], "Ben");
  EXPECT_EQ(stored[1]["id"], first);
  EXPECT_EQ(stored[1]["points"], 3);
  EXPECT_EQ(slurp(file(BEHAVIOR_EVENTS_FILE)), to_json_text(stored)) << "the stored text form";

  // Missing points count as 0, a missing name as the empty name.
  spit(file(BEHAVIOR_EVENTS_FILE), R"([{"class_id": "c1", "points": 4}, {"class_id": "c1", "student_name": "X"}, 7])");
  const auto totals = behavior_totals("c1");
  EXPECT_EQ(totals.at(""), 4);
  EXPECT_EQ(totals.at("X"), 0);
}

TEST_F(Records, AwardWithoutAStudentAndEmptyMessageAreRefusedAndNothingIsWritten) {
  // A name made of spaces counts as no student, just as a message of only white space counts as
  // empty further down.
  BehaviorEvent nobody("c1", "  ", "On task", 1, "2025-10-13T09:00:00");
  EXPECT_THROW(save_behavior_event(nobody), StoreError);
  FamilyMessage blank("c1", "Anna", "", FROM_TEACHER, " \n ", "2025-10-13T09:00:00");
  EXPECT_THROW(save_message(blank), StoreError);
  // The first date has the right form but is not a real day, the second is a real day without
  // leading zeros, and the third call fails on a status outside the four known ones.
  EXPECT_THROW(save_attendance_day("c1", "2026-02-30", {{"Anna", "Present"}}), StoreError);
  EXPECT_THROW(save_attendance_day("c1", "2026-1-3", {{"Anna", "Present"}}), StoreError);
  EXPECT_THROW(save_attendance_day("c1", "2026-01-03", {{"Anna", "Sick"}}), StoreError);
  // The checks come before any write, so a refused first save does not even create the file.
  EXPECT_FALSE(fs::exists(file(BEHAVIOR_EVENTS_FILE)));
  EXPECT_FALSE(fs::exists(file(MESSAGES_FILE)));
  EXPECT_FALSE(fs::exists(file(ATTENDANCE_FILE)));
}

TEST_F(Records, RetakingADayReplacesItWholeAndTheSummaryCountsAllFour) {
  save_attendance_day("c1", "2025-10-13", {{"Anna", "Present"}, {"Ben", "Absent"}, {"Cleo", "Tardy"}});
  save_attendance_day("c2", "2025-10-13", {{"Anna", "Excused"}});
  save_attendance_day("c1", "2025-10-14", {{"Anna", "Present"}});
  const std::string before_ids = slurp(file(ATTENDANCE_FILE));

  // Cleo left the class: re-taking the day drops her mark too.
  save_attendance_day("c1", "2025-10-13", {{"Anna", "Tardy"}, {"Ben", "Present"}});
  EXPECT_EQ(get_attendance_day("c1", "2025-10-13"),
            (std::map<std::string, std::string>{{"Anna", "Tardy"}, {"Ben", "Present"}}));
  EXPECT_EQ(get_attendance_day("c2", "2025-10-13"), (std::map<std::string, std::string>{{"Anna", "Excused"}}));
  EXPECT_TRUE(get_attendance_day("c1", "2025-10-15").empty());
  const Json stored = parse_json(slurp(file(ATTENDANCE_FILE)));
  EXPECT_EQ(stored.size(), 4u) << "no duplicates";
  for (const auto& mark : stored) EXPECT_EQ(json_text_member(mark, "id").size(), 8u);

  save_attendance_day("c1", "2025-10-15", {{"Anna", "Present"}});
  const auto summary = attendance_summary("c1");
  ASSERT_EQ(summary.size(), 2u);
  // Anna is Tardy on the 13th and Present on the 14th and 15th. Her Excused mark belongs to "c2"
  // and is not counted. Statuses that never occurred are listed with 0, so callers can look up all
  // four.
  EXPECT_EQ(summary.at("Anna"),
            (std::map<std::string, int>{{"Present", 2}, {"Absent", 0}, {"Tardy", 1}, {"Excused", 0}}));
  EXPECT_EQ(summary.at("Ben"),
            (std::map<std::string, int>{{"Present", 1}, {"Absent", 0}, {"Tardy", 0}, {"Excused", 0}}));

  // An unknown status is skipped; a student with only such marks is not listed.
  Json odd = parse_json(slurp(file(ATTENDANCE_FILE)));
  // This mark is written straight into the file because saving would refuse the status.
  odd.push_back({{"class_id", "c1"}, {"date", "2025-10-16"}, {"student_name", "Dan"}, {"status", "Late"}});
  spit(file(ATTENDANCE_FILE), to_json_text(odd));
  EXPECT_EQ(attendance_summary("c1").count("Dan"), 0u);
  // The later of two marks of one student wins.
  odd.push_back({{"class_id", "c1"}, {"date", "2025-10-16"}, {"student_name", "Dan"}, {"status", "Absent"}});
  spit(file(ATTENDANCE_FILE), to_json_text(odd));
  EXPECT_EQ(get_attendance_day("c1", "2025-10-16").at("Dan"), "Absent");
}

TEST_F(Records, MessagesReadOldestFirstAndCountPerClassAndStudent) {
  // The newer message is saved first, so the order checked below comes from sorting by date, and
  // it runs oldest first, the reverse of the behaviour list.
  FamilyMessage later("c1", "Anna", "", FROM_FAMILY, "Thanks!", "2025-10-14T08:00:00");
  FamilyMessage earlier("c1", "Anna", "Mr Li", FROM_TEACHER, "Great week", "2025-10-13T14:05:09");
  FamilyMessage other("c2", "Anna", "", FROM_TEACHER, "Hello", "2025-10-12T08:00:00");
  const std::string later_id = save_message(later);
  save_message(earlier);
  save_message(other);
  const auto thread = list_messages("c1", "Anna");
  ASSERT_EQ(thread.size(), 2u);
  EXPECT_EQ(thread[0].text(), "Great week");
  EXPECT_EQ(thread[1].text(), "Thanks!");
  EXPECT_TRUE(thread[1].from_family());
  // The key is the pair of class and student, so the same name in two classes is counted
  // separately.
  const auto counts = message_counts();
  EXPECT_EQ(counts.at({"c1", "Anna"}), 2);
  EXPECT_EQ(counts.at({"c2", "Anna"}), 1);

  delete_message(later_id);
  EXPECT_EQ(list_messages("c1", "Anna").size(), 1u);
  EXPECT_EQ(message_counts().at({"c1", "Anna"}), 1);
}

// Every file of these stores, with a way to save one record into it.
struct ListFileCase {
  const char* file;
  // Plain function pointers are enough because the lambdas below capture nothing. They go through
  // the public save and list functions, so they work in whatever app folder the running test has
  // set up.
  void (*save_one)();
  // What is counted differs by file: whole lists for most, the marks of one class and day for
  // attendance, and the first day's periods for the timetable.
  std::size_t (*count)();
};

const ListFileCase LIST_FILES[] = {
    {MESSAGES_FILE,
     [] {
       FamilyMessage m("c1", "Anna", "", FROM_TEACHER, "New entry", "2025-10-13T09:00:00");
       save_message(m);
     },
     [] { return list_messages().size(); }},
    {BEHAVIOR_EVENTS_FILE, [] { award("c1", "Anna", 1, "2025-10-13T09:00:00"); },
     [] { return list_behavior_events().size(); }},
    {ATTENDANCE_FILE,
     [] {
       save_attendance_day("c1", "2025-10-13", {{"Anna", "Present"}});
     },
     [] { return get_attendance_day("c1", "2025-10-13").size(); }},
    {ANNOUNCEMENTS_FILE,
     [] {
       Announcement a("Ms Park", "Principal", "Assembly at 9", "", "2025-10-13T09:00:00");
       save_announcement(a);
     },
     [] { return list_announcements().size(); }},
    {EVENTS_FILE,
     [] {
       SchoolEvent e("Fair", "2025-10-20");
       save_event(e);
     },
     [] { return list_events().size(); }},
    {TIMETABLE_FILE,
     [] {
       Timetable t;
       t[0].push_back({"8:00", "9.1A", "R1"});
       save_timetable(t);
     },
     [] { return load_timetable()[0].size(); }},
};

TEST_F(Records, ADamagedFileIsSetAsideAndReportedOnceNeverWiped) {
  for (const ListFileCase& c : LIST_FILES) {
    SCOPED_TRACE(c.file);
    // The file name is part of the damaged text, so each kept copy can be matched to its own
    // source.
    const std::string damaged = std::string("{\"cut off in the mid") + c.file;
    spit(file(c.file), damaged);
    // Reading is what moves the damaged file away, so this call has to come before the checks on
    // the folder. The caller just sees an empty list.
    EXPECT_EQ(c.count(), 0u);
    EXPECT_FALSE(fs::exists(file(c.file)));
    const fs::path bad = get_app_dir() / (std::string(c.file) + ".bad");
    EXPECT_EQ(slurp(bad), damaged);
    const auto notices = take_set_aside_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].file_name, c.file);
    EXPECT_EQ(notices[0].kept_as, bad);
    EXPECT_NE(set_aside_message(notices[0]).find(c.file), std::string::npos);
    EXPECT_TRUE(take_set_aside_notices().empty()) << "told once";

    // The next save starts a new list; a second damaged file keeps the first.
    c.save_one();
    EXPECT_EQ(c.count(), 1u);
    spit(file(c.file), "also damaged");
    c.save_one();  // a save over a damaged file sets it aside first, too
    EXPECT_EQ(c.count(), 1u);
    // The newest damaged copy takes the ".bad" name and the earlier one moves on to ".bad.1", so
    // neither overwrites the other.
    EXPECT_EQ(slurp(bad), "also damaged");
    EXPECT_EQ(slurp(get_app_dir() / (std::string(c.file) + ".bad.1")), damaged);
    EXPECT_EQ(take_set_aside_notices().size(), 1u);
  }
}

TEST_F(Records, ADocumentOfTheWrongShapeCountsAsDamaged) {
  // Both texts are valid JSON, but the messages need a list at the top and the timetable an
  // object. Each is set aside with its own notice, as if it could not be parsed.
  spit(file(MESSAGES_FILE), R"({"not": "a list"})");
  spit(file(TIMETABLE_FILE), R"(["not", "an object"])");
  EXPECT_TRUE(list_messages().empty());
  EXPECT_TRUE(load_timetable()[0].empty());
  EXPECT_TRUE(fs::exists(get_app_dir() / "messages.json.bad"));
  EXPECT_TRUE(fs::exists(get_app_dir() / "timetable.json.bad"));
  EXPECT_EQ(take_set_aside_notices().size(), 2u);
}

TEST_F(Records, AMissingFileIsAnEmptyListAndNoNotice) {
  // A file that was never written must not be mistaken for a damaged one, or a fresh install would
  // start with warnings.
  for (const ListFileCase& c : LIST_FILES) EXPECT_EQ(c.count(), 0u) << c.file;
  EXPECT_TRUE(take_set_aside_notices().empty());
}

// Stands in for a crash at the last moment before the new content takes over the real file name.
void crash_before_rename(const fs::path&) { throw std::runtime_error("simulated crash"); }

TEST_F(Records, ACrashBetweenWriteAndRenameLeavesTheOldFileWhole) {
  for (const ListFileCase& c : LIST_FILES) {
    SCOPED_TRACE(c.file);
    // A first save gives the crash something to destroy. The second one throws before the rename,
    // and comparing the bytes shows that the old content is still there in full.
    c.save_one();
    const std::string before = slurp(file(c.file));
    set_atomic_write_hook_for_tests(crash_before_rename);
    EXPECT_ANY_THROW(c.save_one());
    // The hook has to be off again before the next file's first save, which must succeed.
    set_atomic_write_hook_for_tests(nullptr);
    EXPECT_EQ(slurp(file(c.file)), before);
    EXPECT_GE(c.count(), 1u);
  }
  EXPECT_TRUE(take_set_aside_notices().empty()) << "an interrupted write damages nothing";
}

TEST_F(Records, TimetableKeepsExactlyTheFiveDays) {
  EXPECT_EQ(load_timetable(), Timetable{});
  // Saturday is not one of the five days and the 3 is not a period, so both are left out on
  // loading and are gone after the next save.
  spit(file(TIMETABLE_FILE),
       R"({"Saturday": [{"time": "9"}], "Monday": [{"time": "8:00-8:45", "class_name": "9.1A", "room": "R2"}, 3]})");
  const Timetable t = load_timetable();
  ASSERT_EQ(t[0].size(), 1u);
  EXPECT_EQ(t[0][0], (Period{"8:00-8:45", "9.1A", "R2"}));
  save_timetable(t);
  const Json doc = parse_json(slurp(file(TIMETABLE_FILE)));
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  // Days without periods are written too, and in week order; sorted keys would put Friday first.
  EXPECT_EQ(keys, (std::vector<std::string>{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"}));
  EXPECT_EQ(doc["Monday"][0], (Json{{"time", "8:00-8:45"}, {"class_name", "9.1A"}, {"room", "R2"}}));
}

TEST_F(Records, AnnouncementsNewestFirstAndEventsSoonestFirstWithRealDates) {
  Announcement old_one("A", "Principal", "Old", "", "2025-10-01T09:00:00");
  Announcement new_one("B", "Other", "New", "c1", "2025-10-02T09:00:00");
  save_announcement(new_one);
  save_announcement(old_one);
  const auto announcements = list_announcements();
  ASSERT_EQ(announcements.size(), 2u);
  EXPECT_EQ(announcements[0].text(), "New");
  const Json stored = parse_json(slurp(file(ANNOUNCEMENTS_FILE)));
  std::vector<std::string> keys;
  for (auto it = stored[0].begin(); it != stored[0].end(); ++it) keys.push_back(it.key());
  // The id comes last, after the fields the announcement was built with.
  EXPECT_EQ(keys, (std::vector<std::string>{"author", "role", "text", "class_id", "date", "id"}));

  // An event takes a bare day, so even a valid date with a time is refused. The others lack
  // leading zeros, name a day that does not exist, shorten the year or are empty.
  for (const char* bad : {"2026-1-3", "2026-02-30", "26-01-03", "2026-01-03T09:00:00", ""}) {
    SchoolEvent e("Trip", bad);
    EXPECT_THROW(save_event(e), StoreError) << bad;
  }
  // The later event is saved first, so finding "Trip" in front shows that the list is sorted by
  // date and not by the order of saving.
  SchoolEvent later("Fair", "2026-10-03");
  SchoolEvent sooner("Trip", "2026-02-28");
  save_event(later);
  const std::string sooner_id = save_event(sooner);
  EXPECT_EQ(list_events().front().title(), "Trip");
  delete_event(sooner_id);
  ASSERT_EQ(list_events().size(), 1u);
  EXPECT_EQ(list_events().front().title(), "Fair");
}

}  // namespace
}  // namespace penrova
