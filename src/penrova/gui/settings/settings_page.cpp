/*
 * Fills the settings fields from the stored configuration, collects them again as one form, and
 * checks, applies and writes that form on a save. shown_form_ holds the form as last filled or
 * saved, and leaving the page compares the fields against it. The connection check and the backup
 * run as jobs watched by poller_; each has a flag and a disabled button that hold off a second run
 * until the outcome arrives. After shutdown has cleared poller_, neither of them starts.
 */
#include "penrova/gui/settings/settings_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "penrova/backup/backup.h"
#include "penrova/backup/backup_messages.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/gui/design/card.h"
#include "penrova/gui/design/file_dialogs.h"
#include "penrova/gui/design/job_poller.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/jobs/job_runner.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/settings/ai_service.h"
#include "penrova/settings/settings_texts.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"

namespace penrova::ui {

using namespace theme;

namespace {

inline constexpr const char* NOT_SAVED_TITLE = "Settings not saved";

}  // namespace

SettingsPage::SettingsPage(QWidget* parent, PageContext& context) : Page(parent, context) {
  setObjectName(QStringLiteral("settings_page"));
  poller_ = new JobPoller(this);

  // One scrolling column of cards; the page never scrolls sideways.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("settings_scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  content->setObjectName(QStringLiteral("settings_content"));
  cards_column_ = new QVBoxLayout(content);
  // The column's height is its height for the width it has: the minimum a
  // wrapped caption asks for (its narrowest width) would show as gaps.
  content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  ThemeManager& t = theme();
  t.bind(content, [&t, scroll, content, this] {
    const QString canvas = t.hex(CANVAS);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#settings_scroll { background: %1; border: none; }"
                       "QScrollBar:vertical { background: %1; width: %2px; margin: 0; border: none; }"
                       "QScrollBar::handle:vertical { background: %3; border-radius: %4px; min-height: %5px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(canvas)
            .arg(t.px(10))
            .arg(t.hex(BORDER_STRONG))
            .arg(t.px(5))
            .arg(t.px(40)));
    // The selector names the widget's own id; a bare background rule would be inherited by the
    // cards inside it.
    content->setStyleSheet(QStringLiteral("QWidget#settings_content { background: %1; }").arg(canvas));
    cards_column_->setContentsMargins(t.px(SPACE_PAGE), t.px(SPACE_5), t.px(SPACE_PAGE), t.px(SPACE_PAGE));
    cards_column_->setSpacing(t.px(SPACE_CARD_GAP) / 2);
  });

  build_service_card();
  build_scale_card();
  build_school_card();
  build_backup_card();
  build_sync_card();
  // Spare height goes below the cards, never between their rows.
  cards_column_->addStretch(1);
  // Records that the column now ends in the stretch: a card simply appended from here on would
  // land below the spare height.
  foot_stretch_ = true;
}

// Overwrites every field it covers, which is how discarded edits disappear on the next visit.
void SettingsPage::on_show() {
  const settings::SettingsForm form = services().config().read(settings::form_from_config);
  show_provider(form.provider_id);
  // Counts from 1 while the menu counts from 0: three papers at once selects index 2. The number
  // comes from the running queue, not from the form just read.
  concurrency_menu_->setCurrentIndex(services().queue().concurrency() - 1);
  // A stored preset the menu does not list leaves the selection alone; passing -1 on would blank
  // the menu.
  const int preset = preset_menu_->findText(qstr(form.preset));
  if (preset >= 0) preset_menu_->setCurrentIndex(preset);
  set_rows(form.rows);
  teacher_entry_->setText(qstr(form.teacher_name));
  school_entry_->setText(qstr(form.school_name));
  address_box_->setPlainText(qstr(form.school_address));
  year_entry_->setText(qstr(form.school_year));
  backup_folder_entry_->setText(qstr(form.backup_folder));
  auto_backup_box_->setChecked(form.auto_backup);
  const std::string last = services().config().read([](const AppConfig& c) { return c.last_backup(); });
  last_backup_->setText(qstr(settings::last_backup_caption(last)));
  load_sync_card();
  // Has to come last, and reads the widgets instead of reusing form. If a field shows a stored
  // value differently, such as a preset missing from the menu, that difference does not count as
  // an edit in may_leave.
  shown_form_ = typed_form();
}

// Saving from here is silent on success, and its result decides whether the page is left: a form
// with a problem or a failed write returns false and keeps the teacher here.
bool SettingsPage::may_leave() {
  if (typed_form() == shown_form_) return true;
  switch (choose(context().prompts_for(this), QStringLiteral("Save changes?"),
                 QStringLiteral("You changed some settings on this page. Save them before leaving?"),
                 {QStringLiteral("Save"), QStringLiteral("Discard"), QStringLiteral("Cancel")})) {
    case QMessageBox::Yes: return save(true);
    case QMessageBox::No: return true;  // the next visit shows what is stored
    default: return false;
  }
}

