// A drop-down whose width never follows its longest entry: the chosen text
// is cut with "…" to the room the layout gives, and the whole text shows as
// the box's tooltip while it is cut.
#pragma once

#include <QComboBox>

namespace penrova::ui {

class ElidingComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit ElidingComboBox(QWidget* parent = nullptr);

  /// The chosen text as drawn now.
  QString shown_text() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRect text_rect() const;
  void update_tooltip();
};

}  // namespace penrova::ui
