/*
 * Shows one question as an editable frame and turns it back into values with read(). On a flagged
 * row the review mark sits at the end of the second line, or alone on the third when the row is
 * too narrow. resizeEvent() detects that the mark is on the wrong line and queues
 * place_review_mark(), which moves it, and mark_beside_ records where it is. minimumSizeHint()
 * leaves the mark out of the width, so the row can become narrow enough for the move to happen.
 */
#include "penrova/gui/answer_keys/answer_key_page_rows.h"

#include <algorithm>

#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "penrova/gui/design/eliding_combo.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"

namespace penrova::ui {

using namespace theme;

QuestionRow::QuestionRow(ThemeManager& t, QWidget* parent, const key_editor::QuestionRowValues& row)
    : QFrame(parent), flagged_(row.flagged) {
  setObjectName(QStringLiteral("question_row"));
  t.style_frame(this, level_1_inset(RADIUS_SM));
  auto* column = new QVBoxLayout(this);

  auto* first = row_layout(t, this);
  number_ = make_entry(t, this, "question_number", QStringLiteral("Question number"), QStringLiteral("#"), 50);
  number_->setText(qstr(row.number));
  first->addWidget(number_);
  answer_ = make_entry(t, this, "question_answer", QStringLiteral("Correct answer"),
                       QStringLiteral("Correct answer (e.g. B, or Paris)"));
  answer_->setText(qstr(row.answer));
  // setText() leaves the cursor at the end, which would show the tail of a long answer, so the
  // reset has to follow it.
  answer_->setCursorPosition(0);
  first->addWidget(answer_, 1);
  points_ = make_entry(t, this, "question_points", QStringLiteral("Question points"), QStringLiteral("Pts"), 60);
  points_->setText(qstr(row.points));
  first->addWidget(points_);
  remove_ =
      make_button(t, this, QString::fromUtf8(icons::CLOSE), "question_remove", sized(btn_destructive_quiet(), 32));
  remove_->setAccessibleName(QStringLiteral("Remove question"));
  // The row only reports the click and does not delete itself while its own button is still
  // delivering the signal.
  connect(remove_, &QPushButton::clicked, this, [this] { emit remove_requested(); });
  first->addWidget(remove_);
  column->addLayout(first);

  second_ = row_layout(t, this);
  auto* second = second_;
  section_ = make_entry(t, this, "question_section", QStringLiteral("Section"),
                        QStringLiteral("Section (optional, e.g. Part 1)"));
  section_->setText(qstr(row.section));
  section_->setCursorPosition(0);  // a long section shows its start
  // The field is narrower than its hint: the hint is whole in the tooltip.
  section_->setToolTip(section_->placeholderText());
  second->addWidget(section_, 1);
  type_ = new ElidingComboBox(this);
  type_->setObjectName(QStringLiteral("question_type"));
  type_->setAccessibleName(QStringLiteral("Question type"));
  for (const ChoiceLabel& choice : QUESTION_TYPE_LABELS) type_->addItem(qstr(std::string(choice.label)));
  type_->setCurrentText(qstr(question_type_label(row.type)));
  // A combo box that is not editable ignores a text it does not list and stays on its first entry.
  // Comparing afterwards catches an unknown type and selects the default instead.
  if (type_->currentText() != qstr(question_type_label(row.type)))
    type_->setCurrentText(qstr(question_type_label(DEFAULT_QUESTION_TYPE)));
  MenuRecipe menu = menu_style();
  menu.font = font_label();  // the longest type label fits the menu's 150
  t.style_menu(type_, menu);
  second->addWidget(type_);
  strategy_box_ = build_strategy(t, row.strategy);
  second->addWidget(strategy_box_);
  review_ = make_label(t, this, QString::fromUtf8(key_editor::REVIEW_MARK), WARNING, font_eyebrow());
  review_->setObjectName(QStringLiteral("review_mark"));
  review_->setVisible(row.flagged);
  second->addWidget(review_);
  // The stretch must stay the last item of this line, because place_review_mark() puts the mark
  // back just before it.
  second->addStretch(0);
  column->addLayout(second);
  third_ = row_layout(t, this);
  // This line holds nothing but the stretch until the review mark moves down.
  third_->addStretch(0);
  column->addLayout(third_);
  // The parent may make the row narrower than its lines ask for; the review
  // mark then moves down (resizeEvent).
  column->setSizeConstraint(QLayout::SetNoConstraint);

  t.bind(this, [&t, column, this] {
    column->setContentsMargins(t.px(SPACE_3), t.px(SPACE_3), t.px(SPACE_3), t.px(SPACE_3));
    column->setSpacing(t.px(SPACE_2));
    section_->setMaximumWidth(t.px(180));
    section_->setMinimumWidth(t.px(80));
    // 150 wide, or as wide as the longest type needs; still cut with "…" and
    // a tooltip should the font be wider than that.
    int longest = 0;
    for (int i = 0; i < type_->count(); ++i)
      longest = std::max(longest, QFontMetrics(t.font(font_label())).horizontalAdvance(type_->itemText(i)));
    // At scale 1, a longest label of 60 gives 124 and is raised to 150, one of 100 gives 164, and
    // one of 180 gives 244 and is capped at 210.
    type_->setFixedWidth(std::min(std::max(t.px(150), longest + t.px(64)), t.px(210)));
    remove_->setFont(icons::font(16, t.scale()));
  });
}

QWidget* QuestionRow::build_strategy(ThemeManager& t, const std::string& strategy) {
  auto* segments = new QFrame(this);
  segments->setObjectName(QStringLiteral("strategy_segments"));
  // Caption-sized labels keep both strategies beside the menus in a narrow editor.
  SegmentedRecipe seg = segmented_style();
  seg.font = font_caption();
  // The frame is filled with the border colour and has no border of its own. The margins and
  // spacing below let that fill show as the outline and the dividers.
  t.style_frame(segments, FrameRecipe{BORDER, seg.radius, 0, BORDER});
  auto* layout = new QHBoxLayout(segments);
  layout->setContentsMargins(seg.border_width, seg.border_width, seg.border_width, seg.border_width);
  layout->setSpacing(seg.border_width);
  auto* group = new QButtonGroup(segments);
  group->setExclusive(true);
  // A label equal to its own value marks an unknown strategy. It is replaced by the default, so
  // that a button is checked even then.
  const std::string shown = match_strategy_label(strategy) == strategy ? std::string(DEFAULT_MATCH_STRATEGY) : strategy;
  for (std::size_t i = 0; i < MATCH_STRATEGY_LABELS.size(); ++i) {
    const ChoiceLabel& choice = MATCH_STRATEGY_LABELS[i];
    auto* button = new QPushButton(qstr(std::string(choice.label)), segments);
    button->setObjectName(QStringLiteral("strategy_%1").arg(qstr(std::string(choice.value))));
    button->setAccessibleName(QStringLiteral("Matching strategy: %1").arg(qstr(std::string(choice.label))));
    button->setCheckable(true);
    button->setChecked(choice.value == shown);
    t.style_segment(button, seg);
    group->addButton(button);
    layout->addWidget(button);
    // The index must match MATCH_STRATEGY_LABELS, since read() uses it to get from the checked
    // button back to the value.
    strategies_[i] = button;
  }
  return segments;
}

// The width at which section, type, strategy and mark fit side by side: four widgets and so three
// gaps, with the section at its minimum. The mark is counted wherever it currently sits, so moving
// it does not change the result and cannot make it jump back and forth.
int QuestionRow::second_line_width() const {
  const QMargins m = layout()->contentsMargins();
  return m.left() + m.right() + section_->minimumWidth() + type_->width() + strategy_box_->minimumSizeHint().width() +
         review_->sizeHint().width() + 3 * second_->spacing();
}

QSize QuestionRow::minimumSizeHint() const {
  QSize hint = layout()->minimumSize();
  // While the mark is beside the others, the layout's minimum includes it and would stop the row
  // from shrinking to the point where the mark moves down. Its width and one gap are therefore
  // taken off.
  if (flagged_ && mark_beside_) hint.rwidth() -= review_->sizeHint().width() + second_->spacing();
  return hint;
}

void QuestionRow::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Moved after the layout pass that resized the row, never inside it.
  if (flagged_ && (width() >= second_line_width()) != mark_beside_)
    QMetaObject::invokeMethod(this, &QuestionRow::place_review_mark, Qt::QueuedConnection);
}

