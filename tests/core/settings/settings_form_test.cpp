// What a Settings save writes from the typed form, the per-service stash,
// the grade-scale rows and the checks that stop a save.
#include <gtest/gtest.h>

#include "penrova/settings/settings_form.h"
#include "penrova/settings/settings_texts.h"
#include "penrova/storage/config.h"
#include "penrova/storage/grade_scale.h"

namespace penrova::settings {
namespace {

using Rows = std::vector<GradeRowText>;

TEST(SettingsStash, EachServiceKeepsItsOwnTypedKeyAndModel) {
  AppConfig config = default_config();
  // Spaces around the key go, the blank model reads back as the provider's default, and the
  // address is dropped because a hosted service has a fixed one.
  stash_provider_entries(config, PROVIDER_DEEPSEEK, {"  sk-deep  ", "", "ignored"});
  stash_provider_entries(config, PROVIDER_GROK, {"xai-1", " grok-4 ", ""});
  stash_provider_entries(config, PROVIDER_CUSTOM, {"", "llava", " http://10.0.0.5:8000/v1 "});

  EXPECT_EQ(provider_entries(config, PROVIDER_DEEPSEEK),
            (ProviderEntries{"sk-deep", "deepseek-v4-flash-vision-exp", ""}));
  EXPECT_EQ(provider_entries(config, PROVIDER_GROK), (ProviderEntries{"xai-1", "grok-4", ""}));
  EXPECT_EQ(provider_entries(config, PROVIDER_CUSTOM), (ProviderEntries{"", "llava", "http://10.0.0.5:8000/v1"}));
  // A stash never chooses the service: only a save does.
  EXPECT_EQ(config.ai_provider(), PROVIDER_DEEPSEEK);
  // Only the table's addresses are stored for the two hosted services.
  EXPECT_EQ(config.custom_base_url(), "http://10.0.0.5:8000/v1");
}

TEST(SettingsStash, ServiceMenuLabelsAndUnknownIds) {
  EXPECT_EQ(provider_labels(), (std::vector<std::string>{"DeepSeek", "Grok (xAI)", "Other OpenAI-compatible service"}));
  EXPECT_EQ(provider_for_label("Grok (xAI)"), PROVIDER_GROK);
  EXPECT_EQ(provider_for_label("Other OpenAI-compatible service"), PROVIDER_CUSTOM);
  // An unknown label falls back to DeepSeek, and so does an unknown stored id below, so the form
  // always has a service to show.
  EXPECT_EQ(provider_for_label("nothing"), PROVIDER_DEEPSEEK);
  AppConfig config = default_config();
  config.set_ai_provider("openai");
  EXPECT_EQ(shown_provider(config), PROVIDER_DEEPSEEK);
}

TEST(SettingsGradeRows, StoredRowsShowHighestFirstAndAsStored) {
  AppConfig config = default_config();
  // Stored out of order on purpose. The row without a minimum counts as 0 and ties with F, and the
  // tie keeps the stored order. Numbers keep their stored form, so 90.0 shows as "90.0" and 80 as
  // "80".
  config.set_grade_scale(GradeScale(Json::parse(R"([{"label":"F","min_pct":0.0},{"label":"A","min_pct":90.0},
                                         {"label":"?"},{"label":"B","min_pct":80}])")));
  EXPECT_EQ(stored_grade_rows(config), (Rows{{"A", "90.0"}, {"B", "80"}, {"F", "0.0"}, {"?", "0"}}));
  // An empty scale is shown as the five default rows, not as an empty table.
  config.set_grade_scale(GradeScale());
  EXPECT_EQ(stored_grade_rows(config), (Rows{{"A", "90"}, {"B", "80"}, {"C", "70"}, {"D", "60"}, {"F", "0"}}));
}

TEST(SettingsGradeRows, PresetsLoadInTheirOwnOrder) {
  EXPECT_EQ(preset_rows("Pass / Fail"), (Rows{{"Pass", "60"}, {"Fail", "0"}}));
  EXPECT_EQ(preset_rows("CEFR Levels (approximate)").front(), (GradeRowText{"C2", "95"}));
  // An unknown preset gives no rows, so a caller has to expect an empty list.
  EXPECT_TRUE(preset_rows("Made up").empty());
}

TEST(SettingsGradeRows, CollectingDropsUnlabelledRowsAndFallsBackToTheDefault) {
  // Labels and numbers are trimmed, the row with a blank label is dropped, and a blank minimum
  // becomes 0. The typed order is kept: C with 0 stays ahead of D with 62.5, since sorting happens
  // only when rows are shown.
  const Json scale = collect_grade_scale({{" A ", " 90 "}, {"   ", "80"}, {"C", ""}, {"D", "62.5"}}).document();
  EXPECT_EQ(scale, Json::parse(R"([{"label":"A","min_pct":90.0},{"label":"C","min_pct":0.0},
                                   {"label":"D","min_pct":62.5}])"));
  // Checked separately because JSON numbers compare by value, so an integer 90 would have passed
  // the comparison above.
  EXPECT_TRUE(scale[0]["min_pct"].is_number_float());
  // With no labelled row left the default scale is used, so a save cannot store an empty one.
  EXPECT_EQ(collect_grade_scale({{"", "90"}}), default_scale());
  EXPECT_EQ(collect_grade_scale({}), default_scale());
}

TEST(SettingsProblems, BadInputIsNamedAndEverythingElsePasses) {
  struct Case {
    const char* what;
    Rows rows;
    std::string provider;
    std::string url;
    std::string expected;  // "" when the form may be saved
  };
  // The checks cover only what a save would use. A row without a label is dropped later, so its
  // "abc" is no problem, and the address matters only for the custom service. There a blank
  // address may be saved, and the scheme is recognised in capitals as well.
  const std::vector<Case> cases = {
      {"plain form", {{"A", "90"}, {"F", ""}}, PROVIDER_DEEPSEEK, "", ""},
      {"min % not a number",
       {{"A", "ninety"}},
       PROVIDER_DEEPSEEK,
       "",
       "The Min % of the grade \"A\" is \"ninety\", which is not a number. Type a number such as 90 (or leave it blank "
       "for 0)."},
      {"unlabelled row is not checked", {{"", "abc"}}, PROVIDER_DEEPSEEK, "", ""},
      {"custom address without scheme",
       {},
       PROVIDER_CUSTOM,
       "10.0.0.5:8000/v1",
       "The service address \"10.0.0.5:8000/v1\" must start with http:// or https://."},
      {"custom address https", {}, PROVIDER_CUSTOM, "HTTPS://ai.school.example/v1", ""},
      {"custom address blank", {}, PROVIDER_CUSTOM, "  ", ""},
      {"address of a hosted service is not used", {}, PROVIDER_GROK, "nonsense", ""},
  };
  for (const Case& c : cases) {
    SettingsForm form;
    form.rows = c.rows;
    form.provider_id = c.provider;
    form.entries.base_url = c.url;
    EXPECT_EQ(form_problem(form), c.expected) << c.what;
  }
}

TEST(SettingsSave, WritesEveryKeyWithItsType) {
  AppConfig config = default_config();
  // Starts from the stored settings, so fields the test does not set keep their current values
  // when the form is applied.
  SettingsForm form = form_from_config(config);
  form.provider_id = PROVIDER_GROK;
  form.entries = {" xai-key ", "", ""};
  form.concurrency = 5;
  form.preset = "Pass / Fail";
  form.rows = {{"Pass", "60"}, {"Fail", "0"}};
  form.teacher_name = " Ms. Rivera ";
  form.school_name = " Lakeside ";
  // Only the outer white space goes; the line break between street and town has to survive.
  form.school_address = "\n 1 Lake Road\nSpringfield \n";
  form.school_year = " 2025 - 2026 ";
  form.backup_folder = " /backups ";
  form.auto_backup = true;
  apply_form(config, form);

  const Json& doc = config.document();
  EXPECT_EQ(doc["ai_provider"], "grok");
  EXPECT_EQ(doc["grok_api_key"], "xai-key");
  // The model was left blank in the form, so the provider's default is written out in full.
  EXPECT_EQ(doc["grok_model"], "grok-4-fast-non-reasoning");
  EXPECT_EQ(doc["api_key"], "");  // the service not shown is left as it was
  // The type is tested apart from the value, because a stored 5.0 would also compare equal to 5.
  EXPECT_TRUE(doc["grading_concurrency"].is_number_integer());
  EXPECT_EQ(doc["grading_concurrency"], 5);
  EXPECT_EQ(doc["grade_scale_preset"], "Pass / Fail");
  EXPECT_EQ(doc["grade_scale"], Json::parse(R"([{"label":"Pass","min_pct":60.0},{"label":"Fail","min_pct":0.0}])"));
  EXPECT_EQ(doc["teacher_name"], "Ms. Rivera");
  EXPECT_EQ(doc["school_name"], "Lakeside");
  EXPECT_EQ(doc["school_address"], "1 Lake Road\nSpringfield");
  EXPECT_EQ(doc["school_year"], "2025 - 2026");
  EXPECT_EQ(doc["backup_folder"], "/backups");
  EXPECT_TRUE(doc["auto_backup_enabled"].is_boolean());
  EXPECT_EQ(doc["auto_backup_enabled"], true);

  // Read back, the form is what was saved.
  const SettingsForm again = form_from_config(config);
  EXPECT_EQ(again.provider_id, PROVIDER_GROK);
  // The text differs from what was typed: "60" is saved as the number 60.0 and comes back as
  // "60.0". Code that looks for unsaved changes by comparing row texts would see a difference
  // here.
  EXPECT_EQ(again.rows, (Rows{{"Pass", "60.0"}, {"Fail", "0.0"}}));
  EXPECT_EQ(again.concurrency, 5);
}

TEST(SettingsSave, ClientsAreDroppedOnlyWhenTheKeyOrAddressChanges) {
  struct Case {
    const char* what;
    std::string provider;
    ProviderEntries entries;
    // True when clients already made hold an outdated key or address. A new model name alone does
    // not need new ones.
    bool reset;
    std::string base_url;
  };
  const std::string deepseek_url = provider_info(PROVIDER_DEEPSEEK).base_url;
  // Each case is compared with a saved DeepSeek setup using key sk-1 and model m. The service
  // change keeps that key, so the new address alone must cause the reset. Choosing the custom
  // service without an address yields the marker for a missing address, not the DeepSeek one.
  const std::vector<Case> cases = {
      {"nothing changed", PROVIDER_DEEPSEEK, {"sk-1", "m", ""}, false, deepseek_url},
      {"only the model changed", PROVIDER_DEEPSEEK, {"sk-1", "other", ""}, false, deepseek_url},
      {"key changed", PROVIDER_DEEPSEEK, {"sk-2", "m", ""}, true, deepseek_url},
      {"service changed", PROVIDER_GROK, {"sk-1", "", ""}, true, provider_info(PROVIDER_GROK).base_url},
      {"custom address", PROVIDER_CUSTOM, {"sk-1", "llava", "http://127.0.0.1:9/v1"}, true, "http://127.0.0.1:9/v1"},
      {"custom without address", PROVIDER_CUSTOM, {"sk-1", "llava", ""}, true, CUSTOM_ADDRESS_MISSING},
  };
  for (const Case& c : cases) {
    AppConfig config = default_config();
    // DeepSeek is the default service, so this stash sets the active key and model that the form
    // is measured against.
    stash_provider_entries(config, PROVIDER_DEEPSEEK, {"sk-1", "m", ""});
    SettingsForm form = form_from_config(config);
    form.provider_id = c.provider;
    form.entries = c.entries;
    const EngineUpdate update = apply_form(config, form);
    EXPECT_EQ(update.reset_clients, c.reset) << c.what;
    EXPECT_EQ(update.base_url, c.base_url) << c.what;
    // The address handed to the engine has to equal the one derived from the saved settings, or
    // grading would use another address after a restart.
    EXPECT_EQ(update.base_url, active_base_url(config)) << c.what;
  }
}

TEST(SettingsSave, AHandEditedConcurrencyReadsAsTheNearestValidValue) {
  // Values are held between 1 and 6, so 0 becomes 1 and 9 becomes 6. The text "4" is read as a
  // number, "lots" falls back to 3, and 2.7 is cut to 2 where rounding would give 3.
  for (auto [stored, shown] : {std::pair{Json(0), 1}, std::pair{Json(9), 6}, std::pair{Json("4"), 4},
                               std::pair{Json("lots"), 3}, std::pair{Json(2.7), 2}}) {
    // The raw value is put straight into the document, the way a hand edit would leave it, so the
    // correction has to happen on reading.
    Json doc = default_config().document();
    doc["grading_concurrency"] = stored;
    const AppConfig config(doc);
    EXPECT_EQ(form_from_config(config).concurrency, shown) << stored.dump();
  }
}

TEST(SettingsTexts, LabelsAndHintsFollowTheShownService) {
  EXPECT_EQ(key_label(PROVIDER_GROK), "Grok (xAI) API key");
  EXPECT_EQ(model_label(PROVIDER_DEEPSEEK), "DeepSeek model");
  const std::string hint = key_hint(PROVIDER_DEEPSEEK);
  // Compares only the first line of the hint, up to the line break.
  EXPECT_EQ(hint.substr(0, hint.find('\n')), "Stored locally on this PC only, in your user config folder.");
  EXPECT_NE(hint.find("Get a key at " + provider_info(PROVIDER_DEEPSEEK).console + "."), std::string::npos);
  EXPECT_NE(hint.find("It's sent to the DeepSeek API over HTTPS each time you grade a page."), std::string::npos);
  // The custom service has no page for getting keys, so the sentence must be left out and not
  // printed with a gap.
  EXPECT_EQ(key_hint(PROVIDER_CUSTOM).find("Get a key at ."), std::string::npos);
  // The default text is 34 characters long, 9 for "Default: " and 25 for the model name, so
  // whatever follows is not compared.
  EXPECT_EQ(model_hint(PROVIDER_GROK).substr(0, 34), "Default: grok-4-fast-non-reasoning");
  // An empty time means that no backup was made yet; any other text is shown as stored, without
  // reformatting.
  EXPECT_EQ(last_backup_caption(""), "Last backup: never");
  EXPECT_EQ(last_backup_caption("2026-01-02T10:00:00"), "Last backup: 2026-01-02T10:00:00");
  EXPECT_EQ(connection_success("grok-4"), "Connected: grok-4 answered.");
}

}  // namespace
}  // namespace penrova::settings
