/*
 * Settles where the application's data lives, and loads, reads and saves config.json there.
 * load_config lays the stored members over the defaults, AppConfig's accessors read and write
 * single members of that document, and save_config writes it back; a setter alone changes memory
 * only. The provider table supplies both a service's details and the names of the members holding
 * its key and model, so the active_* functions find the provider first and then read its fields.
 * The data directory is shared state behind a mutex, chosen at first use.
 */
#include "penrova/storage/config.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "penrova/build_settings.h"
#include "penrova/foundation/numbers.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/platform.h"
#include "penrova/foundation/text.h"
#include "penrova/storage/class_record.h"
#include "penrova/storage/damaged_file.h"
#include "penrova/storage/stores.h"

namespace penrova {
namespace fs = std::filesystem;

namespace {
// Guards g_app_dir, which stays empty until get_app_dir first needs it or set_app_dir_for_tests
// fills it.
std::mutex g_dir_mutex;
std::optional<fs::path> g_app_dir;

// Drops the scheme, then everything from the first slash or colon, so a port goes as well as a
// path; text with none of these comes back whole. The scheme has to go first, because its own
// colon would otherwise end the host at once.
std::string host_of(const std::string& url) {
  std::string rest = url;
  if (const auto p = rest.find("://"); p != std::string::npos) rest = rest.substr(p + 3);
  if (const auto p = rest.find_first_of("/:"); p != std::string::npos) rest = rest.substr(0, p);
  return rest;
}

std::vector<ProviderInfo> make_providers() {
  const std::string grok_console = build::GROK_CONSOLE;
  std::string grok_note =
      "It must be a model that can SEE images \u2014 a text-only one can't read\n"
      "handwriting. Names xAI accepted when this was written: grok-4,\n"
      "grok-4-latest, grok-4-fast, grok-4-fast-non-reasoning, grok-4-0709,\n"
      "grok-4-1-fast-non-reasoning. Check {console_host} for the current list\n"
      "and for what credits an account includes.";
  // The host shown in the note comes from the same build setting as the console address in the
  // table, so the two cannot disagree.
  grok_note = text::replace_all(grok_note, "{console_host}", host_of(grok_console));
  // The first entry is the one provider_info falls back to, so the order matters. The fifth and
  // sixth values name the configuration members for the service's key and model; renaming one
  // would leave what existing files hold under the old name unread. The custom entry has no
  // built-in address or model: active_base_url handles its address separately, and its model stays
  // empty until one is set.
  return {
      {PROVIDER_DEEPSEEK, "DeepSeek", build::DEEPSEEK_BASE_URL, "deepseek-v4-flash-vision-exp", "api_key", "model",
       build::DEEPSEEK_CONSOLE,
       "Vision support is experimental. Cheaper outside peak hours (01:00-04:00 and 06:00-10:00 UTC), when "
       "pricing doubles."},
      {PROVIDER_GROK, "Grok (xAI)", build::GROK_BASE_URL, "grok-4-fast-non-reasoning", "grok_api_key", "grok_model",
       grok_console, grok_note},
      {PROVIDER_CUSTOM, "Other OpenAI-compatible service", "", "", "custom_api_key", "custom_model", "",
       "Any service that speaks the OpenAI chat-completions API with image input, such as a model run inside "
       "the school. It must be a model that can see images."},
  };
}

const std::vector<ProviderInfo>& providers() {
  // Built at the first call and constant from then on, so the references provider_info hands out
  // stay valid while the program runs.
  static const std::vector<ProviderInfo> table = make_providers();
  return table;
}

// The configuration's member names, each spelled here only.
namespace key {
constexpr const char* AI_PROVIDER = "ai_provider";
constexpr const char* WEIGHT_CATEGORIES = "weight_categories";
constexpr const char* CAMERA_INDEX = "camera_index";
constexpr const char* BACKUP_FOLDER = "backup_folder";
constexpr const char* AUTO_BACKUP_ENABLED = "auto_backup_enabled";
constexpr const char* LAST_BACKUP = "last_backup";
constexpr const char* GRADE_SCALE_PRESET = "grade_scale_preset";
constexpr const char* GRADE_SCALE = "grade_scale";
constexpr const char* SCHOOL_NAME = "school_name";
constexpr const char* SCHOOL_ADDRESS = "school_address";
constexpr const char* SCHOOL_YEAR = "school_year";
constexpr const char* WEATHER_CITY = "weather_city";
constexpr const char* DROPBOX_APP_KEY = "dropbox_app_key";
constexpr const char* DROPBOX_FOLDER_PATH = "dropbox_folder_path";
constexpr const char* DROPBOX_FOLDER_NAME = "dropbox_folder_name";
constexpr const char* DROPBOX_AUTO_SYNC = "dropbox_auto_sync";
constexpr const char* DROPBOX_SYNC_INTERVAL_MINUTES = "dropbox_sync_interval_minutes";
constexpr const char* DROPBOX_LAST_SYNC = "dropbox_last_sync";
constexpr const char* GRADING_CONCURRENCY = "grading_concurrency";
constexpr const char* EXPORT_FOLDER = "export_folder";
// Kept only once set.
constexpr const char* CUSTOM_BASE_URL = "custom_base_url";
constexpr const char* UI_SCALE = "ui_scale";
constexpr const char* TEACHER_NAME = "teacher_name";
}  // namespace key

constexpr int DEFAULT_CAMERA_INDEX = 0;
constexpr bool DEFAULT_AUTO_BACKUP = false;
constexpr int DEFAULT_DROPBOX_SYNC_MINUTES = 15;

// The keys a new configuration holds and their defaults, in the order
// config.json lists them. The services' key and model members come from the
// provider table, so a default model is written down once.
const std::vector<std::pair<std::string, Json>>& default_members() {
  // Built at first use, which lets it draw on the provider table whenever that is needed first.
  // The custom service's key, model and address are not listed, nor are the interface scale and
  // the teacher's name, so a new configuration lacks those members until they are set.
  static const std::vector<std::pair<std::string, Json>> table = [] {
    const ProviderInfo& deepseek = provider_info(PROVIDER_DEEPSEEK);
    const ProviderInfo& grok = provider_info(PROVIDER_GROK);
    return std::vector<std::pair<std::string, Json>>{
        {key::AI_PROVIDER, PROVIDER_DEEPSEEK},
        {key::WEIGHT_CATEGORIES, DEFAULT_WEIGHT_CATEGORIES},
        {deepseek.key_field, ""},
        {deepseek.model_field, deepseek.default_model},
        {grok.key_field, ""},
        {grok.model_field, grok.default_model},
        {key::CAMERA_INDEX, DEFAULT_CAMERA_INDEX},
        {key::BACKUP_FOLDER, ""},
        {key::AUTO_BACKUP_ENABLED, DEFAULT_AUTO_BACKUP},
        {key::LAST_BACKUP, ""},
        {key::GRADE_SCALE_PRESET, DEFAULT_PRESET_NAME},
        {key::GRADE_SCALE, default_scale().document()},
        {key::SCHOOL_NAME, ""},
        {key::SCHOOL_ADDRESS, ""},
        {key::SCHOOL_YEAR, ""},
        {key::WEATHER_CITY, ""},
        {key::DROPBOX_APP_KEY, ""},
        {key::DROPBOX_FOLDER_PATH, ""},
        {key::DROPBOX_FOLDER_NAME, ""},
        {key::DROPBOX_AUTO_SYNC, false},
        {key::DROPBOX_SYNC_INTERVAL_MINUTES, DEFAULT_DROPBOX_SYNC_MINUTES},
        {key::DROPBOX_LAST_SYNC, ""},
        {key::GRADING_CONCURRENCY, DEFAULT_GRADING_CONCURRENCY},
        {key::EXPORT_FOLDER, ""},
    };
  }();
  return table;
}

// Keeps a damaged config.json beside it before anything can overwrite it; the
// file itself stays, so the teacher can still repair it where it was. The same
// damaged bytes are kept (and reported) once, not again at every start.
void keep_damaged_copy(const fs::path& path) {
  fs::path bad = path;
  bad += ".bad";
  try {
    std::error_code ec;
    if (fs::exists(bad, ec) && read_file(bad) == read_file(path)) return;
  } catch (const std::exception&) {
    // Unreadable either way: try to keep a copy below.
  }
  // The copy gets the same owner-only access that save_config gives the original, since both can
  // hold the services' API keys.
  set_aside_damaged_file(path, SetAsideMode::copy, FileAccess::owner_only);
}
}  // namespace

// Used twice: as the list a new configuration starts with, and by AppConfig::weight_categories in
// place of a stored list that yields no names.
const std::vector<std::string> DEFAULT_WEIGHT_CATEGORIES = {"Listening",     "Speaking", "Vocabulary",
                                                            "Participation", "Writing",  "Reading"};

fs::path get_app_dir() {
  // The lock covers both the first choice of the directory and the read, so threads arriving
  // together agree on one path. The caller gets its own copy, which stays usable after the lock is
  // released.
  std::lock_guard lock(g_dir_mutex);
  if (!g_app_dir) g_app_dir = platform::default_app_dir();
  return *g_app_dir;
}

void set_app_dir_for_tests(const fs::path& dir) {
  std::lock_guard lock(g_dir_mutex);
  // Takes effect from the next get_app_dir call; paths built earlier still point into the previous
  // directory.
  g_app_dir = dir;
}

void ensure_dirs() {
  const fs::path base = get_app_dir();
  for (const char* sub : {"", "rubrics", "answer_keys", "history", "captures", "classes", "grade_levels",
                          "student_work", "teacher_work"}) {
    // The empty name stands for the base directory itself and is not appended, as that would leave
    // a trailing separator. Directories that already exist are left as they are, so calling this
    // before each load and save is harmless.
    fs::create_directories(*sub ? base / sub : base);
  }
}

void prepare_app_dir() {
  // The folders have to exist before they are searched for leftover temporary files. student_work
  // and teacher_work are not searched here; sweep_work_folders covers them separately.
  ensure_dirs();
  const fs::path base = get_app_dir();
  remove_stale_temp_files(base);
  for (const char* sub : {"rubrics", "answer_keys", "history", "classes", "grade_levels"})
    remove_stale_temp_files(base / sub);
}

int sweep_work_folders() {
  const fs::path base = get_app_dir();
  // The result is the sum of what the two sweeps return.
  return remove_stale_temp_files_below(base / "student_work") + remove_stale_temp_files_below(base / "teacher_work");
}

fs::path config_path() { return get_app_dir() / "config.json"; }

AppConfig default_config() {
  // Each call fills a new document, so editing the returned configuration leaves the shared table
  // of defaults untouched.
  Json c = Json::object();
  for (const auto& [name, value] : default_members()) c[name] = value;
  return AppConfig(std::move(c));
}

AppConfig load_config() {
  ensure_dirs();
  const fs::path path = config_path();
  std::error_code ec;
  // With no file yet, the defaults are returned without being written; config.json first appears
  // when something calls save_config.
  if (!fs::exists(path, ec)) return default_config();
  Json stored;
  try {
    stored = read_json_file(path);
  } catch (const JsonReadError&) {
    keep_damaged_copy(path);
    return default_config();
  }
  // Valid JSON of another shape, such as a list, has no members to lay over the defaults, so it is
  // treated like a file that cannot be parsed.
  if (!stored.is_object()) {
    keep_damaged_copy(path);
    return default_config();
  }
  Json config = default_config().document();
  // Stored members win and unknown ones are carried along, so they survive the next save. A file
  // holding only a camera_index of 2 gives 2 there and the default everywhere else. The merge is
  // one level deep: a stored grade_scale replaces the default scale whole.
  for (auto it = stored.begin(); it != stored.end(); ++it) config[it.key()] = it.value();
  return AppConfig(std::move(config));
}

void save_config(const AppConfig& config) {
  ensure_dirs();
  write_json_file(config_path(), config.document(), FileAccess::owner_only);
}

void ConfigHolder::save() const {
  // The lock is taken before the snapshot. Were the snapshot taken first, a save that had to wait
  // could write its older state over a newer one.
  std::lock_guard save_lock(save_mutex_);
  save_config(snapshot());
}

const std::vector<std::string>& provider_ids() {
  // This order is written separately from the provider table, and the ids have to agree with it:
  // one that the table lacks would resolve to the table's first entry.
  static const std::vector<std::string> ids = {PROVIDER_DEEPSEEK, PROVIDER_GROK, PROVIDER_CUSTOM};
  return ids;
}

const ProviderInfo& provider_info(const std::string& provider_id) {
  for (const auto& p : providers())
    if (p.id == provider_id) return p;
  // An unknown or empty id gives the first entry, so callers get a usable provider even when the
  // stored choice names none.
  return providers().front();
}

const ProviderInfo& active_provider(const AppConfig& config) { return provider_info(config.ai_provider()); }

// Trimmed so that spaces or a line break pasted along with the key are not sent with it; empty
// when no key is stored for the chosen provider.
std::string active_api_key(const AppConfig& config) {
  return text::trim(config.provider_field(active_provider(config).key_field));
}

std::string active_model(const AppConfig& config) {
  const ProviderInfo& p = active_provider(config);
  const std::string model = text::trim(config.provider_field(p.model_field));
  // A blank model means the provider's default. The custom service's default is itself empty, so
  // callers can still receive an empty model there.
  return model.empty() ? p.default_model : model;
}

std::string active_base_url(const AppConfig& config) {
  const ProviderInfo& p = active_provider(config);
  // Only the custom service takes its address from the configuration; for the others a stored
  // custom_base_url has no effect. A blank custom address gives CUSTOM_ADDRESS_MISSING instead of
  // an empty string.
  if (p.id == PROVIDER_CUSTOM) {
    std::string url = text::trim(config.custom_base_url());
    return url.empty() ? CUSTOM_ADDRESS_MISSING : url;
  }
  return p.base_url;
}

namespace {
// The names of a class's own weight categories; a class that fails to load
// contributes nothing.
std::vector<std::string> class_weight_category_names(const std::string& class_id) {
  std::vector<std::string> names;
  try {
    for (const CategoryWeight& category : load_class(class_id).weight_categories()) names.push_back(category.name);
  } catch (const std::exception&) {
  }
  return names;
}
}  // namespace

std::vector<std::string> list_weight_categories(const AppConfig& config, const std::optional<std::string>& class_id) {
  std::vector<std::string> out;
  std::vector<std::string> seen;
  // Names are compared trimmed and in lower case but returned in the spelling met first: after
  // "Writing", a later " writing " is dropped. Blank names are skipped.
  auto add = [&](const std::string& raw) {
    const std::string name = text::trim(raw);
    if (name.empty()) return;
    const std::string key = text::lower(name);
    for (const auto& s : seen)
      if (s == key) return;
    seen.push_back(key);
    out.push_back(name);
  };
  // The class's own categories go in first, so they lead the list and their spelling wins over the
  // configured one. Without a class id, only the configured names are listed.
  if (class_id && !class_id->empty())
    for (const auto& n : class_weight_category_names(*class_id)) add(n);
  for (const auto& n : config.weight_categories()) add(n);
  return out;
}

bool add_weight_category(AppConfig& config, const std::string& name) {
  const std::string trimmed = text::trim(name);
  if (trimmed.empty()) return false;
  // This reads the six defaults when none are stored, so adding "Projects" to an empty list stores
  // seven names, not one.
  std::vector<std::string> names = config.weight_categories();
  const std::string key = text::lower(trimmed);
  for (const auto& n : names)
    if (text::lower(text::trim(n)) == key) return false;
  names.push_back(trimmed);
  // Changes the configuration in memory only; the caller has to save it. A blank name or one
  // already present returned false above, with nothing changed.
  config.set_weight_categories(names);
  return true;
}

// ---- configuration members ----

namespace {
/// A whole number from a forgivingly read member: integers as they are, reals
/// truncated, numeric text read; nullopt for anything else. Out-of-range values
/// are limited to +-1000 first so nothing overflows.
std::optional<long long> forgiving_count(const Json& v) {
  if (v.is_null() || v.is_boolean()) return std::nullopt;
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_unsigned())
    return static_cast<long long>(std::min<unsigned long long>(v.get<unsigned long long>(), 1000));
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // NaN and the infinities have no whole-number reading, and clamp would pass NaN straight on to
    // the cast.
    if (!std::isfinite(d)) return std::nullopt;
    // Limiting comes before the cast because converting a real outside the range of long long is
    // undefined. A stored 3.9 gives 3 and 1e30 gives 1000.
    return static_cast<long long>(std::trunc(std::clamp(d, -1000.0, 1000.0)));
  }
  if (!v.is_string()) return std::nullopt;
  const std::string t = text::trim(v.get<std::string>());
  const std::size_t sign = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  // Starts false for empty text or a lone sign, which the loop could not reject because it has no
  // characters to look at. Any other character, a decimal point included, also makes the text
  // unreadable: "+12" passes, "2.5" does not.
  bool digits = sign < t.size();
  for (std::size_t k = sign; k < t.size(); ++k) digits = digits && t[k] >= '0' && t[k] <= '9';
  if (!digits) return std::nullopt;
  // Up to six digits cannot overflow stoll. Longer runs are not parsed at all: "1234567" becomes
  // 1000 and "-1234567" becomes -1000, which grading_concurrency then brings into its own range.
  if (t.size() - sign <= 6) return std::stoll(t);
  return t[0] == '-' ? -1000 : 1000;
}
}  // namespace

