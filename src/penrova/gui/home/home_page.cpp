#include "penrova/gui/home/home_page.h"

#include "penrova/gui/design/page_title.h"
#include "penrova/gui/design/theme.h"

namespace penrova::ui {

HomePage::HomePage(QWidget* parent, PageContext& context) : Page(parent, context) {
  setObjectName(QStringLiteral("home_page"));
  build_title_only_page(this, context.theme, QStringLiteral("Home"));
}

}  // namespace penrova::ui
