/*
 * Checks how the settings document is loaded, merged with its defaults, changed and saved, and how
 * the provider and category lookups read it. Tests on the Config fixture go through real files in
 * a temporary app folder, while the plain tests build AppConfig from JSON text and touch no disk.
 * That difference matters: load_config() fills in the default members, but a document handed
 * straight to the constructor stays as partial as it was written. Member order is checked as
 * strictly as values, because key lists are compared as vectors.
 */
#include "penrova/storage/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "penrova/build_settings.h"
#include "support/test_support.h"

namespace penrova {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;

// The order is part of the expectation, since this list is compared element by element with the
// document's keys. ui_scale is left out on purpose: a default document has no such member until it
// is set.
const std::vector<std::string> DEFAULT_KEYS = {"ai_provider",
                                               "weight_categories",
                                               "api_key",
                                               "model",
                                               "grok_api_key",
                                               "grok_model",
                                               "camera_index",
                                               "backup_folder",
                                               "auto_backup_enabled",
                                               "last_backup",
                                               "grade_scale_preset",
                                               "grade_scale",
                                               "school_name",
                                               "school_address",
                                               "school_year",
                                               "weather_city",
                                               "dropbox_app_key",
                                               "dropbox_folder_path",
                                               "dropbox_folder_name",
                                               "dropbox_auto_sync",
                                               "dropbox_sync_interval_minutes",
                                               "dropbox_last_sync",
                                               "grading_concurrency",
                                               "export_folder"};

// Walks the members in the order the document holds them, so the result shows insertion order and
// not a sorted one.
std::vector<std::string> keys_of(const Json& doc) {
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The mask keeps just the permission bits, so comparing the result with OWNER_RW for equality
// fails if group or others have any access at all.
fs::perms mode_of(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }
constexpr fs::perms OWNER_RW = fs::perms::owner_read | fs::perms::owner_write;

// Looks at one level and skips folders. Directory iteration has no defined order, so the names go
// into a set that can be compared directly.
std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (!e.is_directory()) out.insert(e.path().filename().string());
  return out;
}

class Config : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so a config.json saved by one test is
  // not there for the next.
  testing::TempAppDir app_;
};

TEST_F(Config, NoFileGivesTheDefaultsCreatesTheFoldersAndWritesNothing) {
  const AppConfig c = load_config();
  EXPECT_EQ(keys_of(c.document()), DEFAULT_KEYS);
  EXPECT_EQ(c, default_config());
  EXPECT_EQ(c.document()["grade_scale"], Json::parse(R"([{"min_pct": 90, "label": "A"}, {"min_pct": 80, "label": "B"},
      {"min_pct": 70, "label": "C"}, {"min_pct": 60, "label": "D"}, {"min_pct": 0, "label": "F"}])"));
  EXPECT_EQ(c.document()["weight_categories"], Json(DEFAULT_WEIGHT_CATEGORIES));
  EXPECT_EQ(c.document()["dropbox_sync_interval_minutes"], 15);
  EXPECT_EQ(c.document()["grading_concurrency"], 3);
  for (const char* sub :
       {"rubrics", "answer_keys", "history", "captures", "classes", "grade_levels", "student_work", "teacher_work"})
    EXPECT_TRUE(fs::is_directory(get_app_dir() / sub)) << sub;
  // The export folder is not made in advance, unlike the eight work folders above.
  EXPECT_FALSE(fs::exists(get_app_dir() / "exports"));
  // files_in() ignores folders, so an empty set proves that loading wrote no config.json even
  // though it made the folders.
  EXPECT_TRUE(files_in(get_app_dir()).empty());
}

