// Rubrics: the list of saved rubrics on the left, the editor on the right
// (name, exam document, grade floor, ESL sets, per-page points, suggested
// criteria and the criterion rows). Opened from Capture & Grade.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "penrova/gui/editors/editor_rows.h"
#include "penrova/gui/editors/record_editor_page.h"
#include "penrova/rubrics/editor_rules.h"
#include "penrova/rubrics/suggestions.h"
#include "penrova/storage/rubric.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace penrova::ui {

class CriterionRow;
class JobPoller;
class PageRow;

class RubricPage : public RecordEditorPage {
  Q_OBJECT

 public:
  static constexpr int SUGGESTION_POLL_MS = 200;

  RubricPage(QWidget* parent, PageContext& context);

  void on_show() override;

  // ---- actions (also reached by the buttons) ----
  /// `confirm`: ask before discarding unsaved content.
  void new_rubric(bool confirm);
  void load(const std::string& id);
  void save();
  void remove();
  void load_esl_set();
  void attach_exam_document();
  void remove_exam_document();
  void suggest_criteria();
  void add_suggestion();
  void import_from_word();
  void add_criterion_row(const EditorRow& row = {});
  void add_page_row();
  void remove_page_row();

  /// What the editor holds now, as typed.
  EditorContents contents() const;
  bool total_typed() const { return total_typed_; }
  const SuggestionSet& suggestions() const { return suggestions_; }
  const std::vector<CriterionRow*>& criterion_rows() const { return rows_.all(); }
  /// True while a background read or request runs.
  bool busy() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void build_esl_row(QWidget* parent, QVBoxLayout* column);
  void build_page_card(QWidget* parent, QVBoxLayout* column);
  void build_suggestion_card(QWidget* parent, QVBoxLayout* column);

  void show_contents(const EditorContents& contents);
  void set_rows(const std::vector<EditorRow>& rows);
  void clear_page_rows();
  void apply_per_page();
  void refresh_totals(bool typing_total = false);
  void reset_suggestions();
  void show_suggestion(const QString& label);

  JobPoller* suggestion_poller_ = nullptr;  // polled every 200 ms

  Rubric loaded_;  // the record being edited; its unknown members survive a save
  bool total_typed_ = false;
  SuggestionSet suggestions_;

  // the editor's own parts; the name, exam document, floor and rows box are the frame's
  QComboBox* esl_menu_ = nullptr;
  QCheckBox* per_page_ = nullptr;
  QWidget* page_rows_box_ = nullptr;
  QVBoxLayout* page_rows_layout_ = nullptr;
  std::vector<PageRow*> page_rows_;
  QLineEdit* total_ = nullptr;
  QLabel* totals_line_ = nullptr;
  QPushButton* suggest_button_ = nullptr;
  QComboBox* suggestion_menu_ = nullptr;
  QPushButton* suggestion_add_ = nullptr;
  QLabel* suggestion_hint_ = nullptr;
  EditorRows<CriterionRow> rows_;
};

}  // namespace penrova::ui
