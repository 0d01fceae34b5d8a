/*
 * Reads stored ISO dates and date-times and prints them in three layouts. Each formatter parses
 * through parse_iso_date and hands back the original text when that fails, so an unusual timestamp
 * is still shown. Hours and minutes are printed as written: an offset is checked for its form but
 * never applied.
 */
#include "penrova/reports/format_date.h"

#include <cctype>
#include <cstdio>

#include "penrova/foundation/clock.h"

namespace penrova {
namespace {

bool digits_at(const std::string& s, std::size_t pos, std::size_t n) {
  if (pos + n > s.size()) return false;
  for (std::size_t i = pos; i < pos + n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// Callers test the same span with digits_at first, since std::stoi throws on text that does not
// start with a number.
int number_at(const std::string& s, std::size_t pos, std::size_t n) { return std::stoi(s.substr(pos, n)); }

struct IsoDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

// Accepts the ISO forms Python's fromisoformat reads for dates and date-times:
// YYYY-MM-DD, optionally followed by a separator and HH[:MM[:SS[.ffffff]]] and an offset.

bool parse_iso_date(const std::string& s, IsoDateTime& out) {
  // The fields may be partly filled when the result is false, so callers must then ignore them.
  int& y = out.year;
  int& m = out.month;
  int& d = out.day;
  if (!digits_at(s, 0, 4) || s.size() < 10 || s[4] != '-' || !digits_at(s, 5, 2) || s[7] != '-' || !digits_at(s, 8, 2))
    return false;
  y = number_at(s, 0, 4);
  m = number_at(s, 5, 2);
  d = number_at(s, 8, 2);
  // The formatters index MONTHS with month - 1 and rely on this check to keep that in range.
  if (!clock::is_calendar_date(y, m, d)) return false;
  if (s.size() == 10) return true;
  // Time part: one separator character, then HH, optional :MM, :SS, .fraction, offset.
  std::size_t p = 11;
  // Position 10 is skipped unread, so "T" and a space both work as the separator.
  if (!digits_at(s, p, 2) || number_at(s, p, 2) > 23) return false;
  out.hour = number_at(s, p, 2);
  p += 2;
  // Moves p past ":NN" only on success. In "T09:75" the minutes are refused, p stays on the colon,
  // and the checks at the end reject the text.
  auto two = [&](int max) {
    if (p < s.size() && s[p] == ':' && digits_at(s, p + 1, 2) && number_at(s, p + 1, 2) <= max) {
      p += 3;
      return true;
    }
    return false;
  };
  const bool has_minutes = two(59);
  if (has_minutes) out.minute = number_at(s, p - 2, 2);
  if (has_minutes && two(59) && p < s.size() && s[p] == '.') {
    std::size_t q = p + 1;
    while (q < s.size() && std::isdigit(static_cast<unsigned char>(s[q]))) ++q;
    const std::size_t len = q - p - 1;
    // A fraction must have exactly three or six digits.
    if (len != 3 && len != 6) return false;
    p = q;
  }
  if (p == s.size()) return true;
  if (s[p] == 'Z' && p + 1 == s.size()) return true;
  if ((s[p] == '+' || s[p] == '-') && digits_at(s, p + 1, 2) && p + 3 < s.size() && s[p + 3] == ':' &&
      digits_at(s, p + 4, 2))
    return p + 6 == s.size() || (s[p + 6] == ':' && digits_at(s, p + 7, 2) && p + 9 == s.size());
  return false;
}

}  // namespace

constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string format_date(const std::string& timestamp) {
  if (timestamp.empty()) return "";
  IsoDateTime t;
  if (!parse_iso_date(timestamp, t)) return timestamp;
  return std::to_string(t.day) + " " + MONTHS[t.month - 1] + " " + std::to_string(t.year);
}

std::string format_day_and_time(const std::string& timestamp, bool with_year) {
  IsoDateTime t;
  if (timestamp.empty() || !parse_iso_date(timestamp, t)) return timestamp;
  // Hour 0 gives 12 AM, 12 gives 12 PM and 14 gives 02 PM.
  const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  char buf[48];
  if (with_year)
    std::snprintf(buf, sizeof buf, "%02d %s %04d, %02d:%02d %s", t.day, MONTHS[t.month - 1], t.year, hour12, t.minute,
                  t.hour < 12 ? "AM" : "PM");
  else
    std::snprintf(buf, sizeof buf, "%02d %s, %02d:%02d %s", t.day, MONTHS[t.month - 1], hour12, t.minute,
                  t.hour < 12 ? "AM" : "PM");
  return buf;
}

std::string format_minute(const std::string& timestamp) {
  IsoDateTime t;
  if (timestamp.empty() || !parse_iso_date(timestamp, t)) return timestamp;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  return buf;
}

}  // namespace penrova
