/*
 * Fills, reads back and stores the rubric editor. The widgets hold the working copy: contents()
 * reads them into one value, which saving, the totals, the discard question and the request for
 * suggestions work from, while show_contents() goes the other way. Beside the widgets the page
 * keeps the open record's id, the record itself and the latch for a typed total; a new or imported
 * rubric clears the id and the record together. Adding a criterion or page, or changing its
 * points, ends in refresh_totals(). Suggestions come from a background job whose reply returns
 * through a poller.
 */
#include "penrova/gui/rubrics/rubric_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/job_poller.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/rubrics/rubric_page_rows.h"
#include "penrova/rubrics/editor_calls.h"
#include "penrova/rubrics/esl_templates.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"

namespace penrova::ui {

using namespace theme;

RubricPage::RubricPage(QWidget* parent, PageContext& context)
    : RecordEditorPage(parent, context, "rubric_wait", QStringLiteral("Rubrics")) {
  setObjectName(QStringLiteral("rubric_page"));
  suggestion_poller_ = new JobPoller(this, SUGGESTION_POLL_MS);
  build();
}

void RubricPage::on_show() {
  frame_.refresh_list();
  // A blank rubric is started only when no record is open and there are no criterion rows, so
  // coming back to the page keeps an unsaved draft that has criteria.
  if (!frame_.current_id() && rows_.empty()) new_rubric(false);
}

bool RubricPage::busy() const { return frame_.busy() || suggestion_poller_->watching() > 0; }

bool RubricPage::eventFilter(QObject* watched, QEvent* event) {
  // Typing in the total latches it: it stops following the pages' sum.
  if (watched == total_ && event->type() == QEvent::KeyRelease) {
    // The release comes after the entry has taken the key press, so contents() already reads the
    // new text. setText() sends no key events, so a sum written by refresh_totals() doesn't set
    // the latch.
    total_typed_ = true;
    refresh_totals(true);
  }
  return RecordEditorPage::eventFilter(watched, event);
}

EditorContents RubricPage::contents() const {
  EditorContents c;
  c.name = to_std(frame_.name()->text());
  for (const CriterionRow* row : rows_.all()) c.rows.push_back(row->read());
  c.floor_text = to_std(frame_.floor()->text());
  c.per_page = per_page_->isChecked();
  for (const PageRow* row : page_rows_) c.page_texts.push_back(to_std(row->value()));
  c.total_text = to_std(total_->text());
  c.total_typed = total_typed_;
  c.exam_text = frame_.exam()->text();
  c.exam_filename = frame_.exam()->filename();
  return c;
}

// ------------------------------------------------------- editor contents ---

void RubricPage::new_rubric(bool confirm) {
  if (!frame_.may_discard(confirm, holds_unsaved_content(contents()), QStringLiteral("Discard current rubric?"),
                          QStringLiteral("Starting a new rubric clears what's currently in the editor. Anything not "
                                         "saved yet will be lost. Continue?")))
    return;
  frame_.current_id().reset();
  // Save builds on this record, so it is emptied along with the id; otherwise the previous
  // rubric's unknown members would go into the new one.
  loaded_ = Rubric();
  reset_suggestions();
  show_contents(new_rubric_contents());
  frame_.refresh_list();
}

void RubricPage::load(const std::string& id) {
  const std::optional<Rubric> record = frame_.open_record(&load_rubric, id, QStringLiteral("Couldn't open the rubric"));
  if (!record) return;
  loaded_ = *record;
  show_contents(contents_from_rubric(*record));
  frame_.refresh_list();
}

void RubricPage::show_contents(const EditorContents& c) {
  frame_.name()->setText(qstr(c.name));
  frame_.floor()->setText(qstr(c.floor_text));
  {
    // Unblocked, the tick would run apply_per_page() while the previous rubric's pages are still
    // in place.
    const QSignalBlocker block(per_page_);
    per_page_->setChecked(c.per_page);
  }
  clear_page_rows();
  for (const std::string& value : c.page_texts) {
    add_page_row();
    page_rows_.back()->entry()->setText(qstr(value));
  }
  // The latch and the total are set after the pages, because each add_page_row() above runs
  // refresh_totals(), which could write a sum over the total while the old latch is still in
  // force.
  total_typed_ = c.total_typed;
  total_->setText(qstr(c.total_text));
  set_rows(c.rows);
  // Does what the blocked tick left out. A rubric scored per page that brings no page points gets
  // two default pages here.
  apply_per_page();
  frame_.exam()->set_document(c.exam_text, c.exam_filename);
}

void RubricPage::add_criterion_row(const EditorRow& row) {
  auto* widget = new CriterionRow(theme(), frame_.rows_box(), row);
  widget->show_page_menu(per_page_->isChecked());
  connect(widget, &CriterionRow::points_changed, this, [this] { refresh_totals(); });
  rows_.append(widget, frame_.rows_layout(), this, [this] { refresh_totals(); });
  refresh_totals();
}

void RubricPage::set_rows(const std::vector<EditorRow>& rows) {
  rows_.clear();
  for (const EditorRow& row : rows) add_criterion_row(row);
  // With an empty list the loop adds nothing and so refreshes nothing; this call brings the totals
  // up to date in that case too.
  refresh_totals();
}

void RubricPage::add_page_row() {
  // The number follows the position: with two pages present the new one is page 3. Pages go only
  // from the end or all at once, so the numbers run from 1 without gaps.
  auto* row = new PageRow(theme(), page_rows_box_, static_cast<int>(page_rows_.size()) + 1,
                          QString::fromLatin1(NEW_PAGE_POINTS));
  connect(row, &PageRow::value_changed, this, [this] { refresh_totals(); });
  page_rows_.push_back(row);
  page_rows_layout_->addWidget(row);
  refresh_totals();
}

void RubricPage::remove_page_row() {
  if (page_rows_.empty()) return;
  // Deleting the widget also takes it out of the layout. The pointer must leave page_rows_ before
  // refresh_totals(), since contents() reads through each one.
  delete page_rows_.back();
  page_rows_.pop_back();
  refresh_totals();
}

// Leaves the totals alone; the caller refreshes them once the new pages are in.
void RubricPage::clear_page_rows() {
  for (PageRow* row : page_rows_) delete row;
  page_rows_.clear();
}

void RubricPage::apply_per_page() {
  const bool on = per_page_->isChecked();
  for (CriterionRow* row : rows_.all()) row->show_page_menu(on);
  // Unticking only hides the pages, so their points are still there when the box is ticked again.
  // Two default pages are added only if there are none.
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
  // The entry is written only when page_totals() hands back a text for it; otherwise it keeps what
  // it shows.
  if (view.total_entry) total_->setText(qstr(*view.total_entry));
  totals_line_->setText(qstr(view.line));
  totals_line_->setVisible(!view.line.empty());
}

// ---------------------------------------------------------- save, delete ---

void RubricPage::save() {
  // The loaded record goes in as the base, so members the editor doesn't show survive. A rubric
  // without an id passes an empty string. A refusal ends the save before anything is stored.
  auto built = rubric_to_save(contents(), loaded_, frame_.current_id().value_or(std::string()));
  if (const auto* refusal = std::get_if<SaveRefusal>(&built)) {
    prompts_.warning(qstr(refusal->title), qstr(refusal->text));
    return;
  }
  Rubric record = std::get<Rubric>(std::move(built));
  if (!frame_.store_record(&save_rubric, record, QStringLiteral("Couldn't save the rubric"))) return;
  // The next save has to build on what was just stored, not on the record as first opened.
  loaded_ = record;
  prompts_.info(QStringLiteral("Saved"), QStringLiteral("Rubric \"%1\" saved.").arg(qstr(record.name())));
}

// Without an id there is no stored record to delete, so this only clears the editor, after the
// discard question.
void RubricPage::remove() {
  if (!frame_.current_id()) {
    new_rubric(true);
    return;
  }
  if (!frame_.delete_current(QStringLiteral("Delete rubric"),
                             QStringLiteral("Delete this rubric? This can't be undone."), &delete_rubric,
                             QStringLiteral("Couldn't delete the rubric")))
    return;
  // The id stays: declining the discard question below keeps the deleted
  // rubric in the editor, and Save writes it again under that id.
  frame_.refresh_list();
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
  // A name the teacher has typed is kept; only a blank one takes the set's name. The floor, the
  // pages and the exam document aren't touched by loading a set.
  if (frame_.name()->text().trimmed().isEmpty()) frame_.name()->setText(qstr(set->name));
  set_rows(rows_from_criteria(set->criteria));
}

// --------------------------------------------------------- exam document ---

void RubricPage::attach_exam_document() { frame_.exam()->attach(); }

void RubricPage::remove_exam_document() { frame_.exam()->remove(); }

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
  // The job captures copies and not the page, so it reads no widgets or members while the teacher
  // goes on editing. The draft is therefore the editor as it was at the click.
  auto job = services().jobs().submit(
      [draft, key, model, avoid](JobContext&) { return ask_for_suggestions(draft, key, model, avoid); });
  suggestion_poller_->watch<SuggestionReply>(job, [this](Outcome<SuggestionReply> outcome) {
    // The button is restored before the outcome is looked at, so the failed and empty replies,
    // which return early, leave it usable too. Both also leave earlier suggestions in the menu.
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
    // Choosing an index in code doesn't emit textActivated, so the hint for the first suggestion
    // has to be shown by hand.
    show_suggestion(suggestion_menu_->currentText());
  });
}

