#include "penrova/pages/home_page.h"

#include "penrova/ui/app_window.h"
#include "penrova/ui/page_title.h"
#include "penrova/ui/theme.h"

namespace penrova::ui {

HomePage::HomePage(QWidget* parent, PenrovaApp* app) : Page(parent, app) {
  setObjectName(QStringLiteral("home_page"));
  build_title_only_page(this, app->theme(), QStringLiteral("Home"));
}

}  // namespace penrova::ui
