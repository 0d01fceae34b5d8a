// How a chat-completions reply that is not an answer becomes one of the
// engine's failure kinds, worded for the teacher. Used by the model client.
#pragma once

#include <string>
#include <string_view>

#include "penrova/http/http_client.h"

namespace penrova {

/// What a failure message may name besides the reply itself.
struct FailureContext {
  std::string service;   // service_name() when the call was made
  std::string model;     // the model asked for
  std::string api_key;   // never shown: removed from anything the service echoes
  std::string base_url;  // the address the request went to
  bool had_images = false;
  bool shrunk_images = false;  // the request was already resent with smaller images
};

/// The name service_name() gives an address it doesn't recognise.
inline constexpr const char* GENERIC_SERVICE_NAME = "The AI service";

/// The host of a URL, lower-case, without user, port or trailing dot; an
/// IPv6 address keeps its brackets.
std::string url_host(const std::string& url);

/// Where an address points: this computer (localhost, 127.x, ::1), a local
/// network (private ranges, .local/.lan names, a bare host name) or the internet.
enum class AddressPlace { internet, this_computer, local_network };
AddressPlace address_place(const std::string& url);

/// "Couldn't reach {service}…": for a server on this computer or the local
/// network, check that it is running; otherwise, the internet connection.
std::string unreachable_message(const std::string& service, const std::string& base_url);

/// Throws the failure kind and message for a reply that did not succeed.
[[noreturn]] void raise_failure(const http::Result& result, const FailureContext& context);

/// Whether the service's error body names `parameter`, e.g. a 400 asking for
/// max_completion_tokens instead of max_tokens.
bool error_names(const http::Result& result, std::string_view parameter);

}  // namespace penrova
