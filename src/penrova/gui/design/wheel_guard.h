// Keeps the mouse wheel from changing a choice the teacher did not mean to
// touch: a drop-down or spin box takes the wheel only while it has keyboard
// focus; otherwise the wheel scrolls the page the control sits in.
#pragma once

#include <QObject>

class QWidget;

namespace penrova::ui {

class WheelGuard : public QObject {
  Q_OBJECT

 public:
  /// Installs the one application-wide guard (once; later calls do nothing).
  /// Needs a running QApplication.
  static void install();

  /// The control a wheel over `widget` would change (a drop-down or spin box,
  /// also when `widget` is its inner text field), or nullptr.
  static QWidget* guarded_control(QObject* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
};

}  // namespace penrova::ui
