// The frame the Rubrics and Answer Keys pages are built in: the list of saved
// records on the left (title, records, "+  New" and "Import from Word"), the
// editor on the right (back button and title, name, exam-document card, grade
// floor, the page's own parts, the rows, Save and Delete), the wait box, and
// the Word import that reads with the AI service first and falls back to the
// offline reader. Each page supplies its texts, its records and its own parts.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "penrova/gui/design/exam_document_card.h"
#include "penrova/gui/design/job_poller.h"
#include "penrova/gui/design/page.h"
#include "penrova/gui/design/prompts.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/design/wait_box.h"
#include "penrova/rubrics/editor_calls.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/stores.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace penrova::ui {

class Card;

/// What an editor page's frame says and how its parts are named.
struct RecordEditorTexts {
  const char* name;  // prefixes the panels' object names: "{name}_list_card", ...
  // list panel
  QString list_title;
  QString list_error_title;  // when the store can't list its records
  QString empty_list_text;
  const char* empty_list_name;
  const char* item_name;         // each record button's object name
  const char* item_id_property;  // the button's property holding the record's id
  QString new_text;
  const char* new_name;
  // editor panel
  QString editor_title;
  QString editor_accessible;  // the editor scroller's accessible name; empty: none
  QString name_accessible;
  QString name_placeholder;
  ExamDocumentCard::Options exam;
  QString floor_tooltip;  // on the grade floor's label and entry; empty: none
  QString floor_caption;  // muted lines right of the grade floor; empty: none
  const char* rows_name;
  QString rows_accessible;  // empty: none
  QString save_text;
};

/// A record button of the list: full width, at the list's height and corner.
theme::ButtonRecipe record_recipe(const ColorPair& fill, const ColorPair& hover, const ColorPair& text,
                                  const theme::FontSpec& font);

/// What the page does when its frame is used.
struct RecordEditorActions {
  std::function<std::vector<RecordSummary>()> list;
  /// The record button's look; `current`: the record being edited.
  std::function<theme::ButtonRecipe(bool current)> item_recipe;
  std::function<void(const std::string& id)> open;
  std::function<void()> new_record;
  std::function<void()> import_from_word;
  std::function<void()> save;
  std::function<void()> remove;
  /// Adds the page's own buttons under "Import from Word"; may be empty.
  std::function<void(Card* card, QVBoxLayout* column)> list_buttons;
  /// Adds the page's own editor parts between the grade floor and the rows.
  std::function<void(QWidget* content, QVBoxLayout* column)> editor_parts;
};

/// The Word import's texts: what the picker asks and what is being read.
struct WordImportTexts {
  QString picker_title;  // "Select a rubric Word document"
  QString what;          // "rubric": "Reading the rubric…", "The document holds no rubric."
};

class RecordEditorFrame {
 public:
  /// Picks a file to open: (title, filter) to a path, empty on cancel.
  using FileChooser = std::function<QString(const QString& title, const QString& filter)>;

  /// `wait_name` and `wait_title`: the wait box's object name and title.
  RecordEditorFrame(Page& page, const char* wait_name, const QString& wait_title);

  /// Builds both panels into the page.
  void build(const RecordEditorTexts& texts, RecordEditorActions actions);

  /// Lists the records again, the current one highlighted.
  void refresh_list();

  void set_file_chooser(FileChooser chooser) { choose_file_ = std::move(chooser); }
  QString choose_file(const QString& title, const QString& filter) const { return choose_file_(title, filter); }

  std::optional<std::string>& current_id() { return current_id_; }
  const std::optional<std::string>& current_id() const { return current_id_; }
  PagePrompts& prompts() { return prompts_; }
  WaitBox& wait() { return wait_; }
  /// Watches the frame's own calls: the Word import and the page's other short ones.
  JobPoller* poller() const { return poller_; }
  /// True while the frame's poller or the exam-document card waits on a call.
  bool busy() const;

  QLineEdit* name() const { return name_; }
  ExamDocumentCard* exam() const { return exam_; }
  QLineEdit* floor() const { return floor_; }
  QWidget* rows_box() const { return rows_box_; }
  QVBoxLayout* rows_layout() const { return rows_layout_; }

  /// True when the editor's content may go: nothing to ask (`confirm` false
  /// or nothing `unsaved`), or the teacher said yes to `title`'s `question`.
  bool may_discard(bool confirm, bool unsaved, const QString& title, const QString& question);

