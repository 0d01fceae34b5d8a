#include "penrova/gui/gradebook/classes_page.h"

#include "penrova/gui/design/page_title.h"
#include "penrova/gui/design/theme.h"

namespace penrova::ui {

ClassesPage::ClassesPage(QWidget* parent, PageContext& context) : Page(parent, context) {
  setObjectName(QStringLiteral("classes_page"));
  build_title_only_page(this, context.theme, QStringLiteral("Gradebook"));
}

}  // namespace penrova::ui