TEST_F(Config, StoredMembersWinWholeAndUnknownOnesSurviveASave) {
  // The document mixes unknown members, a null, a shorter list and many absent members, so one
  // load exercises each merge rule.
  spit(config_path(),
       R"({"zz_later": {"a": 1}, "grade_scale": [{"min_pct": 50, "label": "Pass"}], "school_name": null,
           "ai_provider": "grok", "teacher_name": "王老师"})");
  AppConfig c = load_config();
  std::vector<std::string> expected_keys = DEFAULT_KEYS;
  // Known members keep their default positions wherever the file has them; unknown ones follow in
  // file order. So ai_provider stays first although the file lists it fourth, and zz_later comes
  // before teacher_name.
  expected_keys.insert(expected_keys.end(), {"zz_later", "teacher_name"});
  EXPECT_EQ(keys_of(c.document()), expected_keys);
  // A stored list replaces the default whole. Merging by element would leave four of the five
  // default bands behind the single stored one.
  EXPECT_EQ(c.document()["grade_scale"], Json::parse(R"([{"min_pct": 50, "label": "Pass"}])"));
  // A stored null counts as a value and is not replaced by the default.
  EXPECT_TRUE(c.document()["school_name"].is_null());
  EXPECT_EQ(c.document()["model"], "deepseek-v4-flash-vision-exp");
  EXPECT_EQ(active_provider(c).id, PROVIDER_GROK);
  EXPECT_EQ(active_model(c), "grok-4-fast-non-reasoning");

  c.set_ui_scale(1.25);
  save_config(c);
  const std::string bytes = slurp(config_path());
  EXPECT_NE(bytes.find(R"("teacher_name": "\u738b\u8001\u5e08")"), std::string::npos) << bytes;
  EXPECT_NE(bytes.back(), '\n');
  const AppConfig again = load_config();
  EXPECT_EQ(again, c);
  // ui_scale is unknown to the defaults, so it lands behind the two extra members, both when set
  // and after the reload.
  expected_keys.push_back("ui_scale");
  EXPECT_EQ(keys_of(again.document()), expected_keys);
  EXPECT_EQ(again.document()["teacher_name"], "王老师");
}

TEST_F(Config, SavedFileIsOwnerOnlyAndExactlyTheStoredForm) {
  AppConfig c = default_config();
  c.set_provider_field("api_key", "sk-secret");
  save_config(c);
  EXPECT_EQ(mode_of(config_path()), OWNER_RW);
  EXPECT_EQ(slurp(config_path()), to_json_text(c.document()));
}

TEST_F(Config, DamagedFileGivesDefaultsAndIsKeptAsBad) {
  // Two of these are valid JSON, an array and a plain string. A document that is not an object
  // counts as damaged just like a cut or empty file.
  const std::string cases[] = {
      R"(["ai_provider", "grok"])",
      "this is not json",
      R"({"ai_provider": "grok", "api_key": "sk-1234", "mod)",  // cut off mid-file
      "",
      "\"just text\"",
  };
  for (const std::string& damaged : cases) {
    // Planted again in each round, so the load has to replace an older .bad file and cannot pass
    // by leaving it there.
    spit(get_app_dir() / "config.json.bad", "an older damaged file");
    spit(config_path(), damaged);
    // This single load does all the work; the three checks below inspect what it left on disk.
    EXPECT_EQ(load_config(), default_config()) << damaged;
    EXPECT_EQ(slurp(config_path()), damaged) << "load never writes config.json";
    EXPECT_EQ(slurp(get_app_dir() / "config.json.bad"), damaged);
    // The damaged text can still contain a key, as in the cut-off case, so the kept file needs the
    // same narrow mode as config.json.
    EXPECT_EQ(mode_of(get_app_dir() / "config.json.bad"), OWNER_RW);
  }
}

// Runs inside the atomic write, after the temporary file exists and before it takes the real name.
void crash_before_rename(const fs::path&) { throw std::runtime_error("simulated crash"); }

TEST_F(Config, CrashDuringSaveLeavesTheOldFileAndNoTemporary) {
  AppConfig c = default_config();
  c.set_provider_field("api_key", "sk-old");
  save_config(c);
  const std::string before = slurp(config_path());

  c.set_provider_field("api_key", "sk-new");
  // The hook is global state. It must be cleared before the next write, or later tests would fail
  // in their own saves.
  set_atomic_write_hook_for_tests(crash_before_rename);
  // The hook throws a runtime_error, yet the caller sees FileError: the save turns a failure
  // inside the write into its own error type.
  EXPECT_THROW(save_config(c), FileError);
  set_atomic_write_hook_for_tests(nullptr);

  EXPECT_EQ(slurp(config_path()), before);
  // Comparing the whole set also catches a leftover temporary file, whatever its name.
  EXPECT_EQ(files_in(get_app_dir()), std::set<std::string>{"config.json"});
  EXPECT_EQ(load_config().document()["api_key"], "sk-old");
}

