/*
 * Keeps the whole text apart from what QLabel draws, and cuts it again whenever the text, width,
 * font or style changes. The size hint is measured on the whole text, so a cut label still asks
 * for the room to show everything.
 */
#include "penrova/gui/design/eliding_label.h"

#include <QEvent>

namespace penrova::ui {

namespace {
// Characters the label keeps, at least, before it cuts.
constexpr int MIN_CHARS = 6;
}  // namespace

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  set_full_text(text);
}

void ElidingLabel::set_full_text(const QString& text) {
  full_ = text;
  setAccessibleName(text);
  updateGeometry();
  elide();
}

QSize ElidingLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  return {fontMetrics().horizontalAdvance(full_) + m.left() + m.right() + 2 * margin(), QLabel::sizeHint().height()};
}

QSize ElidingLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  const int room = fontMetrics().averageCharWidth() * MIN_CHARS;
  // Caps the minimum at what the text needs: with characters averaging 7 pixels and no margins,
  // room is 42, so a 20-pixel text asks for 20 and a 300-pixel one for 42.
  return {std::min(room, sizeHint().width()) + m.left() + m.right(), QLabel::minimumSizeHint().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidingLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) elide();
}

void ElidingLabel::elide() {
  // Until a layout has given it a width, the label shows its whole text.
  if (!testAttribute(Qt::WA_Resized)) {
    if (text() != full_) setText(full_);
    return;
  }
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, std::max(contentsRect().width(), 0));
  // Setting text invalidates the layout, which may resize the label and return here; skipping an
  // unchanged text ends that round.
  if (shown != text()) setText(shown);
  setToolTip(shown != full_ ? full_ : QString());
}

}  // namespace penrova::ui
