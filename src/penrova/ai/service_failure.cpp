#include "penrova/ai/service_failure.h"

#include <optional>

#include "penrova/ai/model_client.h"
#include "penrova/foundation/json_io.h"
#include "penrova/foundation/text.h"

namespace penrova {

namespace {

constexpr std::size_t BODY_QUOTE_CHARS = 300;

// A server may echo what it was sent; the key must never reach a message.
std::string redact(std::string text, const std::string& api_key) {
  if (api_key.size() >= 4) text = text::replace_all(std::move(text), api_key, "***");
  return text;
}

std::string string_member(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<Json> parsed_object(const std::string& body) {
  try {
    Json parsed = parse_json(body);
    if (parsed.is_object()) return parsed;
  } catch (const JsonReadError&) {
  }
  return std::nullopt;
}

// The service's own error text: {"error": {"message"}} (OpenAI and most
// others), {"error": "..."} (Ollama), {"message"} or {"detail"} (vLLM, FastAPI
// servers); otherwise the start of the body.
std::string service_error_text(const std::string& body) {
  std::string message;
  if (auto parsed = parsed_object(body)) {
    const auto error = parsed->find("error");
    if (error != parsed->end() && error->is_object()) message = string_member(*error, "message");
    if (error != parsed->end() && error->is_string()) message = error->get<std::string>();
    if (message.empty()) message = string_member(*parsed, "message");
    if (message.empty()) message = string_member(*parsed, "detail");
  }
  if (message.empty()) message = text::left(text::make_valid_utf8(text::trim(body)), BODY_QUOTE_CHARS);
  return message;
}

// The client's own description of a failure: the status and the service's error text.
std::string describe_failure(const http::Result& r) {
  if (r.error != http::ErrorKind::none) return r.error_text.empty() ? "request failed" : r.error_text;
  std::string detail = "Error code: " + std::to_string(r.status);
  const std::string message = service_error_text(r.body);
  if (!message.empty()) detail += " - " + message;
  return detail;
}

// A 404 means a missing model only when the service says so in a JSON error;
// an HTML page, a bare "Not Found" or a path error means the address is wrong.
bool not_found_is_about_model(const std::string& body, const std::string& model) {
  const auto parsed = parsed_object(body);
  if (!parsed) return false;
  std::string said;
  const auto error = parsed->find("error");
  if (error != parsed->end() && error->is_object()) {
    for (const char* name : {"message", "code", "param", "type"}) said += string_member(*error, name) + " ";
  } else if (error != parsed->end() && error->is_string()) {
    said = error->get<std::string>();
  } else if (error == parsed->end()) {
    said = string_member(*parsed, "message") + " " + string_member(*parsed, "code");
  }
  said = text::lower(said);
  return said.find("model") != std::string::npos ||
         (!model.empty() && said.find(text::lower(model)) != std::string::npos);
}

bool answered(const http::Result& r, long status) { return r.error == http::ErrorKind::none && r.status == status; }

}  // namespace

bool error_names(const http::Result& result, std::string_view parameter) {
  return result.error == http::ErrorKind::none && result.body.find(parameter) != std::string::npos;
}

void raise_failure(const http::Result& r, const FailureContext& c) {
  const std::string& service = c.service;
  if (answered(r, 401)) throw PermanentGradingError(service + " rejected the API key. Double-check it in Settings.");
  if (r.error == http::ErrorKind::timeout)
    throw TransientGradingError(
        service + " didn't respond within " + std::to_string(REQUEST_TIMEOUT_SECONDS) +
        " seconds, so this was stopped rather than hanging. This usually means a network issue, or their servers are "
        "unusually slow/overloaded right now. Try again in a moment.");
  if (answered(r, 429))
    throw TransientGradingError(service +
                                " is rate-limiting this account right now \u2014 too many requests at once. Waiting "
                                "and trying again. If it keeps happening, lower \"Papers at a time\" in Settings.");
  // Sending the same request again would only fetch another reply of that size.
  if (r.error == http::ErrorKind::too_large)
    throw PermanentGradingError(service + " sent back a reply of more than " +
                                std::to_string(http::MAX_REPLY_BODY_BYTES / (1024 * 1024)) +
                                " MB, far larger than any answer to this request, so it was stopped rather than read. "
                                "Check the address in Settings; if it is right, try again later.");
  if (r.error == http::ErrorKind::connection || r.error == http::ErrorKind::tls)
    throw TransientGradingError("Couldn't reach the " + service + " API. Check your internet connection.");
  if (r.error == http::ErrorKind::none && r.status >= 500)
    throw TransientGradingError(service +
                                "'s servers returned an error. That's on their side, not the paper \u2014 waiting "
                                "and trying again.");
  if (answered(r, 404)) {
    if (not_found_is_about_model(r.body, c.model))
      throw PermanentGradingError(
          "Model \"" + c.model + "\" wasn't found on " + service +
          ". Vision model names change and get retired \u2014 check the provider's docs for the current one and "
          "update it in Settings. It must be a VISION model; a text-only model can't read handwriting.");
    throw PermanentGradingError(c.base_url +
                                " has no chat-completions endpoint. Check the address in Settings (it usually ends in "
                                "/v1).");
  }
  // The request was already resent in every form that could help: the same
  // request will be refused the same way until Settings change.
  if (answered(r, 400)) {
    const std::string said = service_error_text(r.body);
    throw PermanentGradingError(service + " refused this request (400): " +
                                (said.empty() ? std::string("no reason given.") : redact(said, c.api_key)));
  }
  if (answered(r, 403))
    throw PermanentGradingError(service + " refused this request (403): the key may not have access to " + c.model +
                                ".");
  if (answered(r, 413)) {
    if (c.had_images && c.shrunk_images)
      throw PermanentGradingError("The page image is too large for " + service + " even after shrinking it.");
    throw PermanentGradingError(service + " refused this request as too large (413).");
  }
  throw GradingError(service + " API error: " + redact(describe_failure(r), c.api_key));
}

}  // namespace penrova
