/*
 * Moves an answer key between storage, the shared editor frame and the question rows. Stored keys
 * and drafts are written into the widgets, and contents() gathers everything back whenever a save,
 * a discard or an export has to be decided. What no widget shows lives in loaded_,
 * source_test_path_ and extras_, so code that replaces the editor's content must set these
 * together with the widgets. The decisions come from key_editor functions, which answer with a
 * value or a notice for the page to show.
 */
#include "penrova/gui/answer_keys/answer_key_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "penrova/gui/answer_keys/answer_key_page_rows.h"
#include "penrova/gui/design/exam_document_card.h"
#include "penrova/gui/design/file_dialogs.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/job_poller.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"
#include "penrova/rubrics/editor_rules.h"
#include "penrova/storage/stores.h"

namespace penrova::ui {

using namespace theme;
using key_editor::KeyContents;
using key_editor::QuestionRowValues;

AnswerKeyPage::AnswerKeyPage(QWidget* parent, PageContext& context)
    : RecordEditorPage(parent, context, "answer_key_wait", QStringLiteral("Answer Keys")) {
  setObjectName(QStringLiteral("answer_key_page"));
  // Generation has a poller of its own, separate from the frame's poller that the export uses, so
  // busy() has to look at both.
  generation_poller_ = new JobPoller(this, GENERATION_POLL_MS);
  choose_save_ = [this](const QString& title, const QString& proposed, const QString& filter) {
    return pick_save_file(this, "save_answered_test", title, proposed, filter, QStringLiteral("docx"));
  };
  build();
}

void AnswerKeyPage::on_show() {
  frame_.refresh_list();
  // A blank key is started only when no record is open and no row exists, so returning to the page
  // keeps rows that were typed but not yet saved.
  if (!frame_.current_id() && rows_.empty()) new_key(false);
}

bool AnswerKeyPage::busy() const { return frame_.busy() || generation_poller_->watching() > 0; }

// The text is copied as typed, so a number or the floor may be malformed here; a caller that needs
// valid values must go through the key_editor rules, as save() does.
KeyContents AnswerKeyPage::contents() const {
  KeyContents c;
  c.name = to_std(frame_.name()->text());
  for (const QuestionRow* row : rows_.all()) c.rows.push_back(row->read());
  c.floor_text = to_std(frame_.floor()->text());
  c.exam_text = frame_.exam()->text();
  c.exam_filename = frame_.exam()->filename();
  c.source_test_path = source_test_path_;
  c.extras = extras_;
  return c;
}

void AnswerKeyPage::show_notice(const key_editor::Notice& notice) {
  const QString title = qstr(notice.title);
  const QString text = qstr(notice.text);
  switch (notice.kind) {
    case key_editor::NoticeKind::information: prompts_.info(title, text); break;
    case key_editor::NoticeKind::warning: prompts_.warning(title, text); break;
    case key_editor::NoticeKind::error: prompts_.error(title, text); break;
  }
}

// ------------------------------------------------------- editor contents ---

void AnswerKeyPage::new_key(bool confirm) {
  // The question comes before any reset: if the user declines, the id, the loaded record and the
  // widgets all stay as they were.
  if (!frame_.may_discard(confirm, key_editor::holds_unsaved_content(contents()),
                          QStringLiteral("Discard current answer key?"),
                          QStringLiteral("Starting a new answer key clears what's currently in the editor. Anything "
                                         "not saved yet will be lost. Continue?")))
    return;
  // The id is cleared before the list is refreshed, because the list draws the current record
  // differently from the others.
  frame_.current_id().reset();
  loaded_ = AnswerKey();
  show_contents(key_editor::new_key_contents());
  frame_.refresh_list();
}

void AnswerKeyPage::load(const std::string& id) {
  const std::optional<AnswerKey> record =
      frame_.open_record(&load_answer_key, id, QStringLiteral("Couldn't open the answer key"));
  if (!record) return;
  loaded_ = *record;
  show_contents(key_editor::contents_from_answer_key(*record));
  frame_.refresh_list();
}

void AnswerKeyPage::show_contents(const KeyContents& c) {
  frame_.name()->setText(qstr(c.name));
  frame_.floor()->setText(qstr(c.floor_text));
  set_rows(c.rows);
  frame_.exam()->set_document(c.exam_text, c.exam_filename);
  source_test_path_ = c.source_test_path;
  extras_ = c.extras;
  // This must come last, since it reads the rows, path and extras back through contents().
  refresh_export_button();
}

void AnswerKeyPage::take_draft(const AnswerKeyDraft& draft, const std::string& source_test_path) {
  // With no id and a blank loaded_, the next save() carries over nothing from the key that was
  // open before.
  frame_.current_id().reset();
  loaded_ = AnswerKey();
  source_test_path_ = source_test_path;
  extras_ = key_editor::extras_from_questions(draft.questions);
  frame_.name()->setText(qstr(draft.name));
  set_rows(key_editor::rows_from_questions(draft.questions));
  frame_.exam()->remove();
  refresh_export_button();
  frame_.refresh_list();
}

// Runs when the whole content is replaced, not while the user types, so the button can lag behind
// the fields. export_answered_test() therefore checks the contents again itself.
void AnswerKeyPage::refresh_export_button() { export_button_->setEnabled(key_editor::can_export(contents())); }

void AnswerKeyPage::add_question_row(const QuestionRowValues& values) {
  QuestionRowValues row = values;
  // The count is taken before the new row is appended: with 3 rows present, an unnumbered row
  // becomes 4.
  if (row.number.empty()) row.number = key_editor::new_row_number(rows_.size());
  auto* widget = new QuestionRow(theme(), frame_.rows_box(), row);
  rows_.append(widget, frame_.rows_layout(), this);
}

void AnswerKeyPage::set_rows(const std::vector<QuestionRowValues>& rows) {
  // Clearing first also restarts the count that add_question_row() uses for rows without a number.
  rows_.clear();
  for (const QuestionRowValues& row : rows) add_question_row(row);
}

// ---------------------------------------------------------- save, delete ---

void AnswerKeyPage::save() {
  // The result holds either a refusal or the finished record. An empty id stands for a key that
  // has not been saved yet.
  auto built = key_editor::answer_key_to_save(contents(), loaded_, frame_.current_id().value_or(std::string()));
  if (const auto* refusal = std::get_if<key_editor::Notice>(&built)) {
    show_notice(*refusal);
    return;
  }
  AnswerKey record = std::get<AnswerKey>(std::move(built));
  if (!frame_.store_record(&save_answer_key, record, QStringLiteral("Couldn't save the answer key"))) return;
  // loaded_ moves on only after the store succeeded, so a failed save leaves the base for the next
  // attempt unchanged.
  loaded_ = record;
  prompts_.info(QStringLiteral("Saved"), qstr(key_editor::saved_message(record.name())));
}

void AnswerKeyPage::remove() {
  if (!frame_.current_id()) {
    new_key(true);
    return;
  }
  if (!frame_.delete_current(QStringLiteral("Delete answer key"),
                             QStringLiteral("Delete this answer key? This can't be undone."), &delete_answer_key,
                             QStringLiteral("Couldn't delete the answer key")))
    return;
  // new_key() may return early if the user keeps the text, so the deleted record's id is dropped
  // and the list refreshed before it asks.
  frame_.current_id().reset();
  frame_.refresh_list();
  new_key(true);
}

// --------------------------------------------------------- exam document ---

void AnswerKeyPage::attach_exam_document() { frame_.exam()->attach(); }

void AnswerKeyPage::remove_exam_document() { frame_.exam()->remove(); }

}  // namespace penrova::ui
