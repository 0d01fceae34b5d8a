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

/// Throws the failure kind and message for a reply that did not succeed.
[[noreturn]] void raise_failure(const http::Result& result, const FailureContext& context);

/// Whether the service's error body names `parameter`, e.g. a 400 asking for
/// max_completion_tokens instead of max_tokens.
bool error_names(const http::Result& result, std::string_view parameter);

}  // namespace penrova
