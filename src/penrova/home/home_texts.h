// What the Home page shows, without widgets: the greeting, the long date and
// the clock, the weather line, the statistics, the steps a new teacher takes
// first, the timetable's class links and the upcoming events.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "penrova/foundation/clock.h"
#include "penrova/home/weather.h"
#include "penrova/storage/config.h"
#include "penrova/storage/history_index.h"
#include "penrova/storage/home_records.h"
#include "penrova/storage/queue_item.h"
#include "penrova/storage/stores.h"

namespace penrova::home {

/// "Welcome back" without a name; else "Good morning/afternoon/evening, {name}",
/// the part changing at 12:00 and at 17:00.
std::string greeting(const std::string& teacher_name, int hour);
/// "Monday, March 3, 2025".
std::string long_date(const clock::LocalDateTime& t);
/// "09:05:07 PM".
std::string clock_text(const clock::LocalDateTime& t);

inline constexpr const char* WEATHER_BUILT = "Weather: \u2014";
/// "{emoji} {city}: {temperature}{ condition}", the temperature rounded half
/// to even with "°C", or "?" alone when there is none.
std::string weather_line(const WeatherReport& report);
/// "Weather unavailable ({message})", or without brackets for no message.
std::string weather_failure_line(const std::string& message);
/// "Loading weather for {city}…".
std::string weather_loading_line(const std::string& city);
/// The city dialog's prompt for the city set now ("" for none).
std::string city_prompt(const std::string& current_city);

struct HomeStatistics {
  int graded_today = 0;
  int flagged = 0;
  int waiting = 0;
  bool operator==(const HomeStatistics&) const = default;
};
/// Entries stamped `today` (YYYY-MM-DD), those of them with flags, and the
/// queue's pending plus grading items.
HomeStatistics home_statistics(const HistorySnapshot& history, const std::string& today,
                               const std::map<QueueStatus, int>& queue_counts);

/// One thing a new teacher has still to do, with the page that does it.
struct SetupStep {
  std::string text;
  std::string button;
  std::string page_key;
};
/// In order: no AI service set up, no class, no rubric; none once all exist.
std::vector<SetupStep> setup_steps(const AppConfig& config, bool has_class, bool has_rubric);

/// The class a timetable label names: the first whose trimmed name equals the
/// trimmed label ignoring case, else the only one whose lower-cased name
/// contains the label or is contained in it; none for an empty label, no
/// class or several.
std::optional<ClassSummary> match_class(const std::string& label, const std::vector<ClassSummary>& classes);

/// The day the timetable shows: today's name on a weekday; on a weekend
/// `current`, or Monday when there is none yet.
std::string timetable_day(int weekday, const std::optional<std::string>& current);
/// The index of a WEEKDAYS name (Monday for an unknown one).
std::size_t weekday_index(const std::string& day);

/// Events dated today or later (compared as text), soonest first, at most `limit`.
inline constexpr std::size_t UPCOMING_EVENTS_SHOWN = 5;
std::vector<SchoolEvent> upcoming_events(const std::vector<SchoolEvent>& events, const std::string& today,
                                         std::size_t limit = UPCOMING_EVENTS_SHOWN);

/// Rows of the timetable dialog, trimmed, all-blank rows dropped.
std::vector<Period> kept_periods(const std::vector<Period>& rows);

/// "{author}  ·  {role}" ("(no name)" for no author; the author alone without a role).
std::string announcement_byline(const Announcement& announcement);
/// "To: {class}" for a current class, "To: Everyone" otherwise.
std::string announcement_target(const Announcement& announcement, const std::vector<ClassSummary>& classes);
/// The class id of a "Send to" choice: the last class of that name, "" for Everyone.
std::string announcement_class_id(const std::string& choice, const std::vector<ClassSummary>& classes);

inline constexpr const char* MISSING_INFO_TITLE = "Missing info";
inline constexpr const char* MISSING_INFO_TEXT = "Give the event a name and a date.";
inline constexpr const char* EVENT_BAD_DATE_TEXT = "Use the YYYY-MM-DD format, e.g. 2026-10-03.";
inline constexpr const char* EMPTY_ANNOUNCEMENT_TITLE = "Empty announcement";
inline constexpr const char* EMPTY_ANNOUNCEMENT_TEXT = "Write something before posting.";

/// The warning (title, text) an event's entries earn, or none when it can be saved.
std::optional<std::pair<std::string, std::string>> event_problem(const std::string& title, const std::string& date);

}  // namespace penrova::home
