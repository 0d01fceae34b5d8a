/*
 * Stores and queries behaviour events, attendance marks and family messages, each kind as one JSON
 * list read and written through store_detail; no state is held here between calls. Queries load
 * the list, pick records by their text members and build a fresh result. Events and messages are
 * saved one at a time: the public save checks the record, then save_in stores it and writes the id
 * back. Attendance has no single-mark save; a class's day is replaced as a unit. Each check runs
 * before a file is touched, so a refused record changes nothing.
 */
#include "penrova/storage/classroom_records.h"

#include <algorithm>
#include <cmath>

#include "penrova/foundation/clock.h"
#include "penrova/foundation/ids.h"
#include "penrova/foundation/text.h"
#include "penrova/storage/record_lists.h"
#include "penrova/storage/stores.h"

namespace penrova {

using store_detail::list_items;
using store_detail::read_record_list;

// Also the list save_attendance_day validates against and attendance_summary counts by, so marks
// stored under a word taken out of it would no longer be counted.
const std::vector<std::string> ATTENDANCE_STATUSES = {"Present", "Absent", "Tardy", "Excused"};
const std::vector<std::string> MESSAGE_DIRECTIONS = {FROM_TEACHER, FROM_FAMILY};

namespace {

// An absent filter accepts every document. A filter that is given but empty is still a filter: it
// accepts only documents whose member reads as empty text.
bool matches(const Json& doc, const char* key, const std::optional<std::string>& wanted) {
  return !wanted || json_text_member(doc, key) == *wanted;
}

template <class Record>
std::vector<Record> filtered(const char* file_name, const std::optional<std::string>& class_id,
                             const std::optional<std::string>& student_name, bool newest_first) {
  std::vector<Record> out;
  // Both filters are tested before the move, because a moved-from record can no longer be relied
  // on to hold its members.
  for (Record& record : list_items<Record>(read_record_list(file_name)))
    if (matches(record.document(), "class_id", class_id) && matches(record.document(), "student_name", student_name))
      out.push_back(std::move(record));
  // Dates are compared as text, which is chronological while they share the year-first form. A
  // bare day is a prefix of the same day with a time and so counts as earlier; an empty date
  // counts as the oldest of all. The strict comparisons leave equal dates in stored order in both
  // directions.
  std::stable_sort(out.begin(), out.end(), [newest_first](const Record& a, const Record& b) {
    return newest_first ? a.date() > b.date() : a.date() < b.date();
  });
  return out;
}

template <class Record>
std::string save_in(const char* file_name, Record& record) {
  const std::string id = store_detail::save_list_record(file_name, record.document());
  // Writing the id back makes a second save of the same object replace its stored record instead
  // of adding another. If the save throws, this line is not reached.
  record.set_id(id);
  return id;
}

}  // namespace

// ---- records ----

BehaviorEvent::BehaviorEvent(const std::string& class_id, const std::string& student_name, const std::string& behavior,
                             int points, const std::string& date) {
  member("class_id") = class_id;
  member("student_name") = student_name;
  member("behavior") = behavior;
  member("points") = points;
  member("date") = date;
}

std::string BehaviorEvent::class_id() const { return json_text_member(doc_, "class_id"); }
std::string BehaviorEvent::student_name() const { return json_text_member(doc_, "student_name"); }
std::string BehaviorEvent::behavior() const { return json_text_member(doc_, "behavior"); }
std::string BehaviorEvent::date() const { return json_text_member(doc_, "date"); }
int BehaviorEvent::points() const {
  const Json& p = json_member(doc_, "points");
  if (p.is_number_integer()) return p.get<int>();
  // lround rounds halves away from zero, so a stored 2.5 reads 3 and -2.5 reads -3. Infinities and
  // NaN fall through to 0.
  if (p.is_number_float() && std::isfinite(p.get<double>())) return static_cast<int>(std::lround(p.get<double>()));
  return 0;
}

FamilyMessage::FamilyMessage(const std::string& class_id, const std::string& student_name, const std::string& author,
                             const std::string& direction, const std::string& text, const std::string& date) {
  member("class_id") = class_id;
  member("student_name") = student_name;
  member("author") = author;
  member("direction") = direction;
  member("text") = text;
  member("date") = date;
}

std::string FamilyMessage::class_id() const { return json_text_member(doc_, "class_id"); }
std::string FamilyMessage::student_name() const { return json_text_member(doc_, "student_name"); }
std::string FamilyMessage::author() const { return json_text_member(doc_, "author"); }
std::string FamilyMessage::direction() const { return json_text_member(doc_, "direction"); }
std::string FamilyMessage::text() const { return json_text_member(doc_, "text"); }
std::string FamilyMessage::date() const { return json_text_member(doc_, "date"); }

// ---- behaviour points ----

std::vector<BehaviorEvent> list_behavior_events(const std::optional<std::string>& class_id,
                                                const std::optional<std::string>& student_name) {
  return filtered<BehaviorEvent>(BEHAVIOR_EVENTS_FILE, class_id, student_name, true);
}

std::string save_behavior_event(BehaviorEvent& event) {
  // Trimming serves the test only; the name is stored as given, because lookups compare it
  // exactly.
  if (text::trim(event.student_name()).empty()) throw StoreError("Pick a student before awarding points.");
  return save_in(BEHAVIOR_EVENTS_FILE, event);
}

std::map<std::string, int> behavior_totals(const std::string& class_id) {
  // A student's first event starts from 0, so events of 5 and -2 total 3. Students without events
  // have no entry, and callers have to read a missing name as 0.
  std::map<std::string, int> totals;
  for (const BehaviorEvent& event : list_items<BehaviorEvent>(read_record_list(BEHAVIOR_EVENTS_FILE)))
    if (event.class_id() == class_id) totals[event.student_name()] += event.points();
  return totals;
}

// ---- attendance ----

std::map<std::string, std::string> get_attendance_day(const std::string& class_id, const std::string& date) {
  // Statuses are handed back as stored, without the check attendance_summary makes, so a caller
  // may meet a word outside ATTENDANCE_STATUSES.
  std::map<std::string, std::string> day;
  for (const auto& mark : read_record_list(ATTENDANCE_FILE))
    if (json_text_member(mark, "class_id") == class_id && json_text_member(mark, "date") == date)
      day[json_text_member(mark, "student_name")] = json_text_member(mark, "status");
  return day;
}

void save_attendance_day(const std::string& class_id, const std::string& date,
                         const std::map<std::string, std::string>& statuses) {
  // The date and every status are checked before the list is read, so one bad entry refuses the
  // whole day.
  if (!clock::is_iso_date(date)) throw StoreError("Use the YYYY-MM-DD format, e.g. 2026-09-07.");
  for (const auto& [student, status] : statuses)
    if (std::find(ATTENDANCE_STATUSES.begin(), ATTENDANCE_STATUSES.end(), status) == ATTENDANCE_STATUSES.end())
      throw StoreError("\"" + status + "\" is not an attendance status.");
  const Json stored = read_record_list(ATTENDANCE_FILE, true);
  // The new list starts with the marks of other classes and other days, copied unchanged, and the
  // given day follows at the end. An empty `statuses` therefore clears the day.
  Json list = Json::array();
  for (const auto& mark : stored)
    if (!(json_text_member(mark, "class_id") == class_id && json_text_member(mark, "date") == date))
      list.push_back(mark);
  for (const auto& [student, status] : statuses) {
    Json mark = Json::object();
    mark["id"] = new_record_id();
    mark["class_id"] = class_id;
    mark["date"] = date;
    mark["student_name"] = student;
    mark["status"] = status;
    list.push_back(std::move(mark));
  }
  store_detail::write_record_list(ATTENDANCE_FILE, list);
}

std::map<std::string, std::map<std::string, int>> attendance_summary(const std::string& class_id) {
  std::map<std::string, std::map<std::string, int>> summary;
  for (const auto& mark : read_record_list(ATTENDANCE_FILE)) {
    if (json_text_member(mark, "class_id") != class_id) continue;
    const std::string status = json_text_member(mark, "status");
    // Tested before the student's entry is touched, since indexing `summary` would already create
    // one for a student with no valid mark.
    if (std::find(ATTENDANCE_STATUSES.begin(), ATTENDANCE_STATUSES.end(), status) == ATTENDANCE_STATUSES.end())
      continue;
    auto& counts = summary[json_text_member(mark, "student_name")];
    // Empty only at the student's first valid mark. Filling in all the statuses then lets callers
    // read each count without a lookup check: two Present and one Tardy give Present 2, Absent 0,
    // Tardy 1, Excused 0.
    if (counts.empty())
      for (const auto& s : ATTENDANCE_STATUSES) counts[s] = 0;
    ++counts[status];
  }
  return summary;
}

// ---- family messages ----

std::vector<FamilyMessage> list_messages(const std::optional<std::string>& class_id,
                                         const std::optional<std::string>& student_name) {
  return filtered<FamilyMessage>(MESSAGES_FILE, class_id, student_name, false);
}

std::string save_message(FamilyMessage& message) {
  if (text::trim(message.text()).empty()) throw StoreError("Write something before logging it.");
  if (text::trim(message.student_name()).empty()) throw StoreError("A message belongs to a student.");
  return save_in(MESSAGES_FILE, message);
}

void delete_message(const std::string& message_id) { store_detail::delete_list_record(MESSAGES_FILE, message_id); }

std::map<std::pair<std::string, std::string>, int> message_counts() {
  // Keyed by class and student together, so the same name in two classes is counted apart. List
  // elements that are not objects are passed over rather than counted as messages.
  std::map<std::pair<std::string, std::string>, int> counts;
  for (const auto& m : read_record_list(MESSAGES_FILE))
    if (m.is_object()) ++counts[{json_text_member(m, "class_id"), json_text_member(m, "student_name")}];
  return counts;
}

}  // namespace penrova
