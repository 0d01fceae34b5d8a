#include "penrova/gui/design/prompts.h"

#include "penrova/gui/design/message_dialog.h"

namespace penrova::ui {

QMessageBox::StandardButton to_standard_button(Answer answer) {
  switch (answer) {
    case Answer::yes: return QMessageBox::Yes;
    case Answer::no: return QMessageBox::No;
    case Answer::cancel: return QMessageBox::Cancel;
    case Answer::ok:
    default: return QMessageBox::Ok;
  }
}

PagePrompts PagePrompts::message_boxes(QWidget* parent) {
  PagePrompts p;
  p.warning = [parent](const QString& title, const QString& text) { show_warning(parent, title, text); };
  p.info = [parent](const QString& title, const QString& text) { show_information(parent, title, text); };
  p.error = [parent](const QString& title, const QString& text) { show_error(parent, title, text); };
  p.ask = [parent](const QString& title, const QString& text, bool with_cancel) {
    if (with_cancel) return to_standard_button(ask_question_or_cancel(parent, title, text));
    return ask_question(parent, title, text) ? QMessageBox::Yes : QMessageBox::No;
  };
  return p;
}

}  // namespace penrova::ui