TEST(Providers, EveryCallerGetsKeyModelAndAddressFromTheActiveProvider) {
  struct Case {
    const char* config;
    const char* key;
    const char* model;
    std::string base_url;
  };
  // Text values are trimmed before use, so " k " gives "k", and a model that is empty or null
  // falls back to the provider's default. Values of the wrong type, such as a number for the key,
  // read as absent. An unknown provider id uses the default provider together with that provider's
  // own key field.
  const Case cases[] = {
      {R"({"api_key": "  sk-ds \n", "model": ""})", "sk-ds", "deepseek-v4-flash-vision-exp", build::DEEPSEEK_BASE_URL},
      {R"({"ai_provider": "grok", "api_key": "sk-ds", "grok_api_key": "\txai-1 ", "grok_model": " grok-4 "})", "xai-1",
       "grok-4", build::GROK_BASE_URL},
      {R"({"ai_provider": "grok", "grok_model": null})", "", "grok-4-fast-non-reasoning", build::GROK_BASE_URL},
      {R"({"ai_provider": "other", "api_key": "sk-ds", "grok_api_key": "xai"})", "sk-ds",
       "deepseek-v4-flash-vision-exp", build::DEEPSEEK_BASE_URL},
      {R"({"api_key": 12345, "model": ["x"]})", "", "deepseek-v4-flash-vision-exp", build::DEEPSEEK_BASE_URL},
      {"null", "", "deepseek-v4-flash-vision-exp", build::DEEPSEEK_BASE_URL},
      {R"({"ai_provider": "custom", "custom_api_key": " k ", "custom_model": "local-vision",
           "custom_base_url": " http://10.0.0.5:8000/v1 ", "api_key": "sk-ds"})",
       "k", "local-vision", "http://10.0.0.5:8000/v1"},
      // No address yet: never the default host, which would get this service's key.
      {R"({"ai_provider": "custom", "custom_api_key": "k", "custom_base_url": "  "})", "k", "", CUSTOM_ADDRESS_MISSING},
  };
  for (const Case& c : cases) {
    // Built without load_config(), so no defaults are merged in and the lookups must supply them
    // alone.
    const AppConfig config(Json::parse(c.config));
    EXPECT_EQ(active_api_key(config), c.key) << c.config;
    EXPECT_EQ(active_model(config), c.model) << c.config;
    EXPECT_EQ(active_base_url(config), c.base_url) << c.config;
  }
  // An unknown id yields the default provider's entry and not an error.
  EXPECT_EQ(provider_info("nope").id, PROVIDER_DEEPSEEK);
  EXPECT_EQ(provider_info(PROVIDER_GROK).label, "Grok (xAI)");
  EXPECT_EQ(provider_info(PROVIDER_GROK).key_field, "grok_api_key");
  EXPECT_NE(provider_info(PROVIDER_GROK).note.find("Check console.x.ai for the current list"), std::string::npos);
  EXPECT_EQ(provider_info(PROVIDER_DEEPSEEK).note,
            "Vision support is experimental. Cheaper outside peak hours (01:00-04:00 and 06:00-10:00 UTC), when "
            "pricing doubles.");
}

TEST(ConfigMembers, TypedReadersSupplyTheDefaultsForOddValues) {
  const AppConfig empty;
  EXPECT_EQ(empty.camera_index(), 0);
  EXPECT_TRUE(empty.ui_scale().is_null());
  EXPECT_FALSE(empty.auto_backup_enabled());
  EXPECT_EQ(empty.backup_folder(), "");
  // With no defaults merged in, the scale is an empty list and not the five bands of
  // default_config().
  EXPECT_EQ(empty.grade_scale().document(), Json::array());
  EXPECT_EQ(empty.weight_categories(), DEFAULT_WEIGHT_CATEGORIES);
  EXPECT_EQ(empty.grading_concurrency(), DEFAULT_GRADING_CONCURRENCY);

  // Wrong types are not converted: the string "1" reads as camera 0 and "yes" as false. A category
  // list without one usable name counts as no list.
  const AppConfig odd(Json::parse(R"({"camera_index": "1", "auto_backup_enabled": "yes", "grade_scale": {},
      "backup_folder": 5, "weight_categories": [3, null]})"));
  EXPECT_EQ(odd.camera_index(), 0);
  EXPECT_FALSE(odd.auto_backup_enabled());
  EXPECT_EQ(odd.grade_scale().document(), Json::array());
  EXPECT_EQ(odd.backup_folder(), "");
  EXPECT_EQ(odd.weight_categories(), DEFAULT_WEIGHT_CATEGORIES);

  const AppConfig set(Json::parse(R"({"camera_index": 2.9, "auto_backup_enabled": true, "ui_scale": 1.5,
      "backup_folder": "D:/Backups", "grade_scale": [{"min_pct": 50, "label": "Pass"}]})"));
  // A fractional index is cut, not rounded: 2.9 becomes 2.
  EXPECT_EQ(set.camera_index(), 2);
  EXPECT_TRUE(set.auto_backup_enabled());
  EXPECT_EQ(set.ui_scale(), 1.5);
  EXPECT_EQ(set.backup_folder(), "D:/Backups");
  EXPECT_EQ(set.grade_scale().document().size(), 1u);
}

