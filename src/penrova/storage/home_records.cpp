/*
 * Loads and stores the timetable, announcements and events of the Home page. The timetable is one
 * object with a list per weekday, converted to and from Period values here. The other two are
 * record lists: the store_detail helpers read, save and delete by id, while this code sorts what
 * was read and refuses unfit records before anything is written. No state is kept between calls,
 * so each list or load reads its file again.
 */
#include "penrova/storage/home_records.h"

#include <algorithm>

#include "penrova/foundation/clock.h"
#include "penrova/foundation/text.h"
#include "penrova/storage/config.h"
#include "penrova/storage/record_lists.h"
#include "penrova/storage/stores.h"

namespace penrova {
using store_detail::list_items;
using store_detail::read_record_list;

namespace {

// Loading and saving share this one read, so both treat a missing file as an empty object;
// for_write tells the guarded read that a replacement follows.
Json read_timetable_doc(bool for_write) {
  return store_detail::read_guarded_file(TIMETABLE_FILE, Json::object(), for_write);
}

}  // namespace

// The base class starts doc_ as an empty object, and these assignments fill it. No id is set:
// save_announcement gives one.
Announcement::Announcement(const std::string& author, const std::string& role, const std::string& text,
                           const std::string& class_id, const std::string& date) {
  member("author") = author;
  member("role") = role;
  member("text") = text;
  member("class_id") = class_id;
  member("date") = date;
}

std::string Announcement::author() const { return json_text_member(doc_, "author"); }
std::string Announcement::role() const { return json_text_member(doc_, "role"); }
std::string Announcement::text() const { return json_text_member(doc_, "text"); }
std::string Announcement::class_id() const { return json_text_member(doc_, "class_id"); }
std::string Announcement::date() const { return json_text_member(doc_, "date"); }

SchoolEvent::SchoolEvent(const std::string& title, const std::string& date) {
  member("title") = title;
  member("date") = date;
}

std::string SchoolEvent::title() const { return json_text_member(doc_, "title"); }
std::string SchoolEvent::date() const { return json_text_member(doc_, "date"); }

// ---- timetable ----

Timetable load_timetable() {
  const Json doc = read_timetable_doc(false);
  Timetable out;
  for (std::size_t d = 0; d < WEEKDAYS.size(); ++d) {
    const Json& day = json_member(doc, WEEKDAYS[d]);
    // A day that is missing or not a list leaves its slot empty, and the other days still load.
    if (!day.is_array()) continue;
    for (const auto& p : day)
      if (p.is_object())
        out[d].push_back({json_text_member(p, "time"), json_text_member(p, "class_name"), json_text_member(p, "room")});
  }
  return out;
}

void save_timetable(const Timetable& timetable) {
  read_timetable_doc(true);  // a damaged file is set aside before it is replaced
  // Built from an empty object, not from the document just read, so nothing from the old file
  // carries over.
  Json doc = Json::object();
  for (std::size_t d = 0; d < WEEKDAYS.size(); ++d) {
    Json day = Json::array();
    for (const Period& p : timetable[d])
      day.push_back({{"time", p.time}, {"class_name", p.class_name}, {"room", p.room}});
    doc[WEEKDAYS[d]] = std::move(day);
  }
  write_json_file(get_app_dir() / TIMETABLE_FILE, doc);
}

// ---- announcements ----

std::vector<Announcement> list_announcements() {
  std::vector<Announcement> out = list_items<Announcement>(read_record_list(ANNOUNCEMENTS_FILE));
  // Dates are compared as text, which matches calendar order for YYYY-MM-DD: "2026-10-03" sorts
  // before "2026-09-30" here. An empty date sorts last, and equal dates keep their stored order.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.date() > b.date(); });
  return out;
}

std::string save_announcement(Announcement& announcement) {
  // Text of nothing but whitespace counts as empty.
  if (text::trim(announcement.text()).empty()) throw StoreError("Write something before posting.");
  const std::string id = store_detail::save_list_record(ANNOUNCEMENTS_FILE, announcement.document());
  // Set only after the save has returned, so a save that throws leaves the caller's object as it
  // was. Saving the same object again then replaces its record instead of adding another.
  announcement.set_id(id);
  return id;
}

void delete_announcement(const std::string& id) { store_detail::delete_list_record(ANNOUNCEMENTS_FILE, id); }

// ---- events ----

std::vector<SchoolEvent> list_events() {
  std::vector<SchoolEvent> out = list_items<SchoolEvent>(read_record_list(EVENTS_FILE));
  // The opposite direction to announcements: the earliest date comes first.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.date() < b.date(); });
  return out;
}

std::string save_event(SchoolEvent& event) {
  if (text::trim(event.title()).empty()) throw StoreError("Give the event a name and a date.");
  // Checked before the write because list_events orders by this text, and only the fixed format
  // sorts by day.
  if (!clock::is_iso_date(event.date())) throw StoreError("Use the YYYY-MM-DD format, e.g. 2026-10-03.");
  const std::string id = store_detail::save_list_record(EVENTS_FILE, event.document());
  event.set_id(id);
  return id;
}

void delete_event(const std::string& id) { store_detail::delete_list_record(EVENTS_FILE, id); }

}  // namespace penrova
