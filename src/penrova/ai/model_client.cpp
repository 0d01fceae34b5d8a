/*
 * Sends chat-completion requests to an AI service over HTTP and turns the reply into plain answer
 * text or a thrown error with a readable message. A call through the shared address picks up a
 * cached client for its API key, while a call to an explicit address builds its own; both then run
 * the same send, adjust and parse routine. One mutex guards the shared address and the client
 * cache, and it is released before any request is sent. Resending after a lost attempt happens
 * inside the client, and changing a refused request happens in the layer above it.
 */
#include "penrova/ai/model_client.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "penrova/ai/service_failure.h"
#include "penrova/build_settings.h"
#include "penrova/foundation/text.h"
#include "penrova/http/http_client.h"
#include "penrova/storage/config.h"

namespace penrova {

namespace {

constexpr std::chrono::milliseconds DEFAULT_RETRY_BACKOFF{1000};
constexpr std::size_t REASONING_QUOTE_CHARS = 800;

// Atomic because a test may set these while workers read them. Each request loads the timeout when
// it is built, so a change affects later requests, not one already being sent.
std::atomic<long long> g_timeout_ms{REQUEST_TIMEOUT_SECONDS * 1000LL};
std::atomic<long long> g_backoff_ms{DEFAULT_RETRY_BACKOFF.count()};

std::string user_agent() { return std::string("OstrelGradeBook/") + build::VERSION; }

// One client per (API key, base URL): it owns the shared connections, so
// every worker calling the same service reuses them.
class ChatClient {
 public:
  ChatClient(std::string api_key, std::string base_url)
      : api_key_(std::move(api_key)), base_url_(std::move(base_url)) {}

  /// Posts one chat-completions request, resending once after a failure that
  /// says the attempt simply did not get through.
  http::Result create(const Json& body) const {
    http::Request request;
    request.method = "POST";
    request.url = endpoint();
    request.headers = {{"Authorization", "Bearer " + api_key_},
                       {"Content-Type", "application/json"},
                       {"Accept", "application/json"},
                       {"User-Agent", user_agent()}};
    // With the default handler, dump throws on invalid UTF-8. Replacing the bad bytes lets a
    // prompt with damaged text still be sent.
    request.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    request.timeout = std::chrono::milliseconds(g_timeout_ms.load());
    request.connect_timeout = request.timeout;

    http::Result result = perform(request);
    // The second result is returned whatever it is, so one create posts at most twice and can last
    // two timeouts plus the backoff.
    if (!worth_resending(result)) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(g_backoff_ms.load()));
    return perform(request);
  }

  const std::string& api_key() const { return api_key_; }
  const std::string& base_url() const { return base_url_; }

 private:
  std::string endpoint() const {
    std::string url = base_url_;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url + "/chat/completions";
  }

  // Trying the paper again cannot bring back a library that is not installed.
  http::Result perform(const http::Request& request) const {
    try {
      return session_.perform(request);
    } catch (const http::NetworkLibraryMissing& e) {
      throw PermanentGradingError(e.what());
    }
  }

  // A transport error is judged by its kind, since there may be no usable status. Otherwise 429
  // and 500 upwards are resent, while 400 and 413 go straight back because the same body would be
  // refused again; call_with changes the body for those.
  static bool worth_resending(const http::Result& r) {
    switch (r.error) {
      case http::ErrorKind::timeout:
      case http::ErrorKind::connection:
      case http::ErrorKind::tls: return true;
      case http::ErrorKind::too_large:
      case http::ErrorKind::other: return false;
      case http::ErrorKind::none: break;
    }
    return r.status == 429 || r.status >= 500;
  }

  std::string api_key_;
  std::string base_url_;
  http::Session session_;
};

// The mutex covers both other members. Every cached key holds the current base_url, because
// get_client inserts under it and set_base_url clears the map whenever it changes.
struct ClientState {
  std::mutex mutex;
  std::string base_url = default_base_url();
  std::map<std::pair<std::string, std::string>, std::shared_ptr<const ChatClient>> clients;
};

// Built on first use, so default_base_url() does not run during static initialization, when other
// globals might not be ready.
ClientState& state() {
  static ClientState s;
  return s;
}

// The lock is held from lookup to insertion, so two workers asking with the same key at once share
// one client. The shared_ptr keeps a client alive for a call in progress even if the cache is
// cleared meanwhile.
std::shared_ptr<const ChatClient> get_client(const std::string& api_key) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto key = std::make_pair(api_key, s.base_url);
  auto it = s.clients.find(key);
  if (it != s.clients.end()) return it->second;
  auto client = std::make_shared<const ChatClient>(api_key, s.base_url);
  s.clients.emplace(std::move(key), client);
  return client;
}