TEST(ConfigMembers, SettersWriteInPlaceAndAppendNewMembersLast) {
  AppConfig c = default_config();
  const std::vector<std::string> keys = keys_of(c.document());
  c.set_camera_index(2);
  c.set_grading_concurrency(5);
  c.set_last_backup("2025-03-01T10:00:00");
  EXPECT_EQ(keys_of(c.document()), keys);
  EXPECT_EQ(c.camera_index(), 2);
  EXPECT_EQ(c.grading_concurrency(), 5);
  c.set_ui_scale(1.25);
  std::vector<std::string> with_scale = keys;
  with_scale.push_back("ui_scale");
  EXPECT_EQ(keys_of(c.document()), with_scale);
  EXPECT_EQ(c.document()["last_backup"], "2025-03-01T10:00:00");
}

TEST_F(Config, WeightCategoriesJoinTheClassAndTheConfigFirstSpellingWins) {
  // The second half of this list has a blank name and an entry without a name; neither may appear
  // in the result.
  spit(get_app_dir() / "classes" / "c0ffee01.json",
       R"({"id": "c0ffee01", "weight_categories": [{"name": " writing ", "weight_pct": 40.0},
           {"name": "Homework", "weight_pct": 60.0}, {"name": "  "}, {"weight_pct": 5}]})");
  const AppConfig c = default_config();
  // Class names come first, then the config's names not yet present. Comparison ignores case and
  // outer spaces, so the class's " writing " becomes "writing" and keeps out the differently
  // spelled default.
  EXPECT_EQ(list_weight_categories(c, "c0ffee01"),
            (std::vector<std::string>{"writing", "Homework", "Listening", "Speaking", "Vocabulary", "Participation",
                                      "Reading"}));
  EXPECT_EQ(list_weight_categories(c, "missing"), DEFAULT_WEIGHT_CATEGORIES);
  // The joined path would lead to the existing class file, so getting plain defaults shows that an
  // id containing path parts is not followed.
  EXPECT_EQ(list_weight_categories(c, "../classes/c0ffee01"), DEFAULT_WEIGHT_CATEGORIES);

  AppConfig own(Json::parse(R"({"weight_categories": ["Essays", "essays", " Tests "]})"));
  EXPECT_EQ(list_weight_categories(own), (std::vector<std::string>{"Essays", "Tests"}));
  // An empty stored list means the defaults, so the categories cannot be emptied this way.
  own.set_weight_categories({});
  EXPECT_EQ(list_weight_categories(own), DEFAULT_WEIGHT_CATEGORIES);

  AppConfig edit = default_config();
  // False means nothing was added: the trimmed name already exists in another case, or, on the
  // next line, is blank.
  EXPECT_FALSE(add_weight_category(edit, "  listening "));
  EXPECT_FALSE(add_weight_category(edit, "   "));
  EXPECT_EQ(edit, default_config());
  EXPECT_TRUE(add_weight_category(edit, " Project work "));
  std::vector<std::string> seven = DEFAULT_WEIGHT_CATEGORIES;
  seven.push_back("Project work");
  EXPECT_EQ(edit.document()["weight_categories"], Json(seven));
  EXPECT_FALSE(fs::exists(config_path())) << "adding a category does not save";
}

}  // namespace
}  // namespace penrova