std::string AppConfig::ai_provider() const { return json_text_member(doc_, key::AI_PROVIDER); }
void AppConfig::set_ai_provider(const std::string& provider_id) { member(key::AI_PROVIDER) = provider_id; }
// One accessor serves every provider: the field is the key_field or model_field of a ProviderInfo,
// so a new provider needs a table entry rather than new methods.
std::string AppConfig::provider_field(const std::string& field) const { return json_text_member(doc_, field.c_str()); }
void AppConfig::set_provider_field(const std::string& field, const std::string& value) {
  member(field.c_str()) = value;
}
std::string AppConfig::custom_base_url() const { return json_text_member(doc_, key::CUSTOM_BASE_URL); }
void AppConfig::set_custom_base_url(const std::string& url) { member(key::CUSTOM_BASE_URL) = url; }

int AppConfig::camera_index() const {
  const Json& v = json_member(doc_, key::CAMERA_INDEX);
  // Reading through double accepts a whole number written as a real, so 1.0 selects camera 1;
  // fractions are cut off. Text, even numeric text, gives the default of 0.
  return v.is_number() ? static_cast<int>(v.get<double>()) : DEFAULT_CAMERA_INDEX;
}
void AppConfig::set_camera_index(int index) { member(key::CAMERA_INDEX) = index; }

