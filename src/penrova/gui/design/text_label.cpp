#include "penrova/gui/design/text_label.h"

#include <QFontMetrics>
#include <QMovie>
#include <QPicture>
#include <QPixmap>
#include <QStyle>
#include <QTextDocument>

namespace penrova::ui {

namespace {
// QLabel measures a preferred size at this width when it has no other.
constexpr int QLABEL_HINT_WIDTH = 2000;
}  // namespace

TextLabel::TextLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

bool TextLabel::Inputs::operator==(const Inputs& other) const {
  return text == other.text && font == other.font && alignment == other.alignment && wrap == other.wrap &&
         margin == other.margin && indent == other.indent && frame == other.frame && contents == other.contents &&
         minimum == other.minimum && maximum == other.maximum && policy == other.policy && direction == other.direction;
}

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
  if (!valid_ || !(now == cached_)) {
    cached_ = std::move(now);
    valid_ = true;
    hints_known_ = false;
    heights_.fill(QSize());
    next_height_ = 0;
  }
  return true;
}

// QLabel's measure of one line of plain text, taken once: without wrapping,
// its measures at no width, any width and its preferred width are the same.
QSize TextLabel::one_line_hint() const {
  const QFontMetrics metrics = fontMetrics();
  const QMargins& contents = cached_.contents;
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
  const int flags = static_cast<int>(align) & ~(Qt::AlignVCenter | Qt::AlignHCenter);
  const int width = (cached_.minimum.width() > 0 ? cached_.minimum.width() : QLABEL_HINT_WIDTH) -
                    (horizontal + contents.left() + contents.right());
  const QRect box = metrics.boundingRect(0, 0, width, QLABEL_HINT_WIDTH, flags, cached_.text);
  const QSize size(box.width() + horizontal + contents.left() + contents.right(),
                   box.height() + vertical + contents.top() + contents.bottom());
  return size.expandedTo(cached_.minimum);
}

QSize TextLabel::sizeHint() const {
  if (!current()) return QLabel::sizeHint();
  if (!hints_known_) {
    if (cached_.wrap) {
      hint_ = QLabel::sizeHint();
      minimum_hint_ = QLabel::minimumSizeHint();
    } else {
      hint_ = minimum_hint_ = one_line_hint();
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
  const int height = QLabel::heightForWidth(width);
  if (width >= 0 && height >= 0) {
    heights_[next_height_] = QSize(width, height);
    next_height_ = (next_height_ + 1) % heights_.size();
  }
  return height;
}

}  // namespace penrova::ui
