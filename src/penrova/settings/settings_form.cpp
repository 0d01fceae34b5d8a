/*
 * Moves settings between the stored configuration and the plain values of an editable form.
 * form_from_config fills the form, form_problem checks what was typed, and apply_form writes it
 * back and reports what the AI engine must pick up. Call form_problem before apply_form, which
 * does no checking of its own and would store an unreadable threshold as 0. A blank model or an
 * empty grade scale is replaced by a default both on reading and on writing.
 */
#include "penrova/settings/settings_form.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"
#include "penrova/storage/grade_scale.h"

namespace penrova::settings {

namespace {

bool is_custom(const std::string& provider_id) { return provider_id == PROVIDER_CUSTOM; }

/// A typed threshold as a number: blank is 0, anything else must read whole
/// as a finite number.
std::optional<double> read_min_pct(const std::string& typed) {
  const std::string t = text::trim(typed);
  if (t.empty()) return 0.0;
  // Wrapping the text as a JSON string lets the JSON number helpers judge it. "90" gives 90, while
  // "abc" gives nullopt, which form_problem needs in order to tell a typing error from a blank.
  const Json as_text = t;
  if (!json_is_numeric(as_text)) return std::nullopt;
  return json_to_double(as_text);
}

std::vector<GradeRowText> rows_of(const GradeScale& scale) {
  std::vector<GradeRowText> rows;
  // A stored threshold that is not a JSON number is shown as "0".
  for (const GradeScaleRow& row : scale.rows())
    rows.push_back({row.label, row.min_pct.is_number() ? format_json_number(row.min_pct) : std::string("0")});
  return rows;
}

// Looks only at the prefix, ignoring letter case and outer spaces; the rest of the address is not
// examined.
bool address_is_web(const std::string& url) {
  const std::string lower = text::lower(text::trim(url));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

}  // namespace

std::string shown_provider(const AppConfig& config) { return provider_info(config.ai_provider()).id; }

std::string provider_for_label(const std::string& label) {
  for (const std::string& id : provider_ids())
    if (provider_info(id).label == label) return id;
  // A label that matches no provider falls back to this fixed choice, so the result is a provider
  // id in either case.
  return PROVIDER_DEEPSEEK;
}

std::vector<std::string> provider_labels() {
  std::vector<std::string> labels;
  for (const std::string& id : provider_ids()) labels.push_back(provider_info(id).label);
  return labels;
}

ProviderEntries provider_entries(const AppConfig& config, const std::string& provider_id) {
  const ProviderInfo& p = provider_info(provider_id);
  ProviderEntries e;
  e.key = config.provider_field(p.key_field);
  e.model = config.provider_field(p.model_field);
  if (e.model.empty()) e.model = p.default_model;
  // Only the custom service has an address of its own to edit; for the others `base_url` stays
  // empty.
  if (is_custom(p.id)) e.base_url = config.custom_base_url();
  return e;
}

// Writes only to this provider's own fields and does not select it, so the caller sets the active
// provider separately. connection_target runs the same function on a scratch configuration, so a
// change to the trimming or default rules here also changes what the connection check sends.
void stash_provider_entries(AppConfig& config, const std::string& provider_id, const ProviderEntries& entries) {
  const ProviderInfo& p = provider_info(provider_id);
  config.set_provider_field(p.key_field, text::trim(entries.key));
  const std::string model = text::trim(entries.model);
  config.set_provider_field(p.model_field, model.empty() ? p.default_model : model);
  if (is_custom(p.id)) config.set_custom_base_url(text::trim(entries.base_url));
}

std::vector<GradeRowText> stored_grade_rows(const AppConfig& config) {
  GradeScale scale = config.grade_scale();
  if (scale.empty()) scale = default_scale();
  std::vector<std::pair<double, GradeRowText>> keyed;
  for (const GradeRowText& row : rows_of(scale)) keyed.emplace_back(read_min_pct(row.min_pct).value_or(0.0), row);
  // Sorts by the numeric threshold, highest first, because as text "100" would count as lower than
  // "90". The stable sort keeps rows with equal thresholds in their stored order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<GradeRowText> rows;
  for (auto& [min, row] : keyed) rows.push_back(std::move(row));
  return rows;
}

std::vector<GradeRowText> preset_rows(const std::string& preset_name) {
  const std::optional<GradeScale> scale = preset_scale(preset_name);
  return scale ? rows_of(*scale) : std::vector<GradeRowText>{};
}

SettingsForm form_from_config(const AppConfig& config) {
  SettingsForm form;
  form.provider_id = shown_provider(config);
  form.entries = provider_entries(config, form.provider_id);
  form.concurrency = config.grading_concurrency();
  form.preset = config.grade_scale_preset();
  if (form.preset.empty()) form.preset = DEFAULT_PRESET_NAME;
  form.rows = stored_grade_rows(config);
  form.teacher_name = config.teacher_name();
  form.school_name = config.school_name();
  form.school_address = config.school_address();
  form.school_year = config.school_year();
  form.backup_folder = config.backup_folder();
  form.auto_backup = config.auto_backup_enabled();
  return form;
}

// Returns the first problem as a message for the teacher, or an empty string when there is none.
// Rows without a label are passed over, because collect_grade_scale drops them anyway.
std::string form_problem(const SettingsForm& form) {
  for (const GradeRowText& row : form.rows) {
    const std::string label = text::trim(row.label);
    if (label.empty() || read_min_pct(row.min_pct)) continue;
    return "The Min % of the grade \"" + label + "\" is \"" + text::trim(row.min_pct) +
           "\", which is not a number. Type a number such as 90 (or leave it blank for 0).";
  }
  const std::string url = text::trim(form.entries.base_url);
  // A blank custom address is accepted here; only one that was typed must have a web prefix.
  if (is_custom(form.provider_id) && !url.empty() && !address_is_web(url))
    return "The service address \"" + url + "\" must start with http:// or https://.";
  return {};
}

GradeScale collect_grade_scale(const std::vector<GradeRowText>& rows) {
  std::vector<EnteredGradeRow> entered;
  for (const GradeRowText& row : rows) {
    const std::string label = text::trim(row.label);
    if (label.empty()) continue;
    entered.push_back({label, read_min_pct(row.min_pct).value_or(0.0)});
  }
  return entered.empty() ? default_scale() : GradeScale::entered(entered);
}

EngineUpdate apply_form(AppConfig& config, const SettingsForm& form) {
  // Both values must be read before the next two calls change the configuration. Read later, they
  // would equal the new ones and the cached clients would not be reset.
  const std::string key_before = active_api_key(config);
  const std::string url_before = active_base_url(config);
  stash_provider_entries(config, form.provider_id, form.entries);
  config.set_ai_provider(provider_info(form.provider_id).id);

  EngineUpdate update;
  update.base_url = active_base_url(config);
  // Compares the active key and address, so switching to a provider where either differs counts as
  // a change too, while a new model name alone does not.
  update.reset_clients = active_api_key(config) != key_before || update.base_url != url_before;

  // Brings an out-of-range count to the nearest limit, so 0 is stored as 1.
  config.set_grading_concurrency(std::clamp(form.concurrency, 1, MAX_GRADING_CONCURRENCY));
  config.set_backup_folder(text::trim(form.backup_folder));
  config.set_auto_backup_enabled(form.auto_backup);
  config.set_grade_scale(collect_grade_scale(form.rows));
  config.set_grade_scale_preset(form.preset);
  config.set_teacher_name(text::trim(form.teacher_name));
  config.set_school_name(text::trim(form.school_name));
  config.set_school_address(text::trim(form.school_address));
  config.set_school_year(text::trim(form.school_year));
  return update;
}

}  // namespace penrova::settings
