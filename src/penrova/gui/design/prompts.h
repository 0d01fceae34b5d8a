// The modal boxes the pages show, replaceable so tests can answer them.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace penrova::ui {

struct PagePrompts {
  std::function<void(const QString& title, const QString& text)> warning;
  std::function<void(const QString& title, const QString& text)> info;
  std::function<void(const QString& title, const QString& text)> error;
  /// Yes / no (/ cancel when `with_cancel`); returns the button pressed.
  std::function<QMessageBox::StandardButton(const QString& title, const QString& text, bool with_cancel)> ask;

  /// The application's themed message boxes over `parent`.
  static PagePrompts message_boxes(QWidget* parent);
};

enum class Answer;
/// The box's answer as the button the prompts report.
QMessageBox::StandardButton to_standard_button(Answer answer);

}  // namespace penrova::ui
