// fetch_weather against a local fake of both Open-Meteo endpoints.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "fakes/lib/fake_weather_service.h"
#include "penrova/home/weather.h"

namespace penrova {
namespace {

using testing::FakeWeatherService;
using testing::WeatherOverride;

// Turns a failed fetch into its message, so tests can compare plain strings. Only WeatherError is
// caught; any other exception escapes and fails the test, and a success gives a text that matches
// no expected message.
std::string failure_of(const std::string& city, const WeatherService& service) {
  try {
    fetch_weather(city, service);
  } catch (const WeatherError& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST(Weather, ResolvesTheTrimmedCityThenReadsTheCurrentConditions) {
  FakeWeatherService fake;
  fake.add_place("New York", 40.71427, -74.00597, "New York");
  fake.add_place("Austin", 30.26715, -97.74306, "Texas");
  // No region is given here, so the report has only the city's name to show.
  fake.add_place("Shanghai", 31.22222, 121.45806);
  fake.set_current_weather({{"temperature", 22.5}, {"weathercode", 3}});

  const WeatherReport austin = fetch_weather("  Austin ", fake.service());
  EXPECT_EQ(austin.city, "Austin, Texas");
  ASSERT_TRUE(austin.temperature_c);
  EXPECT_EQ(*austin.temperature_c, 22.5);
  EXPECT_EQ(austin.condition, "Overcast");
  EXPECT_EQ(austin.emoji, "\u2601\uFE0F");

  // admin1 equal to the name shows the name once; none shows the name alone.
  EXPECT_EQ(fetch_weather("new york", fake.service()).city, "New York");
  // The typed "new york" above came back as "New York": the report takes its spelling from the
  // place found, not from what was typed.
  EXPECT_EQ(fetch_weather("Shanghai", fake.service()).city, "Shanghai");

  const auto requests = fake.requests();
  // Each of the three fetches sends two requests, the search and then the forecast, so the
  // searches sit at indexes 0, 2 and 4.
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[0].path, "/v1/search");
  EXPECT_EQ(requests[0].target, "/v1/search?name=Austin&count=1") << "fields in order, city trimmed";
  EXPECT_EQ(requests[1].path, "/v1/forecast");
  // The coordinates are those of the place found by the search, which is why the search must
  // finish first.
  EXPECT_EQ(requests[1].target, "/v1/forecast?latitude=30.26715&longitude=-97.74306&current_weather=true");
  EXPECT_EQ(requests[2].target, "/v1/search?name=new%20york&count=1") << "a space travels as %20";
}

TEST(Weather, APlusInTheCityIsSentAsAPlusNotASpace) {
  FakeWeatherService fake;
  fake.add_place("A+B", 1.0, 2.0);
  fake.add_place("A B", 3.0, 4.0, "Spaced");
  EXPECT_EQ(fetch_weather("A+B", fake.service()).city, "A+B");
  // A bare plus in a query is commonly read back as a space, so it has to travel as %2B. Otherwise
  // this search would find "A B" instead.
  EXPECT_EQ(fake.requests()[0].target, "/v1/search?name=A%2BB&count=1");
  EXPECT_EQ(fake.requests()[0].param("name"), "A+B");
  EXPECT_EQ(fetch_weather("A B", fake.service()).city, "A B, Spaced");
  // Index 2 is the second fetch's search, since the first fetch used 0 and 1.
  EXPECT_EQ(fake.requests()[2].param("name"), "A B");
}

TEST(Weather, TheFailuresSayWhatWentWrong) {
  FakeWeatherService fake;
  fake.add_place("Oslo", 59.9, 10.7);
  // The short timeout keeps the slow-reply case below quick.
  const WeatherService service = fake.service(std::chrono::milliseconds(400));
  EXPECT_EQ(failure_of("   ", service), "No city set.");
  EXPECT_EQ(failure_of("  Atlantis  ", service), "No location found for \"Atlantis\".");
  // The one request is the search for Atlantis; with no place found, no forecast is asked for.
  EXPECT_EQ(fake.requests().size(), 1u) << "an empty city sends nothing";

  // An empty object and a null both count as no conditions, though the reply itself is valid JSON.
  fake.set_current_weather(Json::object());
  EXPECT_EQ(failure_of("Oslo", service), "Weather service returned no current conditions.");
  fake.set_current_weather(nullptr);
  EXPECT_EQ(failure_of("Oslo", service), "Weather service returned no current conditions.");
  fake.set_current_weather({{"temperature", 1.0}, {"weathercode", 0}});

  const std::string unreachable = "Couldn't reach the weather service: ";
  fake.override_forecast(WeatherOverride{200, "<html>Bad gateway</html>"});
  EXPECT_EQ(failure_of("Oslo", service), unreachable + "the reply was not JSON");
  // The braces and quotes are balanced, so the two bytes that are not UTF-8 are the only reason to
  // refuse this reply.
  fake.override_forecast(WeatherOverride{200, "{\"current_weather\": {\"temperature\": \"\xff\xfe\"}}"});
  EXPECT_EQ(failure_of("Oslo", service), unreachable + "the reply was not JSON") << "not UTF-8";
  // The body is valid JSON, so the message shows that the HTTP status is reported ahead of
  // anything the body lacks.
  fake.override_forecast(WeatherOverride{503, "{}"});
  EXPECT_EQ(failure_of("Oslo", service), unreachable + "HTTP 503");
  fake.override_forecast(std::nullopt);

  // The reply is held back for 2000 ms against a timeout of 400 ms.
  fake.override_geocoding(WeatherOverride{200, "{}", std::chrono::milliseconds(2000)});
  const auto started = std::chrono::steady_clock::now();
  const std::string timed_out = failure_of("Oslo", service);
  // Ending before 1800 ms shows that the client gave up by itself rather than waiting for the late
  // reply.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1800));
  // Searching backwards from position 0 can only match at the start, so this is a prefix check.
  // The rest of the message comes from the layer below and isn't fixed here.
  EXPECT_EQ(timed_out.rfind(unreachable, 0), 0u) << timed_out;
  EXPECT_GT(timed_out.size(), unreachable.size()) << "the underlying description follows";
  fake.override_geocoding(std::nullopt);

  // With both overrides cleared, the same service works again and reads code 0, set earlier.
  EXPECT_EQ(fetch_weather("Oslo", service).condition, "Clear sky");
  EXPECT_EQ(WeatherService{}.timeout, std::chrono::seconds(6));
}

TEST(Weather, NothingListeningIsUnreachable) {
  std::string root;
  {
    // The root is copied out before the fake is destroyed at the end of this block, which leaves
    // an address where nothing answers.
    FakeWeatherService gone;
    root = gone.root();
  }
  const std::string failure = failure_of("Oslo", WeatherService{root, root, std::chrono::milliseconds(1000)});
  EXPECT_EQ(failure.rfind("Couldn't reach the weather service: ", 0), 0u) << failure;
}

TEST(Weather, AReplyWithoutTemperatureOrCodeStillDescribesTheWeather) {
  FakeWeatherService fake;
  fake.add_place("Oslo", 59.9, 10.7);
  // Unlike the empty object, conditions holding some other field are accepted: the temperature
  // stays unset, the condition is empty and the emoji is the thermometer.
  fake.set_current_weather({{"windspeed", 3.0}});
  const WeatherReport report = fetch_weather("Oslo", fake.service());
  EXPECT_FALSE(report.temperature_c);
  EXPECT_EQ(report.condition, "");
  EXPECT_EQ(report.emoji, "\U0001F321\uFE0F");
  // Code 4 is not in the table of known codes, so a present but unknown code gets the same emoji
  // as a missing one.
  fake.set_current_weather({{"temperature", -3.0}, {"weathercode", 4}});
  EXPECT_EQ(fetch_weather("Oslo", fake.service()).emoji, "\U0001F321\uFE0F");
}

TEST(Weather, EveryCodeHasItsConditionAndEmoji) {
  const std::string shower = "\U0001F326\uFE0F", rain = "\U0001F327\uFE0F", snow = "\U0001F328\uFE0F",
                    storm = "\u26C8\uFE0F";
  const struct {
    int code;
    const char* condition;
    std::string emoji;
  } table[] = {
      {0, "Clear sky", "\u2600\uFE0F"},
      {1, "Mainly clear", "\U0001F324\uFE0F"},
      {2, "Partly cloudy", "\u26C5"},
      {3, "Overcast", "\u2601\uFE0F"},
      {45, "Fog", "\U0001F32B\uFE0F"},
      {48, "Fog", "\U0001F32B\uFE0F"},
      {51, "Light drizzle", shower},
      {53, "Drizzle", shower},
      {55, "Dense drizzle", shower},
      {56, "Freezing drizzle", shower},
      {57, "Freezing drizzle", shower},
      {61, "Light rain", rain},
      {63, "Rain", rain},
      {65, "Heavy rain", rain},
      {66, "Freezing rain", rain},
      {67, "Freezing rain", rain},
      {71, "Light snow", snow},
      {73, "Snow", snow},
      {75, "Heavy snow", snow},
      {77, "Snow grains", snow},
      {80, "Rain showers", shower},
      {81, "Rain showers", shower},
      {82, "Violent rain showers", storm},
      {85, "Snow showers", snow},
      {86, "Snow showers", snow},
      {95, "Thunderstorm", storm},
      {96, "Thunderstorm with hail", storm},
      {99, "Thunderstorm with hail", storm},
  };
  // Counts the rows checked, so that one dropped from or added to the table is noticed at the end.
  int known = 0;
  for (const auto& row : table) {
    // Wrapping the text in std::string makes the comparison one of contents, not of pointers.
    EXPECT_EQ(weather_code(row.code).condition, std::string(row.condition)) << row.code;
    EXPECT_EQ(weather_code(row.code).emoji, row.emoji) << row.code;
    ++known;
  }
  // Goes over the gaps between the listed codes and one step past each end, -1 and 100, where the
  // fallback must be given.
  for (int code = -1; code <= 100; ++code) {
    bool listed = false;
    for (const auto& row : table) listed = listed || row.code == code;
    if (listed) continue;
    EXPECT_EQ(std::string(weather_code(code).condition), "") << code;
    EXPECT_EQ(std::string(weather_code(code).emoji), "\U0001F321\uFE0F") << code;
  }
  EXPECT_EQ(std::string(weather_code(std::nullopt).emoji), "\U0001F321\uFE0F");
  EXPECT_EQ(known, 28);

  // Through the service too, so the code is read from the reply as sent.
  FakeWeatherService fake;
  fake.add_place("Oslo", 59.9, 10.7);
  // Code 82 tells the rows apart well: it has the storm emoji, while its neighbours 80 and 81 have
  // the shower one.
  fake.set_current_weather({{"temperature", 5.0}, {"weathercode", 82}});
  EXPECT_EQ(fetch_weather("Oslo", fake.service()).emoji, storm);
}

TEST(Weather, TheEnvironmentReplacesTheBuildAddresses) {
  ::setenv(WEATHER_GEOCODING_ENV, "http://127.0.0.1:1/", 1);
  ::setenv(WEATHER_FORECAST_ENV, "http://127.0.0.1:2", 1);
  // The first address was set with a closing slash and comes back without it. Request paths begin
  // with a slash, so keeping it would double it.
  const WeatherService s = WeatherService::from_environment();
  EXPECT_EQ(s.geocoding_root, "http://127.0.0.1:1");
  EXPECT_EQ(s.forecast_root, "http://127.0.0.1:2");
  ::unsetenv(WEATHER_GEOCODING_ENV);
  ::unsetenv(WEATHER_FORECAST_ENV);
  // Both variables are unset by now, so this reads the built-in addresses. Unsetting them also
  // keeps the local addresses from reaching later tests in the same process.
  const WeatherService built = WeatherService::from_environment();
  EXPECT_EQ(built.geocoding_root.rfind("https://", 0), 0u);
  EXPECT_NE(built.geocoding_root, built.forecast_root);
}

}  // namespace
}  // namespace penrova
