/*
 * Drives the file queue page: it turns clicks into checks, prompts and calls on the FileQueueRun
 * that the upload service owns, and copies the resulting state back into the widgets. The page
 * holds no jobs of its own, so rows, actions and button states are all read through run(). Adding
 * and editing files share one path, ask_job_settings, while folder and speed changes go into the
 * configuration, are saved and then shown again. The constructor needs its order: prompts and
 * dialog hooks first, then the widgets, then the uploads helper, and the stored jobs loaded before
 * the first drawing.
 */
#include "penrova/gui/uploads/upload_page.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QUrl>

#include "penrova/capture/capture_texts.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"
#include "penrova/gui/design/file_dialogs.h"
#include "penrova/gui/design/message_dialog.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/grading/grade_panel.h"
#include "penrova/gui/grading/grading_form.h"
#include "penrova/gui/grading/queue_list.h"
#include "penrova/gui/uploads/file_job_dialog.h"
#include "penrova/gui/uploads/page_uploads.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "penrova/uploads/file_queue_run.h"
#include "penrova/uploads/file_queue_texts.h"
#include "penrova/uploads/upload_service.h"

namespace penrova::ui {

namespace fs = std::filesystem;

UploadPage::UploadPage(QWidget* parent, PageContext& context)
    : Page(parent, context), prompts_(context.prompts_for(this)) {
  setObjectName(QStringLiteral("upload_page"));
  // These defaults can be replaced through dialogs() after construction. The actions look the
  // functions up when they call them, so a replacement takes effect at once.
  dialogs_.open_files = [this](const QString& title, const QString& filter) {
    return pick_open_files(this, "upload_files", title, filter);
  };
  dialogs_.choose_folder = [this](const QString& title) { return pick_folder(this, "upload_folder", title); };
  dialogs_.ask_text = [this](const QString& title, const QString& text) { return ask_text(window(), title, text); };
  dialogs_.run_job_dialog = [](FileJobDialog& dialog) { return dialog.exec(); };
  dialogs_.open_folder = [this](const QString& folder) {
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) return;
    // No file manager answered: say where the folder is instead.
    prompts_.info(QStringLiteral("Couldn't open the folder"),
                  QStringLiteral("No program on this computer opens folders. The spreadsheet is in:\n%1").arg(folder));
  };

  build();

  // Page::context() is qualified because the constructor's parameter named context hides the
  // member function. The hooks call back into this page, so the widgets they touch are built
  // first.
  uploads_ = new PageUploads(this, Page::context(), UploadOrigin::upload_page,
                             PageUploadHooks{.prompts = &prompts_,
                                             .set_caption = [this](const QString& text) { set_caption(text); },
                                             .set_reading = {},
                                             .jobs_changed = [this] { redraw_jobs(); }});
  run().load_jobs();

  redraw_jobs();
}

UploadPage::~UploadPage() { shutdown(); }

void UploadPage::shutdown() {
  // Nothing to stop: a running file stays "running" on disk, so the next
  // start carries on with its batch; the run belongs to the upload service.
}

// Configuration, classes and the queue can change while another page is in front, so everything
// shown here is read again on each visit.
void UploadPage::on_show() {
  form_->refresh();
  grade_panel_->show_key_notice();
  redraw_queue();
  redraw_jobs();
  show_export_folder();
  refresh_speed();
}

void UploadPage::reload_jobs() {
  // Loading replaces the list in memory with the one on disk, which must not happen while a file
  // from that list is being graded.
  if (run().is_running()) return;
  run().load_jobs();
  redraw_jobs();
}

// A const method can hand out a mutable queue here because the queue belongs to the service and is
// not part of the page.
FileQueueRun& UploadPage::run() const { return services().uploads().file_queue(); }

const std::vector<FileJob>& UploadPage::jobs() const { return run().jobs(); }
bool UploadPage::running() const { return run().is_running(); }

// ---- files ----

