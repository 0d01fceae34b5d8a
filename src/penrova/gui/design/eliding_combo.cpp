#include "penrova/gui/design/eliding_combo.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace penrova::ui {

namespace {
// Characters of room a box asks for, whatever its entries: enough for a
// short name, never the longest one.
constexpr int MIN_CHARS = 6;
constexpr int HINT_CHARS = 14;
}  // namespace

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent) {
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(MIN_CHARS);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QComboBox::currentTextChanged, this, [this] { update_tooltip(); });
}

QSize ElidingComboBox::sizeHint() const {
  QSize hint = QComboBox::minimumSizeHint();
  hint.rwidth() += fontMetrics().averageCharWidth() * (HINT_CHARS - MIN_CHARS);
  return hint;
}

QSize ElidingComboBox::minimumSizeHint() const { return QComboBox::minimumSizeHint(); }

QRect ElidingComboBox::text_rect() const {
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  return style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
}

QString ElidingComboBox::shown_text() const {
  if (isEditable()) return currentText();
  return fontMetrics().elidedText(currentText(), Qt::ElideRight, text_rect().width() - 2);
}

void ElidingComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  painter.drawComplexControl(QStyle::CC_ComboBox, opt);
  if (!isEditable()) opt.currentText = shown_text();
  painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
  // Menus refill with their signals blocked: the drawn text is the one sure
  // moment to know what is cut.
  update_tooltip();
}

void ElidingComboBox::resizeEvent(QResizeEvent* event) {
  QComboBox::resizeEvent(event);
  update_tooltip();
}

void ElidingComboBox::update_tooltip() { setToolTip(shown_text() != currentText() ? currentText() : QString()); }

}  // namespace penrova::ui