// Handed back unconverted, so the caller decides what a missing or odd value means.
const Json& AppConfig::ui_scale() const { return json_member(doc_, key::UI_SCALE); }
void AppConfig::set_ui_scale(double scale) { member(key::UI_SCALE) = scale; }

int AppConfig::grading_concurrency() const {
  const long long value =
      forgiving_count(json_member(doc_, key::GRADING_CONCURRENCY)).value_or(DEFAULT_GRADING_CONCURRENCY);
  // The range is enforced on reading, since the setter stores what it is given and the file may be
  // edited by hand. A stored 0 gives 1, a value above the maximum gives the maximum, and
  // unreadable text gives the default.
  return static_cast<int>(std::clamp<long long>(value, 1, MAX_GRADING_CONCURRENCY));
}

void AppConfig::set_grading_concurrency(int workers) { member(key::GRADING_CONCURRENCY) = workers; }

std::string AppConfig::backup_folder() const { return json_text_member(doc_, key::BACKUP_FOLDER); }
bool AppConfig::auto_backup_enabled() const {
  return json_bool_member(doc_, key::AUTO_BACKUP_ENABLED, DEFAULT_AUTO_BACKUP);
}
// Takes the stamp as JSON and stores it as it is, while last_backup reads the member as text.
void AppConfig::set_last_backup(const Json& stamp) { member(key::LAST_BACKUP) = stamp; }

