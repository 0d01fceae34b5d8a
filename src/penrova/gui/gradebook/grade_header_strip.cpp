/*
 * Builds a row of real widgets that stands in for a table's header and keeps each widget lined up
 * with its column. set_columns() discards the old headers, makes new ones in table column order
 * and ends in place(), which measures and positions them. The constructor also ties place() to the
 * table's resize, geometry and scroll signals, so later changes realign the strip without a
 * rebuild. An index into headers_ is used directly as a table column number, so the order in which
 * headers are pushed has to match the model's columns.
 */
#include "penrova/gui/gradebook/grade_header_strip.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "penrova/gradebook/page_texts.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"

namespace penrova::ui {

using namespace theme;

GradeHeaderStrip::GradeHeaderStrip(ThemeManager& theme, QTableView* table, Actions actions, QWidget* parent)
    : QWidget(parent), theme_(theme), table_(table), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("gradebook_header_strip"));
  // A QWidget subclass does not paint a stylesheet background unless this attribute is set. The
  // rule below selects by object name, so the bottom border is not repeated on the child headers.
  setAttribute(Qt::WA_StyledBackground, true);
  theme_.bind(this, [this] {
    setStyleSheet(QStringLiteral("QWidget#gradebook_header_strip { background: %1; border-bottom: 1px solid %2; }")
                      .arg(theme_.hex(SURFACE_2), theme_.hex(BORDER)));
  });
  connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, &GradeHeaderStrip::place);
  connect(table_->horizontalHeader(), &QHeaderView::geometriesChanged, this, &GradeHeaderStrip::place);
  connect(table_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &GradeHeaderStrip::place);
}

QWidget* GradeHeaderStrip::plain_header(const QString& text, bool centred) {
  auto* box = new QWidget(this);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(theme_.px(SPACE_4), 0, theme_.px(SPACE_2), 0);
  QLabel* label = make_label(theme_, box, text, INK, font_body_bold());
  label->setAlignment(centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
  column->addWidget(label);
  return box;
}

// `shown` is the column's position in the list given to set_columns(), not a table column. The
// button handlers keep that number, so the headers must be rebuilt when the list changes order or
// length.
QWidget* GradeHeaderStrip::assignment_header(const AssignmentDef& column, int shown) {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("gradebook_column_header"));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(theme_.px(SPACE_2), theme_.px(SPACE_2), theme_.px(SPACE_2), theme_.px(SPACE_2));
  layout->setSpacing(theme_.px(SPACE_1));
  const QString name = qstr(column.name);
  QLabel* title = make_label(theme_, box, name, INK, font_eyebrow());
  title->setObjectName(QStringLiteral("gradebook_column_name"));
  title->setWordWrap(true);
  title->setMaximumWidth(theme_.px(94 + 20));
  layout->addWidget(title);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(theme_.px(SPACE_1));
  const struct {
    const char* glyph;
    const char* object;
    QString accessible;
    std::function<void(int)>* action;
  } glyphs[] = {
      {icons::EDIT, "gradebook_column_edit", QStringLiteral("Edit or delete %1").arg(name), &actions_.edit},
      {icons::ADD, "gradebook_column_curve", QStringLiteral("Add points to %1").arg(name), &actions_.curve},
      {icons::PRINT, "gradebook_column_print", QStringLiteral("Export corrections for %1").arg(name), &actions_.print},
  };
  for (const auto& g : glyphs) {
    ButtonRecipe recipe = btn_icon(22);
    recipe.width = 22;
    recipe.text = SLATE;
    recipe.fill = TRANSPARENT;
    recipe.hover = TERTIARY_HOVER;
    recipe.radius = RADIUS_XS;
    recipe.font = FontSpec{Face::icon, 15, false};
    auto* button = new QPushButton(QString::fromUtf8(g.glyph), box);
    button->setObjectName(QString::fromLatin1(g.object));
    button->setAccessibleName(g.accessible);
    button->setToolTip(g.accessible);
    theme_.style_button(button, recipe);
    std::function<void(int)> action = *g.action;
    // The handler holds its own copy of the callback. An unset callback is skipped, since calling
    // an empty std::function throws.
    connect(button, &QPushButton::clicked, this, [action, shown] {
      if (action) action(shown);
    });
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  layout->addLayout(buttons);
  if (!column.weight_category.empty()) {
    QLabel* category = make_label(theme_, box, qstr(column.weight_category), MUTED, font_caption());
    category->setObjectName(QStringLiteral("gradebook_column_category"));
    layout->addWidget(category);
  }
  const std::string details = gradebook::column_details(column);
  if (!details.empty()) {
    QLabel* line = make_label(theme_, box, qstr(details), MUTED, font_caption());
    line->setObjectName(QStringLiteral("gradebook_column_details"));
    line->setWordWrap(true);
    layout->addWidget(line);
  }
  // The strip is as tall as its tallest header, so this stretch keeps the content of shorter ones
  // at the top.
  layout->addStretch(1);
  return box;
}

void GradeHeaderStrip::set_columns(const std::vector<AssignmentDef>& shown) {
  // Deletion waits for the event loop because a rebuild may start from a click on one of these
  // headers' own buttons. Hiding them first keeps the old row from showing beneath the new one
  // meanwhile.
  for (QWidget* h : headers_) {
    h->hide();
    h->deleteLater();
  }
  headers_.clear();
  headers_.push_back(plain_header(QStringLiteral("Student"), false));
  headers_.push_back(plain_header(QStringLiteral("Overall"), true));
  for (std::size_t i = 0; i < shown.size(); ++i) headers_.push_back(assignment_header(shown[i], static_cast<int>(i)));
  headers_.push_back(plain_header(QStringLiteral("Work"), true));
  // Child widgets added to a parent that is already visible stay hidden until shown.
  for (QWidget* h : headers_) h->show();
  place();
}

void GradeHeaderStrip::place() {
  // As tall as the tallest header wrapped at its column's width.
  int height = theme_.px(CONTROL_MD);
  for (std::size_t i = 0; i < headers_.size(); ++i) {
    QWidget* h = headers_[i];
    const int width = table_->columnWidth(static_cast<int>(i));
    height = std::max(height, h->hasHeightForWidth() ? h->heightForWidth(width) : h->sizeHint().height());
  }
  if (height != this->height()) setFixedHeight(height);
  // Turns viewport coordinates into the strip's own, which needs the strip and the table to share
  // a parent. With the table at x 10, its viewport at 30 and the strip at 10, the offset is 30; a
  // column scrolled to -50 then lands at -20, partly cut off like the cells below it.
  const int offset = table_->viewport()->x() + table_->x() - x();
  for (std::size_t i = 0; i < headers_.size(); ++i) {
    const int col = static_cast<int>(i);
    headers_[i]->setGeometry(offset + table_->columnViewportPosition(col), 0, table_->columnWidth(col), height);
  }
}

}  // namespace penrova::ui
