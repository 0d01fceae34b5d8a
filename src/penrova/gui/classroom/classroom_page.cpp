#include "penrova/gui/classroom/classroom_page.h"

#include "penrova/gui/design/page_title.h"
#include "penrova/gui/design/theme.h"

namespace penrova::ui {

ClassroomPage::ClassroomPage(QWidget* parent, PageContext& context) : Page(parent, context) {
  setObjectName(QStringLiteral("classroom_page"));
  build_title_only_page(this, context.theme, QStringLiteral("Classroom"));
}

}  // namespace penrova::ui
