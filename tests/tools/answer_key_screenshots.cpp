/*
 * Registers one screenshot state of the answer key page and supplies what it needs: a fake AI
 * service with a fixed reply and a small Word test as input. Entering the state points the base
 * URL and the provider settings at that service, then runs the page's own generation and handles
 * events until the page is idle. Leaving deletes every saved answer key, so the tool must run on
 * an application directory whose keys may be lost.
 */
#include "tools/answer_key_screenshots.h"

#include <QApplication>
#include <QDialog>
#include <QProgressDialog>
#include <QTimer>
#include <memory>

#include "fakes/lib/fake_ai_service.h"
#include "penrova/ai/model_client.h"
#include "penrova/app/app_window.h"
#include "penrova/gui/answer_keys/answer_key_page.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "support/test_support.h"
#include "tools/screenshot_states.h"

namespace penrova::ui {

namespace {

AnswerKeyPage* answer_key_page(PenrovaApp& window) { return dynamic_cast<AnswerKeyPage*>(window.page("answer_keys")); }

// The numbers run 1, 2, 3b, 3, 5 and the confidences mix high, medium and low, so the page has
// uneven data to draw.
constexpr const char* GENERATED_REPLY = R"({"name": "Unit 3 Geography Test - Grade 8", "questions": [
  {"number": "1", "section": "Part 1: Places", "answer": "Paris", "question_type": "short_answer",
   "match_strategy": "exact", "confidence": "high"},
  {"number": "2", "section": "Part 1: Places", "answer": "B", "answer_text": "blue",
   "question_type": "multiple_choice", "match_strategy": "exact", "confidence": "high"},
  {"number": "3b", "section": "Part 2: Science", "answer": "photosynthesis",
   "work_shown": "light, water and air make sugar", "max_points": 2, "question_type": "short_answer",
   "match_strategy": "idea", "confidence": "low"},
  {"number": "3", "section": "Part 2: Science", "answer": "3", "question_type": "fill_blank",
   "match_strategy": "exact", "confidence": "high"},
  {"number": "5", "section": "Part 3: Nature", "answer": "whale", "question_type": "fill_blank",
   "match_strategy": "exact", "confidence": "medium"}]})";

/// A blank Word test for the generation to start from.
std::filesystem::path blank_test() {
  // Static, so the folder outlives the call: the returned path must still exist when the page
  // reads it.
  static testing::TempDir dir;
  const auto path = dir.path() / "unit 3 test.docx";
  if (!std::filesystem::exists(path))
    testing::spit(path, testing::docx_with_body("<w:p><w:r><w:t>1. Capital of France?</w:t></w:r></w:p>"
                                                "<w:p><w:r><w:t>2) Which colour is the sky?</w:t></w:r></w:p>"));
  return path;
}

void enter_generated(PenrovaApp& window) {
  // Kept after the function returns, because the base URL still points at it; entering again
  // reuses the same service.
  static std::unique_ptr<testing::FakeAiService> fake;
  if (!fake) {
    fake = std::make_unique<testing::FakeAiService>();
    fake->set_handler([](const testing::RecordedRequest&) { return testing::FakeReply::completion(GENERATED_REPLY); });
  }
  set_base_url(fake->base_url());
  reset_clients();
  AnswerKeyPage* page = answer_key_page(window);
  page->services().config().update([](AppConfig& c) {
    c.set_ai_provider(PROVIDER_CUSTOM);
    c.set_provider_field("custom_api_key", "sk-screenshot");
  });
  AnswerKey other(Json{{"name", "Spelling quiz - week 4"}, {"questions", {{{"number", "1"}, {"answer", "receive"}}}}});
  save_answer_key(other);
  page->on_show();
  page->new_key(false);
  // Answers at once with the blank test, so no file dialog waits for a user.
  page->set_file_chooser([](const QString&, const QString&) { return path_to_qstr(blank_test()); });
  // The "generated" box is dismissed as soon as it opens: the state is the
  // page behind it.
  QTimer dismiss;
  // Started before the generation because a modal box runs its own event loop, in which this timer
  // still fires. Progress dialogs are passed over, so the work they report is not dismissed.
  QObject::connect(&dismiss, &QTimer::timeout, [] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (box && !qobject_cast<QProgressDialog*>(box)) box->reject();
  });
  dismiss.start(50);
  page->generate_from_test();
  process_events_while([page] { return page->busy(); }, 10000);
}

void leave(PenrovaApp& window) {
  for (const RecordSummary& summary : list_answer_keys()) delete_answer_key(summary.id);
  answer_key_page(window)->new_key(false);
}

}  // namespace

void register_answer_key_screenshot_states() {
  register_screenshot_state({"answer_keys", "generated", enter_generated, leave});
}

}  // namespace penrova::ui
