/*
 * Names the gradebook page for lookup and fills it with a single title, taking the theme from the
 * application object.
 */
#include "penrova/pages/classes_page.h"

#include "penrova/ui/app_window.h"
#include "penrova/ui/page_title.h"
#include "penrova/ui/theme.h"

namespace penrova::ui {

ClassesPage::ClassesPage(QWidget* parent, PenrovaApp* app) : Page(parent, app) {
  setObjectName(QStringLiteral("classes_page"));
  build_title_only_page(this, app->theme(), QStringLiteral("Gradebook"));
}

}  // namespace penrova::ui
