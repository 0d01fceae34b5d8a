/*
 * Sets up a page around its editor frame, from which prompts_ is taken, so frame_ must be declared
 * first.
 */
#include "penrova/gui/editors/record_editor_page.h"

namespace penrova::ui {

RecordEditorPage::RecordEditorPage(QWidget* parent, PageContext& context, const char* wait_name,
                                   const QString& wait_title)
    : Page(parent, context), frame_(*this, wait_name, wait_title), prompts_(frame_.prompts()) {}

void RecordEditorPage::shutdown() { frame_.wait().end(); }

}  // namespace penrova::ui
