// What the Classroom page writes, without widgets: the class menu, signed
// point totals, the dates of events and messages, the attendance record lines
// and the page's own messages.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "penrova/classroom/behaviors.h"
#include "penrova/storage/classroom_records.h"
#include "penrova/storage/stores.h"

namespace penrova::classroom {

inline constexpr const char* VIEW_BEHAVIOR = "behavior";
inline constexpr const char* VIEW_ATTENDANCE = "attendance";
inline constexpr const char* VIEW_MESSAGES = "messages";

inline constexpr const char* MENU_BEFORE_SHOW = "(no classes yet)";
inline constexpr const char* MENU_NO_CLASSES = "(no classes yet \u2014 create one in Gradebook)";
inline constexpr const char* PICK_A_CLASS = "Pick a class above, or create one in the Gradebook tab first.";
inline constexpr const char* NO_STUDENTS =
    "This class has no students yet \u2014 add or import a roster in the Gradebook tab first.";
inline constexpr const char* AWARD_HINT = "Click a behavior to award it instantly.";
inline constexpr const char* NO_POINTS_YET = "No behavior points logged for this student yet.";
inline constexpr const char* NO_MESSAGES_YET = "No messages logged yet.";
inline constexpr const char* MESSAGES_NOTE =
    "A private, per-student thread \u2014 a record of what's been discussed with a family, not a live chat "
    "(there's no parent-facing app yet).";
inline constexpr const char* BAD_DATE_TITLE = "Bad date";
inline constexpr const char* BAD_DATE_TEXT = "Use the YYYY-MM-DD format, e.g. 2026-09-07.";
inline constexpr const char* EMPTY_MESSAGE_TITLE = "Empty message";
inline constexpr const char* EMPTY_MESSAGE_TEXT = "Write something before logging it.";

/// The class menu: its values in the store's order and the class id behind
/// each label ("{grade level} — {class}" when the level exists, else the
/// class name; of two equal labels the last one wins).
struct ClassMenu {
  std::vector<std::string> values;  // MENU_NO_CLASSES alone when there are none
  std::map<std::string, std::string> ids;
};
ClassMenu class_menu(const std::vector<ClassSummary>& classes, const std::vector<RecordSummary>& grade_levels);

/// The label to select: `previous` when still offered, else the first value.
std::string menu_selection(const ClassMenu& menu, const std::string& previous);

/// Points with an explicit sign when non-zero: "+3", "-2", "0".
std::string signed_points(int points);
/// "+3 pts", "-2 pts", "0 pts".
std::string points_total_text(int total);
/// "Running total: +3 points", "Running total: 0 points".
std::string running_total_text(int total);
/// "+2  Great participation", "-1  Off task".
std::string preset_button_text(const BehaviorPreset& preset);

/// An ISO date-time as "13 Oct 2025, 02:05 PM"; other text as stored.
std::string event_date_text(const std::string& stored);
/// An ISO date-time as "13 Oct, 02:05 PM"; other text as stored.
std::string message_date_text(const std::string& stored);

/// "{student}:  Present 2  ·  Tardy 1": the non-zero counts in status order.
std::string attendance_record_line(const std::string& student, const std::map<std::string, int>& counts);

/// "1 message", "3 messages".
std::string message_count_text(int n);
/// The author, or "Family" / "Me" by direction when there is none.
std::string message_head(const FamilyMessage& message);

/// "Attendance saved for {date}."
std::string attendance_saved_text(const std::string& date);

}  // namespace penrova::classroom