  /// Reads record `id` with `read` and makes it current; a failure is shown
  /// under `error_title` and gives none.
  template <class Record>
  std::optional<Record> open_record(Record (*read)(const std::string& id), const std::string& id,
                                    const QString& error_title) {
    try {
      Record record = read(id);
      current_id_ = record.id();
      return record;
    } catch (const std::exception& e) {
      prompts_.error(error_title, qstr(e.what()));
      return std::nullopt;
    }
  }

  /// Writes `record` with `write`, makes its id current and lists again; a
  /// failure is shown under `error_title` and gives false.
  template <class Record>
  bool store_record(std::string (*write)(Record& record), Record& record, const QString& error_title) {
    try {
      current_id_ = write(record);
    } catch (const std::exception& e) {
      prompts_.error(error_title, qstr(e.what()));
      return false;
    }
    refresh_list();
    return true;
  }

  /// Asks `title`'s `question`, then deletes the current record with `erase`;
  /// false when the teacher says no or the delete fails (shown under `error_title`).
  bool delete_current(const QString& title, const QString& question, void (*erase)(const std::string& id),
                      const QString& error_title);

  /// "Import from Word": picks a .docx, reads it on the job runner behind the
  /// wait box with `call` (the AI service first when a key is set, else or on
  /// its failure the offline reader), and hands the draft to `take`, which
  /// puts it into the editor and returns the "Imported" box's text.
  template <class Draft>
  void import_word_document(
      const WordImportTexts& texts,
      DocumentImport<Draft> (*call)(const std::filesystem::path& path, const std::string& api_key,
                                    const std::string& model, const std::string& service),
      std::function<std::string(const Draft& draft, const std::optional<std::string>& fallback_reason)> take) {
    const std::optional<WordImportRequest> request = pick_word_import(texts);
    if (!request) return;
    auto job = page_.services().jobs().submit([request = *request, call](JobContext&) {
      return call(request.path, request.key, request.model, request.service);
    });
    auto abandoned = std::make_shared<bool>(false);
    wait_.begin(page_.theme(), request->wait_text, abandon(job, abandoned));
    const QString nothing = QStringLiteral("The document holds no %1.").arg(texts.what);
    poller_->watch<DocumentImport<Draft>>(
        job, [this, take, nothing, abandoned](Outcome<DocumentImport<Draft>> outcome) {
          if (*abandoned) return;  // the teacher closed the box: nothing is imported
          wait_.end();
          const std::optional<std::string> error = failure_text(outcome);
          if (error || !outcome.value().draft) {
            prompts_.error(QStringLiteral("Import failed"), error ? qstr(*error) : nothing);
            return;
          }
          const DocumentImport<Draft>& import = outcome.value();
          prompts_.info(QStringLiteral("Imported"), qstr(take(*import.draft, import.fallback_reason)));
        });
  }

 private:
  struct WordImportRequest {
    std::filesystem::path path;
    std::string key;
    std::string model;
    std::string service;
    QString wait_text;
  };
  /// The picked file, the active provider and the wait box's text; none on cancel.
  std::optional<WordImportRequest> pick_word_import(const WordImportTexts& texts);

  QWidget* build_list_panel(const RecordEditorTexts& texts);
  QWidget* build_editor_panel(const RecordEditorTexts& texts);
  void build_floor_row(const RecordEditorTexts& texts, QWidget* parent, QVBoxLayout* column);

  Page& page_;
  PagePrompts prompts_;
  WaitBox wait_;
  FileChooser choose_file_;
  JobPoller* poller_;
  RecordEditorActions actions_;
  std::optional<std::string> current_id_;

  // list panel
  QString list_error_title_;
  QString empty_list_text_;
  const char* empty_list_name_ = "";
  const char* item_name_ = "";
  const char* item_id_property_ = "";
  QVBoxLayout* list_column_ = nullptr;
  QWidget* list_content_ = nullptr;

  // editor panel
  QLineEdit* name_ = nullptr;
  ExamDocumentCard* exam_ = nullptr;
  QLineEdit* floor_ = nullptr;
  QWidget* rows_box_ = nullptr;
  QVBoxLayout* rows_layout_ = nullptr;
};

}  // namespace penrova::ui
