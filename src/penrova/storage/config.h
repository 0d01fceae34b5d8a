// The application directory, the configuration document and the AI providers.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "penrova/storage/grade_scale.h"
#include "penrova/storage/json_record.h"

namespace penrova {

inline constexpr int MAX_GRADING_CONCURRENCY = 6;
inline constexpr int DEFAULT_GRADING_CONCURRENCY = 3;

/// The configuration document: every member this version knows has a typed
/// accessor here; the document itself (member order and members of newer
/// versions included) is what gets written.
class AppConfig : public JsonDocument {
 public:
  AppConfig() = default;
  explicit AppConfig(Json doc) : JsonDocument(std::move(doc)) {}

  std::string ai_provider() const;
  void set_ai_provider(const std::string& provider_id);
  /// A text member named by the provider table (`key_field`, `model_field`); "" when absent or not text.
  std::string provider_field(const std::string& field) const;
  void set_provider_field(const std::string& field, const std::string& value);
  std::string custom_base_url() const;
  void set_custom_base_url(const std::string& url);

  /// The stored camera index; 0 when absent or not a number.
  int camera_index() const;
  void set_camera_index(int index);
  /// The stored interface zoom as it is (null when absent); the shell clamps it.
  const Json& ui_scale() const;
  void set_ui_scale(double scale);
  /// How many workers may grade at once: 1 ... MAX_GRADING_CONCURRENCY, read
  /// forgivingly (numbers are truncated, numeric text is read, anything else
  /// gives DEFAULT_GRADING_CONCURRENCY).
  int grading_concurrency() const;
  void set_grading_concurrency(int workers);

  std::string backup_folder() const;
  void set_backup_folder(const std::string& folder);
  bool auto_backup_enabled() const;  // false when absent or not true/false
  void set_auto_backup_enabled(bool enabled);
  /// The time of the last backup as text; "" when none or not text.
  std::string last_backup() const;
  /// Stamps the time of the last backup as the backup reported it.
  void set_last_backup(const Json& stamp);
  /// The grade-scale rows as stored; no rows when absent or not a list.
  GradeScale grade_scale() const;
  void set_grade_scale(const GradeScale& scale);
  std::string grade_scale_preset() const;  // "" when absent or not text
  void set_grade_scale_preset(const std::string& name);

  // School and teacher details; "" when absent or not text.
  std::string teacher_name() const;
  void set_teacher_name(const std::string& name);
  std::string school_name() const;
  void set_school_name(const std::string& name);
  std::string school_address() const;
  void set_school_address(const std::string& address);
  std::string school_year() const;
  void set_school_year(const std::string& year);
  std::string export_folder() const;
  /// The city the Home page shows the weather of; "" when none is set.
  std::string weather_city() const;
  void set_weather_city(const std::string& city);
  void set_export_folder(const std::string& folder);

  // Team sync (Dropbox); "" when absent or not text.
  std::string dropbox_app_key() const;
  void set_dropbox_app_key(const std::string& key);
  std::string dropbox_folder_path() const;
  std::string dropbox_folder_name() const;
  void set_dropbox_folder(const std::string& path, const std::string& name);
  bool dropbox_auto_sync() const;  // false when absent or not true/false
  void set_dropbox_auto_sync(bool enabled);
  /// The stored interval as it is (null when absent).
  const Json& dropbox_sync_interval_minutes() const;
  void set_dropbox_sync_interval_minutes(double minutes);
  std::string dropbox_last_sync() const;
  void set_dropbox_last_sync(const std::string& stamp);