GradeScale AppConfig::grade_scale() const { return GradeScale(json_member(doc_, key::GRADE_SCALE)); }

void AppConfig::set_backup_folder(const std::string& folder) { member(key::BACKUP_FOLDER) = folder; }

void AppConfig::set_auto_backup_enabled(bool enabled) { member(key::AUTO_BACKUP_ENABLED) = enabled; }

std::string AppConfig::last_backup() const { return json_text_member(doc_, key::LAST_BACKUP); }

// Stores the scale's document only. The preset name is a member of its own, so setting one leaves
// the other as it was.
void AppConfig::set_grade_scale(const GradeScale& scale) { member(key::GRADE_SCALE) = scale.document(); }

std::string AppConfig::grade_scale_preset() const { return json_text_member(doc_, key::GRADE_SCALE_PRESET); }

void AppConfig::set_grade_scale_preset(const std::string& name) { member(key::GRADE_SCALE_PRESET) = name; }

std::string AppConfig::teacher_name() const { return json_text_member(doc_, key::TEACHER_NAME); }

void AppConfig::set_teacher_name(const std::string& name) { member(key::TEACHER_NAME) = name; }

std::string AppConfig::school_name() const { return json_text_member(doc_, key::SCHOOL_NAME); }

void AppConfig::set_school_name(const std::string& name) { member(key::SCHOOL_NAME) = name; }

