/*
 * Turns a failed chat-completions call into an exception whose wording tells the teacher what to
 * do next. raise_failure takes the HTTP result and the context of the call, picks the exception
 * kind and the message, and always throws. It relies on two groups of helpers: one digs the
 * service's own error text out of the reply body, the other reads the base URL to tell a server on
 * this computer or the local network from one on the internet. Nothing here keeps state between
 * calls, and text quoted from a service goes through redact before it enters a message.
 */
#include "penrova/ai/service_failure.h"

#include <cstdlib>
#include <optional>

#include "penrova/ai/model_client.h"
#include "penrova/foundation/json_io.h"
#include "penrova/foundation/text.h"

namespace penrova {

namespace {

constexpr std::size_t BODY_QUOTE_CHARS = 300;

// A server may echo what it was sent; the key must never reach a message.
std::string redact(std::string text, const std::string& api_key) {
  // Keys under four characters are left alone: an empty key has nothing to find, and a key such as
  // "a" would turn ordinary words of the message into asterisks.
  if (api_key.size() >= 4) text = text::replace_all(std::move(text), api_key, "***");
  return text;
}

// Gives an empty string when the member is absent or not text, so callers can try one name after
// another and test only for emptiness. A numeric "code": 404 therefore counts as absent.
std::string string_member(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Folds malformed JSON and valid JSON that is not an object, such as [], into the same nullopt, so
// callers can search the result for members without checking its type again.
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
  // The first non-empty text wins: {"error": {"message": ""}, "detail": "Bad image"} gives "Bad
  // image". A message found in the JSON is returned whole; the BODY_QUOTE_CHARS limit applies only
  // to the raw body, which may be an entire HTML page.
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
  // A transport failure is described by its own error text, since there may be no status to
  // report. Otherwise a 422 with the message "bad field" becomes "Error code: 422 - bad field".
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
    // The spaces keep the end of one member from running into the start of the next and forming a
    // word that neither contains.
    for (const char* name : {"message", "code", "param", "type"}) said += string_member(*error, name) + " ";
  } else if (error != parsed->end() && error->is_string()) {
    said = error->get<std::string>();
  } else if (error == parsed->end()) {
    // Reached only when there is no "error" member at all. An "error" of another type, such as
    // null or a number, leaves said empty and the answer false.
    said = string_member(*parsed, "message") + " " + string_member(*parsed, "code");
  }
  // Both sides are lower-cased, so the match ignores case. The test for an empty model matters
  // because a search for an empty string succeeds at once and would make every JSON 404 a model
  // problem.
  said = text::lower(said);
  return said.find("model") != std::string::npos ||
         (!model.empty() && said.find(text::lower(model)) != std::string::npos);
}

// A status counts only when the exchange itself succeeded, so callers never act on the status of a
// request that timed out or broke off.
bool answered(const http::Result& r, long status) { return r.error == http::ErrorKind::none && r.status == status; }

}  // namespace

std::string url_host(const std::string& url) {
  std::string_view v = url;
  auto scheme = v.find("://");
  if (scheme != std::string_view::npos) v.remove_prefix(scheme + 3);
  v = v.substr(0, v.find_first_of("/?#"));
  auto at = v.rfind('@');
  if (at != std::string_view::npos) v.remove_prefix(at + 1);
  if (!v.empty() && v.front() == '[') {
    // A bracketed address is cut after ']' because its own colons would end it too early:
    // "[::1]:11434" gives "[::1]". Without a closing bracket, npos + 1 wraps to 0 and the host
    // comes out empty.
    v = v.substr(0, v.find(']') + 1);
  } else {
    v = v.substr(0, v.find(':'));
  }
  std::string host(v);
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!host.empty() && host.back() == '.') host.pop_back();
  return host;
}