void SettingsPage::shutdown() {
  // The poller cancels what it watches when it goes; nothing else runs here.
  delete poller_;
  // The pointers are cleared because test_connection and backup_now test poller_ before they
  // start. The timer is stopped before the sync pollers go, so no later tick finds them deleted.
  poller_ = nullptr;
  auto_sync_timer_->stop();
  delete sync_poller_;
  sync_poller_ = nullptr;
  delete search_poller_;
  search_poller_ = nullptr;
}

// ---- AI service ----

void SettingsPage::show_provider(const std::string& provider_id) {
  // typed_form and test_connection take the provider from here, not from the menu, so it must
  // always match the entries on screen.
  shown_provider_ = provider_id;
  const settings::ProviderEntries entries =
      services().config().read([&](const AppConfig& c) { return settings::provider_entries(c, provider_id); });
  service_menu_->setCurrentIndex(service_menu_->findText(qstr(provider_info(provider_id).label)));
  key_label_->setText(qstr(settings::key_label(provider_id)));
  key_entry_->setText(qstr(entries.key));
  key_hint_->setText(qstr(settings::key_hint(provider_id)));
  model_label_->setText(qstr(settings::model_label(provider_id)));
  model_entry_->setText(qstr(entries.model));
  model_entry_->setPlaceholderText(qstr(provider_info(provider_id).default_model));
  model_hint_->setText(qstr(settings::model_hint(provider_id)));
  const bool own_address = settings::has_own_address(provider_id);
  base_url_label_->setVisible(own_address);
  base_url_entry_->setVisible(own_address);
  // Filled even while hidden, because typed_entries reads it regardless; otherwise the previous
  // provider's address would be taken for this one's.
  base_url_entry_->setText(qstr(entries.base_url));
  // An earlier result spoke for the entries that were just replaced.
  connection_result_->clear();
}

settings::ProviderEntries SettingsPage::typed_entries() const {
  return {to_std(key_entry_->text()), to_std(model_entry_->text()), to_std(base_url_entry_->text())};
}

// On entry the menu already shows the new service, while the fields and shown_provider_ still
// belong to the old one. The typed entries must therefore be stashed under the old id before
// show_provider replaces both.
void SettingsPage::choose_service(int index) {
  const settings::ProviderEntries typed = typed_entries();
  // What was typed stays in memory only, so switching back shows it again.
  services().config().update([&](AppConfig& c) { settings::stash_provider_entries(c, shown_provider_, typed); });
  show_provider(settings::provider_for_label(to_std(service_menu_->itemText(index))));
}

void SettingsPage::test_connection() {
  if (check_running_ || !poller_) return;
  // Built from the fields as typed, so a key can be tried before it is saved. The job gets its own
  // copy and never touches the widgets from a worker.
  const settings::ConnectionTarget target = settings::connection_target(shown_provider_, typed_entries());
  check_running_ = true;
  test_button_->setEnabled(false);
  show_connection_result(qstr(settings::CONNECTION_CHECKING), SLATE);
  auto job = services().jobs().submit([target](JobContext&) { return settings::check_connection(target); });
  poller_->watch<std::string>(job, [this](Outcome<std::string> outcome) {
    check_running_ = false;
    test_button_->setEnabled(true);
    if (outcome.ok())
      show_connection_result(qstr(outcome.value()), SUCCESS);
    else
      show_connection_result(qstr(outcome.failure().message), DANGER);
  });
}

void SettingsPage::show_connection_result(const QString& text, const ColorPair& colour) {
  connection_result_->setText(text);
  theme().style_label(connection_result_, colour, font_caption());
}

// ---- grade scale ----

void SettingsPage::set_rows(const std::vector<settings::GradeRowText>& rows) {
  // The entries hold raw pointers to the deleted widgets, so the list is emptied before the new
  // rows are added.
  for (const RowWidgets& row : rows_) delete row.row;
  rows_.clear();
  for (const settings::GradeRowText& row : rows) add_row(row);
}

// Dropped from rows_ first, so typed_rows stops reading it at once. Deletion waits for the event
// loop, because the call may come from a button inside the row, which must outlive its own click;
// hiding covers the wait.
void SettingsPage::remove_row(QWidget* row) {
  std::erase_if(rows_, [row](const RowWidgets& r) { return r.row == row; });
  row->deleteLater();
  row->hide();
}

std::vector<settings::GradeRowText> SettingsPage::typed_rows() const {
  std::vector<settings::GradeRowText> rows;
  for (const RowWidgets& row : rows_) rows.push_back({to_std(row.label->text()), to_std(row.min_pct->text())});
  return rows;
}

void SettingsPage::load_preset() {
  const std::vector<settings::GradeRowText> rows = settings::preset_rows(to_std(preset_menu_->currentText()));
  // A name that yields no rows leaves the present scale as it is instead of emptying it.
  if (!rows.empty()) set_rows(rows);
}

// ---- the save ----

