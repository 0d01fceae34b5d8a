/*
 * Turns clock readings, stored records and typed entries into the texts, counts and short lists of
 * the Home page. The functions keep no state and read no clock: the hour, today's date, the
 * history and the queue counts are passed in, so the same input gives the same result. Typed text
 * is generally trimmed before it is judged. Days are compared as YYYY-MM-DD text, which sorts in
 * calendar order, so `today` must be in that form.
 */
#include "penrova/home/home_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"

namespace penrova::home {

std::string greeting(const std::string& teacher_name, int hour) {
  const std::string name = text::trim(teacher_name);
  if (name.empty()) return "Welcome back";
  // Hours 0 to 11 are morning, so 12 already reads afternoon and 17 evening.
  const char* part = hour < 12 ? "morning" : hour < 17 ? "afternoon" : "evening";
  return std::string("Good ") + part + ", " + name;
}

std::string long_date(const clock::LocalDateTime& t) {
  static constexpr const char* DAYS[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  static constexpr const char* MONTHS[] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
  // Weekdays count from 0 for Monday and months from 1. Clamping keeps both lookups inside their
  // tables, so a month of 13 reads December instead of reading past the end; day and year are
  // printed as given.
  return std::string(DAYS[std::clamp(t.weekday, 0, 6)]) + ", " + MONTHS[std::clamp(t.month, 1, 12) - 1] + " " +
         std::to_string(t.day) + ", " + std::to_string(t.year);
}

std::string clock_text(const clock::LocalDateTime& t) {
  // Hours 0 and 12 both leave remainder 0 and must read 12; hour 21 gives 9, printed as "09" with
  // PM.
  const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d %s", hour12, t.minute, t.second, t.hour < 12 ? "AM" : "PM");
  return buf;
}

std::string weather_line(const WeatherReport& report) {
  std::string temperature = "?";
  // The optional is tested before it is read, and a NaN or infinite value is kept away from the
  // rounding to a whole number; in either case the "?" stays, without a unit.
  if (report.temperature_c && std::isfinite(*report.temperature_c))
    temperature = std::to_string(round_half_even(*report.temperature_c)) + "\u00b0C";
  const std::string condition = report.condition.empty() ? "" : " " + report.condition;
  return report.emoji + " " + report.city + ": " + temperature + condition;
}

std::string weather_failure_line(const std::string& message) {
  return message.empty() ? "Weather unavailable" : "Weather unavailable (" + message + ")";
}

std::string weather_loading_line(const std::string& city) { return "Loading weather for " + city + "\u2026"; }

std::string city_prompt(const std::string& current_city) {
  if (current_city.empty()) return "City for local weather (e.g. \"Shanghai\" or \"Austin, TX\"):";
  return "City for local weather (currently \"" + current_city + "\"):";
}

HomeStatistics home_statistics(const HistorySnapshot& history, const std::string& today,
                               const std::map<QueueStatus, int>& queue_counts) {
  HomeStatistics stats;
  for (const auto& entry : history.entries()) {
    // The timestamp begins with its day, so a prefix match picks out today's entries. Null entries
    // are skipped before anything is read from them.
    if (!entry || !text::starts_with(entry->timestamp(), today)) continue;
    ++stats.graded_today;
    // Reached only for today's entries, so flagged never exceeds graded_today. An entry without a
    // result counts as graded but cannot be flagged.
    if (entry->has_result() && !entry->result().flags().empty()) ++stats.flagged;
  }
  for (QueueStatus status : {QueueStatus::pending, QueueStatus::grading}) {
    // The map may lack a status, which then adds nothing; find also works on a const map, where
    // operator[] does not.
    auto it = queue_counts.find(status);
    if (it != queue_counts.end()) stats.waiting += it->second;
  }
  return stats;
}

std::vector<SetupStep> setup_steps(const AppConfig& config, bool has_class, bool has_rubric) {
  std::vector<SetupStep> steps;
  // A blank key or an address equal to CUSTOM_ADDRESS_MISSING is enough to ask for setup, and both
  // together still add a single step.
  if (text::trim(active_api_key(config)).empty() || active_base_url(config) == CUSTOM_ADDRESS_MISSING)
    steps.push_back({"Set up an AI service so papers can be graded.", "Open Settings", "settings"});
  if (!has_class) steps.push_back({"Create your first class and its roster.", "Open Gradebook", "classes"});
  if (!has_rubric) steps.push_back({"Write a rubric to grade against.", "Open Rubrics", "rubrics"});
  return steps;
}

std::optional<ClassSummary> match_class(const std::string& raw_label, const std::vector<ClassSummary>& classes) {
  const std::string label = text::trim(raw_label);
  if (label.empty()) return std::nullopt;
  const std::string wanted = text::lower(label);
  // Whole names are tried before partial ones. With classes "Math" and "Math 2", the label "math"
  // finds the first here; by containment alone it would fit both and give none.
  for (const ClassSummary& c : classes)
    if (text::lower(text::trim(c.name)) == wanted) return c;
  std::optional<ClassSummary> only;
  int found = 0;
  for (const ClassSummary& c : classes) {
    const std::string name = text::lower(c.name);
    // Containment is tried both ways: "bio" finds "Biology", and "Biology lab" finds it too.
    if (name.find(wanted) != std::string::npos || wanted.find(name) != std::string::npos) {
      ++found;
      only = c;
    }
  }
  // A second partial match makes the label ambiguous, so no class is chosen rather than a guess.
  return found == 1 ? only : std::nullopt;
}

std::string timetable_day(int weekday, const std::optional<std::string>& current) {
  // The size is cast to int so the comparison stays signed; a weekday outside the table falls
  // through to `current`.
  if (weekday >= 0 && weekday < static_cast<int>(WEEKDAYS.size())) return WEEKDAYS[weekday];
  return current ? *current : std::string(WEEKDAYS[0]);
}

std::size_t weekday_index(const std::string& day) {
  for (std::size_t i = 0; i < WEEKDAYS.size(); ++i)
    if (day == WEEKDAYS[i]) return i;
  // The same value as for the first weekday, so a caller cannot tell an unknown name from it.
  return 0;
}

std::vector<SchoolEvent> upcoming_events(const std::vector<SchoolEvent>& events, const std::string& today,
                                         std::size_t limit) {
  std::vector<SchoolEvent> out;
  for (const SchoolEvent& e : events)
    if (e.date() >= today) out.push_back(e);
  // The stable sort leaves events of the same day in the order they were given.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.date() < b.date(); });
  // Cutting after the sort keeps the soonest events. The test matters because resize would pad a
  // shorter list with blank events.
  if (out.size() > limit) out.resize(limit);
  return out;
}

std::vector<Period> kept_periods(const std::vector<Period>& rows) {
  std::vector<Period> out;
  for (const Period& row : rows) {
    // Trimming comes before the blank test, so a row holding only spaces is dropped too; one
    // filled field is enough to keep a row.
    Period p{text::trim(row.time), text::trim(row.class_name), text::trim(row.room)};
    if (p.time.empty() && p.class_name.empty() && p.room.empty()) continue;
    out.push_back(std::move(p));
  }
  return out;
}

std::string announcement_byline(const Announcement& a) {
  const std::string author = a.author().empty() ? "(no name)" : a.author();
  return a.role().empty() ? author : author + "  \u00b7  " + a.role();
}

std::string announcement_target(const Announcement& a, const std::vector<ClassSummary>& classes) {
  // The name is looked up by id, so a renamed class shows its present name, while an id that
  // matches no class reads as Everyone.
  const std::string id = a.class_id();
  if (!id.empty())
    for (const ClassSummary& c : classes)
      if (c.id == id) return "To: " + c.name;
  return "To: Everyone";
}

std::string announcement_class_id(const std::string& choice, const std::vector<ClassSummary>& classes) {
  std::string id;
  // The loop runs on after a match, so with two classes of the same name the later one's id is
  // returned. A choice that names no class leaves the id empty.
  for (const ClassSummary& c : classes)
    if (c.name == choice) id = c.id;
  return id;
}

std::optional<std::pair<std::string, std::string>> event_problem(const std::string& title, const std::string& date) {
  // Missing entries are reported before the format is checked, so a blank date earns "Missing
  // info" and not "Bad date".
  if (text::trim(title).empty() || text::trim(date).empty())
    return std::make_pair(std::string(MISSING_INFO_TITLE), std::string(MISSING_INFO_TEXT));
  // Only a trimmed copy is checked: " 2026-10-03 " passes, and the caller's own string keeps its
  // spaces.
  if (!clock::is_iso_date(text::trim(date)))
    return std::make_pair(std::string("Bad date"), std::string(EVENT_BAD_DATE_TEXT));
  return std::nullopt;
}

}  // namespace penrova::home