void RubricPage::show_suggestion(const QString& label) {
  // A text that matches no suggestion, such as a placeholder line, leaves the hint as it is.
  if (const DraftCriterion* s = suggestions_.find(to_std(label))) suggestion_hint_->setText(qstr(suggestion_hint(*s)));
}

void RubricPage::add_suggestion() {
  const auto taken = suggestions_.take(to_std(suggestion_menu_->currentText()));
  if (!taken) return;
  // take() has already removed the suggestion from the set, so the menu is rebuilt below from what
  // remains: of three labels, two come back and the first is selected.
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
  frame_.import_word_document<RubricDraft>(
      {QStringLiteral("Select a rubric Word document"), QStringLiteral("rubric")}, &import_rubric_document,
      [this](const RubricDraft& draft, const std::optional<std::string>& fallback_reason) {
        // Clearing the id makes the import a new rubric, so Save doesn't write it over the one
        // that was open.
        frame_.current_id().reset();
        loaded_ = Rubric();
        frame_.name()->setText(qstr(draft.name));
        set_rows(rows_from_criteria(draft.criteria));
        frame_.exam()->remove();
        frame_.refresh_list();
        return import_message(draft.criteria.size(), fallback_reason, draft.needs_review);
      });
}

}  // namespace penrova::ui
