#include "penrova/gui/rubrics/rubric_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "penrova/gui/design/exam_document_card.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/job_poller.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/design/wait_box.h"
#include "penrova/gui/rubrics/rubric_page_rows.h"
#include "penrova/rubrics/editor_calls.h"
#include "penrova/rubrics/esl_templates.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"

namespace penrova::ui {

using namespace theme;

namespace {

constexpr const char* WORD_FILTER = "Word documents (*.docx)";

}  // namespace

RubricPage::RubricPage(QWidget* parent, PageContext& context)
    : Page(parent, context),
      prompts_(context.prompts_for(this)),
      wait_(this, "rubric_wait", QStringLiteral("Rubrics")) {
  setObjectName(QStringLiteral("rubric_page"));
  poller_ = new JobPoller(this);
  suggestion_poller_ = new JobPoller(this, SUGGESTION_POLL_MS);
  choose_file_ = [this](const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(this, title, QString(), filter);
  };
  build();
}

void RubricPage::on_show() {
  refresh_list();
  if (!current_id_ && rows_.empty()) new_rubric(false);
}

void RubricPage::shutdown() { wait_.end(); }

bool RubricPage::busy() const { return poller_->watching() > 0 || suggestion_poller_->watching() > 0 || exam_->busy(); }

bool RubricPage::eventFilter(QObject* watched, QEvent* event) {
  // Typing in the total latches it: it stops following the pages' sum.
  if (watched == total_ && event->type() == QEvent::KeyRelease) {
    total_typed_ = true;
    refresh_totals(true);
  }
  return Page::eventFilter(watched, event);
}

EditorContents RubricPage::contents() const {
  EditorContents c;
  c.name = to_std(name_->text());
  for (const CriterionRow* row : rows_) c.rows.push_back(row->read());
  c.floor_text = to_std(floor_->text());
  c.per_page = per_page_->isChecked();
  for (const PageRow* row : page_rows_) c.page_texts.push_back(to_std(row->value()));
  c.total_text = to_std(total_->text());
  c.total_typed = total_typed_;
  c.exam_text = exam_->text();
  c.exam_filename = exam_->filename();
  return c;
}

// ------------------------------------------------------------------ list ---

void RubricPage::refresh_list() {
  ThemeManager& t = theme();
  clear_list(list_column_);
  std::vector<RecordSummary> rubrics;
  try {
    rubrics = list_rubrics();
  } catch (const std::exception& e) {
    prompts_.error(QStringLiteral("Couldn't list the rubrics"), qstr(e.what()));
  }
  if (rubrics.empty())
    list_column_->addWidget(empty_list_label(
        t, list_content_, QStringLiteral("No rubrics yet — create one on the right."), "no_rubrics_label"));
  for (const RecordSummary& summary : rubrics) {
    const bool current = current_id_ && *current_id_ == summary.id;
    const ButtonRecipe recipe{
        current ? PRIMARY_TINT : TRANSPARENT,    TERTIARY_HOVER, current ? PRIMARY_TEXT : INK, CONTROL_MD, 0, RADIUS_SM,
        current ? font_body_bold() : font_body()};
    auto* button = record_button(t, list_content_, qstr(summary.name), "rubric_item", recipe);
    button->setProperty("rubric_id", qstr(summary.id));
    const std::string id = summary.id;
    connect(button, &QPushButton::clicked, this, [this, id] { load(id); });
    list_column_->addWidget(button);
  }
  list_column_->addStretch(1);
}

// ------------------------------------------------------- editor contents ---

void RubricPage::new_rubric(bool confirm) {
  if (confirm && holds_unsaved_content(contents()) &&
      prompts_.ask(QStringLiteral("Discard current rubric?"),
                   QStringLiteral("Starting a new rubric clears what's currently in the editor. Anything not saved "
                                  "yet will be lost. Continue?"),
                   false) != QMessageBox::Yes)
    return;
  current_id_.reset();
  loaded_ = Rubric();
  reset_suggestions();
  show_contents(new_rubric_contents());
  refresh_list();
}

void RubricPage::load(const std::string& id) {
  Rubric record;
  try {
    record = load_rubric(id);
  } catch (const std::exception& e) {
    prompts_.error(QStringLiteral("Couldn't open the rubric"), qstr(e.what()));
    return;
  }
  current_id_ = record.id();
  loaded_ = record;
  show_contents(contents_from_rubric(record));
  refresh_list();
}

void RubricPage::show_contents(const EditorContents& c) {
  name_->setText(qstr(c.name));
  floor_->setText(qstr(c.floor_text));
  {
    const QSignalBlocker block(per_page_);
    per_page_->setChecked(c.per_page);
  }
  clear_page_rows();
  for (const std::string& value : c.page_texts) {
    add_page_row();
    page_rows_.back()->entry()->setText(qstr(value));
  }
  total_typed_ = c.total_typed;
  total_->setText(qstr(c.total_text));
  set_rows(c.rows);
  apply_per_page();
  exam_->set_document(c.exam_text, c.exam_filename);
}

void RubricPage::add_criterion_row(const EditorRow& row) {
  auto* widget = new CriterionRow(theme(), rows_box_, row);
  widget->show_page_menu(per_page_->isChecked());
  connect(widget, &CriterionRow::points_changed, this, [this] { refresh_totals(); });
  connect(widget, &CriterionRow::remove_requested, this, [this, widget] {
    std::erase(rows_, widget);
    widget->hide();
    widget->deleteLater();  // its own button is still inside this signal
    refresh_totals();
  });
  rows_.push_back(widget);
  rows_layout_->addWidget(widget);
  refresh_totals();
}

void RubricPage::clear_rows() {
  for (CriterionRow* row : rows_) delete row;
  rows_.clear();
}

void RubricPage::set_rows(const std::vector<EditorRow>& rows) {
  clear_rows();
  for (const EditorRow& row : rows) add_criterion_row(row);
  refresh_totals();
}

void RubricPage::add_page_row() {
  auto* row = new PageRow(theme(), page_rows_box_, static_cast<int>(page_rows_.size()) + 1,
                          QString::fromLatin1(NEW_PAGE_POINTS));
  connect(row, &PageRow::value_changed, this, [this] { refresh_totals(); });
  page_rows_.push_back(row);
  page_rows_layout_->addWidget(row);
  refresh_totals();
}

void RubricPage::remove_page_row() {
  if (page_rows_.empty()) return;
  delete page_rows_.back();
  page_rows_.pop_back();
  refresh_totals();
}

void RubricPage::clear_page_rows() {
  for (PageRow* row : page_rows_) delete row;
  page_rows_.clear();
}

void RubricPage::apply_per_page() {
  const bool on = per_page_->isChecked();
  for (CriterionRow* row : rows_) row->show_page_menu(on);
  if (on && page_rows_.empty()) {
    add_page_row();
    add_page_row();
  }
  page_rows_box_->setVisible(on);
  refresh_totals();
}

void RubricPage::refresh_totals(bool typing_total) {
  if (!totals_line_) return;  // still building
  const PageTotalsView view = page_totals(contents(), typing_total, icons::WARNING);
  if (view.total_entry) total_->setText(qstr(*view.total_entry));
  totals_line_->setText(qstr(view.line));
  totals_line_->setVisible(!view.line.empty());
}

// ---------------------------------------------------------- save, delete ---

void RubricPage::save() {
  auto built = rubric_to_save(contents(), loaded_, current_id_.value_or(std::string()));
  if (const auto* refusal = std::get_if<SaveRefusal>(&built)) {
    prompts_.warning(qstr(refusal->title), qstr(refusal->text));
    return;
  }
  Rubric record = std::get<Rubric>(std::move(built));
  try {
    current_id_ = save_rubric(record);
  } catch (const std::exception& e) {
    prompts_.error(QStringLiteral("Couldn't save the rubric"), qstr(e.what()));
    return;
  }
  loaded_ = record;
  refresh_list();
  prompts_.info(QStringLiteral("Saved"), QStringLiteral("Rubric \"%1\" saved.").arg(qstr(record.name())));
}

void RubricPage::remove() {
  if (!current_id_) {
    new_rubric(true);
    return;
  }
  if (prompts_.ask(QStringLiteral("Delete rubric"), QStringLiteral("Delete this rubric? This can't be undone."),
                   false) != QMessageBox::Yes)
    return;
  try {
    delete_rubric(*current_id_);
  } catch (const std::exception& e) {
    prompts_.error(QStringLiteral("Couldn't delete the rubric"), qstr(e.what()));
    return;
  }
  refresh_list();
  new_rubric(true);
}

void RubricPage::load_esl_set() {
  const EslTemplate* set = find_esl_template(to_std(esl_menu_->currentText()));
  if (!set) return;
  if (!rows_.empty() &&
      prompts_.ask(
          QStringLiteral("Replace criteria?"),
          QStringLiteral("Load \"%1\"? This replaces the criteria currently in the editor.").arg(qstr(set->name)),
          false) != QMessageBox::Yes)
    return;
  if (name_->text().trimmed().isEmpty()) name_->setText(qstr(set->name));
  set_rows(rows_from_criteria(set->criteria));
}

// --------------------------------------------------------- exam document ---

void RubricPage::attach_exam_document() { exam_->attach(); }

void RubricPage::remove_exam_document() { exam_->remove(); }

// ------------------------------------------------------------ suggestions ---

void RubricPage::reset_suggestions() {
  suggestions_.reset();
  suggestion_menu_->clear();
  suggestion_menu_->addItem(QString::fromUtf8(NO_SUGGESTIONS_YET));
  suggestion_add_->setEnabled(false);
  suggestion_hint_->setText(QString::fromUtf8(SUGGESTION_HINT));
}

void RubricPage::suggest_criteria() {
  const AppConfig config = services().config().snapshot();
  const std::string key = active_api_key(config);
  if (key.empty()) {
    prompts_.warning(QStringLiteral("No API key"),
                     QStringLiteral("Suggesting criteria needs your %1 API key — add it in Settings.")
                         .arg(qstr(active_provider(config).label)));
    return;
  }
  const RubricDraft draft = suggestion_draft(contents());
  const std::vector<std::string> avoid = suggestions_.offered();
  const std::string model = active_model(config);
  suggest_button_->setEnabled(false);
  suggest_button_->setText(QStringLiteral("Thinking…"));
  suggestion_hint_->setText(QString::fromUtf8(SUGGESTION_ASKING_HINT));
  auto job = services().jobs().submit(
      [draft, key, model, avoid](JobContext&) { return ask_for_suggestions(draft, key, model, avoid); });
  suggestion_poller_->watch<SuggestionReply>(job, [this](Outcome<SuggestionReply> outcome) {
    suggest_button_->setEnabled(true);
    suggest_button_->setText(icons::with_label(icons::SPEED, QStringLiteral("Suggest criteria")));
    const std::optional<std::string> error = failure_text(outcome);
    if (error) {
      suggestion_hint_->setText(QString::fromUtf8(SUGGESTION_FAILED_HINT));
      prompts_.error(QStringLiteral("Couldn't suggest criteria"), qstr(*error));
      return;
    }
    const std::vector<DraftCriterion>& list = outcome.value().suggestions;
    if (list.empty()) {
      suggestion_hint_->setText(QString::fromUtf8(SUGGESTION_EMPTY_HINT));
      return;
    }
    suggestions_.offer(list);
    suggestion_menu_->clear();
    for (const std::string& label : suggestions_.labels()) suggestion_menu_->addItem(qstr(label));
    suggestion_menu_->setCurrentIndex(0);
    suggestion_add_->setEnabled(true);
    show_suggestion(suggestion_menu_->currentText());
  });
}

void RubricPage::show_suggestion(const QString& label) {
  if (const DraftCriterion* s = suggestions_.find(to_std(label))) suggestion_hint_->setText(qstr(suggestion_hint(*s)));
}

void RubricPage::add_suggestion() {
  const auto taken = suggestions_.take(to_std(suggestion_menu_->currentText()));
  if (!taken) return;
  add_criterion_row(rows_from_criteria({*taken}).front());
  suggestion_menu_->clear();
  if (!suggestions_.empty()) {
    for (const std::string& label : suggestions_.labels()) suggestion_menu_->addItem(qstr(label));
    suggestion_menu_->setCurrentIndex(0);
    show_suggestion(suggestion_menu_->currentText());
    return;
  }
  suggestion_menu_->addItem(QString::fromUtf8(NO_SUGGESTIONS_LEFT));
  suggestion_add_->setEnabled(false);
  suggestion_hint_->setText(QString::fromUtf8(SUGGESTION_ALL_ADDED_HINT));
}

// ------------------------------------------------------------ Word import ---

void RubricPage::import_from_word() {
  const QString picked =
      choose_file_(QStringLiteral("Select a rubric Word document"), QString::fromLatin1(WORD_FILTER));
  if (picked.isEmpty()) return;
  const AppConfig config = services().config().snapshot();
  const std::filesystem::path path = qstr_to_path(picked);
  const std::string key = active_api_key(config);
  const std::string model = active_model(config);
  const std::string service = active_provider(config).label;
  wait_.begin(theme(), key.empty() ? QStringLiteral("Reading the rubric…")
                                   : QStringLiteral("Reading the rubric with %1…").arg(qstr(service)));
  auto job = services().jobs().submit(
      [path, key, model, service](JobContext&) { return import_rubric_document(path, key, model, service); });
  poller_->watch<RubricImport>(job, [this](Outcome<RubricImport> outcome) {
    wait_.end();
    const std::optional<std::string> error = failure_text(outcome);
    if (error || !outcome.value().draft) {
      prompts_.error(QStringLiteral("Import failed"), qstr(error.value_or("The document holds no rubric.")));
      return;
    }
    const RubricImport& import = outcome.value();
    current_id_.reset();
    loaded_ = Rubric();
    name_->setText(qstr(import.draft->name));
    set_rows(rows_from_criteria(import.draft->criteria));
    exam_->remove();
    refresh_list();
    prompts_.info(QStringLiteral("Imported"), qstr(import_message(import.draft->criteria.size(), import.fallback_reason,
                                                                  import.draft->needs_review)));
  });
}

}  // namespace penrova::ui
