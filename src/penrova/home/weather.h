// The current weather of a city from the Open-Meteo service (no key needed):
// the geocoding API resolves the name, the forecast API gives the current
// conditions. One blocking call: run it on the job runner, never on the UI thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "penrova/foundation/failure.h"

namespace penrova {

/// Every failure of the lookup, with the message the Home page shows.
class WeatherError : public Failure {
 public:
  explicit WeatherError(const std::string& message) : Failure(FailureKind::service, message) {}
};

inline constexpr int REQUEST_TIMEOUT_SECONDS = 6;

/// Environment variables that replace the two service roots (scheme and host,
/// no path), so tests and outside checks can point them at a local fake.
inline constexpr const char* WEATHER_GEOCODING_ENV = "PENROVA_WEATHER_GEOCODING_URL";
inline constexpr const char* WEATHER_FORECAST_ENV = "PENROVA_WEATHER_FORECAST_URL";

struct WeatherService {
  std::string geocoding_root;  // "/v1/search" is appended
  std::string forecast_root;   // "/v1/forecast" is appended
  std::chrono::milliseconds timeout{std::chrono::seconds(REQUEST_TIMEOUT_SECONDS)};

  /// The build's addresses, each replaced by its environment variable when set.
  static WeatherService from_environment();
};

struct WeatherReport {
  std::string city;                     // "{name}, {admin1}" or the name alone
  std::optional<double> temperature_c;  // absent when the service gave none
  std::string condition;                // may be empty
  std::string emoji;
};

struct WeatherCode {
  const char* condition;
  const char* emoji;
};

/// The condition and emoji of a WMO weather code; an empty condition and the
/// thermometer for a code outside the table or none.
WeatherCode weather_code(std::optional<int> code);

/// Resolves `city` (trimmed) and reads its current weather. Throws WeatherError.
WeatherReport fetch_weather(const std::string& city,
                            const WeatherService& service = WeatherService::from_environment());

}  // namespace penrova