// Null and wrongly typed fields become empty text, so callers handle them like a missing answer
// and no type error is thrown.
std::string text_of(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// The reply's answer: a plain string, or (as some servers send it) a list of
// parts whose text parts are joined. Refusal parts are collected separately.
std::string content_text(const Json& content, std::string& refusal) {
  if (!content.is_array()) return text_of(content);
  std::string out;
  for (const Json& part : content) {
    if (part.is_string()) {
      out += part.get<std::string>();
      continue;
    }
    if (!part.is_object()) continue;
    const std::string type = text_of(part.value("type", Json()));
    // A part with no type, or one that is not a string, still counts as text. For example, ["A",
    // {"text":"B"}, {"type":"refusal","refusal":"C"}] returns "AB" and appends "C" to refusal.
    if (type == "text" || type == "output_text" || type.empty()) out += text_of(part.value("text", Json()));
    if (type == "refusal") refusal += text_of(part.value("refusal", Json()));
  }
  return out;
}

// Why a request cannot be sent to this address at all.
std::optional<std::string> address_problem(const std::string& base_url) {
  if (base_url == CUSTOM_ADDRESS_MISSING)
    return "No address set for the OpenAI-compatible service. Add it in Settings.";
  const std::string lower = text::lower(base_url);
  if (!lower.starts_with("http://") && !lower.starts_with("https://"))
    return "The AI service address \"" + base_url + "\" must start with http:// or https://. Correct it in Settings.";
  return std::nullopt;
}

bool has_images(const Json& messages) {
  for (const Json& message : messages) {
    if (!message.is_object()) continue;
    const auto content = message.find("content");  // not copied: it holds the pages
    if (content == message.end() || !content->is_array()) continue;
    for (const Json& part : *content)
      if (part.is_object() && part.value("type", Json()) == "image_url") return true;
  }
  return false;
}

// The same object with one member renamed in place, so the request is otherwise unchanged.
Json renamed_member(const Json& object, const std::string& from, const std::string& to) {
  Json out = Json::object();
  for (auto it = object.begin(); it != object.end(); ++it) out[it.key() == from ? to : it.key()] = it.value();
  return out;
}

}  // namespace

std::string default_base_url() { return provider_info(PROVIDER_DEEPSEEK).base_url; }

// Blank input restores the default address. Setting the same address again returns early and keeps
// the open connections; a different one drops every cached client, though calls already running
// finish on the client they hold. Only surrounding spaces are trimmed, so adding a final slash
// counts as a change.
void set_base_url(const std::string& url) {
  std::string trimmed = text::trim(url);
  if (trimmed.empty()) trimmed = default_base_url();
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (trimmed == s.base_url) return;
  s.base_url = std::move(trimmed);
  s.clients.clear();
}

std::string get_base_url() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.base_url;
}

std::string service_name() { return service_name_for(get_base_url()); }

std::string service_name_for(const std::string& url) {
  const std::string host = url_host(url);
  // The empty check stops two addresses without a readable host from matching each other. Grok
  // needs an equal host, whereas DeepSeek is recognised by its name anywhere in the address.
  if (!host.empty() && host == url_host(provider_info(PROVIDER_GROK).base_url)) return "Grok";
  if (text::lower(url).find("deepseek") != std::string::npos) return "DeepSeek";
  return "The AI service";
}

std::string missing_key_text() {
  const std::string name = service_name();
  if (name == GENERIC_SERVICE_NAME) return "No API key is set for the AI service chosen in Settings. Add it there.";
  return "No API key is set for " + name + ". Add it in Settings.";
}

void reset_clients() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.clients.clear();
}

Json text_messages(const std::string& prompt) { return Json::array({Json{{"role", "user"}, {"content", prompt}}}); }

// Pages keep the order of data_urls and come before the prompt, all in a single user message.
Json image_messages(const std::vector<std::string>& data_urls, const std::string& prompt) {
  Json content = Json::array();
  for (const auto& url : data_urls) content.push_back(Json{{"type", "image_url"}, {"image_url", Json{{"url", url}}}});
  content.push_back(Json{{"type", "text"}, {"text", prompt}});
  return Json::array({Json{{"role", "user"}, {"content", std::move(content)}}});
}

namespace {

std::string call_with(const ChatClient& client, const Json& messages, const std::string& model, int max_tokens,
                      std::optional<double> temperature);

}  // namespace

std::string call_model(const Json& messages, const std::string& api_key, const std::string& model, int max_tokens,
                       std::optional<double> temperature) {
  // The temporary shared_ptr lives until the full expression ends, so the client outlasts the call
  // that borrows it by reference.
  return call_with(*get_client(api_key), messages, model, max_tokens, temperature);
}

// The client is local and never cached, so the shared address stays untouched and its connections
// are not reused by later calls. A blank address is not replaced by the default here;
// address_problem rejects it.
std::string call_model_at(const std::string& base_url, const Json& messages, const std::string& api_key,
                          const std::string& model, int max_tokens, std::optional<double> temperature) {
  const ChatClient client(api_key, text::trim(base_url));
  return call_with(client, messages, model, max_tokens, temperature);
}

