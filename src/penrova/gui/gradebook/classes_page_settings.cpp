// What the class-settings overlay's buttons do: Save, copy another class's
// grading setup into the form, import roster names into it, Duplicate and Delete.
#include <QPushButton>

#include "penrova/gradebook/class_settings.h"
#include "penrova/gradebook/roster_import.h"
#include "penrova/gui/design/job_poller.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/gradebook/class_settings_overlay.h"
#include "penrova/gui/gradebook/classes_page.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/stores.h"

namespace penrova::ui {

namespace gb = gradebook;

// Reads the form once, so the weight check and the save work on the same input. A refused weight
// or a failed save returns before the overlay closes, which leaves what was typed on the form to
// be corrected.
void ClassesPage::save_class_settings() {
  const ClassSettingsInput input = settings_overlay_->input();
  if (const auto refusal = gb::weight_refusal(input.category_rows)) {
    prompts_.warning(QStringLiteral("Not a number"), qstr(*refusal));
    return;
  }
  gb::SavedSettings saved;
  try {
    saved = gb::save_class_settings(class_id_, input);
  } catch (const Failure& e) {
    prompts_.error(QStringLiteral("Couldn't save the class"), qstr(e.what()));
    return;
  }
  close_class_settings();
  if (saved.moved()) {
    // The class now lives in another grade level: back to the list it left.
    open_level(saved.level_before);
    return;
  }
  // Only a class that stayed in its grade level gets here; its detail is loaded again to show what
  // was just saved.
  load_detail();
}

// Lists the other classes in a job, then asks, looks up the answer and loads the chosen class in
// the callback. The result only fills the form: the class itself changes when
// save_class_settings() runs.
void ClassesPage::copy_setup() {
  // The job takes its own copy of the id, so it doesn't read the page's members while it runs.
  const std::string id = class_id_;
  auto job = services().jobs().submit([id](JobContext&) { return gb::other_classes(list_classes(), id); });
  poller_->watch<std::vector<ClassSummary>>(job, [this](Outcome<std::vector<ClassSummary>> outcome) {
    if (!outcome.ok()) {
      prompts_.error(QStringLiteral("Copy setup from\u2026"), qstr(outcome.failure().message));
      return;
    }
    const std::vector<ClassSummary>& others = outcome.value();
    if (others.empty()) {
      prompts_.info(QStringLiteral("No other classes"),
                    QStringLiteral("There aren't any other classes to copy from yet."));
      return;
    }
    bool answered = false;
    const QString answer =
        ask(QStringLiteral("Copy setup from\u2026"), qstr(gb::copy_setup_question(others)), &answered);
    // Cancelling and leaving the name blank both end quietly; only a name that matches no class
    // gets a message.
    if (!answered || answer.isEmpty()) return;
    const std::optional<ClassSummary> source = gb::find_class_named(others, to_std(answer));
    if (!source) {
      prompts_.error(QStringLiteral("Not found"), QStringLiteral("No other class named \"%1\".").arg(answer));
      return;
    }
    try {
      // The job returned summaries only, so the full record is loaded here by id. If that load
      // throws, set_setup() hasn't been called and the form stays as it was.
      settings_overlay_->set_setup(gb::copied_setup(load_class(source->id)));
    } catch (const Failure& e) {
      prompts_.error(QStringLiteral("Copy setup from\u2026"), qstr(e.what()));
      return;
    }
    prompts_.info(
        QStringLiteral("Copied"),
        QStringLiteral("Copied grading setup from \"%1\" \u2014 click Save to keep it.").arg(qstr(source->name)));
  });
}

void ClassesPage::import_roster() {
  const QString path =
      choose_open_(QStringLiteral("Select a roster spreadsheet"), QStringLiteral("Excel files (*.xlsx *.xlsm)"));
  if (path.isEmpty()) return;
  const std::filesystem::path file = qstr_to_path(path);
  // What the job hands back: names when the file could be read, or a non-empty error when the
  // importer refused it.
  struct Read {
    std::vector<std::string> names;
    std::string error;  // a RosterImportError's message
  };
  // Stays disabled until the callback runs, so a second import can't start while this one is
  // reading.
  settings_overlay_->import_button()->setEnabled(false);
  auto job = services().jobs().submit([file](JobContext&) {
    Read out;
    try {
      out.names = gb::parse_roster_xlsx(file);
    } catch (const gb::RosterImportError& e) {
      out.error = e.what();
    }
    return out;
  });
  poller_->watch<Read>(job, [this](Outcome<Read> outcome) {
    // Comes before the error check, so the button works again after a failed import too.
    settings_overlay_->import_button()->setEnabled(true);
    // The order of the two tests matters: value() is read only once ok() has held. The same goes
    // for picking the message below.
    if (!outcome.ok() || !outcome.value().error.empty()) {
      prompts_.error(QStringLiteral("Import failed"),
                     qstr(outcome.ok() ? outcome.value().error : outcome.failure().message));
      return;
    }
    // Merged with the box as it is now: what was typed while the file was read stays.
    const gb::RosterMerge merged = gb::merge_roster(to_std(settings_overlay_->roster_text()), outcome.value().names);
    settings_overlay_->set_roster(merged.names);
    prompts_.info(QStringLiteral("Imported"), qstr(gb::roster_added_text(merged.added)));
  });
}

void ClassesPage::duplicate_current_class() {
  bool answered = false;
  const QString name =
      ask(QStringLiteral("Duplicate Class"), QStringLiteral("Name for the duplicated class:"), &answered);
  if (!answered || name.isEmpty()) return;
  std::string id;
  try {
    id = gb::duplicate_class(class_id_, to_std(name));
  } catch (const Failure& e) {
    prompts_.error(QStringLiteral("Duplicate Class"), qstr(e.what()));
    return;
  }
  // Reached only once the copy exists. The cards are rebuilt before the new class is opened, so
  // the list already includes it.
  close_class_settings();
  rebuild_class_cards();
  open_class(id);
}

void ClassesPage::delete_current_class() {
  if (!confirm(QStringLiteral("Delete class"),
               QStringLiteral("Delete this class? Grades already recorded in History are kept, but this class's roster "
                              "and settings will be gone.")))
    return;
  // A class opened from another page has no level chosen yet: its own is the one to show.
  const std::string level = level_id_.empty() && class_ ? class_->grade_level_id() : level_id_;
  try {
    // The level to return to was worked out above, while class_ still described this class. If the
    // delete throws, the overlay stays open and the page doesn't move.
    penrova::delete_class(class_id_);
  } catch (const Failure& e) {
    prompts_.error(QStringLiteral("Delete class"), qstr(e.what()));
    return;
  }
  close_class_settings();
  open_level(level);
}

}  // namespace penrova::ui
