// A QLabel that measures its text once per text and font.
//
// QLabel measures plain text three times for its two size hints (at no width,
// at any width and at its preferred width) and again after every font, style
// or polish change, and each measure lays the whole text out and shapes it.
// With the bundled fonts shaping is dear, and a page's labels are asked for
// their hints many times while it is first laid out. This label keeps the
// measure of its text in its font and reuses it while neither changes; a
// one-line plain-text label is measured once for both hints, since the three
// measures agree for it. Word-wrapped labels keep the hints and heights QLabel
// gives for the same text, font and geometry. Rich text, pictures and labels
// with a buddy's shortcut go through QLabel unchanged.
//
// The label declares no meta-object of its own, so style sheets, accessibility
// and qobject_cast see a QLabel.
#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QSize>
#include <QString>
#include <array>
#include <memory>

class QTextLayout;

namespace penrova::ui {

class TextLabel : public QLabel {
 public:
  explicit TextLabel(const QString& text, QWidget* parent = nullptr);
  explicit TextLabel(QWidget* parent = nullptr) : TextLabel(QString(), parent) {}
  ~TextLabel() override;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

 private:
  // Everything QLabel's hints depend on besides the text's measure.
  struct Inputs {
    QString text;
    QFont font;
    Qt::Alignment alignment;
    bool wrap = false;
    int margin = 0;
    int indent = 0;
    int frame = 0;
    QMargins contents;
    QSize minimum;
    QSize maximum;
    QSizePolicy policy;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool operator==(const Inputs&) const = default;
  };

  bool plain_text() const;
  Inputs inputs() const;
  // Brings the cache up to date with the label; false when QLabel must answer.
  bool current() const;
  bool own_measure() const;
  QRect text_box(int width, int flags) const;
  QSize size_for_width(int width) const;

  mutable Inputs cached_;
  mutable bool valid_ = false;
  mutable QSize hint_;
  mutable QSize minimum_hint_;
  mutable bool hints_known_ = false;
  // The wrapped text, shaped once; laid out again for each width.
  mutable std::unique_ptr<QTextLayout> layout_;
  // Heights for the last few widths a layout asked about.
  mutable std::array<QSize, 4> heights_{};
  mutable std::size_t next_height_ = 0;
};

}  // namespace penrova::ui