namespace {

std::string call_with(const ChatClient& client, const Json& messages, const std::string& model, int max_tokens,
                      std::optional<double> temperature) {
  const std::string& api_key = client.api_key();
  // Named from the client's own address, not the shared one, which may differ or change during the
  // call.
  const std::string service = service_name_for(client.base_url());
  if (auto problem = address_problem(client.base_url())) throw PermanentGradingError(*problem);

  Json body = Json::object();
  body["model"] = model;
  body["max_tokens"] = max_tokens;
  body["messages"] = messages;
  if (temperature) body["temperature"] = *temperature;

  // Each change that can turn a refusal into an answer is tried once.
  bool renamed_budget = false;
  bool shrunk_images = false;
  const bool images = has_images(messages);
  http::Result result = client.create(body);
  // Each branch can run only once: two are limited by flags and one by erasing the member it tests
  // for. That allows at most four create calls, the first and three changed ones.
  for (;;) {
    if (result.error != http::ErrorKind::none) break;
    // Tested before the temperature branch, so a refusal over the token parameter does not also
    // cost the request its temperature. A further 400 can still remove that next.
    if (result.status == 400 && !renamed_budget && error_names(result, "max_completion_tokens")) {
      // Newer hosted models refuse max_tokens and name the parameter they want.
      body = renamed_member(body, "max_tokens", "max_completion_tokens");
      renamed_budget = true;
    } else if (result.status == 400 && body.contains("temperature")) {
      // Some models refuse the temperature parameter; the same request without it is accepted.
      body.erase("temperature");
    } else if (result.status == 413 && images && !shrunk_images) {
      // Works on the copy in body, so the caller's messages keep their full-size pages. The flag
      // is set even if no picture could be shrunk, so a second 413 ends the loop.
      body["messages"] = shrink_page_images(body["messages"], MAX_IMAGE_EDGE / 2);
      shrunk_images = true;
    } else {
      break;
    }
    result = client.create(body);
  }
  if (!result.ok()) raise_failure(result, {service, model, api_key, client.base_url(), images, shrunk_images});

  Json reply;
  try {
    reply = parse_json(result.body);
  } catch (const JsonReadError&) {
    throw GradingError(service + " API error: the reply was not valid JSON");
  }
  if (!reply.is_object()) throw GradingError(service + " API error: the reply was not a JSON object");
  const Json choices = reply.value("choices", Json());
  if (!choices.is_array() || choices.empty() || !choices[0].is_object())
    throw GradingError("The model returned an empty response. Try again.");

  // A reference into the local choices copy, which must stay in scope while choice is used.
  const Json& choice = choices[0];
  // The default covers only a missing member; a message that is present but null comes back as
  // null, hence the is_object checks below.
  const Json message = choice.value("message", Json::object());
  std::string refusal = message.is_object() ? text_of(message.value("refusal", Json())) : std::string();
  std::string content = message.is_object() ? content_text(message.value("content", Json()), refusal) : std::string();
  // Any non-blank content wins over a refusal and is returned untrimmed; finish_reason is
  // consulted only when there is no answer.
  if (!text::trim(content).empty()) return content;
  if (!text::trim(refusal).empty())
    throw GradingError(service + " declined to grade this page: " + text::trim(refusal));

  std::string detail = "finish_reason=";
  const Json finish = choice.value("finish_reason", Json());
  detail += finish.is_string() ? finish.get<std::string>() : (finish.is_null() ? "unknown" : finish.dump());
  const std::string reasoning = message.is_object() ? text_of(message.value("reasoning_content", Json())) : "";
  if (!reasoning.empty()) {
    detail += "\n\nThe model's internal reasoning (no final answer followed):\n";
    detail += text::left(reasoning, REASONING_QUOTE_CHARS);
  }
  throw GradingError(service +
                     " returned an empty response instead of an answer. This usually means it used its entire token "
                     "budget on internal reasoning and had none left to write the actual answer.\n\n" +
                     detail +
                     "\n\nTry again \u2014 if this keeps happening, this step may need even more output room.");
}

}  // namespace

// Recognises the failure by wording, so these phrases must stay in step with the last error thrown
// in call_with. That error always contains the first phrase, whatever its finish_reason.
bool budget_exhausted(const std::exception& error) {
  const std::string_view message = error.what();
  return message.find("entire token budget on internal reasoning") != std::string_view::npos ||
         message.find("finish_reason=length") != std::string_view::npos;
}

void set_request_timeout_for_tests(std::chrono::milliseconds timeout) { g_timeout_ms = timeout.count(); }
void set_retry_backoff_for_tests(std::chrono::milliseconds backoff) { g_backoff_ms = backoff.count(); }
void reset_client_timing_for_tests() {
  g_timeout_ms = REQUEST_TIMEOUT_SECONDS * 1000LL;
  g_backoff_ms = DEFAULT_RETRY_BACKOFF.count();
}

std::size_t cached_client_count_for_tests() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.clients.size();
}

}  // namespace penrova
