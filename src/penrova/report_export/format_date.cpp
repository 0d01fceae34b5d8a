/*
 * Turns an ISO timestamp into a short date, such as "2024-03-05T10:15:00Z" into "5 Mar 2024". The
 * whole text is checked, time and offset included, although only the date is shown; text that does
 * not parse comes back unchanged.
 */
#include "penrova/report_export/format_date.h"

#include <cctype>

#include "penrova/foundation/clock.h"

namespace penrova {
namespace {

bool digits_at(const std::string& s, std::size_t pos, std::size_t n) {
  if (pos + n > s.size()) return false;
  for (std::size_t i = pos; i < pos + n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// Call only after digits_at has accepted the same range; std::stoi throws when it finds no digits.
int number_at(const std::string& s, std::size_t pos, std::size_t n) { return std::stoi(s.substr(pos, n)); }

// Accepts the ISO forms Python's fromisoformat reads for dates and date-times:
// YYYY-MM-DD, optionally followed by a separator and HH[:MM[:SS[.ffffff]]] and an offset.
bool parse_iso_date(const std::string& s, int& y, int& m, int& d) {
  if (!digits_at(s, 0, 4) || s.size() < 10 || s[4] != '-' || !digits_at(s, 5, 2) || s[7] != '-' || !digits_at(s, 8, 2))
    return false;
  y = number_at(s, 0, 4);
  m = number_at(s, 5, 2);
  d = number_at(s, 8, 2);
  if (!clock::is_calendar_date(y, m, d)) return false;
  if (s.size() == 10) return true;
  // Time part: one separator character, then HH, optional :MM, :SS, .fraction, offset.
  std::size_t p = 11;
  if (!digits_at(s, p, 2) || number_at(s, p, 2) > 23) return false;
  p += 2;
  // Moves p only when a colon and two digits within range follow. In "10:75" p stays on the colon,
  // and the end checks below then reject the text.
  auto two = [&](int max) {
    if (p < s.size() && s[p] == ':' && digits_at(s, p + 1, 2) && number_at(s, p + 1, 2) <= max) {
      p += 3;
      return true;
    }
    return false;
  };
  // A fraction is read only after both minutes and seconds.
  if (two(59) && two(59) && p < s.size() && s[p] == '.') {
    std::size_t q = p + 1;
    while (q < s.size() && std::isdigit(static_cast<unsigned char>(s[q]))) ++q;
    const std::size_t len = q - p - 1;
    if (len != 3 && len != 6) return false;
    p = q;
  }
  if (p == s.size()) return true;
  if (s[p] == 'Z' && p + 1 == s.size()) return true;
  // For "+05:30" the text must end at p + 6, or at p + 9 when offset seconds follow.
  if ((s[p] == '+' || s[p] == '-') && digits_at(s, p + 1, 2) && p + 3 < s.size() && s[p + 3] == ':' &&
      digits_at(s, p + 4, 2))
    return p + 6 == s.size() || (s[p + 6] == ':' && digits_at(s, p + 7, 2) && p + 9 == s.size());
  return false;
}

}  // namespace

std::string format_date(const std::string& timestamp) {
  if (timestamp.empty()) return "";
  int y = 0, m = 0, d = 0;
  if (!parse_iso_date(timestamp, y, m, d)) return timestamp;
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The calendar check keeps m within 1 to 12, so the index fits the table.
  return std::to_string(d) + " " + months[m - 1] + " " + std::to_string(y);
}

}  // namespace penrova
