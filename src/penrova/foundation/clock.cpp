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