  /// The stored `weight_categories` names (non-text skipped); the defaults when none.
  std::vector<std::string> weight_categories() const;
  void set_weight_categories(const std::vector<std::string>& names);
};

// ---- application directory ----

/// The application directory (computed once; tests may redirect it).
std::filesystem::path get_app_dir();
/// Points the application directory elsewhere (tests, benchmarks, tools).
void set_app_dir_for_tests(const std::filesystem::path& dir);

/// Creates the application directory and its eight folders, in order.
void ensure_dirs();

std::filesystem::path config_path();

/// Start-up preparation: ensure_dirs, then remove what writes interrupted by
/// a crash left behind in the folders of JSON records.
void prepare_app_dir();
/// The same for the work folders (student_work, teacher_work), whose trees
/// grow with every graded paper: run it off the UI thread after start-up (a
/// report being written meanwhile is spared).
int sweep_work_folders();

// ---- configuration ----

extern const std::vector<std::string> DEFAULT_WEIGHT_CATEGORIES;

/// A fresh copy of the 24 default keys, in order.
AppConfig default_config();

/// Loads config.json merged over the defaults. A missing, unreadable or
/// malformed file gives the defaults; a damaged one is first kept beside it as
/// config.json.bad so the next save cannot destroy the teacher's keys.
AppConfig load_config();

/// Writes the whole document to config.json (owner-only, atomically).
/// Throws FileError; the file on disk is then unchanged.
void save_config(const AppConfig& config);

// ---- providers ----

inline constexpr const char* PROVIDER_DEEPSEEK = "deepseek";
inline constexpr const char* PROVIDER_GROK = "grok";
inline constexpr const char* PROVIDER_CUSTOM = "custom";

struct ProviderInfo {
  std::string id;
  std::string label;
  std::string base_url;  // empty for the custom provider: it lives in the config
  std::string default_model;
  std::string key_field;
  std::string model_field;
  std::string console;
  std::string note;
};

/// Provider ids in the order Settings lists them.
const std::vector<std::string>& provider_ids();

/// The provider record for an id; DeepSeek for an unknown id.
const ProviderInfo& provider_info(const std::string& provider_id);

const ProviderInfo& active_provider(const AppConfig& config);
std::string active_api_key(const AppConfig& config);
std::string active_model(const AppConfig& config);
/// The active provider's base URL; for the custom provider its own trimmed
/// address, or CUSTOM_ADDRESS_MISSING when none is set.
std::string active_base_url(const AppConfig& config);

/// What active_base_url gives for the custom provider before its address is
/// set. It is not a URL, so the AI client refuses to send anything instead of
/// falling back to the default host with this service's key and pages.
inline constexpr const char* CUSTOM_ADDRESS_MISSING = "custom:no-address";

// ---- weight categories ----

std::vector<std::string> list_weight_categories(const AppConfig& config,
                                                const std::optional<std::string>& class_id = std::nullopt);
bool add_weight_category(AppConfig& config, const std::string& name);

// ---- shared ownership ----

/// The one in-memory configuration, shared by the UI thread and the grading
/// workers. Every access from another thread, and every change, goes through
/// the lock; other threads work on copies. Saves never interleave.
class ConfigHolder {
 public:
  explicit ConfigHolder(AppConfig initial = default_config()) : doc_(std::move(initial)) {}

  /// A copy taken under the lock.
  AppConfig snapshot() const {
    std::lock_guard lock(mutex_);
    return doc_;
  }

  /// Runs `fn(AppConfig&)` under the lock and returns its result.
  template <class F>
  auto update(F&& fn) {
    std::lock_guard lock(mutex_);
    return fn(doc_);
  }

  /// Runs `fn(const AppConfig&)` under the lock and returns its result.
  template <class F>
  auto read(F&& fn) const {
    std::lock_guard lock(mutex_);
    return fn(static_cast<const AppConfig&>(doc_));
  }

  /// Replaces the document wholesale.
  void replace(AppConfig doc) {
    std::lock_guard lock(mutex_);
    doc_ = std::move(doc);
  }

  /// Writes the current document to config.json. Throws FileError.
  void save() const;

 private:
  mutable std::mutex mutex_;
  mutable std::mutex save_mutex_;
  AppConfig doc_;
};

}  // namespace penrova