bool UploadPage::check_api_key() {
  const AppConfig config = services().config().snapshot();
  // A key made only of spaces is trimmed to nothing and counts as missing.
  if (!text::trim(active_api_key(config)).empty()) return true;
  prompts_.warning(QStringLiteral("No API key"), qstr(no_api_key_message(active_provider(config).label)));
  return false;
}

// One answer in the settings dialog covers the whole selection. With three files picked and one
// refused, the warning comes first, then a dialog naming the other two, and both are queued with
// the same settings. Cancelling either dialog queues nothing.
void UploadPage::add_files() {
  if (!check_api_key()) return;
  const QStringList chosen = dialogs_.open_files(QStringLiteral("Choose the files to grade"), upload_file_filter());
  if (chosen.isEmpty()) return;
  std::vector<fs::path> picked;
  for (const QString& file : chosen) picked.push_back(qstr_to_path(file));
  // Refused now, not hours later when the unattended run reaches the file.
  const FileChoice choice = sort_chosen_files(picked);
  if (!choice.refused.empty())
    prompts_.warning(QString::fromUtf8(UNSUPPORTED_FILES_TITLE),
                     qstr(unsupported_files_text(choice.refused, !choice.accepted.empty())));
  const std::vector<fs::path>& paths = choice.accepted;
  if (paths.empty()) return;
  std::vector<std::string> names;
  for (const fs::path& path : paths) names.push_back(path_to_utf8(path.filename()));
  if (auto settings = ask_job_settings(names, std::nullopt)) run().add_jobs(paths, *settings);
}

void UploadPage::edit_job(const std::string& id) {
  // The job is found by id, not by position, since rows may be older than the list. An id that is
  // gone, or that is being graded, is ignored without a message.
  const auto& list = run().jobs();
  const auto job = std::find_if(list.begin(), list.end(), [&id](const FileJob& j) { return j.id() == id; });
  if (job == list.end() || run().running_id() == id) return;
  const std::string name = job->file_name();
  // Once the dialog closes only the id is used, not the iterator: the dialog runs its own event
  // loop, during which the list may change.
  if (auto settings = ask_job_settings({name}, job->settings())) run().edit_job(id, *settings);
}

void UploadPage::remove_job(const std::string& id) {
  if (run().running_id() == id) return;
  run().remove_job(id);
}

void UploadPage::clear_list() {
  // This refuses for the whole run, not just for the file being graded, unlike remove_job, which
  // still takes out files that are not being graded.
  if (run().is_running()) {
    prompts_.info(QStringLiteral("Still grading"),
                  QStringLiteral("Stop the run first — a file is being graded right now."));
    return;
  }
  const std::size_t n = run().jobs().size();
  if (n == 0) return;
  const QString text = QStringLiteral(
                           "Remove all %1 file(s) from this list?\n\nNothing already graded is affected — "
                           "that stays in History, the gradebook and the spreadsheets already written.")
                           .arg(n);
  if (prompts_.ask(QStringLiteral("Clear the file list"), text, false) != QMessageBox::Yes) return;
  run().clear();
}