AddressPlace address_place(const std::string& url) {
  std::string host = url_host(url);
  // The checks below compare bare addresses, so the brackets that url_host keeps come off here.
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  if (host.empty()) return AddressPlace::internet;
  if (host == "localhost" || host.ends_with(".localhost") || host == "::1" || host.starts_with("127."))
    return AddressPlace::this_computer;
  const bool ipv4 = host.find_first_not_of("0123456789.") == std::string::npos;
  const bool ipv6 = host.find(':') != std::string::npos;
  if (ipv4) {
    const int second = host.starts_with("172.") ? std::atoi(host.c_str() + 4) : 0;
    const bool is_private = host.starts_with("10.") || host.starts_with("192.168.") || host.starts_with("169.254.") ||
                            (second >= 16 && second <= 31);
    return is_private ? AddressPlace::local_network : AddressPlace::internet;
  }
  if (ipv6)
    return host.starts_with("fe80:") || host.starts_with("fc") || host.starts_with("fd") ? AddressPlace::local_network
                                                                                         : AddressPlace::internet;
  // A bare name like "gpu-server" only resolves inside a network.
  if (host.find('.') == std::string::npos || host.ends_with(".local") || host.ends_with(".lan") ||
      host.ends_with(".internal") || host.ends_with(".home.arpa"))
    return AddressPlace::local_network;
  return AddressPlace::internet;
}

std::string unreachable_message(const std::string& service, const std::string& base_url) {
  // The generic name reads "the AI service"; a named one stands alone.
  const std::string who = service == GENERIC_SERVICE_NAME ? std::string("the AI service") : service;
  // The address is spelled out only for a server the teacher may be able to check; the internet
  // case leaves the switch and gets the general wording at the end.
  switch (address_place(base_url)) {
    case AddressPlace::this_computer:
      return "Couldn't reach " + who + " at " + base_url +
             ". It runs on this computer: check that the server is running, then try again.";
    case AddressPlace::local_network:
      return "Couldn't reach " + who + " at " + base_url +
             ". It is on your local network: check that the server is running and that this computer is on the same "
             "network, then try again.";
    case AddressPlace::internet: break;
  }
  return "Couldn't reach " + who + ". Check your internet connection.";
}

bool error_names(const http::Result& result, std::string_view parameter) {
  // Searches the raw body rather than the extracted error text, so the name is found whichever
  // member carries it. The comparison is case-sensitive.
  return result.error == http::ErrorKind::none && result.body.find(parameter) != std::string::npos;
}

// The conditions exclude one another, because a status counts only with ErrorKind::none, so a new
// branch must keep to that or mind its position. Only the 400 branch and the closing throw quote
// the service's text, and both pass it through redact; a new branch that quotes a reply has to do
// the same.
void raise_failure(const http::Result& r, const FailureContext& c) {
  const std::string& service = c.service;
  if (answered(r, 401)) throw PermanentGradingError(service + " rejected the API key. Double-check it in Settings.");
  if (r.error == http::ErrorKind::timeout)
    throw TransientGradingError(
        service + " didn't respond within " + std::to_string(REQUEST_TIMEOUT_SECONDS) +
        " seconds, so this was stopped rather than hanging. This usually means a network issue, or their servers are "
        "unusually slow/overloaded right now. Try again in a moment.");
  if (answered(r, 429))
    throw ServiceBusyError(service +
                               " is rate-limiting this account right now \u2014 too many requests at once. Waiting "
                               "and trying again. If it keeps happening, lower \"Papers at a time\" in Settings.",
                           r.status);
  // Sending the same request again would only fetch another reply of that size.
  if (r.error == http::ErrorKind::too_large)
    throw PermanentGradingError(service + " sent back a reply of more than " +
                                std::to_string(http::MAX_REPLY_BODY_BYTES / (1024 * 1024)) +
                                " MB, far larger than any answer to this request, so it was stopped rather than read. "
                                "Check the address in Settings; if it is right, try again later.");
  // TLS failures share the wording of connection failures, and unreachable_message adapts it to
  // where base_url points.
  if (r.error == http::ErrorKind::connection || r.error == http::ErrorKind::tls)
    throw TransientGradingError(unreachable_message(service, c.base_url));
  if (r.error == http::ErrorKind::none && r.status >= 500)
    throw ServiceBusyError(service +
                               "'s servers returned an error. That's on their side, not the paper \u2014 waiting "
                               "and trying again.",
                           r.status);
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
    // An empty reply body leaves nothing to quote, hence the fallback wording below.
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
  // Takes what is left, such as a 402 or 422 or another kind of transport error. redact runs over
  // the complete description, since either source may repeat the key.
  throw GradingError(service + " API error: " + redact(describe_failure(r), c.api_key));
}

}  // namespace penrova
