// A one-line label that gives up width before anything else does: its text
// is cut with "…" to the room it gets, and the whole text shows as its
// tooltip while it is cut.
#pragma once

#include <QLabel>

namespace penrova::ui {

class ElidingLabel : public QLabel {
  Q_OBJECT

 public:
  ElidingLabel(const QString& text, QWidget* parent);

  QString full_text() const { return full_; }
  void set_full_text(const QString& text);

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();

  QString full_;
};

}  // namespace penrova::ui
