/*
 * Prints numbers for documents and messages, and reads them from JSON values holding a number or
 * numeric text. format_real takes the shortest round-trip digits and only decides where the point
 * goes. json_is_numeric and json_to_double share one text parser, so they agree on which text
 * counts as a number.
 */
#include "penrova/foundation/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "penrova/foundation/text.h"

namespace penrova {

std::string format_real(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // The sign of zero is kept so that -0.0 reads back as the same double.
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

  // Shortest round-trip digits in scientific form, e.g. "6.667e+01".
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  const std::size_t e_pos = sci.find('e');
  const int exp10 = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits += c;
  const int decpt = exp10 + 1;  // value = 0.DIGITS x 10^decpt

  std::string out = negative ? "-" : "";
  // 66.67 has digits 6667 and decpt 2, giving 66.67; 85 has decpt 2 and no digits left over, so
  // ".0" is added; 0.0001 has decpt -3, so three zeros precede the 1. 1e16 has decpt 17 and takes
  // the exponent form below.
  if (decpt > -4 && decpt <= 16) {
    if (decpt <= 0) {
      out += "0." + std::string(static_cast<std::size_t>(-decpt), '0') + digits;
    } else if (static_cast<std::size_t>(decpt) >= digits.size()) {
      out += digits + std::string(static_cast<std::size_t>(decpt) - digits.size(), '0') + ".0";
    } else {
      out += digits.substr(0, static_cast<std::size_t>(decpt)) + "." + digits.substr(static_cast<std::size_t>(decpt));
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  char exp_buf[16];
  std::snprintf(exp_buf, sizeof exp_buf, "e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
  return out + exp_buf;
}

std::string format_short(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}

double round_places(double value, int places) {
  if (!std::isfinite(value)) return value;
  // printf rounds the exact binary value and breaks exact ties to even.
  char buf[512];
  // Rounding follows the stored binary value, not the decimal as typed: 2.675 is held slightly
  // below that, so two places give 2.67.
  std::snprintf(buf, sizeof buf, "%.*f", places, value);
  return std::strtod(buf, nullptr);
}

long long round_half_even(double value) { return static_cast<long long>(round_places(value, 0)); }

std::string format_thousands(long long value) {
  std::string digits = std::to_string(value);
  const std::size_t first = digits[0] == '-' ? 1 : 0;
  // Working from the right keeps the positions still to come valid after each insertion, and first
  // keeps a comma from following the minus sign: -1234567 becomes -1234,567 and then -1,234,567.
  for (std::size_t i = digits.size(); i > first + 3; i -= 3) digits.insert(i - 3, 1, ',');
  return digits;
}

std::string format_json_number(const nlohmann::ordered_json& number) {
  if (number.is_number_integer()) return number.dump();
  if (number.is_number_float()) return format_real(number.get<double>());
  return number.is_string() ? number.get<std::string>() : number.dump();
}

namespace {
bool parse_number_text(const std::string& s, double& out) {
  const std::string t = text::trim(s);
  if (t.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // The number must fill the whole trimmed text, so "12 pts" is refused, and "inf" fails the
  // finite test. On refusal out is left unchanged.
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}
}  // namespace

double json_to_double(const nlohmann::ordered_json& value, double fallback) {
  // A JSON number is returned as it is, even when not finite; only text has to pass the finite
  // test.
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    double v = 0;
    if (parse_number_text(value.get<std::string>(), v)) return v;
  }
  return fallback;
}

double json_number_member(const nlohmann::ordered_json& doc, const char* key, double fallback) {
  if (!doc.is_object()) return fallback;
  const auto it = doc.find(key);
  if (it == doc.end() || !json_is_numeric(*it)) return fallback;
  return json_to_double(*it, fallback);
}

std::string format_score(const nlohmann::ordered_json& value) {
  if (value.is_null()) return "?";
  if (value.is_number()) return std::isfinite(value.get<double>()) ? format_json_number(value) : "?";
  if (!value.is_string()) return value.dump();
  const std::string& stored = value.get_ref<const std::string&>();
  // "NaN", "-inf", "Infinity": text that would read as a number that is none.
  const std::string t = text::trim(stored);
  char* end = nullptr;
  const double v = t.empty() ? 0.0 : std::strtod(t.c_str(), &end);
  // Only text that is entirely a non-finite number gets quotes, which go around the untrimmed
  // original; "info" stops parsing early and is returned plain.
  const bool non_finite = !t.empty() && end == t.c_str() + t.size() && !std::isfinite(v);
  return non_finite ? "\"" + stored + "\"" : stored;
}

bool json_is_numeric(const nlohmann::ordered_json& value) {
  if (value.is_number()) return true;
  double v = 0;
  return value.is_string() && parse_number_text(value.get<std::string>(), v);
}

}  // namespace penrova
