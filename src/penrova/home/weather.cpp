/*
 * Looks up a city's current weather with two blocking GET requests, the second built from the
 * first one's answer. fetch_weather sends the typed city to the geocoding root, takes coordinates
 * and a display name from the first match, then asks the forecast root for the conditions there.
 * Both requests go through get_json, which turns transport errors, non-2xx statuses and unparsable
 * bodies into WeatherError. The numeric weather code is finally mapped to a text and an emoji
 * through a constant table.
 */
#include "penrova/home/weather.h"

#include <cstdlib>
#include <map>

#include "penrova/build_settings.h"
#include "penrova/foundation/json_io.h"
#include "penrova/foundation/text.h"
#include "penrova/http/http_client.h"

namespace penrova {
namespace {

constexpr const char* THERMOMETER = "\U0001F321\uFE0F";

// Built on the first call and then only read; C++ makes that initialisation safe when several
// threads arrive together. The entries point at string literals, so copies of a WeatherCode stay
// valid for the whole run.
const std::map<int, WeatherCode>& code_table() {
  static const std::map<int, WeatherCode> table = [] {
    constexpr const char* SUN = "\u2600\uFE0F";
    constexpr const char* SUN_CLOUD = "\U0001F324\uFE0F";
    constexpr const char* PARTLY = "\u26C5";
    constexpr const char* CLOUD = "\u2601\uFE0F";
    constexpr const char* FOG = "\U0001F32B\uFE0F";
    constexpr const char* SHOWER = "\U0001F326\uFE0F";
    constexpr const char* RAIN = "\U0001F327\uFE0F";
    constexpr const char* SNOW = "\U0001F328\uFE0F";
    constexpr const char* STORM = "\u26C8\uFE0F";
    std::map<int, WeatherCode> t;
    auto add = [&t](std::initializer_list<int> codes, const char* condition, const char* emoji) {
      for (int code : codes) t[code] = {condition, emoji};
    };
    add({0}, "Clear sky", SUN);
    add({1}, "Mainly clear", SUN_CLOUD);
    add({2}, "Partly cloudy", PARTLY);
    add({3}, "Overcast", CLOUD);
    add({45, 48}, "Fog", FOG);
    add({51}, "Light drizzle", SHOWER);
    add({53}, "Drizzle", SHOWER);
    add({55}, "Dense drizzle", SHOWER);
    add({56, 57}, "Freezing drizzle", SHOWER);
    add({61}, "Light rain", RAIN);
    add({63}, "Rain", RAIN);
    add({65}, "Heavy rain", RAIN);
    add({66, 67}, "Freezing rain", RAIN);
    add({71}, "Light snow", SNOW);
    add({73}, "Snow", SNOW);
    add({75}, "Heavy snow", SNOW);
    add({77}, "Snow grains", SNOW);
    add({80, 81}, "Rain showers", SHOWER);
    add({82}, "Violent rain showers", STORM);
    add({85, 86}, "Snow showers", SNOW);
    add({95}, "Thunderstorm", STORM);
    add({96, 99}, "Thunderstorm with hail", STORM);
    return t;
  }();
  return table;
}

std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset and yields the fallback.
  return value && *value ? std::string(value) : std::string(fallback);
}

std::string without_trailing_slash(std::string root) {
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

/// One GET whose reply must be JSON; every failure reads as unreachable.
Json get_json(const std::string& url, std::chrono::milliseconds timeout) {
  http::Request request;
  request.url = url;
  request.timeout = timeout;
  request.connect_timeout = timeout;
  request.headers = {{"Accept", "application/json"}};
  const http::Result result = http::perform(request);
  const std::string unreachable = "Couldn't reach the weather service: ";
  // Checked before the status, which stays 0 when the transfer failed and would otherwise be
  // reported as "HTTP 0".
  if (result.error != http::ErrorKind::none)
    throw WeatherError(unreachable + (result.error_text.empty() ? "no reply" : result.error_text));
  if (!result.ok()) throw WeatherError(unreachable + "HTTP " + std::to_string(result.status));
  try {
    return parse_json(result.body);
  } catch (const JsonReadError&) {
    throw WeatherError(unreachable + "the reply was not JSON");
  }
}

std::optional<double> number_member(const Json& doc, const char* key) {
  const Json& value = json_member(doc, key);
  if (value.is_number()) return value.get<double>();
  return std::nullopt;
}

}  // namespace

WeatherService WeatherService::from_environment() {
  return {without_trailing_slash(env_or(WEATHER_GEOCODING_ENV, build::WEATHER_GEOCODING_ROOT)),
          without_trailing_slash(env_or(WEATHER_FORECAST_ENV, build::WEATHER_FORECAST_ROOT))};
}

WeatherCode weather_code(std::optional<int> code) {
  if (code) {
    auto it = code_table().find(*code);
    if (it != code_table().end()) return it->second;
  }
  return {"", THERMOMETER};
}

WeatherReport fetch_weather(const std::string& typed_city, const WeatherService& service) {
  const std::string city = text::trim(typed_city);
  if (city.empty()) throw WeatherError("No city set.");

  // The timeout applies to each request separately, so with the default of 6 seconds a lookup can
  // take about 12. Encoding keeps spaces and "&" in the city from breaking the query: "New York"
  // is sent as "New%20York".
  const Json geo = get_json(
      without_trailing_slash(service.geocoding_root) + "/v1/search?name=" + http::url_encode(city) + "&count=1",
      service.timeout);
  const Json& results = json_member(geo, "results");
  const std::string not_found = "No location found for \"" + city + "\".";
  if (!results.is_array() || results.empty()) throw WeatherError(not_found);
  const Json& place = results[0];
  const Json& latitude = json_member(place, "latitude");
  const Json& longitude = json_member(place, "longitude");
  if (!latitude.is_number() || !longitude.is_number()) throw WeatherError(not_found);
  std::string resolved = json_text_member(place, "name");
  if (resolved.empty()) resolved = city;
  const std::string region = json_text_member(place, "admin1");
  // The region is added only when it says something new: "Lyon" in "Rhône" gives "Lyon, Rhône",
  // while "Berlin" in "Berlin" stays "Berlin".
  const std::string display = !region.empty() && region != resolved ? resolved + ", " + region : resolved;

  const Json forecast = get_json(without_trailing_slash(service.forecast_root) +
                                     "/v1/forecast?latitude=" + http::url_encode(latitude.dump()) +
                                     "&longitude=" + http::url_encode(longitude.dump()) + "&current_weather=true",
                                 service.timeout);
  const Json& current = json_member(forecast, "current_weather");
  if (!current.is_object() || current.empty()) throw WeatherError("Weather service returned no current conditions.");
  const std::optional<double> code = number_member(current, "weathercode");
  std::optional<int> whole_code;
  // The range test must come before the cast, because converting a double that doesn't fit an int
  // is undefined. 61.0 passes as 61; 61.5, -1 or a missing code leaves whole_code empty, which
  // selects the thermometer.
  if (code && *code >= 0 && *code < 1000 && *code == static_cast<double>(static_cast<int>(*code)))
    whole_code = static_cast<int>(*code);
  const WeatherCode described = weather_code(whole_code);
  // A missing or non-numeric temperature doesn't fail the lookup; the report just carries none.
  return {display, number_member(current, "temperature"), described.condition, described.emoji};
}

}  // namespace penrova
