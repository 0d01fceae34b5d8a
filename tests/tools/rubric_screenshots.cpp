/*
 * Shows the Rubrics page with a loaded per-page rubric, and with criteria suggested by a local
 * fake AI service. Both enter functions save the same two rubrics, refresh the page and load one
 * of them; the suggestions state also redirects the AI client and waits for the reply. The shared
 * leave function empties the rubric store, so each entry starts by saving again and gets fresh
 * ids.
 */
#include "tools/rubric_screenshots.h"

#include <memory>

#include "fakes/lib/fake_ai_service.h"
#include "penrova/ai/model_client.h"
#include "penrova/app/app_window.h"
#include "penrova/gui/rubrics/rubric_page.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "tools/screenshot_states.h"

namespace penrova::ui {

namespace {

RubricPage* rubric_page(PenrovaApp& window) { return dynamic_cast<RubricPage*>(window.page("rubrics")); }

// Second result of saved_rubric_id(), overwritten on each call; the id is good only until leave()
// deletes the rubric.
std::string g_essay_id;

/// Saves the two sample rubrics (each state saves them and its leave removes
/// them again, so the plain page shows its empty list in every mode) and
/// returns the per-page one's id.
std::string saved_rubric_id() {
  std::string id;
  // The figures disagree on purpose of the warnings: max_points add up to 30 + 10 + 40 + 5 = 85,
  // page_points to 100, and the override says 90. Pages 1 and 2 hold 40 points each, or 45 with
  // the page 0 criterion added, against 50 allotted.
  Rubric rubric(Json{{"name", "Unit 3 test - reading and writing"},
                     {"criteria",
                      {{{"name", "Reading comprehension"},
                        {"max_points", 30},
                        {"description", "Answers show the main idea and key details of the passage."},
                        {"page", 1}},
                       {{"name", "Vocabulary in context"},
                        {"max_points", 10},
                        {"description", "Chooses the meaning that fits the sentence."},
                        {"page", 1}},
                       {{"name", "Paragraph writing"},
                        {"max_points", 40},
                        {"description", "A clear topic sentence, support and a conclusion."},
                        {"page", 2}},
                       {{"name", "Spelling and punctuation"},
                        {"max_points", 5},
                        {"description", "Marked on every page."},
                        {"page", 0}}}},
                     {"min_grade_pct", 60},
                     {"per_page_scoring", true},
                     {"page_points", {50.0, 50.0}},
                     {"total_points_override", 90.0}});
  id = save_rubric(rubric);
  Rubric other(Json{{"name", "Persuasive Essay - Grade 8"}, {"criteria", {{{"name", "Thesis"}, {"max_points", 10}}}}});
  g_essay_id = save_rubric(other);
  return id;
}

void enter_per_page(PenrovaApp& window) {
  RubricPage* page = rubric_page(window);
  const std::string id = saved_rubric_id();
  // The page was shown before these rubrics existed, so it is refreshed before one is loaded.
  page->on_show();
  page->load(id);
}

void leave(PenrovaApp& window) {
  // Deletes every listed rubric, not just the two samples, which suits only the tool's temporary
  // application directory.
  for (const RecordSummary& summary : list_rubrics()) delete_rubric(summary.id);
  rubric_page(window)->new_rubric(false);
}

void enter_suggestions(PenrovaApp& window) {
  static std::unique_ptr<testing::FakeAiService> fake;
  if (!fake) {
    fake = std::make_unique<testing::FakeAiService>();
    // Adjacent raw strings join into one JSON text, so quotes and commas have to balance across
    // the pieces. The reply is the same for each request.
    fake->set_handler([](const testing::RecordedRequest&) {
      return testing::FakeReply::completion(
          R"({"criteria": [{"name": "Use of evidence", "max_points": 10, "description": "Supports each claim with a )"
          R"(specific example or quotation from the reading, and explains how the example backs up the claim )"
          R"(instead of leaving the reader to work it out; cites the source where the task asks for it."},)"
          R"({"name": "Audience awareness", "max_points": 5, "description": "Tone and word choice suit the reader."},)"
          R"({"name": "Counter-argument", "max_points": 10, "description": "Answers the strongest objection."}]})");
    });
  }
  // The address is set before the clients are reset, so a client made afterwards starts from the
  // fake service.
  set_base_url(fake->base_url());
  reset_clients();
  RubricPage* page = rubric_page(window);
  page->services().config().update([](AppConfig& c) {
    c.set_ai_provider(PROVIDER_CUSTOM);
    c.set_provider_field("custom_api_key", "sk-screenshot");
  });
  saved_rubric_id();
  page->on_show();
  page->load(g_essay_id);
  page->suggest_criteria();
  // The request finishes through the event loop, so the shot has to wait until the page is no
  // longer busy, or for 10 seconds at most.
  process_events_while([page] { return page->busy(); }, 10000);
}

}  // namespace

void register_rubric_screenshot_states() {
  register_screenshot_state({"rubrics", "per_page", enter_per_page, leave});
  register_screenshot_state({"rubrics", "suggestions", enter_suggestions, leave});
}

}  // namespace penrova::ui
