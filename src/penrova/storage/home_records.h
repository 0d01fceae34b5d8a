// The Home page's own records: the weekly timetable (timetable.json), the
// announcements (announcements.json) and upcoming events (events.json), each
// one JSON file in the application directory, read and written whole.
//
// Reads never raise: a missing file reads as empty, a damaged one is set aside
// as "{name}.bad" (damaged_file.h) and then reads as empty. Saves raise
// FileError when the disk refuses and StoreError for a record that is not one.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "penrova/storage/json_record.h"

namespace penrova {

inline constexpr const char* TIMETABLE_FILE = "timetable.json";
inline constexpr const char* ANNOUNCEMENTS_FILE = "announcements.json";
inline constexpr const char* EVENTS_FILE = "events.json";

/// The teaching days, in order; the timetable holds exactly these keys.
inline constexpr std::array<const char*, 5> WEEKDAYS = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"};
inline constexpr std::array<const char*, 3> ANNOUNCEMENT_ROLES = {"Principal", "Grade Leader", "Other"};

struct Period {
  std::string time;
  std::string class_name;
  std::string room;
  bool operator==(const Period&) const = default;
};

/// One list of periods per entry of WEEKDAYS, in the teacher's order.
using Timetable = std::array<std::vector<Period>, WEEKDAYS.size()>;

class Announcement : public JsonRecord {
 public:
  Announcement() = default;
  explicit Announcement(Json doc) : JsonRecord(std::move(doc)) {}
  /// A new announcement in the stored member order, without an id yet.
  Announcement(const std::string& author, const std::string& role, const std::string& text, const std::string& class_id,
               const std::string& date);

  std::string author() const;
  std::string role() const;
  std::string text() const;
  std::string class_id() const;  // "" for everyone
  std::string date() const;
};

class SchoolEvent : public JsonRecord {
 public:
  SchoolEvent() = default;
  explicit SchoolEvent(Json doc) : JsonRecord(std::move(doc)) {}
  SchoolEvent(const std::string& title, const std::string& date);

  std::string title() const;
  std::string date() const;  // YYYY-MM-DD
};

/// Five days, each the file's list for that day (periods that are not objects
/// skipped); other keys of the file are ignored.
Timetable load_timetable();
/// Writes exactly the five weekday keys.
void save_timetable(const Timetable& timetable);

/// Newest first by date text (stable).
std::vector<Announcement> list_announcements();
/// Assigns an id when it has none, replaces any stored one with that id by
/// appending this one at the end; returns the id. Empty text is refused (StoreError).
std::string save_announcement(Announcement& announcement);
void delete_announcement(const std::string& id);

/// Soonest first by date text (stable).
std::vector<SchoolEvent> list_events();
/// As save_announcement; the title must not be empty and the date must be a
/// real YYYY-MM-DD day (StoreError otherwise, nothing written).
std::string save_event(SchoolEvent& event);
void delete_event(const std::string& id);

}  // namespace penrova
