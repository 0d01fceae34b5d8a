// A local stand-in for the two Open-Meteo endpoints the Home page's weather
// uses (GET /v1/search and GET /v1/forecast), on 127.0.0.1 at an ephemeral
// port, built on cpp-httplib. Places are looked up by name as the real
// geocoder does (case-insensitive); each endpoint can instead be told to answer
// a raw body, an error status, or only after a delay. Every request is recorded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "penrova/foundation/json_io.h"
#include "penrova/home/weather.h"

namespace httplib {
class Server;
}

namespace penrova::testing {

struct WeatherRequest {
  std::string path;
  std::string target;                              // path and query exactly as sent
  std::multimap<std::string, std::string> params;  // decoded query fields
  std::string param(const std::string& key) const;
};

/// A scripted answer for one endpoint instead of its normal reply.
struct WeatherOverride {
  int status = 200;
  std::string body;
  std::chrono::milliseconds delay{0};
};

class FakeWeatherService {
 public:
  FakeWeatherService();
  ~FakeWeatherService();
  FakeWeatherService(const FakeWeatherService&) = delete;
  FakeWeatherService& operator=(const FakeWeatherService&) = delete;

  /// "http://127.0.0.1:{port}".
  std::string root() const;
  /// Both roots at this service, with a `timeout` per request.
  WeatherService service(std::chrono::milliseconds timeout = std::chrono::seconds(REQUEST_TIMEOUT_SECONDS)) const;

  /// A place the geocoder knows under `name` (matched case-insensitively).
  /// `admin1` empty leaves the member out.
  void add_place(const std::string& name, double latitude, double longitude, const std::string& admin1 = "");
  /// The `current_weather` object the forecast sends (null: the member is left out).
  void set_current_weather(Json current);
  void override_geocoding(std::optional<WeatherOverride> reply);
  void override_forecast(std::optional<WeatherOverride> reply);

  std::vector<WeatherRequest> requests() const;

 private:
  void answer(const WeatherOverride& reply, std::string& body, int& status);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::map<std::string, Json> places_;  // lower-cased name -> result
  Json current_weather_;
  std::optional<WeatherOverride> geocoding_override_, forecast_override_;
  std::vector<WeatherRequest> requests_;
};

}  // namespace penrova::testing
