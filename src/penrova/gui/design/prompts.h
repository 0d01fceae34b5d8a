// The modal boxes the pages show, replaceable so tests can answer them.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace penrova::ui {

struct PagePrompts {
  std::function<void(const QString& title, const QString& text)> warning;
  std::function<void(const QString& title, const QString& text)> info;
  std::function<void(const QString& title, const QString& text)> error;
  /// Yes / no (/ cancel when `with_cancel`); returns the button pressed.
  std::function<QMessageBox::StandardButton(const QString& title, const QString& text, bool with_cancel)> ask;

  /// A question whose buttons read `labels`: the first answers Yes, the
  /// second No and a third, when given, Cancel. May be empty (see choose()).
  std::function<QMessageBox::StandardButton(const QString& title, const QString& text, const QStringList& labels)>
      ask_labelled;

  /// The application's themed message boxes over `parent`.
  static PagePrompts message_boxes(QWidget* parent);
};

/// `prompts.ask_labelled`, or `ask` (with Cancel for three labels) where it is not set.
QMessageBox::StandardButton choose(const PagePrompts& prompts, const QString& title, const QString& text,
                                   const QStringList& labels);

enum class Answer;
/// The box's answer as the button the prompts report.
QMessageBox::StandardButton to_standard_button(Answer answer);

}  // namespace penrova::ui
