// One question of the answer-key editor: number, answer, points and remove on
// the first line; section, question type, matching strategy and the review
// mark on the second.
#pragma once

#include <QFrame>
#include <array>

#include "penrova/answer_keys/key_editor_rules.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace penrova::ui {

class ThemeManager;

class QuestionRow : public QFrame {
  Q_OBJECT

 public:
  QuestionRow(ThemeManager& theme, QWidget* parent, const key_editor::QuestionRowValues& row);

  /// The row as typed; the type and strategy are the identifiers of the labels shown.
  key_editor::QuestionRowValues read() const;

  QLineEdit* number_entry() const { return number_; }
  QLineEdit* answer_entry() const { return answer_; }
  QLineEdit* points_entry() const { return points_; }
  QLineEdit* section_entry() const { return section_; }
  QComboBox* type_menu() const { return type_; }
  /// The strategy segments in the table's order (exact, idea).
  QPushButton* strategy_button(std::size_t index) const { return strategies_.at(index); }
  QLabel* review_mark() const { return review_; }
  QPushButton* remove_button() const { return remove_; }

 signals:
  void remove_requested();

 public:
  /// Counted without the review mark: a row too narrow for it beside the
  /// menus moves it onto a line of its own instead of widening the editor.
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* build_strategy(ThemeManager& t, const std::string& strategy);
  /// The second line's width with the review mark beside the menus.
  int second_line_width() const;
  void place_review_mark();

  QLineEdit* number_;
  QLineEdit* answer_;
  QLineEdit* points_;
  QPushButton* remove_;
  QLineEdit* section_;
  QComboBox* type_;
  std::array<QPushButton*, MATCH_STRATEGY_LABELS.size()> strategies_{};
  QWidget* strategy_box_ = nullptr;
  QLabel* review_;
  QHBoxLayout* second_ = nullptr;
  QHBoxLayout* third_ = nullptr;
  bool flagged_;
  bool mark_beside_ = true;  // on the second line, not the third
};

}  // namespace penrova::ui
