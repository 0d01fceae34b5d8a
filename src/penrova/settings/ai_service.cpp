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
  call_model_at(target.base_url, text_messages(CONNECTION_PROMPT), target.api_key, target.model, CONNECTION_MAX_TOKENS);
  return connection_success(target.model);
}

}  // namespace penrova::settings
