#include "penrova/gui/answer_keys/answer_key_page.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "penrova/gui/answer_keys/answer_key_page_rows.h"
#include "penrova/gui/design/exam_document_card.h"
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
    : Page(parent, context),
      prompts_(context.prompts_for(this)),
      wait_(this, "answer_key_wait", QStringLiteral("Answer Keys")) {
  setObjectName(QStringLiteral("answer_key_page"));
  poller_ = new JobPoller(this);
  generation_poller_ = new JobPoller(this, GENERATION_POLL_MS);
  choose_file_ = [this](const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(this, title, QString(), filter);
  };
  choose_save_ = [this](const QString& title, const QString& proposed, const QString& filter) {
    QFileDialog dialog(this, title, proposed, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("docx"));
    dialog.selectFile(proposed);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                                                   : QString();
  };
  build();
}

void AnswerKeyPage::on_show() {
  refresh_list();
  if (!current_id_ && rows_.empty()) new_key(false);
}

void AnswerKeyPage::shutdown() { wait_.end(); }

bool AnswerKeyPage::busy() const {
  return poller_->watching() > 0 || generation_poller_->watching() > 0 || exam_->busy();
}

KeyContents AnswerKeyPage::contents() const {
  KeyContents c;
  c.name = to_std(name_->text());
  for (const QuestionRow* row : rows_) c.rows.push_back(row->read());
  c.floor_text = to_std(floor_->text());
  c.exam_text = exam_->text();
  c.exam_filename = exam_->filename();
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

// ------------------------------------------------------------------ list ---

void AnswerKeyPage::refresh_list() {
  ThemeManager& t = theme();
  clear_list(list_column_);
  std::vector<RecordSummary> keys;
  try {
    keys = list_answer_keys();
  } catch (const std::exception& e) {
    prompts_.error(QStringLiteral("Couldn't list the answer keys"), qstr(e.what()));
  }
  if (keys.empty())
    list_column_->addWidget(
        empty_list_label(t, list_content_, QString::fromUtf8(key_editor::NO_KEYS_YET), "no_keys_label"));
  for (const RecordSummary& summary : keys) {
    const bool current = current_id_ && *current_id_ == summary.id;
    const ButtonRecipe recipe{current ? PRIMARY_TINT : SURFACE_2,
                              current ? PRIMARY_TINT : TERTIARY_HOVER,
                              current ? PRIMARY_TEXT : INK,
                              CONTROL_MD,
                              0,
                              RADIUS_SM,
                              font_body()};
    auto* button = record_button(t, list_content_, qstr(summary.name), "answer_key_item", recipe);
    button->setProperty("answer_key_id", qstr(summary.id));
    const std::string id = summary.id;
    connect(button, &QPushButton::clicked, this, [this, id] { load(id); });
    list_column_->addWidget(button);
  }
  list_column_->addStretch(1);
}

// ------------------------------------------------------- editor contents ---

void AnswerKeyPage::new_key(bool confirm) {
  if (confirm && key_editor::holds_unsaved_content(contents()) &&
      prompts_.ask(QStringLiteral("Discard current answer key?"),
                   QStringLiteral("Starting a new answer key clears what's currently in the editor. Anything not "
                                  "saved yet will be lost. Continue?"),
                   false) != QMessageBox::Yes)
    return;
  current_id_.reset();
  loaded_ = AnswerKey();
  show_contents(key_editor::new_key_contents());
  refresh_list();
}

void AnswerKeyPage::load(const std::string& id) {
  AnswerKey record;
  try {
    record = load_answer_key(id);
  } catch (const std::exception& e) {
    prompts_.error(QStringLiteral("Couldn't open the answer key"), qstr(e.what()));
    return;
  }
  current_id_ = record.id();
  loaded_ = record;
  show_contents(key_editor::contents_from_answer_key(record));
  refresh_list();
}

void AnswerKeyPage::show_contents(const KeyContents& c) {
  name_->setText(qstr(c.name));
  floor_->setText(qstr(c.floor_text));
  set_rows(c.rows);
  exam_->set_document(c.exam_text, c.exam_filename);
  source_test_path_ = c.source_test_path;
  extras_ = c.extras;
  refresh_export_button();
}

void AnswerKeyPage::take_draft(const AnswerKeyDraft& draft, const std::string& source_test_path) {
  current_id_.reset();
  loaded_ = AnswerKey();
  source_test_path_ = source_test_path;
  extras_ = key_editor::extras_from_questions(draft.questions);
  name_->setText(qstr(draft.name));
  set_rows(key_editor::rows_from_questions(draft.questions));
  exam_->remove();
  refresh_export_button();
  refresh_list();
}

void AnswerKeyPage::refresh_export_button() { export_button_->setEnabled(key_editor::can_export(contents())); }

void AnswerKeyPage::add_question_row(const QuestionRowValues& values) {
  QuestionRowValues row = values;
  if (row.number.empty()) row.number = key_editor::new_row_number(rows_.size());
  auto* widget = new QuestionRow(theme(), rows_box_, row);
  connect(widget, &QuestionRow::remove_requested, this, [this, widget] {
    std::erase(rows_, widget);
    widget->hide();
    widget->deleteLater();  // its own button is still inside this signal
  });
  rows_.push_back(widget);
  rows_layout_->addWidget(widget);
}

void AnswerKeyPage::clear_rows() {
  for (QuestionRow* row : rows_) delete row;
  rows_.clear();
}

void AnswerKeyPage::set_rows(const std::vector<QuestionRowValues>& rows) {
  clear_rows();
  for (const QuestionRowValues& row : rows) add_question_row(row);
}

// ---------------------------------------------------------- save, delete ---

void AnswerKeyPage::save() {
  auto built = key_editor::answer_key_to_save(contents(), loaded_, current_id_.value_or(std::string()));
  if (const auto* refusal = std::get_if<key_editor::Notice>(&built)) {
    show_notice(*refusal);
    return;
  }
  AnswerKey record = std::get<AnswerKey>(std::move(built));
  try {
    current_id_ = save_answer_key(record);
  } catch (const std::exception& e) {
    prompts_.error(QStringLiteral("Couldn't save the answer key"), qstr(e.what()));
    return;
  }
  loaded_ = record;
  refresh_list();
  prompts_.info(QStringLiteral("Saved"), qstr(key_editor::saved_message(record.name())));
}

void AnswerKeyPage::remove() {
  if (!current_id_) {
    new_key(true);
    return;
  }
  if (prompts_.ask(QStringLiteral("Delete answer key"), QStringLiteral("Delete this answer key? This can't be undone."),
                   false) != QMessageBox::Yes)
    return;
  try {
    delete_answer_key(*current_id_);
  } catch (const std::exception& e) {
    prompts_.error(QStringLiteral("Couldn't delete the answer key"), qstr(e.what()));
    return;
  }
  current_id_.reset();
  refresh_list();
  new_key(true);
}

// --------------------------------------------------------- exam document ---

void AnswerKeyPage::attach_exam_document() { exam_->attach(); }

void AnswerKeyPage::remove_exam_document() { exam_->remove(); }

}  // namespace penrova::ui