settings::SettingsForm SettingsPage::typed_form() const {
  // The one reading of the fields used both to detect edits and to save, so the two cannot
  // disagree. Text is taken untrimmed and unchecked, and toInt gives 0 when the menu text is not a
  // number; form_problem judges the form before a save.
  settings::SettingsForm form;
  form.provider_id = shown_provider_;
  form.entries = typed_entries();
  form.concurrency = concurrency_menu_->currentText().toInt();
  form.preset = to_std(preset_menu_->currentText());
  form.rows = typed_rows();
  form.teacher_name = to_std(teacher_entry_->text());
  form.school_name = to_std(school_entry_->text());
  form.school_address = to_std(address_box_->toPlainText());
  form.school_year = to_std(year_entry_->text());
  form.backup_folder = to_std(backup_folder_entry_->text());
  form.auto_backup = auto_backup_box_->isChecked();
  return form;
}

// Checks, applies in memory, updates the engine, then writes the file. A form with a problem stops
// before anything has changed. A failed write comes after the configuration in memory and the
// engine have taken the new values.
bool SettingsPage::save(bool silent) {
  const PagePrompts prompts = context().prompts_for(this);
  const settings::SettingsForm form = typed_form();
  if (const std::string problem = settings::form_problem(form); !problem.empty()) {
    prompts.warning(QString::fromUtf8(NOT_SAVED_TITLE), qstr(problem));
    return false;
  }
  // Under the holder's lock, so a worker stamping last_backup never interleaves.
  const settings::EngineUpdate engine =
      services().config().update([&](AppConfig& c) { return settings::apply_form(c, form); });
  settings::update_engine(engine);
  // The sync fields are not part of SettingsForm, so they are applied separately, but before
  // save_config so that one write carries both.
  const settings::SyncCardForm sync_form = typed_sync_form();
  services().config().update([&](AppConfig& c) { settings::apply_sync_form(c, sync_form); });
  try {
    services().save_config();
  } catch (const std::exception& e) {
    prompts.error(QString::fromUtf8(NOT_SAVED_TITLE),
                  QStringLiteral("The settings could not be written to the configuration file: %1")
                      .arg(QString::fromUtf8(e.what())));
    return false;
  }
  // Set only once the file is written. After a failed write the old form stays, so edits still
  // count as unsaved and may_leave asks again.
  shown_form_ = form;
  if (!silent) prompts.info(QStringLiteral("Saved"), QStringLiteral("Settings saved."));
  return true;
}

// ---- backup ----

void SettingsPage::browse_backup_folder() {
  // The ui:: prefix is needed: inside the class, plain pick_folder finds the member that takes a
  // menu index. An empty result keeps the folder already entered.
  const QString folder =
      ui::pick_folder(this, "backup_folder", QStringLiteral("Choose a folder inside your Baidu Netdisk sync folder"));
  if (!folder.isEmpty()) backup_folder_entry_->setText(folder);
}

void SettingsPage::backup_now() {
  if (backup_running_ || !poller_) return;
  if (backup_folder_entry_->text().trimmed().isEmpty()) {
    // The teacher is on Settings already: point at the field, not at this page.
    context().prompts_for(this).warning(QStringLiteral("No backup folder"),
                                        QStringLiteral("No backup folder is set. Choose one under Backup folder "
                                                       "(Browse\u2026) first."));
    return;
  }
  // The job is handed no folder, so the typed settings must be stored before it starts. If the
  // save fails it has already shown why, and no backup begins.
  if (!save(true)) return;
  backup_running_ = true;
  backup_button_->setEnabled(false);
  backup_progress_->setText(qstr(BACKUP_STARTING_CAPTION));
  // Fetched here so that the job captures only the queue and never the page or its widgets.
  GradeQueueManager* queue = &services().queue();
  auto job = services().jobs().submit([queue](JobContext& job_context) {
    return queue->run_backup_now([&job_context](int done, int total) {
      job_context.report(static_cast<std::size_t>(done), static_cast<std::size_t>(total));
    });
  });
  poller_->watch<Json>(
      job,
      [this](Outcome<Json> outcome) {
        // Flag, button and progress text are reset before either message appears, so a failed
        // backup leaves the card as ready for another try as a finished one.
        backup_running_ = false;
        backup_button_->setEnabled(true);
        backup_progress_->clear();
        if (!outcome.ok()) {
          context().prompts_for(this).error(QStringLiteral("Backup failed"), qstr(outcome.failure().message));
          return;
        }
        backup_ended(outcome.value());
      },
      [this](const JobProgress& progress) {
        backup_progress_->setText(
            qstr(backup_progress_caption(static_cast<int>(progress.done), static_cast<int>(progress.total))));
      });
}

// Reached only when the job itself succeeded. The result can still be incomplete, and then the
// same title and text are shown as a warning instead of plain information. The caption takes its
// time from this result, without reading the configuration again.
void SettingsPage::backup_ended(const Json& summary) {
  const BackupResult result = BackupResult::from_json(summary);
  last_backup_->setText(qstr(settings::last_backup_caption(result.timestamp)));
  const BackupEndMessage message = backup_end_message(result);
  const PagePrompts prompts = context().prompts_for(this);
  if (message.complete)
    prompts.info(qstr(message.title), qstr(message.text));
  else
    prompts.warning(qstr(message.title), qstr(message.text));
}

}  // namespace penrova::ui
