/*
 * Builds the two kinds of editor row as Qt widgets, filled once from stored text and read back as
 * text. Each constructor creates its fields, hands them to the theme for styling and leaves scaled
 * sizes to a bind callback. Edits travel upward only as signals: an event filter catches key
 * releases in the number fields, while the page menu and the remove button forward their own Qt
 * signals. Neither row parses or checks what was typed, and removing a criterion is left to
 * whoever receives the signal.
 */
#include "penrova/gui/rubrics/rubric_page_rows.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"

namespace penrova::ui {

using namespace theme;

CriterionRow::CriterionRow(ThemeManager& t, QWidget* parent, const EditorRow& row) : QFrame(parent) {
  setObjectName(QStringLiteral("criterion_row"));
  t.style_frame(this, level_1_inset(RADIUS_SM));
  auto* grid = new QGridLayout(this);

  name_ = new QLineEdit(qstr(row.name), this);
  name_->setObjectName(QStringLiteral("criterion_name"));
  name_->setPlaceholderText(QStringLiteral("Criterion name (e.g. Thesis clarity)"));
  name_->setCursorPosition(0);
  name_->setAccessibleName(QStringLiteral("Criterion name"));
  t.style_entry(name_);
  grid->addWidget(name_, 0, 0);

  points_ = new QLineEdit(qstr(row.points), this);
  points_->setObjectName(QStringLiteral("criterion_points"));
  points_->setPlaceholderText(QStringLiteral("Pts"));
  points_->setAccessibleName(QStringLiteral("Criterion points"));
  t.style_entry(points_);
  // Watching key releases rather than textChanged means that text set from code raises no
  // points_changed.
  points_->installEventFilter(this);
  grid->addWidget(points_, 0, 1);

  page_ = new QComboBox(this);
  page_->setObjectName(QStringLiteral("criterion_page"));
  page_->setAccessibleName(QStringLiteral("Page the criterion is marked from"));
  for (const std::string& choice : page_choices()) page_->addItem(qstr(choice));
  // A non-editable combo box ignores setCurrentText when no item matches. Without the added item
  // the menu would stay on its first choice, and read() would return that page instead of the
  // stored one.
  const QString label = qstr(page_label(row.page));
  if (page_->findText(label) < 0) page_->addItem(label);  // a stored page above the menu's last
  page_->setCurrentText(label);
  t.style_menu(page_);
  // activated fires for a choice made by the user, not for setCurrentText, so filling the row
  // stays silent.
  connect(page_, &QComboBox::activated, this, [this] { emit points_changed(); });
  grid->addWidget(page_, 0, 2);

  remove_ = new QPushButton(QString::fromUtf8(icons::CLOSE), this);
  remove_->setObjectName(QStringLiteral("criterion_remove"));
  remove_->setAccessibleName(QStringLiteral("Remove criterion"));
  t.style_button(remove_, btn_destructive_quiet());
  connect(remove_, &QPushButton::clicked, this, [this] { emit remove_requested(); });
  grid->addWidget(remove_, 0, 3);

  description_ = new QLineEdit(qstr(row.description), this);
  description_->setObjectName(QStringLiteral("criterion_description"));
  description_->setPlaceholderText(QStringLiteral("What does full credit look like?"));
  description_->setAccessibleName(QStringLiteral("Criterion description"));
  description_->setCursorPosition(0);  // a long description shows its start
  description_->setToolTip(description_->text());
  t.style_entry(description_);
  // The description takes the whole second row, under all four columns. Spare width goes to column
  // 0, so the name grows while the other fields keep their fixed widths.
  grid->addWidget(description_, 1, 0, 1, 4);
  grid->setColumnStretch(0, 1);

  t.bind(this, [&t, grid, this] {
    grid->setContentsMargins(t.px(SPACE_3), t.px(SPACE_3), t.px(SPACE_3), t.px(SPACE_3));
    grid->setHorizontalSpacing(t.px(SPACE_3));
    grid->setVerticalSpacing(t.px(SPACE_2));
    points_->setFixedWidth(t.px(70));
    page_->setFixedWidth(t.px(110));
    remove_->setFixedWidth(t.px(32));
    remove_->setFont(icons::font(16, t.scale()));
  });
}

// The points come back exactly as typed, so empty or half-typed text reaches the caller unchanged.
// The braces follow the field order of EditorRow: name, points, description, page.
EditorRow CriterionRow::read() const {
  return EditorRow{to_std(name_->text()), to_std(points_->text()), to_std(description_->text()),
                   page_from_label(to_std(page_->currentText()))};
}

void CriterionRow::show_page_menu(bool shown) { page_->setVisible(shown); }

// By the time a key is released its press has already changed the text, so a listener that calls
// read() sees the new points. Keys that change nothing, such as an arrow, emit too. The event is
// passed on, not consumed.
bool CriterionRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == points_ && event->type() == QEvent::KeyRelease) emit points_changed();
  return QFrame::eventFilter(watched, event);
}

// The number goes into the label and the accessible name but is not kept, so the owner must
// remember which page a row stands for.
PageRow::PageRow(ThemeManager& t, QWidget* parent, int number, const QString& value) : QWidget(parent) {
  setObjectName(QStringLiteral("page_row"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = new TextLabel(QStringLiteral("Page %1 is worth").arg(number), this);
  t.style_label(label, INK, font_body());
  layout->addWidget(label);
  entry_ = new QLineEdit(value, this);
  entry_->setObjectName(QStringLiteral("page_points"));
  entry_->setAccessibleName(QStringLiteral("Page %1 points").arg(number));
  t.style_entry(entry_);
  entry_->installEventFilter(this);
  layout->addWidget(entry_);
  auto* unit = new TextLabel(QStringLiteral("points"), this);
  t.style_label(unit, MUTED, font_body());
  layout->addWidget(unit);
  layout->addStretch(1);
  t.bind(this, [&t, layout, label, this] {
    layout->setSpacing(t.px(SPACE_3));
    label->setMinimumWidth(t.px(100));
    entry_->setFixedWidth(t.px(70));
  });
}

QString PageRow::value() const { return entry_->text(); }

bool PageRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == entry_ && event->type() == QEvent::KeyRelease) emit value_changed();
  return QWidget::eventFilter(watched, event);
}

}  // namespace penrova::ui
