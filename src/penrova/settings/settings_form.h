// What the Settings page edits, as plain text the way the teacher typed it,
// and the rules that turn it into the configuration: the per-service stash,
// the grade-scale rows, what stops a save and what a save changes.
#pragma once

#include <string>
#include <vector>

#include "penrova/foundation/json_io.h"
#include "penrova/storage/config.h"

namespace penrova::settings {

/// One grade-scale row as its two entries show it.
struct GradeRowText {
  std::string label;
  std::string min_pct;
  bool operator==(const GradeRowText&) const = default;
};

/// What a service's entries show: its key, its model and (for the custom
/// service only) its address.
struct ProviderEntries {
  std::string key;
  std::string model;
  std::string base_url;
  bool operator==(const ProviderEntries&) const = default;
};

/// The provider the page shows for the stored choice: a known id, else DeepSeek.
std::string shown_provider(const AppConfig& config);
/// The provider whose label the service menu shows; DeepSeek when none matches.
std::string provider_for_label(const std::string& label);
/// Every provider's label, in menu order.
std::vector<std::string> provider_labels();

/// The entries for a provider: its stored key, its model (the default when
/// none is stored) and, for the custom service, its address.
ProviderEntries provider_entries(const AppConfig& config, const std::string& provider_id);
/// Keeps what was typed for a provider in the in-memory configuration, so
/// switching services and back shows it again: trimmed, an empty model
/// becoming the provider's default. Only that provider's members change.
void stash_provider_entries(AppConfig& config, const std::string& provider_id, const ProviderEntries& entries);

/// The stored rows, highest threshold first (a row without a number counts
/// as 0), each threshold printed as stored (90 stays 90, 90.0 stays 90.0);
/// the default scale's rows when none are stored.
std::vector<GradeRowText> stored_grade_rows(const AppConfig& config);
/// A preset's rows in its own order; empty for an unknown name.
std::vector<GradeRowText> preset_rows(const std::string& preset_name);

/// Everything the page saves, as typed.
struct SettingsForm {
  std::string provider_id;  // the shown provider
  ProviderEntries entries;
  int concurrency = DEFAULT_GRADING_CONCURRENCY;
  std::string preset;
  std::vector<GradeRowText> rows;
  std::string teacher_name;
  std::string school_name;
  std::string school_address;
  std::string school_year;
  std::string backup_folder;
  bool auto_backup = false;

  bool operator==(const SettingsForm&) const = default;
};

/// The form as the configuration fills it (what the page shows on a visit).
SettingsForm form_from_config(const AppConfig& config);

/// Why the form cannot be saved, worded for the teacher; "" when it can.
/// Checked: each labelled row's minimum reads as a number (blank reads as 0)
/// and the custom service's address, when typed, is http or https.
std::string form_problem(const SettingsForm& form);

/// The rows that are saved: labelled rows in screen order with their
/// thresholds as real numbers; the default scale when no row has a label.
/// A minimum that does not read as a number counts 0 (form_problem stops
/// such a form first).
GradeScale collect_grade_scale(const std::vector<GradeRowText>& rows);

/// What the AI engine must be told after a save.
struct EngineUpdate {
  bool reset_clients = false;  // the active key or address changed
  std::string base_url;        // the active address, set in every case
};

/// Writes the form into the configuration (a form form_problem accepts).
EngineUpdate apply_form(AppConfig& config, const SettingsForm& form);

}  // namespace penrova::settings
