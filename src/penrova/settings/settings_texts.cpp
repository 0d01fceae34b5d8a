/*
 * Builds the wording of the Settings page that varies with the shown service. The functions that
 * take a provider id look it up with provider_info and assemble their text from that record's
 * label, console, default model and note; the last two only wrap the string they are given.
 * Nothing is kept between calls, so a change of service means asking for the texts again.
 */
#include "penrova/settings/settings_texts.h"

#include "penrova/storage/config.h"

namespace penrova::settings {

std::string key_label(const std::string& provider_id) { return provider_info(provider_id).label + " API key"; }

std::string model_label(const std::string& provider_id) { return provider_info(provider_id).label + " model"; }

bool has_own_address(const std::string& provider_id) { return provider_info(provider_id).id == PROVIDER_CUSTOM; }

std::string key_hint(const std::string& provider_id) {
  const ProviderInfo& p = provider_info(provider_id);
  const std::string stored = "Stored locally on this PC only, in your user config folder.\n";
  // The custom service has no console of ours to point at.
  if (p.console.empty())
    return stored +
           "Get a key from whoever runs the service (leave it blank if it needs none).\n"
           "It's sent to that service each time you grade a page.";
  return stored + "Get a key at " + p.console + ".\nIt's sent to the " + p.label +
         " API over HTTPS each time you grade a page.";
}

std::string model_hint(const std::string& provider_id) {
  const ProviderInfo& p = provider_info(provider_id);
  const std::string first = p.default_model.empty() ? "No default: type the model's name as the service lists it."
                                                    : "Default: " + p.default_model;
  // The line break comes only with a note, so a provider without one gets a single line and no
  // blank second one.
  return p.note.empty() ? first : first + "\n" + p.note;
}

std::string last_backup_caption(const std::string& timestamp) {
  return "Last backup: " + (timestamp.empty() ? std::string("never") : timestamp);
}

std::string connection_success(const std::string& model) { return "Connected: " + model + " answered."; }

}  // namespace penrova::settings
