// How numbers are printed to the teacher and into stored documents.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace penrova {

/// Shortest text that reads back as the same double, with at least one digit
/// after the point (85.0, 66.67); exponent form past 1e16 or below 1e-4
/// (1e+16, 1.5e-05), as stored documents have always been written.
std::string format_real(double value);

/// Up to six significant digits without trailing zeros (100.0 gives 100).
std::string format_short(double value);

/// Correct rounding of the exact binary value to `places` decimals, ties to even.
double round_places(double value, int places);

/// Rounds to a whole number, ties to even (92.5 gives 92, 93.5 gives 94).
long long round_half_even(double value);

/// A whole number with commas between groups of three digits (3,400).
std::string format_thousands(long long value);

/// An integer prints without a point; a real as format_real.
std::string format_json_number(const nlohmann::ordered_json& number);

/// A score as the teacher reads it: a number as stored, text as it is, "?"
/// for nothing; text naming a number that is none ("NaN", "-inf",
/// "Infinity") in quotes, so it never reads as a score (a flag says what is
/// wrong).
std::string format_score(const nlohmann::ordered_json& value);

/// Reads a JSON value as a double: numbers as they are, numeric text parsed;
/// anything else gives `fallback`.
double json_to_double(const nlohmann::ordered_json& value, double fallback = 0.0);

/// A numeric member of an object (number or numeric text); `fallback` otherwise.
double json_number_member(const nlohmann::ordered_json& doc, const char* key, double fallback);

/// True when the JSON value is a number, or text that parses as a finite number.
bool json_is_numeric(const nlohmann::ordered_json& value);

}  // namespace penrova
