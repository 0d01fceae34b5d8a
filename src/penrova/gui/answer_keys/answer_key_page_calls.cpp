// The Answer Keys page's slow actions. Each runs its call on the job runner
// behind the wait box and takes the outcome on the UI thread.
#include <QPushButton>

#include "penrova/answer_keys/key_editor_calls.h"
#include "penrova/gui/answer_keys/answer_key_page.h"
#include "penrova/gui/design/exam_document_card.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/job_poller.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"

namespace penrova::ui {

namespace {

constexpr const char* WORD_FILTER = "Word documents (*.docx)";

// The label at rest, put back after a run. build_list_buttons() spells out the same text when it
// creates the button, so the two must be changed together.
QString generate_label() { return icons::with_label(icons::RUBRIC, QStringLiteral("Generate from blank test")); }

}  // namespace

void AnswerKeyPage::import_from_word() {
  frame_.import_word_document<AnswerKeyDraft>(
      {QStringLiteral("Select an answer key Word document"), QStringLiteral("answer key")},
      &key_editor::import_answer_key_document,
      [this](const AnswerKeyDraft& draft, const std::optional<std::string>& fallback_reason) {
        // An imported key has no blank test behind it. With the empty path, export_answered_test()
        // counts the source as not existing.
        take_draft(draft, "");
        return key_editor::import_message(draft.questions.size(), fallback_reason, draft.needs_review);
      });
}

void AnswerKeyPage::set_generating(bool generating) {
  generate_button_->setEnabled(!generating);
  generate_button_->setText(generating ? QStringLiteral("Working through the test…") : generate_label());
}

void AnswerKeyPage::generate_from_test() {
  // The key and the model are both taken from this one copy, so a settings change while the
  // dialogs are open cannot pair a key with another provider's model.
  const AppConfig config = services().config().snapshot();
  const std::string key = active_api_key(config);
  // Checked before the file dialog, so nobody picks a test for a call that cannot be made.
  if (key.empty()) {
    show_notice(key_editor::no_api_key_notice(active_provider(config).label));
    return;
  }
  const QString picked =
      frame_.choose_file(QStringLiteral("Select the blank test"), QString::fromLatin1(EXAM_DOCUMENT_FILTERS));
  if (picked.isEmpty()) return;
  // This is the one moment the user is asked: take_draft() later replaces the content without a
  // question.
  if (!frame_.may_discard(true, key_editor::holds_unsaved_content(contents()),
                          QStringLiteral("Replace what's in the editor?"),
                          QStringLiteral("Generating will replace the questions currently in the editor. Continue?")))
    return;
  const std::filesystem::path path = qstr_to_path(picked);
  const std::string model = active_model(config);
  set_generating(true);
  // The job captures copies and not the page, so the worker touches no widget and does not depend
  // on the page's state.
  auto job = services().jobs().submit(
      [path, key, model](JobContext&) { return key_editor::generate_from_test(path, key, model); });
  // The wait box and the outcome handler both outlive this function, so they share the flag
  // through a shared pointer.
  auto abandoned = std::make_shared<bool>(false);
  frame_.wait().begin(theme(), QStringLiteral("Ostrel is working through the test…"), [this, job, abandoned] {
    // abandon() returns a callable, which is run at once. The button is restored here because the
    // outcome handler returns early for an abandoned job.
    abandon(job, abandoned)();
    set_generating(false);
  });
  generation_poller_->watch<key_editor::KeyGeneration>(job, [this, path,
                                                             abandoned](Outcome<key_editor::KeyGeneration> outcome) {
    if (*abandoned) return;  // the teacher closed the box: the editor stays as it was
    frame_.wait().end();
    set_generating(false);
    const std::optional<std::string> error = failure_text(outcome);
    // Two cases end here: the call failed, or it succeeded without a draft. The value is read only
    // when there is no error, and the fallback text serves the second case.
    if (error || !outcome.value().draft) {
      prompts_.error(QStringLiteral("Couldn't generate an answer key"),
                     qstr(error.value_or("The model returned no answer key.")));
      return;
    }
    const AnswerKeyDraft& draft = *outcome.value().draft;
    // The path is kept as UTF-8 so that the export can later turn it back into a path and use the
    // same blank test as its source.
    take_draft(draft, path_to_utf8(path));
    prompts_.info(QStringLiteral("Answer key generated"), qstr(key_editor::generated_message(draft.questions, path)));
  });
}

void AnswerKeyPage::export_answered_test() {
  const key_editor::KeyContents now = contents();
  std::error_code missing;
  const std::filesystem::path source = utf8_to_path(now.source_test_path);
  // The overload with an error code gives false for an unreadable path instead of throwing. An
  // empty path is ruled out before the disk is asked.
  const bool exists = !now.source_test_path.empty() && std::filesystem::is_regular_file(source, missing);
  if (const auto refusal = key_editor::export_refusal(now, exists)) {
    show_notice(*refusal);
    return;
  }
  const QString picked = choose_save_(QStringLiteral("Save the answered test as"),
                                      qstr(key_editor::answered_copy_name(source)), QString::fromLatin1(WORD_FILTER));
  if (picked.isEmpty()) return;
  const std::filesystem::path out = qstr_to_path(picked);
  const std::vector<Question> questions = key_editor::answered_questions(now);
  // No cancel callback is passed, unlike in generate_from_test(), so there is no abandoned flag
  // and the handler below closes the box for success and failure alike.
  frame_.wait().begin(theme(), QStringLiteral("Writing the answered test…"));
  auto job = services().jobs().submit(
      [source, questions, out](JobContext&) { return key_editor::export_answered_copy(source, questions, out); });
  frame_.poller()->watch<key_editor::AnsweredExport>(job, [this, source](Outcome<key_editor::AnsweredExport> outcome) {
    frame_.wait().end();
    if (const std::optional<std::string> error = failure_text(outcome)) {
      prompts_.error(QStringLiteral("Couldn't export"), qstr(*error));
      return;
    }
    prompts_.info(QStringLiteral("Answered test saved"),
                  qstr(key_editor::export_message(outcome.value().result, source)));
  });
}

}  // namespace penrova::ui
