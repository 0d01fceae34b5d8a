#include "penrova/settings/ai_service.h"

#include "penrova/ai/model_client.h"
#include "penrova/foundation/text.h"
#include "penrova/settings/settings_texts.h"

namespace penrova::settings {

void update_engine(const EngineUpdate& update) {
  if (update.reset_clients) reset_clients();
  set_base_url(update.base_url);
}

ConnectionTarget connection_target(const std::string& provider_id, const ProviderEntries& entries) {
  // The same rules a save applies, on a scratch document, so the check asks
  // exactly what grading would ask after saving.
  AppConfig scratch;
  scratch.set_ai_provider(provider_info(provider_id).id);
  stash_provider_entries(scratch, provider_id, entries);
  return {active_base_url(scratch), active_api_key(scratch), active_model(scratch)};
}

std::string check_connection(const ConnectionTarget& target) {
  try {
    call_model_at(target.base_url, text_messages(CONNECTION_PROMPT), target.api_key, target.model,
                  CONNECTION_MAX_TOKENS);
  } catch (const ServiceBusyError& e) {
    // Grading waits and tries again; this check is one call, so it must not promise that.
    throw TransientGradingError(busy_check_text(service_name_for(target.base_url), e.status()));
  }
  return connection_success(target.model);
}

std::string busy_check_text(const std::string& service, long status) {
  if (status == 429)
    return service +
           " answered, but it is rate-limiting this account right now (too many requests). Wait a minute, then press "
           "Test connection again. If it keeps happening while grading, lower \"Papers at a time\".";
  return service + " answered with a server error (" + std::to_string(status) +
         "). That's on their side, not your settings. Wait a few minutes, then press Test connection again; if it "
         "keeps happening, check the service's status page (or, for your own server, its log).";
}

}  // namespace penrova::settings
