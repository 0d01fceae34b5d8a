/*
 * Names the home page for lookup and fills it with one title in the page context's theme.
 */
#include "penrova/pages/home_page.h"

#include "penrova/ui/page_title.h"
#include "penrova/ui/theme.h"

namespace penrova::ui {

HomePage::HomePage(QWidget* parent, PageContext& context) : Page(parent, context) {
  setObjectName(QStringLiteral("home_page"));
  build_title_only_page(this, context.theme, QStringLiteral("Home"));
}

}  // namespace penrova::ui
