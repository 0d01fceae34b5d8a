#include "penrova/gui/design/text_label.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMovie>
#include <QPicture>
#include <QPixmap>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace penrova::ui {

namespace {
// QLabel measures a preferred size at this width when it has no other.
constexpr int QLABEL_HINT_WIDTH = 2000;
}  // namespace

TextLabel::TextLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

TextLabel::~TextLabel() = default;

bool TextLabel::plain_text() const {
  if (text().isEmpty() || buddy() || movie() || !pixmap().isNull() || !picture().isNull()) return false;
  const Qt::TextFormat format = textFormat();
  if (format == Qt::RichText || format == Qt::MarkdownText) return false;
  if (format == Qt::AutoText && Qt::mightBeRichText(text())) return false;
  // Selectable text is laid out by a text document, not measured.
  return !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable));
}

TextLabel::Inputs TextLabel::inputs() const {
  Inputs in;
  in.text = text();
  in.font = font();
  in.alignment = alignment();
  in.wrap = wordWrap();
  in.margin = margin();
  in.indent = indent();
  in.frame = frameWidth();
  in.contents = contentsMargins();
  in.minimum = minimumSize();
  in.maximum = maximumSize();
  in.policy = sizePolicy();
  in.direction = layoutDirection();
  return in;
}

bool TextLabel::current() const {
  // A style sheet's font and margins apply at polish, as in QLabel's hints.
  ensurePolished();
  if (!plain_text()) {
    valid_ = false;
    return false;
  }
  Inputs now = inputs();
  if (!valid_ || now != cached_) {
    cached_ = std::move(now);
    valid_ = true;
    hints_known_ = false;
    layout_.reset();
    heights_.fill(QSize());
    next_height_ = 0;
  }
  return true;
}

bool TextLabel::own_measure() const {
  // Tabs, carriage returns and length variants are changed by QLabel's text
  // formatting before it measures; justified text is spread. Those few go
  // through QLabel.
  if (cached_.alignment & Qt::AlignJustify) return false;
  for (const QChar c : cached_.text) {
    if (c == u'\t' || c == u'\r' || c == QChar(0x9c)) return false;
  }
  return true;
}

// The box of the text at `width` as QFontMetrics::boundingRect gives it. A
// wrapped text is laid out again from its shaped glyphs, which are kept: only
// the line breaks are found anew for each width.
QRect TextLabel::text_box(int width, int flags) const {
  if (!(flags & Qt::TextWordWrap)) {
    return fontMetrics().boundingRect(0, 0, width, QLABEL_HINT_WIDTH, flags, cached_.text);
  }
  if (!layout_) {
    QString text = cached_.text;
    text.replace(u'\n', QChar::LineSeparator);
    layout_ = std::make_unique<QTextLayout>(text, cached_.font, const_cast<TextLabel*>(this));
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    layout_->setTextOption(option);
    layout_->setCacheEnabled(true);
  }
  const qreal leading = QFontMetricsF(layout_->font()).leading();
  qreal height = -leading;
  qreal natural = 0;
  layout_->beginLayout();
  for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
    line.setLineWidth(std::max<qreal>(0, width));
    height = std::ceil(height + leading);
    line.setPosition(QPointF(0, height));
    height += line.ascent() + line.descent();
    natural = std::max(natural, line.naturalTextWidth());
  }
  layout_->endLayout();
  qreal x = 0;
  qreal y = 0;
  if (flags & Qt::AlignRight) x = width - natural;
  if (flags & Qt::AlignBottom) y = QLABEL_HINT_WIDTH - height;
  return QRectF(x, y, natural, height).toAlignedRect();
}

// QLabel's measure of plain text offered `width` (below zero: its preferred
// width), taken the same way.
QSize TextLabel::size_for_width(int width) const {
  const QFontMetrics metrics = fontMetrics();
  const QMargins& contents = cached_.contents;
  if (cached_.minimum.width() > 0) width = std::max(width, cached_.minimum.width());
  const Qt::LayoutDirection direction = cached_.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
  const Qt::Alignment align = QStyle::visualAlignment(direction, cached_.alignment);
  int horizontal = 2 * cached_.margin;
  int vertical = horizontal;
  int indent = cached_.indent;
  if (indent < 0 && cached_.frame) indent = metrics.horizontalAdvance(u'x') - cached_.margin * 2;
  if (indent > 0) {
    if (align & (Qt::AlignLeft | Qt::AlignRight)) horizontal += indent;
    if (align & (Qt::AlignTop | Qt::AlignBottom)) vertical += indent;
  }
  const int flags =
      (static_cast<int>(align) & ~(Qt::AlignVCenter | Qt::AlignHCenter)) | (cached_.wrap ? Qt::TextWordWrap : 0);
  const bool try_widths = width < 0 && cached_.wrap;
  if (try_widths) {
    width = std::min(metrics.averageCharWidth() * 80, cached_.maximum.width());
  } else if (width < 0) {
    width = QLABEL_HINT_WIDTH;
  }
  width -= horizontal + contents.left() + contents.right();
  QRect box = text_box(width, flags);
  // A short text is offered narrower widths, as QLabel does, so it is not one long line.
  if (try_widths && box.height() < 4 * metrics.lineSpacing() && box.width() > width / 2) {
    box = text_box(width / 2, flags);
  }
  if (try_widths && box.height() < 2 * metrics.lineSpacing() && box.width() > width / 4) {
    box = text_box(width / 4, flags);
  }
  const QSize size(box.width() + horizontal + contents.left() + contents.right(),
                   box.height() + vertical + contents.top() + contents.bottom());
  return size.expandedTo(cached_.minimum);
}

QSize TextLabel::sizeHint() const {
  if (!current()) return QLabel::sizeHint();
  if (!hints_known_) {
    if (!own_measure()) {
      hint_ = QLabel::sizeHint();
      minimum_hint_ = QLabel::minimumSizeHint();
    } else if (cached_.wrap) {
      // As QLabel: its preferred size, and at least its longest word by one line.
      hint_ = size_for_width(-1);
      minimum_hint_ = QSize(size_for_width(0).width(), size_for_width(QWIDGETSIZE_MAX).height());
      if (hint_.height() < minimum_hint_.height()) minimum_hint_.setHeight(hint_.height());
    } else {
      // Unwrapped, the three measures agree.
      hint_ = minimum_hint_ = size_for_width(-1);
    }
    hints_known_ = true;
  }
  return hint_;
}

QSize TextLabel::minimumSizeHint() const {
  if (!current()) return QLabel::minimumSizeHint();
  (void)sizeHint();
  return minimum_hint_;
}

int TextLabel::heightForWidth(int width) const {
  if (!current()) return QLabel::heightForWidth(width);
  if (!cached_.wrap) return sizeHint().height();
  for (const QSize& known : heights_) {
    if (known.isValid() && known.width() == width) return known.height();
  }
  const int height = own_measure() ? size_for_width(width).height() : QLabel::heightForWidth(width);
  if (width >= 0 && height >= 0) {
    heights_[next_height_] = QSize(width, height);
    next_height_ = (next_height_ + 1) % heights_.size();
  }
  return height;
}

}  // namespace penrova::ui
