// Wall-clock time, injectable so tests of timed behaviour never sleep or guess.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace penrova::clock {

using TimePoint = std::chrono::system_clock::time_point;

struct LocalDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int weekday = 0;  // 0 = Monday ... 6 = Sunday
};

/// The current time (the test override when one is set).
TimePoint now();

/// Local calendar fields of a time point.
LocalDateTime to_local(TimePoint t);

/// True when year-month-day names a real day of the Gregorian calendar.
bool is_calendar_date(int year, int month, int day);

/// True for a real calendar date written exactly as YYYY-MM-DD (four-digit
/// year, two-digit month and day): "2026-1-3" and "2026-02-30" are refused.
bool is_iso_date(std::string_view text);

/// The local day of a time point as YYYY-MM-DD.
std::string iso_local_date(TimePoint t);

/// Local ISO-8601 date-time to the second, e.g. 2025-03-01T14:05:09.
std::string iso_local(TimePoint t);
inline std::string iso_now() { return iso_local(now()); }

/// Local YYYYMMDD_HHMMSS, used in identifiers and file names.
std::string compact_local(TimePoint t);

/// Replaces the clock (nullptr restores the system clock).
void set_clock_for_tests(std::function<TimePoint()> source);

}  // namespace penrova::clock