std::optional<FileJobSettings> UploadPage::ask_job_settings(const std::vector<std::string>& file_names,
                                                            const std::optional<FileJobSettings>& editing) {
  // The lookups below are taken from the form, so it is refreshed first to offer current classes,
  // rubrics and answer keys.
  form_->refresh();
  JobDialogMenus menus{form_->class_lookup(), form_->rubric_lookup(), form_->answer_key_lookup()};
  FileJobDialog::Hooks hooks;
  hooks.categories = [this](const std::optional<std::string>& class_id) {
    // A new snapshot for each call lets a category added while the dialog is open appear in its
    // list.
    const AppConfig config = services().config().snapshot();
    return list_weight_categories(config, class_id);
  };
  hooks.add_category = [this] { return ask_new_category(); };
  hooks.warn_no_target = [this] {
    prompts_.warning(QStringLiteral("Nothing to grade against"),
                     QStringLiteral("Create a rubric (or an answer key) first, then queue these files."));
  };
  // The dialog lives on the stack although it has a parent: it is destroyed on return and detaches
  // itself, so its settings are read before that.
  FileJobDialog dialog(window(), theme(), std::move(menus), std::move(hooks), file_names, editing);
  if (dialogs_.run_job_dialog(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.settings();
}

std::optional<std::string> UploadPage::ask_new_category() {
  const std::optional<QString> answer =
      dialogs_.ask_text(QStringLiteral("New weight category"),
                        QStringLiteral("Name of the new weight category (e.g. Listening, Project work):"));
  // A cancel and a blank name end up alike, as an empty string, and return nothing.
  const std::string name = answer ? text::trim(to_std(*answer)) : std::string();
  if (name.empty()) return std::nullopt;
  const bool added = services().config().update([&name](AppConfig& c) { return add_weight_category(c, name); });
  if (added) {
    save_config_or_warn();
    return name;
  }
  // Already there in some letter case: choose the entry as it is spelled.
  const AppConfig config = services().config().snapshot();
  // With "Listening" stored and "LISTENING" typed, both lower to "listening" and the stored
  // spelling is returned, so jobs don't carry two spellings of one category.
  for (const std::string& existing : config.weight_categories())
    if (text::lower(existing) == text::lower(name)) return existing;
  return name;
}

// ---- the run ----

void UploadPage::start_grading() {
  // Checked again here because the key may have been removed since the files were added.
  if (!check_api_key()) return;
  run().start();
}

void UploadPage::stop() { run().stop(); }

void UploadPage::export_queue() { uploads_->export_queue(); }

// ---- folder and speed ----

fs::path UploadPage::export_folder() const {
  return usable_export_folder(services().config().read([](const AppConfig& c) { return c.export_folder(); }));
}

void UploadPage::change_folder() {
  const QString folder = dialogs_.choose_folder(QStringLiteral("Where should the results spreadsheets go?"));
  if (folder.isEmpty()) return;
  services().config().update([&folder](AppConfig& c) { c.set_export_folder(to_std(folder)); });
  save_config_or_warn();
  // The label goes through export_folder(), so it shows the folder that will really be used, even
  // when that is not the one just chosen.
  show_export_folder();
}

void UploadPage::set_papers_at_a_time(int n) {
  services().config().update([n](AppConfig& c) { c.set_grading_concurrency(n); });
  save_config_or_warn();
  refresh_speed();
}

void UploadPage::show_export_folder() {
  if (folder_label_ != nullptr)
    folder_label_->setText(QStringLiteral("Spreadsheets are saved to  ") + path_to_qstr(export_folder()));
}

void UploadPage::refresh_speed() {
  // The number is read back from the queue, not taken from the caller, so menu and hint show what
  // is in force.
  const int n = services().queue().concurrency();
  if (speed_menu_ != nullptr) {
    const QSignalBlocker block(speed_menu_);
    // With 3 in force findText gives row 2. A number that is not in the menu gives -1, which would
    // leave the menu blank, so the first row is selected instead.
    speed_menu_->setCurrentIndex(std::max(0, speed_menu_->findText(QString::number(n))));
  }
  if (speed_hint_ != nullptr) speed_hint_->setText(qstr(penrova::speed_hint(n)));
}

void UploadPage::save_config_or_warn() {
  try {
    // A failed save is reported but not undone: the changed setting stays in the configuration in
    // memory.
    services().save_config();
  } catch (const std::exception& e) {
    prompts_.error(QStringLiteral("Could not save settings"), qstr(e.what()));
  }
}

void UploadPage::set_caption(const QString& text) {
  if (caption_ != nullptr) caption_->setText(text);
}

void UploadPage::redraw_queue() {
  if (queue_list_ != nullptr) queue_list_->redraw();
}

}  // namespace penrova::ui
