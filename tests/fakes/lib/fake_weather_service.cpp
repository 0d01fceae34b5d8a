/*
 * Serves a geocoding search and a forecast over local HTTP, answering from places and weather that
 * a test sets. Each handler records the request, copies what it needs under the mutex and then
 * builds the reply, which an override can replace or delay. The destructor wakes delayed replies
 * before it stops the server and joins its thread.
 */
#include "fakes/lib/fake_weather_service.h"

#include <httplib.h>

#include <stdexcept>

#include "penrova/foundation/text.h"

namespace penrova::testing {

// An absent parameter and an empty one both give an empty string.
std::string WeatherRequest::param(const std::string& key) const {
  auto it = params.find(key);
  return it == params.end() ? std::string() : it->second;
}

FakeWeatherService::FakeWeatherService() : server_(std::make_unique<httplib::Server>()) {
  current_weather_ = {{"temperature", 21.4}, {"windspeed", 9.0}, {"weathercode", 1}, {"time", "2025-10-13T14:00"}};
  // Locks and releases the mutex itself, so the handlers call it before taking their own lock.
  // They hold it by value because this local ends with the constructor.
  auto record = [this](const httplib::Request& req) {
    WeatherRequest r{req.path, req.target, {}};
    for (const auto& [k, v] : req.params) r.params.emplace(k, v);
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(r));
  };
  server_->Get("/v1/search", [this, record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    std::optional<WeatherOverride> reply;
    Json results = Json::array();
    {
      std::lock_guard lock(mutex_);
      // Copied out because answer locks the same mutex again when the reply has a delay.
      reply = geocoding_override_;
      // Matches the whole name regardless of case, as add_place stores its keys through the same
      // text::lower. There is at most one result.
      auto it = places_.find(text::lower(req.get_param_value("name")));
      if (it != places_.end()) results.push_back(it->second);
    }
    std::string body;
    int status = 200;
    if (reply) {
      answer(*reply, body, status);
    } else {
      Json doc = Json::object();
      if (!results.empty()) doc["results"] = results;  // the real service leaves the member out
      doc["generationtime_ms"] = 0.5;
      body = doc.dump();
    }
    res.status = status;
    res.set_content(body, "application/json; charset=utf-8");
  });
  server_->Get("/v1/forecast", [this, record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    std::optional<WeatherOverride> reply;
    Json doc = Json::object();
    {
      std::lock_guard lock(mutex_);
      reply = forecast_override_;
      // An empty or absent coordinate counts as 0; otherwise the reply echoes the requested one.
      doc["latitude"] = std::stod(req.get_param_value("latitude").empty() ? "0" : req.get_param_value("latitude"));
      doc["longitude"] = std::stod(req.get_param_value("longitude").empty() ? "0" : req.get_param_value("longitude"));
      // Left out unless the client asks for it, or when a test has set the weather to null.
      if (req.get_param_value("current_weather") == "true" && !current_weather_.is_null())
        doc["current_weather"] = current_weather_;
    }
    std::string body = doc.dump();
    int status = 200;
    if (reply) answer(*reply, body, status);
    res.status = status;
    res.set_content(body, "application/json; charset=utf-8");
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake weather service: cannot listen");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Waits for up to 2000 naps of 1 ms, so the constructor returns even if the server is slow to
  // start.
  for (int i = 0; i < 2000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeWeatherService::~FakeWeatherService() {
  {
    // Setting the flag under the mutex keeps a waiting answer from missing the wake-up. Without
    // it, the join below could last as long as the delay.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void FakeWeatherService::answer(const WeatherOverride& reply, std::string& body, int& status) {
  if (reply.delay.count() > 0) {
    std::unique_lock lock(mutex_);
    // Releases the mutex while it waits, so other requests go on. It ends at the delay or when
    // stopping_ is set, whichever comes first.
    stopping_cv_.wait_for(lock, reply.delay, [this] { return stopping_; });
  }
  body = reply.body;
  status = reply.status;
}

std::string FakeWeatherService::root() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Both hosts are this server; a timeout shorter than an override's delay makes the client time
// out.
WeatherService FakeWeatherService::service(std::chrono::milliseconds timeout) const {
  return {root(), root(), timeout};
}

void FakeWeatherService::add_place(const std::string& name, double latitude, double longitude,
                                   const std::string& admin1) {
  Json place = {{"id", 1}, {"name", name}, {"latitude", latitude}, {"longitude", longitude}, {"country", "Testland"}};
  // Omitted rather than sent empty. Adding a name again, in any case, replaces the earlier place.
  if (!admin1.empty()) place["admin1"] = admin1;
  std::lock_guard lock(mutex_);
  places_[text::lower(name)] = std::move(place);
}

void FakeWeatherService::set_current_weather(Json current) {
  std::lock_guard lock(mutex_);
  current_weather_ = std::move(current);
}

// Passing nullopt brings back the fake's own replies.
void FakeWeatherService::override_geocoding(std::optional<WeatherOverride> reply) {
  std::lock_guard lock(mutex_);
  geocoding_override_ = std::move(reply);
}

void FakeWeatherService::override_forecast(std::optional<WeatherOverride> reply) {
  std::lock_guard lock(mutex_);
  forecast_override_ = std::move(reply);
}

std::vector<WeatherRequest> FakeWeatherService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace penrova::testing
