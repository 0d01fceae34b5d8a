/*
 * Connects the replaceable prompts of a page to the application's message boxes. message_boxes()
 * fills every prompt with a function that opens a modal box over one parent, and
 * to_standard_button() turns the box's answer into the Qt button that callers compare against.
 * choose() is the way in for questions with custom labels, and works with prompts that lack
 * ask_labelled.
 */
#include "penrova/gui/design/prompts.h"

#include <QPushButton>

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

// The functions keep the bare parent pointer, so they must not be called once that widget is gone.
PagePrompts PagePrompts::message_boxes(QWidget* parent) {
  PagePrompts p;
  p.warning = [parent](const QString& title, const QString& text) { show_warning(parent, title, text); };
  p.info = [parent](const QString& title, const QString& text) { show_information(parent, title, text); };
  p.error = [parent](const QString& title, const QString& text) { show_error(parent, title, text); };
  p.ask = [parent](const QString& title, const QString& text, bool with_cancel) {
    if (with_cancel) return to_standard_button(ask_question_or_cancel(parent, title, text));
    return ask_question(parent, title, text) ? QMessageBox::Yes : QMessageBox::No;
  };
  p.ask_labelled = [parent](const QString& title, const QString& text, const QStringList& labels) {
    MessageDialog box(parent, MessageKind::question, title, text, {}, labels.size() > 2);
    const Answer answers[] = {Answer::yes, Answer::no, Answer::cancel};
    // Labels past the third are ignored, and a button without a label keeps its standard text: one
    // label renames only Yes.
    for (int i = 0; i < labels.size() && i < 3; ++i)
      if (QPushButton* button = box.button(answers[i])) {
        button->setText(labels[i]);
        button->setAccessibleName(labels[i]);
      }
    return to_standard_button(box.ask());
  };
  return p;
}

QMessageBox::StandardButton choose(const PagePrompts& prompts, const QString& title, const QString& text,
                                   const QStringList& labels) {
  if (prompts.ask_labelled) return prompts.ask_labelled(title, text, labels);
  // Only the number of labels gets through here, not their wording, so the question must also make
  // sense with standard buttons. The ask prompt has to be set.
  return prompts.ask(title, text, labels.size() > 2);
}

}  // namespace penrova::ui
