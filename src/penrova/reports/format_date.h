#pragma once

#include <string>

namespace penrova {

/// The one way a stored date or date-time is shown: "2025-10-13T09:00:00" and
/// "2025-10-13" give "13 Oct 2025"; empty gives empty; other text is returned as is.
std::string format_date(const std::string& timestamp);

/// A stored date-time to the minute, as sheets show it: "2025-10-13T14:05:09"
/// gives "2025-10-13 14:05" (a bare date reads as midnight); other text,
/// empty included, is returned as is.
std::string format_minute(const std::string& timestamp);

/// A stored date-time as the classroom records show it: two-digit day, month
/// abbreviation, the year when `with_year`, then the 12-hour time with AM/PM
/// ("13 Oct 2025, 02:05 PM", "13 Oct, 02:05 PM"); other text, empty included,
/// is returned as is.
std::string format_day_and_time(const std::string& timestamp, bool with_year = true);

}  // namespace penrova
