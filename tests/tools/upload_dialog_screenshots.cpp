/*
 * Opens the upload dialog on sample files and classes, centred over the app window, for two
 * screenshot states. One shared owner keeps the dialog alive between a state's two callbacks, and
 * the second callback destroys it. The scrolled state reuses the plain one.
 */
#include "tools/upload_dialog_screenshots.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <memory>

#include "penrova/app/app_window.h"
#include "penrova/gui/uploads/upload_dialog.h"
#include "tools/screenshot_states.h"

namespace penrova::ui {

namespace {

std::unique_ptr<UploadDialog>& dialog() {
  static std::unique_ptr<UploadDialog> open;
  return open;
}

void show_upload_dialog(PenrovaApp& window) {
  const MenuLookup classes({{"Grade 7 — 7.1", "c1"}, {"Grade 7 — 7.2", "c2"}, {"Grade 8 — 8.3", "c3"}});
  // Assigning here also destroys a dialog left from an earlier call.
  dialog() = std::make_unique<UploadDialog>(
      &window, std::vector<std::filesystem::path>{"period 3 essays.pdf", "late work — Ben Wu.docx", "IMG_2041.jpg"},
      QStringLiteral("Essay rubric"), classes, QStringLiteral("Grade 7 — 7.1"), true);
  dialog()->show();
  dialog()->move(window.mapToGlobal(window.rect().center()) - dialog()->rect().center());
}

void show_upload_dialog_end(PenrovaApp& window) {
  show_upload_dialog(window);
  if (auto* body = dialog()->findChild<QScrollArea*>(QStringLiteral("upload_body"))) {
    // Pending layout events must run first, or the scroll bar's maximum may not yet reflect the
    // full content.
    QApplication::processEvents();
    body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
  }
}

}  // namespace

void register_upload_dialog_screenshot_states() {
  register_screenshot_state({"camera", "upload_dialog", show_upload_dialog, [](PenrovaApp&) { dialog().reset(); }});
  register_screenshot_state(
      {"camera", "upload_dialog_end", show_upload_dialog_end, [](PenrovaApp&) { dialog().reset(); }});
}

}  // namespace penrova::ui
