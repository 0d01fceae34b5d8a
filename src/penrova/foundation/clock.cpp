/*
 * Supplies the current time from a replaceable source and turns time points into local calendar
 * fields and fixed-width text. All the text forms go through to_local, so they follow the
 * machine's time zone. The calendar check works on bare numbers, and the ISO date check relies on
 * it once the layout has been verified.
 */
#include "penrova/foundation/clock.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace penrova::clock {
namespace {
std::mutex g_mutex;
std::function<TimePoint()> g_source;
}  // namespace

TimePoint now() {
  // The source is copied under the lock but called after its release, so a source that itself
  // calls now() or set_clock_for_tests cannot deadlock on g_mutex.
  std::function<TimePoint()> source;
  {
    std::lock_guard lock(g_mutex);
    source = g_source;
  }
  return source ? source() : std::chrono::system_clock::now();
}

LocalDateTime to_local(TimePoint t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &tt);
#else
  localtime_r(&tt, &tm);
#endif
  LocalDateTime d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  // tm_wday counts from Sunday as 0, so the shift makes Monday 0: Sunday gives 6 % 7 = 6, Monday
  // gives 7 % 7 = 0.
  d.weekday = (tm.tm_wday + 6) % 7;
  return d;
}

bool is_calendar_date(int year, int month, int day) {
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= DAYS[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string iso_local(TimePoint t) {
  const LocalDateTime d = to_local(t);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
  return buf;
}

bool is_iso_date(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  int value[3] = {0, 0, 0};
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (s[i] < '0' || s[i] > '9') return false;
    // Indexes 0-3 build the year, 5-6 the month and 8-9 the day.
    int& field = value[i < 4 ? 0 : i < 7 ? 1 : 2];
    field = field * 10 + (s[i] - '0');
  }
  return is_calendar_date(value[0], value[1], value[2]);
}

std::string iso_local_date(TimePoint t) { return iso_local(t).substr(0, 10); }

std::string compact_local(TimePoint t) {
  const LocalDateTime d = to_local(t);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
  return buf;
}

void set_clock_for_tests(std::function<TimePoint()> source) {
  std::lock_guard lock(g_mutex);
  g_source = std::move(source);
}

}  // namespace penrova::clock