void QuestionRow::place_review_mark() {
  if (!flagged_) return;
  // Measured again because the call was queued: the row may have been resized since, or an earlier
  // queued call may already have moved the mark.
  const bool beside = width() >= second_line_width();
  if (beside == mark_beside_) return;
  mark_beside_ = beside;
  if (beside) {
    third_->removeWidget(review_);
    // Without the mark the line holds section, type, strategy and stretch, so count() - 1 is 3 and
    // the mark lands between strategy and stretch.
    second_->insertWidget(second_->count() - 1, review_);
  } else {
    second_->removeWidget(review_);
    third_->insertWidget(0, review_);
  }
  // The size hint depends on mark_beside_, so the parent's layout has to ask for it again.
  updateGeometry();
}

key_editor::QuestionRowValues QuestionRow::read() const {
  key_editor::QuestionRowValues row;
  row.number = to_std(number_->text());
  row.answer = to_std(answer_->text());
  row.points = to_std(points_->text());
  row.section = to_std(section_->text());
  row.type = question_type_from_label(to_std(type_->currentText()));
  for (std::size_t i = 0; i < strategies_.size(); ++i)
    if (strategies_[i]->isChecked()) row.strategy = std::string(MATCH_STRATEGY_LABELS[i].value);
  // Editing the fields does not clear the flag; it is handed back as the row holds it.
  row.flagged = flagged_;
  return row;
}

}  // namespace penrova::ui
