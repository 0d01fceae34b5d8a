// Answer Keys: the list of saved answer keys on the left, the editor on the
// right (name, exam document, grade floor, question rows), with the Word
// import, generation from a blank test and the answered-test export. Opened
// from Capture & Grade.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "penrova/answer_keys/answer_key_docx.h"
#include "penrova/answer_keys/key_editor_rules.h"
#include "penrova/gui/editors/editor_rows.h"
#include "penrova/gui/editors/record_editor_page.h"
#include "penrova/storage/answer_key.h"

class QPushButton;
class QVBoxLayout;

namespace penrova::ui {

class JobPoller;
class QuestionRow;

class AnswerKeyPage : public RecordEditorPage {
  Q_OBJECT

 public:
  static constexpr int GENERATION_POLL_MS = 200;

  /// Picks where to save: (title, proposed name, filter) to a path, empty on cancel.
  using SaveChooser = std::function<QString(const QString& title, const QString& proposed, const QString& filter)>;

  AnswerKeyPage(QWidget* parent, PageContext& context);

  void on_show() override;

  /// Replaces the save dialog (tests answer it).
  void set_save_chooser(SaveChooser chooser) { choose_save_ = std::move(chooser); }

  // ---- actions (also reached by the buttons) ----
  /// `confirm`: ask before discarding unsaved content.
  void new_key(bool confirm);
  void load(const std::string& id);
  void save();
  void remove();
  void attach_exam_document();
  void remove_exam_document();
  void import_from_word();
  void generate_from_test();
  void export_answered_test();
  /// Appends a row; an empty number becomes the count of rows + 1.
  void add_question_row(const key_editor::QuestionRowValues& row = {});

  /// What the editor holds now, as typed.
  key_editor::KeyContents contents() const;
  const std::vector<QuestionRow*>& question_rows() const { return rows_.all(); }
  /// True while a background call runs.
  bool busy() const;

 private:
  void build();
  void build_list_buttons(QWidget* card, QVBoxLayout* column);
  void build_headings(QWidget* content, QVBoxLayout* column);

  void show_contents(const key_editor::KeyContents& contents);
  void set_rows(const std::vector<key_editor::QuestionRowValues>& rows);
  void refresh_export_button();
  /// Puts a read or generated key into the editor as a new, unsaved key.
  void take_draft(const AnswerKeyDraft& draft, const std::string& source_test_path);
  void show_notice(const key_editor::Notice& notice);
  void set_generating(bool generating);

  SaveChooser choose_save_;
  JobPoller* generation_poller_ = nullptr;  // polled every 200 ms

  AnswerKey loaded_;  // the record being edited; its unknown members survive a save
  std::string source_test_path_;
  key_editor::GeneratedExtras extras_;

  // the page's own parts; the name, exam document, floor and rows box are the frame's
  QPushButton* generate_button_ = nullptr;
  QPushButton* export_button_ = nullptr;
  EditorRows<QuestionRow> rows_;
};

}  // namespace penrova::ui
