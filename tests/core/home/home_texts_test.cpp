/*
 * Checks the wording and the small decisions behind the Home page: greeting, clock, weather line,
 * statistics, setup steps, timetable, events and announcements. The day, hour and date are passed
 * in as arguments, so the results don't depend on when the tests run. Small builders make history
 * entries and class summaries holding just what a case needs. The tests share no state and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <memory>

#include "penrova/home/home_texts.h"
#include "penrova/storage/history_entry.h"

namespace penrova::home {
namespace {

TEST(HomeTexts, GreetingChangesAtNoonAndFivePm) {
  EXPECT_EQ(greeting("  Ms Park ", 11), "Good morning, Ms Park");
  EXPECT_EQ(greeting("Ms Park", 0), "Good morning, Ms Park");
  EXPECT_EQ(greeting("Ms Park", 12), "Good afternoon, Ms Park");
  EXPECT_EQ(greeting("Ms Park", 16), "Good afternoon, Ms Park");
  EXPECT_EQ(greeting("Ms Park", 17), "Good evening, Ms Park");
  EXPECT_EQ(greeting("Ms Park", 23), "Good evening, Ms Park");
  // A blank name drops the time of day as well, whatever the hour.
  for (int hour : {0, 11, 12, 17, 23}) EXPECT_EQ(greeting("  ", hour), "Welcome back");
}

TEST(HomeTexts, LongDateAndClock) {
  EXPECT_EQ(long_date({2025, 3, 3, 0, 0, 0, 0}), "Monday, March 3, 2025");
  // The last field is the weekday counted from Monday as 0, so 2 gives Wednesday.
  EXPECT_EQ(long_date({2025, 12, 31, 23, 59, 59, 2}), "Wednesday, December 31, 2025");
  EXPECT_EQ(clock_text({2025, 3, 3, 21, 5, 7, 0}), "09:05:07 PM");
  // Hours 0 and 12 both show as 12, and only the AM or PM tells them apart; 21 shows as 09 PM.
  EXPECT_EQ(clock_text({2025, 3, 3, 0, 0, 0, 0}), "12:00:00 AM");
  EXPECT_EQ(clock_text({2025, 3, 3, 12, 0, 0, 0}), "12:00:00 PM");
  EXPECT_EQ(clock_text({2025, 3, 3, 11, 59, 59, 0}), "11:59:59 AM");
}

TEST(HomeTexts, WeatherLines) {
  // A half goes to the even degree: 22.5 shows as 22, while 23.5 below shows as 24.
  EXPECT_EQ(weather_line({"Austin, Texas", 22.5, "Overcast", "E"}), "E Austin, Texas: 22\u00b0C Overcast");
  EXPECT_EQ(weather_line({"Oslo", 23.5, "", "E"}), "E Oslo: 24\u00b0C");
  // -0.4 rounds to zero and must lose its sign, or the line would read "-0".
  EXPECT_EQ(weather_line({"Oslo", -0.4, "Fog", "E"}), "E Oslo: 0\u00b0C Fog");
  EXPECT_EQ(weather_line({"Oslo", std::nullopt, "Fog", "E"}), "E Oslo: ? Fog");
  EXPECT_EQ(weather_failure_line("No city set."), "Weather unavailable (No city set.)");
  EXPECT_EQ(weather_failure_line(""), "Weather unavailable");
  EXPECT_EQ(city_prompt(""), "City for local weather (e.g. \"Shanghai\" or \"Austin, TX\"):");
  EXPECT_EQ(city_prompt("Oslo"), "City for local weather (currently \"Oslo\"):");
}

HistorySnapshot::EntryPtr entry(const std::string& stamp, const std::string& flags) {
  HistoryEntry e = HistoryEntry::graded_paper();
  e.set_timestamp(stamp);
  GradingResult r = e.result();
  // An empty string here means no flags at all, not one blank flag.
  if (!flags.empty()) r.append_flags({flags});
  e.set_result(r);
  return std::make_shared<const HistoryEntry>(std::move(e));
}

TEST(HomeTexts, StatisticsCountTodayFlaggedAndWaiting) {
  // The first two stamps are the day's first second and its afternoon, and the third is the last
  // second of the day before. The null entry must be passed over without being read.
  const HistorySnapshot history({entry("2025-10-14T00:00:01", "unclear page"), entry("2025-10-14T13:00:00", ""),
                                 entry("2025-10-13T23:59:59", "late"), nullptr},
                                1);
  const auto stats = home_statistics(history, "2025-10-14",
                                     {{QueueStatus::pending, 2}, {QueueStatus::grading, 1}, {QueueStatus::done, 9}});
  // Two papers are from today. One is flagged, as yesterday's flagged paper doesn't count. Waiting
  // is 2 pending + 1 grading = 3, and the 9 done are left out.
  EXPECT_EQ(stats, (HomeStatistics{2, 1, 3}));
  EXPECT_EQ(home_statistics(HistorySnapshot{}, "2025-10-14", {}), (HomeStatistics{0, 0, 0}));
}

TEST(HomeTexts, SetupStepsNameWhatIsMissing) {
  AppConfig config = default_config();
  auto pages = [](const std::vector<SetupStep>& steps) {
    std::vector<std::string> out;
    for (const auto& s : steps) out.push_back(s.page_key);
    return out;
  };
  // The first flag removes the classes step and the second the rubrics step; the settings step
  // goes once an API key is set.
  EXPECT_EQ(pages(setup_steps(config, false, false)), (std::vector<std::string>{"settings", "classes", "rubrics"}));
  config.set_provider_field("api_key", "sk-1");
  EXPECT_EQ(pages(setup_steps(config, true, false)), (std::vector<std::string>{"rubrics"}));
  EXPECT_TRUE(setup_steps(config, true, true).empty());
}

ClassSummary cls(const std::string& id, const std::string& name) { return {id, name, std::nullopt, {}}; }

TEST(HomeTexts, TimetableLabelsMatchExactlyThenByAUniqueSubstring) {
  const std::vector<ClassSummary> both = {cls("a", "9.1A"), cls("b", "9.1B")};
  // "9.1" is inside both names, so no class is chosen rather than the first one found.
  EXPECT_FALSE(match_class("9.1", both));
  // Case and outer spaces are ignored in the exact comparison.
  EXPECT_EQ(match_class(" 9.1a ", both)->id, "a");
  EXPECT_EQ(match_class("9.1", {cls("a", "9.1A")})->id, "a");
  EXPECT_EQ(match_class("Year 9.1A English", {cls("a", "9.1A")})->id, "a") << "the name inside the label";
  EXPECT_FALSE(match_class("  ", both));
  EXPECT_FALSE(match_class("Art", both));
  // "9.1b" is inside both names, which alone would be ambiguous, so the exact comparison has to
  // come first.
  EXPECT_EQ(match_class("9.1b", {cls("x", "9.1B extra"), cls("b", " 9.1B ")})->id, "b") << "exact wins";
}

TEST(HomeTexts, TimetableDayKeepsTheSelectionAtTheWeekend) {
  EXPECT_EQ(timetable_day(0, std::nullopt), "Monday");
  // On a school day the day itself wins over the selection; only 5 and 6 fall back to the
  // selection, and to Monday when there is none.
  EXPECT_EQ(timetable_day(4, std::string("Monday")), "Friday");
  EXPECT_EQ(timetable_day(5, std::string("Wednesday")), "Wednesday");
  EXPECT_EQ(timetable_day(6, std::nullopt), "Monday");
  EXPECT_EQ(weekday_index("Thursday"), 3u);
}

TEST(HomeTexts, UpcomingEventsFromTodayAtMostFive) {
  std::vector<SchoolEvent> events;
  // The dates are out of order on purpose. Six fall on or after the 14th, so sorting must come
  // before the cut to five, which drops the 20th.
  for (const char* d :
       {"2025-10-20", "2025-10-13", "2025-10-14", "2025-10-16", "2025-10-15", "2025-10-18", "2025-10-17", "2025-10-12"})
    events.emplace_back(std::string("E ") + d, d);
  const auto shown = upcoming_events(events, "2025-10-14");
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown.front().date(), "2025-10-14") << "today is listed";
  EXPECT_EQ(shown.back().date(), "2025-10-18");
  EXPECT_TRUE(upcoming_events(events, "2026-01-01").empty());
}

TEST(HomeTexts, TimetableRowsAnnouncementsAndEventChecks) {
  // A row goes only when all its fields are blank; one filled field keeps it, and kept fields are
  // trimmed.
  EXPECT_EQ(kept_periods({{" ", "", " "}, {"", "", "R4"}, {" 8:00 ", "9.1A ", ""}}),
            (std::vector<Period>{{"", "", "R4"}, {"8:00", "9.1A", ""}}));
  const std::vector<ClassSummary> classes = {cls("a", "9.1A"), cls("b", "Art"), cls("c", "Art")};
  EXPECT_EQ(announcement_byline(Announcement("", "Principal", "t", "", "")), "(no name)  \u00b7  Principal");
  EXPECT_EQ(announcement_byline(Announcement("Ms Park", "", "t", "", "")), "Ms Park");
  EXPECT_EQ(announcement_target(Announcement("", "", "t", "a", ""), classes), "To: 9.1A");
  // An id that matches no class reads as Everyone, just like an empty id.
  EXPECT_EQ(announcement_target(Announcement("", "", "t", "gone", ""), classes), "To: Everyone");
  EXPECT_EQ(announcement_target(Announcement("", "", "t", "", ""), classes), "To: Everyone");
  // When two classes share a name, the later one's id is returned.
  EXPECT_EQ(announcement_class_id("Art", classes), "c");
  EXPECT_EQ(announcement_class_id("Everyone", classes), "");
  EXPECT_EQ(event_problem(" ", "2026-10-03")->first, "Missing info");
  EXPECT_EQ(event_problem("Fair", "")->first, "Missing info");
  // The first part of a problem is its title and the second its text. Month and day need two
  // digits, so 2026-1-3 is refused.
  EXPECT_EQ(event_problem("Fair", "2026-1-3")->second, "Use the YYYY-MM-DD format, e.g. 2026-10-03.");
  EXPECT_EQ(event_problem("Fair", "2026-02-30")->first, "Bad date");
  // 2028 is a leap year, so this day exists, and the spaces around it are trimmed.
  EXPECT_FALSE(event_problem("Fair", " 2028-02-29 "));
}

}  // namespace
}  // namespace penrova::home
