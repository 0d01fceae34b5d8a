// The Settings page's side of the AI engine: pointing it at what a save
// chose, and "Test connection", one short text request with the settings as
// typed (saved or not) so a wrong key or address shows before grading.
#pragma once

#include <string>

#include "penrova/settings/settings_form.h"

namespace penrova::settings {

/// Drops the engine's cached clients when the save changed the active key
/// or address, and in every case points it at the active address.
void update_engine(const EngineUpdate& update);

struct ConnectionTarget {
  std::string base_url;
  std::string api_key;
  std::string model;
};

/// Where the typed entries of a provider point: the table's address, or the
/// custom service's own (CUSTOM_ADDRESS_MISSING when blank); trimmed key; the
/// model, or the provider's default when blank.
ConnectionTarget connection_target(const std::string& provider_id, const ProviderEntries& entries);

/// The short request the check sends.
inline constexpr const char* CONNECTION_PROMPT = "Reply with the single word OK.";
inline constexpr int CONNECTION_MAX_TOKENS = 16;

/// Sends the request and returns connection_success(model). Throws the AI
/// engine's failure kinds, whose messages never hold the key. Blocks on the
/// network: run it off the UI thread.
/// A rate limit (429) or a server error (5xx) is said as what happened and
/// what to do, since nothing tries again after the check.
std::string check_connection(const ConnectionTarget& target);

/// The check's words for a busy (429) or failing (5xx) service.
std::string busy_check_text(const std::string& service, long status);

}  // namespace penrova::settings
