// The classroom records kept beside the gradebook: behaviour points, attendance
// marks and family messages, one JSON array file each in the application
// directory (behavior_events.json, attendance.json, messages.json), read and
// rewritten whole. Records name a class by its id and a student by the exact
// roster name.
//
// Reads never raise: a missing file is an empty list, and a damaged one is set
// aside as "{name}.bad" (damaged_file.h) and then reads as empty. Saves raise
// FileError when the disk refuses (the stored file is then unchanged) and
// StoreError for a record that is not one (no student, a bad date or status).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "penrova/storage/json_record.h"

namespace penrova {

inline constexpr const char* BEHAVIOR_EVENTS_FILE = "behavior_events.json";
inline constexpr const char* ATTENDANCE_FILE = "attendance.json";
inline constexpr const char* MESSAGES_FILE = "messages.json";

inline constexpr const char* STATUS_PRESENT = "Present";
/// The four attendance statuses, in the order they are offered and counted.
extern const std::vector<std::string> ATTENDANCE_STATUSES;

inline constexpr const char* FROM_TEACHER = "from_teacher";
inline constexpr const char* FROM_FAMILY = "from_family";
extern const std::vector<std::string> MESSAGE_DIRECTIONS;

/// Points awarded (positive) or deducted (negative) for a named behaviour.
class BehaviorEvent : public JsonRecord {
 public:
  BehaviorEvent() = default;
  explicit BehaviorEvent(Json doc) : JsonRecord(std::move(doc)) {}
  /// A new event in the stored member order, without an id yet.
  BehaviorEvent(const std::string& class_id, const std::string& student_name, const std::string& behavior, int points,
                const std::string& date);

  std::string class_id() const;
  std::string student_name() const;
  std::string behavior() const;
  int points() const;  // 0 when missing or not a number
  std::string date() const;
};

/// One logged exchange with a student's family.
class FamilyMessage : public JsonRecord {
 public:
  FamilyMessage() = default;
  explicit FamilyMessage(Json doc) : JsonRecord(std::move(doc)) {}
  FamilyMessage(const std::string& class_id, const std::string& student_name, const std::string& author,
                const std::string& direction, const std::string& text, const std::string& date);

  std::string class_id() const;
  std::string student_name() const;
  std::string author() const;
  std::string direction() const;
  bool from_family() const { return direction() == FROM_FAMILY; }
  std::string text() const;
  std::string date() const;
};

// ---- behaviour points ----
/// Events, each filter applied only when given, newest first by date text
/// (stable, so events of one second keep their stored order).
std::vector<BehaviorEvent> list_behavior_events(const std::optional<std::string>& class_id = std::nullopt,
                                                const std::optional<std::string>& student_name = std::nullopt);
/// Assigns an id when missing, replaces any stored event with that id by
/// appending this one at the end, and returns the id. An event without a
/// student is refused (StoreError).
std::string save_behavior_event(BehaviorEvent& event);
/// Student name -> sum of points over the class's events.
std::map<std::string, int> behavior_totals(const std::string& class_id);

// ---- attendance ----
/// Student name -> status of the class's marks on `date` (the later of two
/// marks of one student wins); empty when the day was never taken.
std::map<std::string, std::string> get_attendance_day(const std::string& class_id, const std::string& date);
/// Replaces the whole day of the class: every stored mark of it goes, then one
/// new mark (fresh id) per entry. `date` must be a real YYYY-MM-DD day and each
/// status one of ATTENDANCE_STATUSES (StoreError otherwise, nothing written).
void save_attendance_day(const std::string& class_id, const std::string& date,
                         const std::map<std::string, std::string>& statuses);
/// Student name -> the four statuses' counts over all days of the class; a
/// student appears once one valid mark exists. Other statuses are skipped.
std::map<std::string, std::map<std::string, int>> attendance_summary(const std::string& class_id);

// ---- family messages ----
/// Messages, each filter applied only when given, oldest first by date text (stable).
std::vector<FamilyMessage> list_messages(const std::optional<std::string>& class_id = std::nullopt,
                                         const std::optional<std::string>& student_name = std::nullopt);
/// As save_behavior_event. A message whose text is empty after trimming, or
/// without a student, is refused (StoreError).
std::string save_message(FamilyMessage& message);
/// Removes every stored message with that id.
void delete_message(const std::string& message_id);
/// (class id, student name) -> number of messages, over every class.
std::map<std::pair<std::string, std::string>, int> message_counts();

}  // namespace penrova