std::string AppConfig::school_address() const { return json_text_member(doc_, key::SCHOOL_ADDRESS); }

void AppConfig::set_school_address(const std::string& address) { member(key::SCHOOL_ADDRESS) = address; }

std::string AppConfig::school_year() const { return json_text_member(doc_, key::SCHOOL_YEAR); }

void AppConfig::set_school_year(const std::string& year) { member(key::SCHOOL_YEAR) = year; }

std::string AppConfig::export_folder() const { return json_text_member(doc_, key::EXPORT_FOLDER); }
void AppConfig::set_export_folder(const std::string& folder) { member(key::EXPORT_FOLDER) = folder; }

std::string AppConfig::weather_city() const { return json_text_member(doc_, key::WEATHER_CITY); }
void AppConfig::set_weather_city(const std::string& city) { member(key::WEATHER_CITY) = city; }

std::string AppConfig::dropbox_app_key() const { return json_text_member(doc_, "dropbox_app_key"); }
void AppConfig::set_dropbox_app_key(const std::string& key) { member("dropbox_app_key") = key; }
std::string AppConfig::dropbox_folder_path() const { return json_text_member(doc_, "dropbox_folder_path"); }
std::string AppConfig::dropbox_folder_name() const { return json_text_member(doc_, "dropbox_folder_name"); }
// Path and name are set in one call so that the stored name keeps describing the stored path.
void AppConfig::set_dropbox_folder(const std::string& path, const std::string& name) {
  member("dropbox_folder_path") = path;
  member("dropbox_folder_name") = name;
}
bool AppConfig::dropbox_auto_sync() const { return json_bool_member(doc_, "dropbox_auto_sync", false); }
void AppConfig::set_dropbox_auto_sync(bool enabled) { member("dropbox_auto_sync") = enabled; }
// Handed back raw, like ui_scale, although the setter takes a number: a file may hold another type
// here, and the caller has to allow for it.
const Json& AppConfig::dropbox_sync_interval_minutes() const {
  return json_member(doc_, "dropbox_sync_interval_minutes");
}
void AppConfig::set_dropbox_sync_interval_minutes(double minutes) { member("dropbox_sync_interval_minutes") = minutes; }
std::string AppConfig::dropbox_last_sync() const { return json_text_member(doc_, "dropbox_last_sync"); }
void AppConfig::set_dropbox_last_sync(const std::string& stamp) { member("dropbox_last_sync") = stamp; }

std::vector<std::string> AppConfig::weight_categories() const {
  std::vector<std::string> names = text_items(key::WEIGHT_CATEGORIES);
  // A missing list and an empty one read alike, so storing an empty list brings the defaults back
  // at the next read. The stored document itself is not changed here.
  if (names.empty()) names = DEFAULT_WEIGHT_CATEGORIES;
  return names;
}

void AppConfig::set_weight_categories(const std::vector<std::string>& names) { member(key::WEIGHT_CATEGORIES) = names; }

}  // namespace penrova
