/*
 * Fills a PagePrompts with callbacks that open Qt message boxes over one parent widget, so code
 * holding the struct can warn, inform, report errors or ask without naming QMessageBox itself. The
 * callbacks keep the raw parent pointer, so a parent that is given must outlive them.
 */
#include "penrova/ui/widgets/prompts.h"

namespace penrova::ui {

PagePrompts PagePrompts::message_boxes(QWidget* parent) {
  PagePrompts p;
  p.warning = [parent](const QString& title, const QString& text) { QMessageBox::warning(parent, title, text); };
  p.info = [parent](const QString& title, const QString& text) { QMessageBox::information(parent, title, text); };
  p.error = [parent](const QString& title, const QString& text) { QMessageBox::critical(parent, title, text); };
  // The result is the button pressed; with_cancel true adds Cancel as a third answer that callers
  // must tell apart from No.
  p.ask = [parent](const QString& title, const QString& text, bool with_cancel) {
    const auto buttons =
        with_cancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel : QMessageBox::Yes | QMessageBox::No;
    return QMessageBox::question(parent, title, text, buttons);
  };
  return p;
}

}  // namespace penrova::ui
